#pragma once

// The desktop's thumbnails, shared with file managers as the freedesktop thumbnail cache has
// them: $XDG_CACHE_HOME/thumbnails (else ~/.cache/thumbnails) holds normal/, large/, x-large/
// and xx-large/ (128, 256, 512 and 1024 pixels on the longer side), each thumbnail a PNG named
// for the MD5 of the file's URI and carrying Thumb::URI, Thumb::MTime and Thumb::Size. One
// whose MTime (or Size) is not the file's is stale. A file that could not be thumbnailed gets
// an entry in fail/vantiro-VERSION/, so it is not tried again until it changes.
// Any thread; blocking file calls only. Paths are the bytes of the file's absolute name.

#include <QByteArray>
#include <QImage>

#include <optional>

// The standard's sizes, smallest first, and the folder of each.
inline constexpr int kThumbnailSizes[] = { 128, 256, 512, 1024 };
QByteArray thumbnailFolderName(int size);

// The size whose thumbnails are sharp in a cell of that many device pixels on its longer side:
// the smallest that covers it, the largest for anything bigger.
int thumbnailSizeFor(int devicePixels);

// The file's URI as the standard names it: file:// and the path's bytes percent-encoded
// (RFC 2396's unreserved characters and "/" as they are).
QByteArray thumbnailUri(const QByteArray& absolutePath);

// The file name of a thumbnail: the lower-case hexadecimal MD5 of the URI, and ".png".
QByteArray thumbnailFileName(const QByteArray& uri);

// What a thumbnail is checked against: the file as it was when it was looked at.
struct ThumbnailSource {
    QByteArray path;
    QByteArray uri;
    qint64 mtime = 0; // seconds since the epoch, as Thumb::MTime has it
    qint64 size = 0;
};

class ThumbnailCache {
public:
    // The cache under $XDG_CACHE_HOME/thumbnails (else $HOME/.cache/thumbnails).
    ThumbnailCache();
    // The cache under the given folder (the "thumbnails" folder itself).
    explicit ThumbnailCache(QByteArray root);

    const QByteArray& root() const { return m_root; }

    // The file's name and state, or nothing when it is not a regular file that can be read
    // (gone, a folder, a device, a pipe) or when it lies inside the cache itself: the cache's
    // own thumbnails are not thumbnailed.
    std::optional<ThumbnailSource> source(const QByteArray& absolutePath) const;

    // A thumbnail of the file that is up to date: the one of the given size, else one of a
    // larger size (which the caller may scale down). Nothing when there is none, when it is
    // stale or names another URI, or when it cannot be read.
    std::optional<QImage> read(const ThumbnailSource& source, int size) const;

    // Writes a thumbnail of the given size from the picture (scaled down to fit the size when
    // larger, never up), with the source's URI, MTime and Size. The file is written under a
    // temporary name in the same folder and renamed over the old one, mode 0600; the folders
    // are made 0700. False when it could not be written (nothing is left behind then).
    bool write(const ThumbnailSource& source, int size, const QImage& picture) const;

    // Whether the file failed to be thumbnailed as it is now, and recording that it did.
    bool hasFailed(const ThumbnailSource& source) const;
    bool writeFailure(const ThumbnailSource& source) const;

    // The picture scaled to fit size x size as the standard's thumbnails are (never up).
    static QImage fitted(const QImage& picture, int size);

private:
    bool writePng(const QByteArray& folder, const ThumbnailSource& source, const QImage& picture) const;
    QByteArray m_root;
};
