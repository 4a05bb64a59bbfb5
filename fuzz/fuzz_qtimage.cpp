// The ways of Qt's readers from memory (PNG, GIF, WebP, TIFF), each with its format forced:
// the first byte chooses the format, the rest is the file.
#include "FuzzSupport.h"

#include "codecs/QtImageDecode.h"
#include "platform/Exceptions.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceQt();
    if (size < 1)
        return 0;
    static const char* const formats[] = { "png", "gif", "webp", "tiff" };
    const char* format = formats[data[0] % 4];
    try {
        const QImage picture
            = decodeQtImageData(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)),
                format, QStringLiteral("fuzz"), fuzzAvailableBytes);
        if (picture.isNull())
            __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
