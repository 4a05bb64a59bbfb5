// The JPEG class from memory: marker walk, limits, TurboJPEG, CMYK conversion.
#include "FuzzSupport.h"

#include "codecs/PictureDecoders.h"
#include "platform/Exceptions.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceQt();
    try {
        const QImage picture = decodeJpegData(data, size, QStringLiteral("fuzz.jpg"), fuzzAvailableBytes);
        if (picture.isNull())
            __builtin_trap(); // a decode either yields a picture or throws
    } catch (const Exception&) {
    }
    return 0;
}
