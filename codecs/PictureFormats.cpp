#include "codecs/PictureFormats.h"

#include "codecs/BmpDecode.h"
#include "codecs/JpegDecode.h"

#include <QStringList>
#include <iterator>

namespace {

// The BMP reader is the bitmap class's own loading, which belongs to the user-interface
// thread; the JPEG class may decode on any thread.
constexpr PictureFormat formats[] = {
    { ".jpg", "JPEG", "JPEG ファイル", decodeJpegPicture, false, true },
    { ".bmp", "BMP", "ビットマップ  ファイル", loadBmpPicture, true, false },
};

QString patternOf(const PictureFormat& format)
{
    return QLatin1Char('*') + QLatin1String(format.extension);
}

} // namespace

std::span<const PictureFormat> pictureFormats()
{
    return formats;
}

const PictureFormat* pictureFormatOfExtension(const QString& extension)
{
    for (const PictureFormat& format : formats) {
        if (extension == QLatin1String(format.extension))
            return &format;
    }
    return nullptr;
}

const PictureFormat& fallbackPictureFormat()
{
    return formats[0];
}

QString pictureOpenFilter(const QString& allPictures, const QString& allFiles)
{
    QStringList patterns;
    for (const PictureFormat& format : formats)
        patterns << patternOf(format);
    const QString together = patterns.join(QLatin1Char(';'));
    QStringList entries { QStringLiteral("%1 (%2)|%2").arg(allPictures, together) };
    for (const PictureFormat& format : formats)
        entries << QStringLiteral("%1 (%2)|%2").arg(QString::fromUtf8(format.filterName), patternOf(format));
    entries << QStringLiteral("%1 (*.*)|*.*").arg(allFiles);
    return entries.join(QLatin1Char('|'));
}

QString listPictureFormats(const std::function<QString(const PictureFormat&)>& text, const QString& separator,
    const QString& lastSeparator)
{
    QString list;
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        if (i > 0)
            list += i + 1 == std::size(formats) ? lastSeparator : separator;
        list += text(formats[i]);
    }
    return list;
}
