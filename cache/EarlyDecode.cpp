#include "cache/EarlyDecode.h"

#include "codecs/JpegBandedDecode.h"
#include "codecs/PictureFile.h"
#include "codecs/PictureFormats.h"
#include "codecs/PixelBudget.h"
#include "codecs/WaitedDecode.h"
#include "platform/MemoryStatus.h"
#include "platform/Processors.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace {

// One thread decodes a picture below this size (about 20 ms for 3 MP) before Qt has started
// and the window is built beside it; helper threads would only slow that start down (a 2 MP
// photo: its window's first picture about 2 ms later with them, measured).
constexpr std::uint64_t kAloneBelowPixels = std::uint64_t(3) << 20;

// What identifies the file on disk, so a file replaced in the meantime is not taken.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    bool valid = false;

    static FileStamp of(const QString& path)
    {
        FileStamp s;
        struct stat info;
        if (::stat(systemFileName(path).constData(), &info) == 0) {
            s.device = info.st_dev;
            s.inode = info.st_ino;
            s.size = info.st_size;
            s.modified = info.st_mtim;
            s.valid = true;
        }
        return s;
    }
    bool operator==(const FileStamp& o) const
    {
        return valid && o.valid && device == o.device && inode == o.inode && size == o.size
            && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

// The one early decode of the process. The decode's thread writes picture and error before it
// ends, and the user-interface thread reads them only after joining it; the preview's thread
// likewise writes preview. The flags and the notice are shared under lock.
struct Early {
    QString path;
    FileStamp stamp;
    QImage picture;
    std::exception_ptr error;
    std::optional<PicturePreview> preview;
    std::atomic<bool> previewCalledOff { false };
    std::thread thread;
    std::thread previewThread;

    std::mutex lock;
    std::condition_variable changed;
    bool decoded = false; // the full decode has ended
    bool previewed = false; // the preview's decode has ended, or none was started
    std::function<void()> notice;

    ~Early()
    {
        endPreview();
        if (thread.joinable())
            thread.join();
    }

    // Calls the preview off and waits for its thread.
    void endPreview()
    {
        previewCalledOff.store(true, std::memory_order_relaxed);
        if (previewThread.joinable())
            previewThread.join();
    }
};

// The tests' hold on the end of an early decode.
struct Hold {
    std::mutex lock;
    std::condition_variable released;
    bool held = false;
};

Hold& hold()
{
    static Hold instance;
    return instance;
}

void waitWhileHeld()
{
    Hold& h = hold();
    std::unique_lock<std::mutex> guard(h.lock);
    h.released.wait(guard, [&h] { return !h.held; });
}

std::unique_ptr<Early>& early()
{
    static std::unique_ptr<Early> instance;
    return instance;
}

// Whether a decoded picture fits the pixel budget of availableBytes, its own bytes counted as
// available: the budget of a decode of the same file now, had this picture not been made.
bool fitsNow(const QImage& picture, quint64 availableBytes)
{
    const quint64 own = quint64(picture.sizeInBytes());
    const quint64 available = availableBytes > UINT64_MAX - own ? UINT64_MAX : availableBytes + own;
    return pictureFits(quint64(picture.width()), quint64(picture.height()),
        quint64((picture.depth() + 7) / 8), 0, available);
}

} // namespace

int earlyPreviewThreads(int processors)
{
    // Two bands: the coded data is read whole by every band, and at 1/2 that reading is most of
    // a band's time, so a third band saves little (a 24 MP photo: 95 ms on one thread, 64 ms on
    // two, 63 ms on four).
    constexpr int kPreviewBands = 2;
    const int left = processors - std::min(processors, kMostJpegBands) - 1;
    return left >= kPreviewBands ? kPreviewBands : 0;
}

void startEarlyDecode(const QString& path, IMemoryStatus& memory)
{
    startEarlyDecode(path, memory, usableProcessors(), QSize());
}

void startEarlyDecode(const QString& path, IMemoryStatus& memory, int processors, QSize cover)
{
    // The decode runs on a thread of its own, so only a reader that may run off the
    // user-interface thread takes part; and only a format of the default ring: the further
    // ones are read by Qt's image plug-ins, whose loader must not start while the application
    // object is being made beside it (and the settings that turn them on are not read yet).
    const PictureFormat* format = pictureFormatOf(path);
    if (early() || !format || format->userInterfaceThread || !format->onByDefault)
        return;
    auto e = std::make_unique<Early>();
    e->path = path;
    e->stamp = FileStamp::of(path);
    if (!e->stamp.valid)
        return; // LoadCurrent reports the file itself
    Early* job = e.get();
    const quint64 available = availableBytesOf(memory);
    try {
        job->thread = std::thread([job, read = format->read, available, processors] {
            try {
                // The window waits for this picture, once Qt has started and the window is
                // built.
                const WaitedDecode waited(processors, kAloneBelowPixels);
                job->picture = read(job->path, available);
            } catch (...) {
                job->error = std::current_exception();
            }
            waitWhileHeld();
            const std::lock_guard<std::mutex> guard(job->lock);
            job->decoded = true;
            job->changed.notify_all();
            if (job->notice)
                std::exchange(job->notice, nullptr)();
        });
    } catch (...) {
        return; // no thread to be had: LoadCurrent decodes as usual
    }
    job->previewed = true;
    const int previewThreads = format->preview ? earlyPreviewThreads(processors) : 0;
    if (previewThreads > 0) {
        job->previewed = false;
        try {
            job->previewThread = std::thread([job, read = format->preview, available, cover, previewThreads] {
                std::optional<PicturePreview> preview
                    = read(job->path, available, cover, previewThreads, &job->previewCalledOff);
                const std::lock_guard<std::mutex> guard(job->lock);
                job->preview = std::move(preview);
                job->previewed = true;
                job->changed.notify_all();
            });
        } catch (...) {
            job->previewed = true; // no thread to spare: no preview
        }
    }
    early() = std::move(e);
}

std::optional<PicturePreview> waitForEarlyPreview(const QString& path)
{
    Early* e = early().get();
    if (!e || e->path != path)
        return std::nullopt;
    std::optional<PicturePreview> preview;
    {
        std::unique_lock<std::mutex> guard(e->lock);
        e->changed.wait(guard, [e] { return e->decoded || e->previewed; });
        if (!e->decoded)
            preview = std::exchange(e->preview, std::nullopt);
    }
    // Not needed any more: the full decode came first, or this is it.
    e->endPreview();
    if (!preview)
        return std::nullopt;
    if (!(FileStamp::of(path) == e->stamp))
        return std::nullopt;
    return preview;
}

void whenEarlyDecodeEnds(std::function<void()> notice)
{
    Early* e = early().get();
    if (e) {
        const std::lock_guard<std::mutex> guard(e->lock);
        if (!e->decoded) {
            e->notice = std::move(notice);
            return;
        }
    }
    notice();
}

void cancelEarlyDecodeNotice()
{
    if (Early* e = early().get()) {
        const std::lock_guard<std::mutex> guard(e->lock);
        e->notice = nullptr;
    }
}

void holdEarlyDecodes(bool held)
{
    Hold& h = hold();
    {
        const std::lock_guard<std::mutex> guard(h.lock);
        h.held = held;
    }
    h.released.notify_all();
}

std::optional<QImage> takeEarlyDecode(const QString& path, quint64 availableBytes)
{
    std::unique_ptr<Early> e = std::move(early());
    if (!e)
        return std::nullopt;
    e->endPreview();
    e->thread.join(); // the decode's writes happen before the join returns
    if (e->path != path || !(FileStamp::of(path) == e->stamp))
        return std::nullopt;
    if (e->error)
        std::rethrow_exception(e->error);
    if (!fitsNow(e->picture, availableBytes))
        return std::nullopt; // freed with e, before LoadCurrent's own decode looks at the file
    return std::move(e->picture);
}

bool earlyDecodeKept()
{
    return early() != nullptr;
}

bool earlyDecodeOf(const QString& path)
{
    const Early* e = early().get();
    return e && e->path == path && FileStamp::of(path) == e->stamp;
}

void dropEarlyDecode()
{
    early().reset(); // waits for the thread
}
