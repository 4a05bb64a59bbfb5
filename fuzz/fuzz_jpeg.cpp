// The JPEG reader from memory: marker walk, limits, TurboJPEG, CMYK conversion; and the same
// bytes as a decode someone waits for (in bands where the picture is large enough), which
// must give the same picture or fail the same way.
#include "FuzzSupport.h"

#include "codecs/JpegDecode.h"
#include "codecs/WaitedDecode.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <optional>

namespace {

// The picture, or nothing for a decode that threw.
std::optional<QImage> decode(const std::uint8_t* data, std::size_t size)
{
    try {
        const QImage picture = decodeJpegData(data, size, QStringLiteral("fuzz.jpg"), fuzzAvailableBytes);
        if (picture.isNull())
            __builtin_trap(); // a decode either yields a picture or throws
        return picture;
    } catch (const Exception&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceQt();
    const std::optional<QImage> one = decode(data, size);
    std::optional<QImage> banded;
    {
        const WaitedDecode waited(4);
        banded = decode(data, size);
    }
    if (one.has_value() != banded.has_value() || (one && *one != *banded))
        __builtin_trap(); // the bands differ from one decode
    return 0;
}
