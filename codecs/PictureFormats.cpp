/*
 * Holds the constant table of picture formats and answers questions about extensions, paths and
 * dialog texts from it. A choice of extensions is a set of bits, one for each place in the table,
 * so the choice's tests and the text builders need references to the table's own rows, not copies.
 * Paths are reduced to a lower-cased extension first and then compared exactly with the table. The
 * text builders collect the rows that are on, in table order, and join their patterns or names.
 * The order of the rows therefore shows in the dialog and also decides the fallback reader.
 */
#include "codecs/PictureFormats.h"

#include "codecs/BmpDecode.h"
#include "codecs/HeifDecode.h"
#include "codecs/JpegDecode.h"
#include "codecs/JpegPreview.h"
#include "codecs/QtImageDecode.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <iterator>
#include <vector>

namespace {

// The BMP reader is the bitmap class's own loading, which belongs to the user-interface
// thread; the JPEG reader may decode on any thread, and so may Qt's image readers (one
// QImageReader a decode, into a QImage of its own) and libheif (one context a decode).
constexpr PictureFormat formats[] = {
    { { ".jpg", ".jpeg", ".jpe", ".jfif" }, "JPEG", QT_TRANSLATE_NOOP("Formats", "JPEG ファイル"),
        decodeJpegPicture, false, true, true, decodeJpegPreview },
    { { ".bmp" }, "BMP", QT_TRANSLATE_NOOP("Formats", "ビットマップ  ファイル"), loadBmpPicture, true, false,
        true },
    { { ".png" }, "PNG", QT_TRANSLATE_NOOP("Formats", "PNG ファイル"), decodePngPicture, false, false,
        false },
    { { ".gif" }, "GIF", QT_TRANSLATE_NOOP("Formats", "GIF ファイル"), decodeGifPicture, false, false,
        false },
    { { ".webp" }, "WebP", QT_TRANSLATE_NOOP("Formats", "WebP ファイル"), decodeWebpPicture, false, false,
        false },
    { { ".tif", ".tiff" }, "TIFF", QT_TRANSLATE_NOOP("Formats", "TIFF ファイル"), decodeTiffPicture, false,
        false, false },
    { { ".heic", ".heif" }, "HEIF", QT_TRANSLATE_NOOP("Formats", "HEIF ファイル"), decodeHeifPicture, false,
        false, false },
    { { ".avif" }, "AVIF", QT_TRANSLATE_NOOP("Formats", "AVIF ファイル"), decodeAvifPicture, false, false,
        false },
};
// Eight rows of four places use bits 0 to 31; a seventeenth row would make bitOf shift by 64 or
// more, which is undefined.
static_assert(std::size(formats) * kMostPictureExtensions <= 64, "a choice holds 64 extensions");

// The index comes from the address, so format must be an element of the table; a copied
// PictureFormat would give a meaningless row.
std::size_t rowOf(const PictureFormat& format)
{
    return std::size_t(&format - formats);
}

// ".jpeg" is row 0, place 1, so bit 1; ".png" is row 2, place 0, so bit 8; ".tiff" is row 5, place
// 1, so bit 21. Moving a row or an extension changes these numbers, so they are meaningful only
// within the running program.
std::uint64_t bitOf(const PictureFormat& format, int slot)
{
    return std::uint64_t(1) << (rowOf(format) * kMostPictureExtensions + std::size_t(slot));
}

// Each extension of the row that is on in chosen.
template <typename Each>
void forEachExtension(const PictureFormat& format, const PictureFormatChoice& chosen, Each each)
{
    for (int slot = 0; slot < kMostPictureExtensions; ++slot) {
        if (format.extensions[slot] != nullptr && chosen.takesSlot(format, slot))
            each(QLatin1String(format.extensions[slot]));
    }
}

// "*.jpg", or "*.jpg;*.jpeg" for a row of two.
QString patternOf(const PictureFormat& format, const PictureFormatChoice& chosen)
{
    QStringList patterns;
    forEachExtension(
        format, chosen, [&](QLatin1String extension) { patterns << QLatin1Char('*') + extension; });
    return patterns.join(QLatin1Char(';'));
}

// The rows that are on in chosen, in the table's order.
std::vector<const PictureFormat*> rowsOn(const PictureFormatChoice& chosen)
{
    std::vector<const PictureFormat*> rows;
    for (const PictureFormat& format : formats) {
        if (chosen.takesAny(format))
            rows.push_back(&format);
    }
    return rows;
}

} // namespace

std::span<const PictureFormat> pictureFormats()
{
    // The span refers to the static table, so its rows can be kept by pointer and passed back to
    // the functions of a choice.
    return formats;
}

// Sets bits 0 to 3 for the four JPEG extensions and bit 4 for ".bmp", so m_on starts as 31. The
// onByDefault test in the loop condition skips the other rows.
PictureFormatChoice::PictureFormatChoice()
{
    for (const PictureFormat& format : formats) {
        for (int slot = 0; format.onByDefault && slot < kMostPictureExtensions; ++slot) {
            if (format.extensions[slot] != nullptr)
                turnOn(format, slot);
        }
    }
}

// Starts from the default choice and only adds to it, so no text can turn JPEG or BMP off. "*.PNG;
// tif" becomes ".png" and ".tif" and sets bits 8 and 20; ".tiff" stays off, since each spelling is
// switched by itself.
PictureFormatChoice PictureFormatChoice::fromSetting(const QString& text)
{
    PictureFormatChoice choice;
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    for (QString entry : text.split(separators, Qt::SkipEmptyParts)) {
        entry = entry.toLower();
        // The star goes before the dot is checked; otherwise "*.png" would become ".*.png" and
        // match nothing. A lone "*" ends as "." and is ignored.
        if (entry.startsWith(QLatin1Char('*')))
            entry.remove(0, 1);
        if (!entry.startsWith(QLatin1Char('.')))
            entry.prepend(QLatin1Char('.'));
        for (const PictureFormat& format : formats) {
            for (int slot = 0; slot < kMostPictureExtensions; ++slot) {
                if (format.extensions[slot] != nullptr && entry == QLatin1String(format.extensions[slot]))
                    choice.turnOn(format, slot);
            }
        }
    }
    return choice;
}

// Setting a bit twice changes nothing, so repeated entries and their order do not affect the
// comparison of two choices.
void PictureFormatChoice::turnOn(const PictureFormat& format, int slot)
{
    m_on |= bitOf(format, slot);
}

bool PictureFormatChoice::takesSlot(const PictureFormat& format, int slot) const
{
    return (m_on & bitOf(format, slot)) != 0;
}

bool PictureFormatChoice::takesAny(const PictureFormat& format) const
{
    for (int slot = 0; slot < kMostPictureExtensions; ++slot) {
        if (format.extensions[slot] != nullptr && takesSlot(format, slot))
            return true;
    }
    return false;
}

// False both for an extension that is off and for one the table lacks. The comparison is exact, so
// the caller lower-cases first, as takesPath does.
bool PictureFormatChoice::takes(const QString& extension) const
{
    for (const PictureFormat& format : formats) {
        for (int slot = 0; slot < kMostPictureExtensions; ++slot) {
            if (format.extensions[slot] != nullptr && extension == QLatin1String(format.extensions[slot]))
                return takesSlot(format, slot);
        }
    }
    return false;
}

const PictureFormat* pictureFormatOfExtension(const QString& extension)
{
    for (const PictureFormat& format : formats) {
        for (const char* own : format.extensions) {
            // The null test matters for a path without an extension: an empty string would compare
            // equal to an unused place and pick the first row that has one.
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
    // In "/a.b/photo" the last dot lies before the last slash, so there is no extension. "/a/.jpg"
    // gives ".jpg", and "photo." gives ".", which no row has.
    if (dot < 0 || dot < slash)
        return QString();
    return path.mid(dot);
}

const PictureFormat* pictureFormatOf(const QString& path)
{
    return pictureFormatOfExtension(extractFileExt(path).toLower());
}

bool PictureFormatChoice::takesPath(const QString& path) const
{
    return takes(extractFileExt(path).toLower());
}

// Builds a fresh default choice on each call, so extensions the user turned on are not seen here.
bool isImagePath(const QString& path)
{
    return PictureFormatChoice().takesPath(path);
}

QString pictureExtensions(
    const PictureFormat& format, const QString& separator, const PictureFormatChoice& chosen)
{
    QStringList extensions;
    forEachExtension(format, chosen, [&](QLatin1String extension) { extensions << extension; });
    return extensions.join(separator);
}

// Tied to the table's first place: putting another row before JPEG would change the reader for
// unknown extensions.
const PictureFormat& fallbackPictureFormat()
{
    return formats[0];
}

QString pictureOpenFilter(
    const QString& allPictures, const QString& allFiles, const PictureFormatChoice& chosen)
{
    // Never empty, because every choice contains the default rows; the combined entry therefore
    // has a pattern.
    const std::vector<const PictureFormat*> rows = rowsOn(chosen);
    QStringList patterns;
    for (const PictureFormat* format : rows)
        patterns << patternOf(*format, chosen);
    const QString together = patterns.join(QLatin1Char(';'));
    // Both texts go into one arg call, which replaces the markers in a single pass, so a percent
    // sign in a caller's text is not taken for a marker.
    QStringList entries { QStringLiteral("%1 (%2)|%2").arg(allPictures, together) };
    for (const PictureFormat* format : rows)
        entries << QStringLiteral("%1 (%2)|%2")
                       .arg(QCoreApplication::translate("Formats", format->filterName),
                           patternOf(*format, chosen));
    entries << QStringLiteral("%1 (*.*)|*.*").arg(allFiles);
    return entries.join(QLatin1Char('|'));
}

QString listPictureFormats(const std::function<QString(const PictureFormat&)>& text, const QString& separator,
    const QString& lastSeparator, const PictureFormatChoice& chosen)
{
    const std::vector<const PictureFormat*> rows = rowsOn(chosen);
    QString list;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The last row is tested first, so two rows are joined by lastSeparator alone: with the
        // default choice, i = 1 is already the last.
        if (i > 0)
            list += i + 1 == rows.size() ? lastSeparator : separator;
        list += text(*rows[i]);
    }
    return list;
}
