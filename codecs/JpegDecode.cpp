#include "codecs/JpegDecode.h"

#include "codecs/DecodeErrors.h"
#include "codecs/DibTransfer.h"
#include "codecs/JpegBandedDecode.h"
#include "codecs/JpegPlainDecode.h"
#include "codecs/JpegUprightDecode.h"
#include "codecs/Orientation.h"
#include "codecs/PictureColours.h"
#include "codecs/PictureFile.h"
#include "codecs/WaitedDecode.h"

#include <algorithm>
#include <cstdint>
#include <optional>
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
    // The rows of the banded way come out in order, so where colours are to be converted
    // (codecs/PictureColours.h) on more than one thread, helpers convert them while the rest
    // decodes, on the threads the bands leave (one at least); the plain way then decodes as
    // one band. The conversion costs about three times the decode's processor time, so each
    // decoding thread keeps three converting: the bands take one thread in four. The upright
    // way and CMYK are converted after, by the decode path, and so is a picture that takes no
    // helper thread.
    const ColoursWhileDecoding* colours = ColoursWhileDecoding::current();
    const bool convertWhileDecoding
        = colours != nullptr && colours->threads() > 1 && !upright && !header.cmyk && !alone;
    const int decodeThreads = convertWhileDecoding
        ? std::min(WaitedDecode::threads(), (colours->threads() + 2) / 4)
        : WaitedDecode::threads();
    const int bands = alone ? 1 : jpegBandCount(header, decodeThreads);

    QImage picture = blankPicture(upright ? orientedSize(stored, header.orientation) : stored, path);
    std::optional<RowColourConverter> converter;
    if (convertWhileDecoding)
        converter.emplace(
            picture, colours->source(), colours->display(), std::max(1, colours->threads() - bands));
    std::string message;
    JpegStatus status;
    if (upright)
        status = decodeJpegUpright(data, size, header, picture, message);
    else if (bands > 1 || converter)
        status = decodeJpegBands(
            data, size, header, bands, picture, message, 1, nullptr, converter ? &*converter : nullptr);
    else
        status = decodeJpegPlain(decoder, data, size, header, !alone, picture, message);
    throwUnlessDecoded(status, message, path);
    if (converter)
        converter->finish();

    if (upright || header.orientation == 1)
        return picture;
    // A CMYK photo decodes as stored and turns after.
    QImage turned = orientedPicture(picture, header.orientation);
    if (turned.isNull())
        throw outOfMemoryError(path);
    return turned;
}
