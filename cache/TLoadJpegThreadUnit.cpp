#include "cache/TLoadJpegThreadUnit.h"

#include "app/MainUnit.h"
#include "codecs/WaitedDecode.h"
#include "platform/MemoryStatus.h"
#include "platform/Processors.h"
#include "platform/Synchronize.h"

#include <optional>

TLoadJpeg::TLoadJpeg(bool CreateSuspended)
    : m_form(MainForm)
{
    // Everything the loader needs of the window is taken now, on the user-interface thread.
    // The picture budget uses the memory figure of the window's last probe, which the idle
    // pass has just refreshed.
    if (m_form) {
        m_wake = m_form->m_loaderSignal;
        m_pluginDirs = m_form->services().pluginDirs;
        m_displayColours = m_form->services().displayColours;
        m_availableBytes = availableBytesOf(m_form->FMemStatus);
    }
    if (!CreateSuspended)
        Resume();
}

TLoadJpeg::~TLoadJpeg()
{
    // Reached only after Execute has returned. Passing through m_ended orders this thread
    // after everything the loader thread did up to its end.
    std::lock_guard<std::mutex> ended(m_ended);
}

void TLoadJpeg::setFreeOnTerminate(bool on)
{
    if (on == m_freeOnTerminate)
        return;
    m_freeOnTerminate = on;
    if (on) {
        // Runs on the loader thread as it finishes; the object is then freed on its own thread.
        // After markEnded only the deletion request touches the object; the destructor cannot
        // begin before that request is posted.
        connect(
            this, &QThread::finished, this,
            [this] {
                QObject* self = this;
                markEnded();
                self->deleteLater();
            },
            Qt::DirectConnection);
    } else {
        disconnect(this, &QThread::finished, this, nullptr);
    }
}

void TLoadJpeg::markEnded()
{
    std::lock_guard<std::mutex> ended(m_ended);
}

void TLoadJpeg::Resume()
{
    start(m_priority);
}

void TLoadJpeg::run()
{
    Execute();
    markEnded();
}

void TLoadJpeg::Synchronize(void (TLoadJpeg::*method)())
{
    ::Synchronize([this, method] { (this->*method)(); }, m_wake.get());
}

void TLoadJpeg::Execute()
{
    try {
        // The set-up hands over an entry with its empty bitmap; without one there is nothing to fill.
        if (FEntry && FEntry->Bitmap) {
            DecodeRequest request;
            request.pluginDirs = m_pluginDirs;
            request.availableBytes = m_availableBytes;
            request.displayColours = m_displayColours;
            // The conversion's bands cost no more processor time than one thread would, and
            // its helpers keep this thread's idle priority.
            request.colourThreads = usableProcessors();
            // A JPEG is split over the processors the window leaves (its own thread and the
            // paint's second row thread), where two or more are left; the helpers keep this
            // thread's idle priority, so a step's or the window's work always goes first.
            const int spare = readAheadDecodeThreads(usableProcessors());
            std::optional<WaitedDecode> spread;
            if (spare > 1)
                spread.emplace(spare);
            decodeEntry(*FEntry, request,
                [this](UserInterfaceStep kind, const std::function<void()>& step,
                    const PluginDecode* plugin) { runOnUserInterface(kind, step, plugin); });
        }
    } catch (...) {
        // Errors on the loader end the decode silently. The entry is left without a bitmap,
        // so that a step onto it decodes it on the spot and shows the error, and marked, so
        // that the read-ahead moves on past it.
        if (FEntry) {
            FEntry->Bitmap.reset();
            FEntry->DecodeFailed = true;
        }
    }
    // The very last write: every write to the entry comes before it.
    if (m_form)
        m_form->FLoading.store(false, std::memory_order_release);
    if (m_wake)
        m_wake->notify();
}

void TLoadJpeg::runOnUserInterface(UserInterfaceStep, const std::function<void()>& step, const PluginDecode*)
{
    // The step runs while this thread waits in Synchronize, so what it reads stays put: the
    // DIB transfer makes the plug-in's bits block the bitmap's buffer where its layout allows,
    // instead of copying it, and may change the PluginDecode that holds the blocks.
    m_step = &step;
    Synchronize(&TLoadJpeg::RunStep);
    m_step = nullptr;
}

void TLoadJpeg::RunStep()
{
    (*m_step)();
}
