/*
 * Serves a changing list of thumbnail requests with at most m_threads pool helpers. want()
 * replaces the queue and starts helpers; each loops in work(), taking the front request, running
 * thumbnailOf() outside the lock and emitting made(), until the queue is empty or the maker is
 * ending. The queue, both counters and the ending flag are shared under m_lock.
 */
#include "cache/ThumbnailMaker.h"

#include "codecs/ThumbnailDecode.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"

#include <algorithm>

ThumbnailMaker::ThumbnailMaker(
    ThumbnailCache cache, int threads, std::function<quint64()> availableBytes, QObject* parent)
    : QObject(parent)
    , m_cache(std::move(cache))
    , m_availableBytes(std::move(availableBytes))
    , m_threads(std::max(1, threads))
{
    m_pool.setMaxThreadCount(m_threads);
    m_pool.setThreadPriority(QThread::LowPriority);
}

ThumbnailMaker::~ThumbnailMaker()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_ending = true;
        m_pending.clear();
    }
    // Waits with the lock released, since a helper must take it again to finish its request and
    // leave work().
    m_pool.waitForDone();
}

void ThumbnailMaker::want(std::vector<ThumbnailRequest> requests)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_pending.assign(std::make_move_iterator(requests.begin()), std::make_move_iterator(requests.end()));
    // Helpers still busy with earlier requests count too: with 4 threads, 1 working and 3 pending,
    // two start, and the third request goes to whichever helper is free first.
    while (m_working < m_threads && m_working < int(m_pending.size())) {
        ++m_working;
        m_pool.start([this] { work(); });
    }
}

bool ThumbnailMaker::busy() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return !m_pending.empty() || m_inHand > 0;
}

void ThumbnailMaker::work()
{
    for (;;) {
        ThumbnailRequest request;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_ending || m_pending.empty()) {
                // Counted out under the lock that want() fills the queue under, so a new list is
                // either seen here or finds this helper gone and starts another.
                --m_working;
                return;
            }
            request = std::move(m_pending.front());
            m_pending.pop_front();
            ++m_inHand;
        }
        bool broken = false;
        const QImage thumbnail = thumbnailOf(request, broken);
        emit made(request.path, request.size, thumbnail, broken);
        // Counted down only after made() is emitted, so busy() stays true until then.
        std::lock_guard<std::mutex> hold(m_lock);
        --m_inHand;
    }
}

QImage ThumbnailMaker::thumbnailOf(const ThumbnailRequest& request, bool& broken) const
{
    broken = true;
    const std::optional<ThumbnailSource> source = m_cache.source(fileNameToBytes(request.path));
    if (!source)
        return {};
    if (std::optional<QImage> found = m_cache.read(*source, request.size)) {
        broken = false;
        return ThumbnailCache::fitted(*found, request.size);
    }
    if (m_cache.hasFailed(*source))
        return {};
    QImage thumbnail;
    try {
        thumbnail = decodeThumbnail(request.path, m_availableBytes(), request.size);
    } catch (const EPictureTooLarge& refused) {
        // Refused only for the memory free now: no failure of the file's.
        if (refused.ForMemory())
            return {};
    } catch (...) {
        // Any other failure of the reader: the file is not a picture we can show.
    }
    if (thumbnail.isNull()) {
        m_cache.writeFailure(*source);
        return {};
    }
    // A cache that cannot be written costs only the next run's decode.
    m_cache.write(*source, request.size, thumbnail);
    broken = false;
    return thumbnail;
}
