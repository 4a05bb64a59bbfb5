/*
 * Decodes a picture and shrinks it to fit a size x size box. For a JPEG, decodeThumbnail first
 * tries scaledJpeg, which decodes at the scale thumbnailJpegScale picks; no result, or an
 * exception, falls through to the format's own read. Both routes end in reduced, which does the
 * final resampling.
 */
#include "codecs/ThumbnailDecode.h"

#include "codecs/DibTransfer.h"
#include "codecs/JpegBandedDecode.h"
#include "codecs/LibJpeg.h"
#include "codecs/Orientation.h"
#include "codecs/PictureFile.h"
#include "codecs/PictureFormats.h"
#include "codecs/PixelBudget.h"
#include "codecs/TurboJpeg.h"

#include <cstring>

#include <optional>
#include <string>

namespace {

// The thumbnail's size for a picture of `picture` size: the longer side at most size.
QSize boxed(QSize picture, int size)
{
    if (picture.width() <= size && picture.height() <= size)
        return picture;
    return picture.scaled(size, size, Qt::KeepAspectRatio);
}

QImage reduced(const QImage& picture, int size)
{
    // A null picture measures 0 x 0, so it also returns here unchanged.
    if (picture.width() <= size && picture.height() <= size)
        return picture;
    // boxed has already kept the aspect, so ignoring it here yields exactly the size boxed
    // computed.
    return picture.scaled(boxed(picture.size(), size), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The JPEG decoded at a reduced DCT scale, or nothing where no reduced scale serves or the
// file is anything the full reader must judge (damaged, CMYK, refused).
std::optional<QImage> scaledJpeg(const QString& path, quint64 availableBytes, int size)
{
    const PictureBytes bytes(path, availableBytes, jpegBytesNeeded);
    JpegHeader header;
    const JpegStatus inspected
        = threadJpegDecoder().inspect(bytes.data(), bytes.size(), availableBytes, 3, header);
    if ((inspected != JpegStatus::Ok && inspected != JpegStatus::Partial) || header.cmyk)
        return std::nullopt;
    const QSize upright = orientedSize(QSize(int(header.width), int(header.height)), header.orientation);
    const int denom = thumbnailJpegScale(upright, size);
    if (denom == 1)
        return std::nullopt;
    // The decode writes the picture as stored, so these sides come from the header, not from
    // upright; the turn comes last, on the small picture.
    const std::uint32_t width = scaledJpegSide(header.width, denom);
    const std::uint32_t height = scaledJpegSide(header.height, denom);
    if (!pictureFits(width, height, 3, 0, availableBytes))
        return std::nullopt;
    QImage picture = zeroFilledImage(int(width), int(height), QImage::Format_RGB888);
    if (picture.isNull())
        return std::nullopt;
    std::string message;
    const JpegStatus status
        = decodeJpegBands(bytes.data(), bytes.size(), header, 1, picture, message, denom, nullptr);
    // Partial is refused as well, so a picture decoded with warnings is decoded again by the full
    // reader.
    if (status != JpegStatus::Ok)
        return std::nullopt;
    if (header.orientation != 1) {
        picture = orientedPicture(picture, header.orientation);
        if (picture.isNull())
            return std::nullopt;
    }
    return picture;
}

} // namespace

int thumbnailJpegScale(QSize upright, int size)
{
    const QSize thumbnail = boxed(upright, size);
    // Tried smallest picture first. For 1600 x 1200 and size 256 the thumbnail is 256 x 192: 1/8
    // gives 200 x 150, too small, and 1/4 gives 400 x 300, so 4 is returned.
    for (const int denom : { 8, 4, 2 }) {
        if (int(scaledJpegSide(std::uint32_t(upright.width()), denom)) >= thumbnail.width()
            && int(scaledJpegSide(std::uint32_t(upright.height()), denom)) >= thumbnail.height())
            return denom;
    }
    return 1;
}

QImage decodeThumbnail(const QString& path, quint64 availableBytes, int size)
{
    const PictureFormat& format = pictureFormatOf(path) ? *pictureFormatOf(path) : fallbackPictureFormat();
    if (std::strcmp(format.kind, "JPEG") == 0) {
        std::optional<QImage> scaled;
        try {
            scaled = scaledJpeg(path, availableBytes, size);
        } catch (...) {
            // The full reader below reports the file.
        }
        // The DCT scale only has to cover the thumbnail, so the picture may still be larger than
        // the box.
        if (scaled)
            return reduced(*scaled, size);
    }
    return reduced(format.read(path, availableBytes), size);
}
