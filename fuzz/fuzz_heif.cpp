// The HEIF way from memory (HEIC/HEIF and AVIF through libheif): boxes, the primary image, the
// pixel budget, the profile and the picture over libheif's buffer.
#include "FuzzSupport.h"

#include "codecs/HeifDecode.h"
#include "platform/Exceptions.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceQt();
    try {
        const QImage picture = decodeHeifData(
            data, size, QStringLiteral("HEIF"), QStringLiteral("fuzz.heic"), fuzzAvailableBytes);
        if (picture.isNull())
            __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
