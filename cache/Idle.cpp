// Idle read-ahead and release, the memory probe, and the wait for a running loader.
// Everything here runs on the user-interface thread.

#include "app/MainUnit.h"

#include "cache/TLoadJpegThreadUnit.h"
#include "cache/Walks.h"
#include "platform/Synchronize.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <system_error>

namespace {

// Counts a wait for the loader for as long as it lives.
class LoaderWait {
public:
    explicit LoaderWait(int& depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~LoaderWait() { --m_depth; }
    LoaderWait(const LoaderWait&) = delete;
    LoaderWait& operator=(const LoaderWait&) = delete;

private:
    int& m_depth;
};

// While memory is plentiful and every entry ahead is cached, or memory is short and nothing is
// left to release, only a change of the free memory can give a pass work: it is polled this
// often, off the user-interface thread, and the memory text follows it at the same pace.
constexpr int kMemoryPollMs = 100;

double freeFraction(const MEMORYSTATUSEX& status)
{
    if (status.ullTotalPhys == 0)
        return 1; // no figures: count memory as plentiful rather than divide by zero
    // Both counts convert exactly (64-bit mantissa) before the division.
    return double(
        static_cast<long double>(status.ullAvailPhys) / static_cast<long double>(status.ullTotalPhys));
}

} // namespace

double TMainForm::ProbeMemory()
{
    FMemStatus.dwLength = 64;
    m_services.memory->GlobalMemoryStatusEx(FMemStatus);
    return freeFraction(FMemStatus);
}

void TMainForm::sleepUntilMemoryMatters()
{
    if (!m_services.watchMemory) {
        ApplicationEvents1->sleepFor(kMemoryPollMs);
        return;
    }
    if (!m_memoryWatch) {
        // Started by the first rest, so the start of the program pays for no thread.
        TApplicationEvents* driver = ApplicationEvents1;
        m_memorySignal->wakeEventLoop([driver] { driver->wake(); });
        WakeSignal* signal = m_memorySignal.get();
        try {
            m_memoryWatch = std::make_unique<MemoryWatch>(
                m_services.watchMemory, kMemoryPollMs, [signal] { signal->notify(); });
        } catch (const std::system_error&) {
            // The system refused the thread: the passes poll instead.
            ApplicationEvents1->sleepFor(kMemoryPollMs);
            return;
        }
    }
    // What the next pass would do differently: show another memory text or gauge, or take the
    // other side of the threshold.
    const MemoryWatch::Matters shows = memoryShownDiffers();
    const double threshold = double(FMemoryThreshold);
    m_memoryWatch->arm(
        FMemStatus, [shows, threshold](const MEMORYSTATUSEX& shown, const MEMORYSTATUSEX& now) {
            return shows(shown, now)
                || (freeFraction(shown) <= threshold) != (freeFraction(now) <= threshold);
        });
    ApplicationEvents1->sleepFor(-1);
}

// One pass of the application's idle event; the idle driver repeats it about once a
// millisecond while Done is left false, and that pacing stands for the pass's closing sleep.
// A pass that changes nothing also tells the driver when the next pass could: the passes in
// between would change nothing either, so they are left out.
void TMainForm::ApplicationEvents1Idle(QObject*, bool& Done)
{
    // The read-ahead follows the folder's listing, whose end wakes the driver.
    const int n = listingPending() ? 0 : int(FEntries.size());
    if (n == 0)
        return;
    Done = false;
    if (FLoading.load(std::memory_order_acquire) || m_loaderWaits > 0) {
        // The loader's end wakes the driver (its signal, or the end of the wait).
        ApplicationEvents1->sleepFor(-1);
        return;
    }
    // Unsigned 32-bit arithmetic: the quiet time is right across the clock's wrap-around.
    const quint32 elapsed = m_services.clock->timeGetTime() - FLastNavTick;
    if (elapsed < quint32(FTimeDelay)) {
        // One timer for the rest of the quiet time; a step before it ends wakes the driver.
        ApplicationEvents1->sleepFor(int(std::min<quint32>(quint32(FTimeDelay) - elapsed, quint32(INT_MAX))));
        return;
    }

    // An entry the loader failed to decode keeps its place: the read-ahead moves on past it.
    const auto cached = [this](int k) { return inCachedRun(k); };
    const double freeFraction = ProbeMemory();
    UpdateMemoryText();
    if (freeFraction <= double(FMemoryThreshold)) {
        ReleaseBehind();
        if (releaseBehindVictim(n, FCurrent, cached) == FCurrent)
            sleepUntilMemoryMatters();
        return;
    }

    const int i = firstUncachedAhead(n, FCurrent, cached);
    if (i == FCurrent) {
        sleepUntilMemoryMatters();
        return;
    }

    // Start the loader for entry i. Its empty bitmap makes the entry count as cached from now on.
    ImageEntry& entry = *FEntries[size_t(i)];
    entry.Bitmap = std::make_unique<QImage>();
    FLoading.store(true, std::memory_order_release);
    FLoadingIndex = i;
    auto* loader = new TLoadJpeg(true);
    loader->setFreeOnTerminate(true);
    loader->setStartPriority(QThread::IdlePriority);
    loader->FEntry = &entry;
    m_loaders.erase(std::remove_if(m_loaders.begin(), m_loaders.end(),
                        [](const QPointer<QThread>& t) { return t.isNull(); }),
        m_loaders.end());
    m_loaders.emplace_back(loader);
    // The loader's end can give the next pass work, and its synchronized steps need serving:
    // its signal (end and steps alike) serves the queue and wakes the driver.
    TApplicationEvents* driver = ApplicationEvents1;
    m_loaderSignal->wakeEventLoop([driver] {
        CheckSynchronize();
        driver->wake();
    });
    loader->Resume();
    if (!loader->isRunning() && !loader->isFinished()) {
        // The system refused the thread: the entry is left as after a failed decode, for a
        // step to decode on the spot.
        FLoading.store(false, std::memory_order_release);
        delete loader;
        entry.Bitmap.reset();
        entry.DecodeFailed = true;
    }
    FCacheEnd = i;
}

void TMainForm::ReleaseBehind()
{
    const int n = int(FEntries.size());
    if (n == 0)
        return;
    const int v = releaseBehindVictim(n, FCurrent, [this](int k) { return inCachedRun(k); });
    if (v == FCurrent)
        return;
    // Callers release only while no loader runs; this keeps the loader's bitmap safe regardless.
    if (loaderHolds(v))
        return;
    FEntries[size_t(v)]->release();
    FCacheStart = v + 1 == n ? 0 : v + 1;
}

void TMainForm::WaitForLoader()
{
    LoaderWait wait(m_loaderWaits);
    // Serve the loader's synchronous calls until it has cleared FLoading; after that it
    // queues none, so waiting for its thread to end cannot deadlock.
    while (FLoading.load(std::memory_order_acquire)) {
        QCoreApplication::processEvents();
        CheckSynchronize();
        if (!FLoading.load(std::memory_order_acquire))
            break;
        if (m_services.sleep)
            m_services.sleep(50);
        else
            m_loaderSignal->waitFor(50);
    }
    // Every loader object still alive has passed its last write; end and free each here, so
    // none outlives the entries or the window (a pending self-deletion is dropped with it).
    const std::vector<QPointer<QThread>> loaders = std::move(m_loaders);
    m_loaders.clear();
    for (const QPointer<QThread>& loader : loaders) {
        if (loader) {
            loader->wait();
            delete loader.data();
        }
    }
    // Passes run inside the wait slept until the loader's end; the next one may act again.
    if (ApplicationEvents1)
        ApplicationEvents1->wake();
}
