#include "codecs/QtImageDecode.h"

#include "codecs/DecodeErrors.h"
#include "codecs/PictureFile.h"
#include "codecs/PixelBudget.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <mutex>

namespace {

struct QtFormat {
    const char* name; // Qt's name of the format
    const char* kind; // in messages
};

constexpr QtFormat png { "png", "PNG" };
constexpr QtFormat gif { "gif", "GIF" };
constexpr QtFormat webp { "webp", "WebP" };
constexpr QtFormat tiff { "tiff", "TIFF" };

QImage readForced(QIODevice& device, const QtFormat& format, const QString& path, quint64 availableBytes)
{
    const QString kind = QString::fromLatin1(format.kind);
    // Asked once: the plug-ins that Qt finds do not change while the program runs.
    static const QList<QByteArray> installed = QImageReader::supportedImageFormats();
    if (!installed.contains(QByteArray(format.name)))
        throw noReaderError(path, kind);
    raiseImageReaderLimit();
    QImageReader reader(&device, format.name);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw notPictureError(path, kind, reader.errorString());
    if (!pictureFits(quint64(size.width()), quint64(size.height()), 4, 0, availableBytes))
        throw tooLargeError(path, size.width(), size.height());
    // The first image of the file: an animation's first frame.
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        throw notPictureError(path, kind, reader.errorString());
    return picture;
}

QImage decodeFile(const QString& path, quint64 availableBytes, const QtFormat& format)
{
    const PictureFile file = openPictureOrThrow(path);
    // The reader's device on our descriptor, which stays ours to close.
    QFile device;
    if (!device.open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw cannotReadError(path);
    return readForced(device, format, path, availableBytes);
}

} // namespace

void raiseImageReaderLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const int needed = int((maxPicturePixels * 4) >> 20) + 64;
        const int current = QImageReader::allocationLimit();
        if (current != 0 && current < needed)
            QImageReader::setAllocationLimit(needed);
    });
}

QImage decodePngPicture(const QString& path, quint64 availableBytes)
{
    return decodeFile(path, availableBytes, png);
}

QImage decodeGifPicture(const QString& path, quint64 availableBytes)
{
    return decodeFile(path, availableBytes, gif);
}

QImage decodeWebpPicture(const QString& path, quint64 availableBytes)
{
    return decodeFile(path, availableBytes, webp);
}

QImage decodeTiffPicture(const QString& path, quint64 availableBytes)
{
    return decodeFile(path, availableBytes, tiff);
}

QImage decodeQtImageData(
    const QByteArray& data, const char* format, const QString& path, quint64 availableBytes)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    for (const QtFormat* f : { &png, &gif, &webp, &tiff }) {
        if (qstrcmp(f->name, format) == 0)
            return readForced(buffer, *f, path, availableBytes);
    }
    throw noReaderError(path, QString::fromLatin1(format));
}
