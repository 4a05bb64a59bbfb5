/*
 * Keeps a shared on-disk cache of PNG thumbnails, each tied to the state its picture file had when
 * it was looked at. A caller first takes a ThumbnailSource from source(), then passes it to read()
 * or hasFailed(), and to write() or writeFailure() once it has a picture or has given up. Both
 * writers end in writePng(), which stores the source's URI, time and size as text keys, and both
 * readers accept an entry only if describes() finds those keys matching. The cache root is the
 * only state and no method changes it; an empty root turns reading and writing off.
 */
#include "platform/Thumbnails.h"

#include "platform/FileBytes.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// No thumbnail of the standard's sizes comes near this as a PNG; a larger file is not one.
constexpr qint64 kMaxThumbnailBytes = 32ll << 20;

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// A relative XDG_CACHE_HOME counts as unset. Without an absolute HOME either, the result is empty,
// which the cache's methods take as having no cache.
QByteArray defaultRoot()
{
    QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    if (!cacheHome.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/'))
            return {};
        cacheHome = joined(home, ".cache");
    }
    return joined(cacheHome, "thumbnails");
}

// The folder and every missing one above it, each made 0700; a folder, not a link to one, at
// the end.
bool haveFolders(const QByteArray& path)
{
    // The search starts at 1 to skip the root's slash: for /a/b/c the loop makes /a and /a/b, and
    // the call after it makes /a/b/c. Folders that exist already keep their mode.
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        if (::mkdir(path.left(slash).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // EEXIST is also what mkdir reports for a plain file or a link of that name, so what is there
    // must still be looked at.
    struct stat st { };
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<QByteArray> readSmallFile(const QByteArray& path)
{
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer, and O_NOFOLLOW refuses
    // a link as the last part of the path. The checks below use the descriptor, so they hold for
    // the very file that is read.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxThumbnailBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    const qsizetype done = readUpTo(fd, bytes.data(), bytes.size());
    ::close(fd);
    // The file may have shrunk since fstat, so only the bytes really read are kept.
    bytes.truncate(done);
    return bytes;
}

// Empty when the path does not resolve, for example because it does not exist.
QByteArray canonical(const QByteArray& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) ? QByteArray(resolved) : QByteArray();
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// Whether the PNG's keys say it is a thumbnail of this file as it is now. Thumb::Size is
// optional in the standard: checked only where it was written.
bool describes(const QImage& image, const ThumbnailSource& source)
{
    if (image.text(QStringLiteral("Thumb::URI")).toUtf8() != source.uri)
        return false;
    bool ok = false;
    // A missing or non-numeric key converts to 0, so ok is needed to keep it from matching a file
    // whose time is 0. It is tested after the conversion has set it.
    if (image.text(QStringLiteral("Thumb::MTime")).toLongLong(&ok) != source.mtime || !ok)
        return false;
    const QString size = image.text(QStringLiteral("Thumb::Size"));
    return size.isEmpty() || size.toLongLong() == source.size;
}

} // namespace

QByteArray thumbnailFolderName(int size)
{
    switch (size) {
    case 128:
        return "normal";
    case 256:
        return "large";
    case 512:
        return "x-large";
    default:
        return "xx-large";
    }
}

int thumbnailSizeFor(int devicePixels)
{
    // Relies on the sizes being in ascending order: 200 gives 256, and 1500 falls through to 1024.
    for (const int size : kThumbnailSizes)
        if (size >= devicePixels)
            return size;
    return kThumbnailSizes[std::size(kThumbnailSizes) - 1];
}

QByteArray thumbnailUri(const QByteArray& absolutePath)
{
    return "file://" + absolutePath.toPercentEncoding("/!*'()");
}

QByteArray thumbnailFileName(const QByteArray& uri)
{
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
}

ThumbnailCache::ThumbnailCache()
    : m_root(defaultRoot())
{
}

ThumbnailCache::ThumbnailCache(QByteArray root)
    : m_root(std::move(root))
{
}

std::optional<ThumbnailSource> ThumbnailCache::source(const QByteArray& absolutePath) const
{
    struct stat st { };
    if (!absolutePath.startsWith('/') || ::stat(absolutePath.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    if (!m_root.isEmpty()) {
        // Both sides are resolved so that a path reaching the cache through a link is recognised
        // too. The added slash keeps a sibling such as "thumbnails2" from counting as inside. A
        // root that does not exist yet excludes nothing.
        const QByteArray root = canonical(m_root);
        const QByteArray folder = canonical(folderOf(absolutePath));
        if (!root.isEmpty() && (folder == root || folder.startsWith(root + '/')))
            return std::nullopt;
    }
    return ThumbnailSource { absolutePath, thumbnailUri(absolutePath), qint64(st.st_mtim.tv_sec),
        qint64(st.st_size) };
}

std::optional<QImage> ThumbnailCache::read(const ThumbnailSource& source, int size) const
{
    if (m_root.isEmpty())
        return std::nullopt;
    const QByteArray name = thumbnailFileName(source.uri);
    // For size 256 this tries the folders for 256, 512 and 1024 in turn. A missing, unreadable or
    // stale entry only moves the search on to the next folder.
    for (const int folderSize : kThumbnailSizes) {
        if (folderSize < size)
            continue;
        const std::optional<QByteArray> bytes
            = readSmallFile(joined(joined(m_root, thumbnailFolderName(folderSize)), name));
        if (!bytes)
            continue;
        QBuffer buffer;
        buffer.setData(*bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        // The dimensions are checked before the pixels are decoded, so an oversized picture is
        // never unpacked: 300 x 200 is refused in the 256 folder.
        const QSize pixels = reader.size();
        if (pixels.isEmpty() || pixels.width() > folderSize || pixels.height() > folderSize)
            continue;
        // The keys are those the whole file holds: a writer may put its text after the pixels.
        QImage thumbnail;
        if (reader.read(&thumbnail) && !thumbnail.isNull() && describes(thumbnail, source))
            return thumbnail;
    }
    return std::nullopt;
}

QImage ThumbnailCache::fitted(const QImage& picture, int size)
{
    if (picture.width() <= size && picture.height() <= size)
        return picture;
    // The longer side becomes size: 4000 x 3000 at 256 gives 256 x 192.
    return picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool ThumbnailCache::write(const ThumbnailSource& source, int size, const QImage& picture) const
{
    if (m_root.isEmpty() || picture.isNull())
        return false;
    // The size should be one of kThumbnailSizes, since any other lands in the folder for 1024.
    return writePng(joined(m_root, thumbnailFolderName(size)), source, fitted(picture, size));
}

bool ThumbnailCache::hasFailed(const ThumbnailSource& source) const
{
    if (m_root.isEmpty())
        return false;
    // The version is part of the folder's name, so failures recorded by one version do not stop
    // another from trying.
    const std::optional<QByteArray> bytes = readSmallFile(
        joined(joined(m_root, "fail/vantiro-" VANTIRO_VERSION), thumbnailFileName(source.uri)));
    if (!bytes)
        return false;
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage thumbnail;
    return reader.read(&thumbnail) && describes(thumbnail, source);
}

bool ThumbnailCache::writeFailure(const ThumbnailSource& source) const
{
    if (m_root.isEmpty())
        return false;
    // The pixels carry nothing; the entry needs a picture only to hold the keys that hasFailed()
    // compares.
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    return writePng(joined(m_root, "fail/vantiro-" VANTIRO_VERSION), source, mark);
}

bool ThumbnailCache::writePng(
    const QByteArray& folder, const ThumbnailSource& source, const QImage& picture) const
{
    if (!haveFolders(folder))
        return false;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage keyed = picture;
        keyed.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(source.uri));
        keyed.setText(QStringLiteral("Thumb::MTime"), QString::number(source.mtime));
        keyed.setText(QStringLiteral("Thumb::Size"), QString::number(source.size));
        keyed.setText(QStringLiteral("Software"), QStringLiteral("Vantiro " VANTIRO_VERSION));
        QImageWriter writer(&buffer, "png");
        // A low zlib level: the thumbnail is small, and it is written while the grid waits for it
        // (level 6, Qt's default, cost 9 ms more a thumbnail of the 24 MP sample, bench_thumbnails).
        writer.setQuality(80);
        if (!writer.write(keyed))
            return false;
    }
    const QByteArray target = joined(folder, thumbnailFileName(source.uri));
    // mkostemp makes the file 0600, as the standard asks of thumbnails.
    QByteArray temporary = target + ".XXXXXX";
    // The X's are replaced in place, so temporary then holds the real name for the rename or
    // unlink below. Each writer gets its own file, and as it lies in the target's folder, the
    // rename swaps it in whole: a reader sees the old thumbnail or the new one, never a part.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, png);
    // The close comes first so that the descriptor is released even when writing failed, and its
    // own error also stops the rename.
    if (::close(fd) != 0 || !written || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}
