// The profile-file reader and writer on arbitrary file text: reading keys, rewriting one
// (which must keep every other byte), and the number conversions.
#include "FuzzSupport.h"

#include "platform/ProfileFile.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceQt();
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* section : { "Window", "Buffer", "SlideShow", "Option" }) {
        const auto value = profileValue(text, QString::fromLatin1(section), QStringLiteral("Left"));
        if (value) {
            qint32 number = 0;
            double real = 0;
            iniTextToInt(*value, number);
            iniTextToFloat(*value, QLatin1Char('.'), real);
            iniTextToFloat(*value, QLatin1Char(','), real);
        }
    }
    const QString written = QStringLiteral("0.25 \"x\"");
    const QByteArray updated
        = profileWithValue(text, QStringLiteral("Buffer"), QStringLiteral("Threshold"), written);
    // What was written reads back.
    const auto back = profileValue(updated, QStringLiteral("Buffer"), QStringLiteral("Threshold"));
    if (!back)
        __builtin_trap();
    const QString asText = QString::fromUtf8(text);
    qint32 number = 0;
    double real = 0;
    iniTextToInt(asText, number);
    iniTextToFloat(asText, QLatin1Char('.'), real);
    iniFloatToText(real, QLatin1Char('.'));
    return 0;
}
