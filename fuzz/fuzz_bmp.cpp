// The BMP way from memory: header checks, the direct path and Qt's reader.
#include "FuzzSupport.h"

#include "codecs/BmpDecode.h"
#include "platform/Exceptions.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceQt();
    try {
        const QImage picture = loadBmpData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
            QStringLiteral("fuzz.bmp"), fuzzAvailableBytes);
        if (picture.isNull())
            __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
