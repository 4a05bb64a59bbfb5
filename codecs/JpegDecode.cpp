#include "codecs/JpegDecode.h"

#include "codecs/DecodeErrors.h"
#include "codecs/DibTransfer.h"
#include "codecs/JpegBandedDecode.h"
#include "codecs/JpegPlainDecode.h"
#include "codecs/JpegUprightDecode.h"
#include "codecs/Orientation.h"
#include "codecs/PictureFile.h"
#include "codecs/WaitedDecode.h"

#include <cstdint>
#include <string>

namespace {

JpegHeader inspectOrThrow(JpegDecoder& decoder, const unsigned char* data, std::size_t size,
    const QString& path, quint64 availableBytes)
{
    JpegHeader header;
    switch (decoder.inspect(data, size, availableBytes, 3, header)) {
    case JpegStatus::Ok:
    case JpegStatus::Partial:
        return header;
    case JpegStatus::NotJpeg:
        throw notJpegError(path);
    case JpegStatus::Unsupported:
        throw unsupportedJpegError(path, header);
    case JpegStatus::Corrupt:
        throw notJpegError(path, decoder.message());
    case JpegStatus::TooLarge:
        throw tooLargeError(path, header.width, header.height);
    case JpegStatus::TooManyScans:
        throw tooManyScansError(path);
    case JpegStatus::Truncated:
        throw truncatedJpegError(path);
    case JpegStatus::OutOfMemory:
        break;
    }
    throw outOfMemoryError(path);
}

void throwUnlessDecoded(JpegStatus status, const std::string& message, const QString& path)
{
    switch (status) {
    case JpegStatus::Ok:
    case JpegStatus::Partial:
        return;
    case JpegStatus::OutOfMemory:
        throw outOfMemoryError(path);
    default:
        throw notJpegError(path, message);
    }
}

// Zero-filled, so that whatever a damaged file leaves undecoded is black, the same on every
// decode.
QImage blankPicture(QSize size, const QString& path)
{
    QImage picture = zeroFilledImage(size.width(), size.height(), QImage::Format_RGB888);
    if (picture.isNull())
        throw outOfMemoryError(path);
    return picture;
}

} // namespace

QImage decodeJpegPicture(const QString& path, quint64 availableBytes)
{
    const PictureBytes bytes(path, availableBytes, jpegBytesNeeded);
    return decodeJpegData(bytes.data(), bytes.size(), path, availableBytes);
}

QImage decodeJpegData(
    const unsigned char* data, std::size_t size, const QString& path, quint64 availableBytes)
{
    JpegDecoder& decoder = threadJpegDecoder();
    const JpegHeader header = inspectOrThrow(decoder, data, size, path, availableBytes);
    const QSize stored(int(header.width), int(header.height));
    const bool upright = header.orientation != 1 && !header.cmyk;
    const bool alone = WaitedDecode::alone(std::uint64_t(header.width) * header.height);
    const int bands = alone ? 1 : jpegBandCount(header, WaitedDecode::threads());

    QImage picture = blankPicture(upright ? orientedSize(stored, header.orientation) : stored, path);
    std::string message;
    JpegStatus status;
    if (upright)
        status = decodeJpegUpright(data, size, header, picture, message);
    else if (bands > 1)
        status = decodeJpegBands(data, size, header, bands, picture, message);
    else
        status = decodeJpegPlain(decoder, data, size, header, !alone, picture, message);
    throwUnlessDecoded(status, message, path);

    if (upright || header.orientation == 1)
        return picture;
    // A CMYK photo decodes as stored and turns after.
    QImage turned = orientedPicture(picture, header.orientation);
    if (turned.isNull())
        throw outOfMemoryError(path);
    return turned;
}
