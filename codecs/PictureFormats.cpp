#include "codecs/PictureFormats.h"

#include "codecs/BmpDecode.h"
#include "codecs/JpegDecode.h"

#include <QStringList>
#include <iterator>

namespace {

// The BMP reader is the bitmap class's own loading, which belongs to the user-interface
// thread; the JPEG class may decode on any thread.
constexpr PictureFormat formats[] = {
    { { ".jpg", ".jpeg", ".jpe", ".jfif" }, "JPEG", "JPEG ファイル", decodeJpegPicture, false, true },
    { { ".bmp" }, "BMP", "ビットマップ  ファイル", loadBmpPicture, true, false },
};

template <typename Each> void forEachExtension(const PictureFormat& format, Each each)
{
    for (const char* extension : format.extensions) {
        if (extension != nullptr)
            each(QLatin1String(extension));
    }
}

// "*.jpg", or "*.jpg;*.jpeg" for a row of two.
QString patternOf(const PictureFormat& format)
{
    QStringList patterns;
    forEachExtension(format, [&](QLatin1String extension) { patterns << QLatin1Char('*') + extension; });
    return patterns.join(QLatin1Char(';'));
}

} // namespace

std::span<const PictureFormat> pictureFormats()
{
    return formats;
}

const PictureFormat* pictureFormatOfExtension(const QString& extension)
{
    for (const PictureFormat& format : formats) {
        for (const char* own : format.extensions) {
            if (own != nullptr && extension == QLatin1String(own))
                return &format;
        }
    }
    return nullptr;
}

QString extractFileExt(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (dot < 0 || dot < slash)
        return QString();
    return path.mid(dot);
}

const PictureFormat* pictureFormatOf(const QString& path)
{
    return pictureFormatOfExtension(extractFileExt(path).toLower());
}

bool isImagePath(const QString& path)
{
    return pictureFormatOf(path) != nullptr;
}

QString pictureExtensions(const PictureFormat& format, const QString& separator)
{
    QStringList extensions;
    forEachExtension(format, [&](QLatin1String extension) { extensions << extension; });
    return extensions.join(separator);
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
