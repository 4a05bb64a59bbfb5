#pragma once

// The grid's thumbnails, found in the desktop's thumbnail cache (platform/Thumbnails.h) or made
// and written there, on helper threads of their own at a low priority, so the window never
// waits for one. The work is what the grid wants now, most wanted first (the visible cells,
// then the margin): each new want replaces the list, and what was wanted before and has not
// started is dropped. A file that cannot be read as a picture gets a failure entry in the
// cache and comes back broken, and so does one that is not a regular file or lies in the
// cache itself.
//
// Threads: want() and the destructor on the thread that owns the maker; made() is emitted on a
// helper thread, so connect it to a receiver on the owner's thread, where it arrives queued. The destructor
// drops what has not started and waits for the decodes that have (each ends on its own).

#include "platform/Thumbnails.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

struct ThumbnailRequest {
    QString path;
    int size = 128; // one of kThumbnailSizes
};

class ThumbnailMaker : public QObject {
    Q_OBJECT
public:
    ThumbnailMaker(ThumbnailCache cache, int threads, std::function<quint64()> availableBytes,
        QObject* parent = nullptr);
    ~ThumbnailMaker() override;

    void want(std::vector<ThumbnailRequest> requests);
    // Whether a request is waiting or being worked on.
    bool busy() const;

signals:
    // A thumbnail of path for size (at most size x size; null when broken).
    void made(const QString& path, int size, const QImage& thumbnail, bool broken);

private:
    void work();
    QImage thumbnailOf(const ThumbnailRequest& request, bool& broken) const;

    const ThumbnailCache m_cache;
    const std::function<quint64()> m_availableBytes;
    const int m_threads;
    mutable std::mutex m_lock;
    std::deque<ThumbnailRequest> m_pending; // guarded by m_lock
    int m_working = 0; // helpers running work(); guarded by m_lock
    int m_inHand = 0; // requests taken and not yet made; guarded by m_lock
    bool m_ending = false; // guarded by m_lock
    QThreadPool m_pool;
};
