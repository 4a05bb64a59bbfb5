#include "codecs/QtImageDecode.h"

#include "codecs/DecodeErrors.h"
#include "codecs/Orientation.h"
#include "codecs/PictureFile.h"
#include "codecs/PixelBudget.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <mutex>

namespace {

struct QtFormat {
    const char* name; // Qt's name of the format
    const char* kind; // in messages
    // The bytes a pixel the reader takes at its peak where it does not tell the format of its
    // picture before reading (Qt's WebP reader does not): WebP's lossless decoder keeps a
    // picture of its own beside the one it fills. PNG and TIFF tell it; the worst of theirs
    // (four float channels) should one not.
    int untoldBytes;
};

constexpr QtFormat png { "png", "PNG", 16 };
constexpr QtFormat gif { "gif", "GIF", 4 };
constexpr QtFormat webp { "webp", "WebP", 8 };
constexpr QtFormat tiff { "tiff", "TIFF", 16 };

// The orientation (1 to 8, as codecs/Orientation.h takes it) of the reader's turn.
int orientationOf(QImageIOHandler::Transformations turn)
{
    switch (int(turn)) {
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

// The format a picture of Qt's reader is kept in: one the display scales without first
// converting the whole picture (widgets/PictureScaling.cpp), at most 4 bytes a pixel. 16-bit
// and float pictures come down to 8 bits a channel, alpha is premultiplied.
QImage::Format keptFormat(const QImage& picture)
{
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_Grayscale8:
        return picture.format();
    case QImage::Format_Grayscale16:
        return QImage::Format_Grayscale8;
    case QImage::Format_Indexed8:
        if (!picture.hasAlphaChannel())
            return picture.format();
        break;
    default:
        break;
    }
    return picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// What a decode of Qt's reader holds at once, in bytes a pixel, told by the format the reader
// announces before reading: the reader's picture, the kept one where the conversion needs a
// new buffer (a conversion to fewer bytes a pixel is done in the reader's), and the upright
// copy where the picture is turned.
struct Footprint {
    int kept; // the picture kept
    int peak; // the most held at once, the kept picture included
};

Footprint footprintOf(QImage::Format announced, const QtFormat& format, bool turned)
{
    int read = format.untoldBytes;
    int kept = 4;
    if (announced != QImage::Format_Invalid) {
        read = std::max(1, QImage::toPixelFormat(announced).bitsPerPixel() / 8);
        switch (announced) {
        case QImage::Format_RGB888:
        case QImage::Format_BGR888:
            kept = 3;
            break;
        case QImage::Format_Grayscale8:
        case QImage::Format_Grayscale16:
            kept = 1;
            break;
        default:
            break; // an indexed picture is counted as one with alpha in its table would be
        }
    }
    const int converting = kept > read ? read + kept : read;
    return Footprint { kept, std::max(converting, turned ? 2 * kept : kept) };
}

bool footprintFits(QSize size, const Footprint& footprint, quint64 availableBytes)
{
    const quint64 pixels = quint64(size.width()) * quint64(size.height());
    return pictureFits(quint64(size.width()), quint64(size.height()), quint64(footprint.kept),
        pixels * quint64(footprint.peak - footprint.kept), availableBytes);
}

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
    // Turned here, once the picture is in the format it is kept in: Qt's own turn copies the
    // reader's picture, at up to 16 bytes a pixel.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw notPictureError(path, kind, reader.errorString());
    const int announcedTurn = orientationOf(reader.transformation());
    if (!footprintFits(size, footprintOf(reader.imageFormat(), format, announcedTurn != 1), availableBytes))
        throw tooLargeError(path, size.width(), size.height());
    // The first image of the file: an animation's first frame.
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        throw notPictureError(path, kind, reader.errorString());
    const QImage::Format kept = keptFormat(picture);
    if (picture.format() != kept) {
        picture = std::move(picture).convertToFormat(kept);
        if (picture.isNull())
            throw outOfMemoryError(path);
    }
    // A reader may learn of its turn only while reading: the upright copy is checked then.
    const int orientation = orientationOf(reader.transformation());
    if (orientation != 1) {
        if (announcedTurn == 1
            && !footprintFits(
                picture.size(), Footprint { picture.depth() / 8, picture.depth() / 4 }, availableBytes))
            throw tooLargeError(path, size.width(), size.height());
        picture = orientedPicture(picture, orientation);
        if (picture.isNull())
            throw outOfMemoryError(path);
    }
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
        // The reader's own picture: up to 16 bytes a pixel (four float channels).
        const int needed = int((maxPicturePixels * 16) >> 20) + 64;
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
