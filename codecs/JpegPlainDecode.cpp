#include "codecs/JpegPlainDecode.h"

#include "codecs/PageFaultAhead.h"

#include <optional>

JpegStatus decodeJpegPlain(JpegDecoder& decoder, const unsigned char* data, std::size_t size,
    const JpegHeader& header, bool mapAhead, QImage& picture, std::string& message)
{
    if (picture.format() != QImage::Format_RGB888
        || picture.size() != QSize(int(header.width), int(header.height)))
        return JpegStatus::Corrupt;
    // The decoder writes the rows top to bottom; a helper maps the pages ahead of it.
    std::optional<PageFaultAhead> ahead;
    if (mapAhead)
        ahead.emplace(picture.bits(), std::size_t(picture.sizeInBytes()));
    const JpegStatus status = decoder.decode(
        data, size, header, JpegPixels::RGB, false, picture.bits(), std::size_t(picture.bytesPerLine()));
    message = decoder.message();
    return status;
}
