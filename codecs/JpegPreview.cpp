/*
 * Makes a reduced RGB preview of a JPEG, or none where the file or the wanted size does not suit
 * one. The header is inspected first, and its upright size decides the scale. The bands are then
 * decoded at that scale as the file stores them, and the result is turned upright last. Failures
 * and exceptions alike end in an empty result.
 */
#include "codecs/JpegPreview.h"

#include "codecs/DibTransfer.h"
#include "codecs/JpegBandedDecode.h"
#include "codecs/LibJpeg.h"
#include "codecs/Orientation.h"
#include "codecs/PictureFile.h"
#include "codecs/PixelBudget.h"
#include "codecs/TurboJpeg.h"

#include <string>

// Tries the strongest reduction first, so the smallest picture that covers both sides wins. For
// 6000x4000 and a cover of 1000x700, 8 gives a width of 750, too narrow; 4 gives 1500x1000 and is
// returned. 0 means even half size falls short.
int jpegPreviewScale(QSize upright, QSize cover)
{
    if (cover.isEmpty())
        return 2;
    for (const int denom : { 8, 4, 2 }) {
        if (int(scaledJpegSide(std::uint32_t(upright.width()), denom)) >= cover.width()
            && int(scaledJpegSide(std::uint32_t(upright.height()), denom)) >= cover.height())
            return denom;
    }
    return 0;
}

std::optional<PicturePreview> decodeJpegPreview(
    const QString& path, quint64 availableBytes, QSize cover, int threads, const std::atomic<bool>* cancelled)
{
    try {
        const PictureBytes bytes(path, availableBytes, jpegBytesNeeded);
        JpegHeader header;
        const JpegStatus inspected
            = threadJpegDecoder().inspect(bytes.data(), bytes.size(), availableBytes, 3, header);
        if ((inspected != JpegStatus::Ok && inspected != JpegStatus::Partial) || header.cmyk
            || std::uint64_t(header.width) * header.height < kLeastPreviewPixels)
            return std::nullopt;
        const QSize upright = orientedSize(QSize(int(header.width), int(header.height)), header.orientation);
        const int denom = jpegPreviewScale(upright, cover);
        if (denom == 0)
            return std::nullopt;
        // Stored sides, not upright ones: turning comes after the decode.
        const std::uint32_t width = scaledJpegSide(header.width, denom);
        const std::uint32_t height = scaledJpegSide(header.height, denom);
        if (!pictureFits(width, height, 3, 0, availableBytes))
            return std::nullopt;
        QImage picture = zeroFilledImage(int(width), int(height), QImage::Format_RGB888);
        if (picture.isNull())
            return std::nullopt;
        std::string message;
        const JpegStatus status = decodeJpegBands(bytes.data(), bytes.size(), header,
            jpegBandCount(header, threads), picture, message, denom, cancelled);
        if (status != JpegStatus::Ok && status != JpegStatus::Partial)
            return std::nullopt;
        if (header.orientation != 1) {
            picture = orientedPicture(picture, header.orientation);
            if (picture.isNull())
                return std::nullopt;
        }
        // The size returned is the full picture's, not the reduced one's.
        return PicturePreview { std::move(picture), upright };
    } catch (...) {
        return std::nullopt; // the full decode reports the file
    }
}
