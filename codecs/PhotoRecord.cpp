#include "codecs/PhotoRecord.h"

#include <QStringDecoder>
#include <exiv2/exiv2.hpp>

#include <cmath>
#include <exception>
#include <limits>
#include <mutex>

namespace {

// A field longer than this is no camera's text: it is cut.
constexpr int kLongestField = 200;

void setUpExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Its warnings on damaged files are the file's business, not the terminal's.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// A value as text one line long: control characters (a string's zeros and line ends among
// them) become spaces. Bytes that are no UTF-8 are no text: the field is empty.
QString cleanText(const std::string& text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = utf8(QByteArrayView(text.data(), qsizetype(text.size())));
    if (utf8.hasError())
        return QString();
    for (QChar& c : out) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    out = out.simplified();
    if (out.size() > kLongestField)
        out.truncate(kLongestField);
    // exiv2 prints a value it cannot convert in parentheses, as the raw value.
    if (out.startsWith(QLatin1Char('(')) && out.endsWith(QLatin1Char(')')))
        return QString();
    return out;
}

template <typename Data>
QString printed(const Data& data, typename Data::const_iterator it, const Exiv2::ExifData* exif)
{
    if (it == data.end())
        return QString();
    try {
        return cleanText(it->print(exif));
    } catch (...) {
        return QString();
    }
}

QString exifField(const Exiv2::ExifData& exif, const char* key)
{
    try {
        return printed(exif, exif.findKey(Exiv2::ExifKey(key)), &exif);
    } catch (...) {
        return QString();
    }
}

QString exifField(
    const Exiv2::ExifData& exif, Exiv2::ExifData::const_iterator (*find)(const Exiv2::ExifData&))
{
    try {
        return printed(exif, find(exif), &exif);
    } catch (...) {
        return QString();
    }
}

QString xmpField(const Exiv2::XmpData& xmp, const char* key)
{
    try {
        return printed(xmp, xmp.findKey(Exiv2::XmpKey(key)), nullptr);
    } catch (...) {
        return QString();
    }
}

// Degrees of one GPS coordinate (three rationals: degrees, minutes, seconds), negative for
// the south or the west; NaN where the value is not one.
double gpsDegrees(
    const Exiv2::ExifData& exif, const char* key, const char* refKey, char negative, double limit)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() != 3)
        return NAN;
    double degrees = 0;
    double unit = 1;
    for (long i = 0; i < 3; ++i, unit *= 60) {
        const Exiv2::Rational r = it->toRational(i);
        if (r.second <= 0 || r.first < 0)
            return NAN;
        degrees += double(r.first) / r.second / unit;
    }
    if (!(degrees <= limit))
        return NAN;
    const auto ref = exif.findKey(Exiv2::ExifKey(refKey));
    if (ref != exif.end()) {
        const std::string side = ref->toString();
        if (!side.empty() && side[0] == negative)
            degrees = -degrees;
    }
    return degrees;
}

QString gpsPosition(const Exiv2::ExifData& exif)
{
    try {
        const double latitude
            = gpsDegrees(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', 90);
        const double longitude
            = gpsDegrees(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', 180);
        if (std::isnan(latitude) || std::isnan(longitude))
            return QString();
        return QStringLiteral("%1, %2").arg(latitude, 0, 'f', 6).arg(longitude, 0, 'f', 6);
    } catch (...) {
        return QString();
    }
}

int orientationOf(const Exiv2::ExifData& exif)
{
    try {
        const auto it = Exiv2::orientation(exif);
        if (it == exif.end() || it->count() < 1)
            return 0;
        const long value = it->toLong(0);
        return value >= 1 && value <= 8 ? int(value) : 0;
    } catch (...) {
        return 0;
    }
}

void fillFromExif(TPhotoRecord& record, const Exiv2::ExifData& exif)
{
    record.dateTaken = exifField(exif, "Exif.Photo.DateTimeOriginal");
    record.make = exifField(exif, "Exif.Image.Make");
    record.model = exifField(exif, "Exif.Image.Model");
    record.lens = exifField(exif, "Exif.Photo.LensModel");
    if (record.lens.isEmpty())
        record.lens = exifField(exif, Exiv2::lensName);
    record.exposureTime = exifField(exif, Exiv2::exposureTime);
    record.aperture = exifField(exif, Exiv2::fNumber);
    record.iso = exifField(exif, Exiv2::isoSpeed);
    record.focalLength = exifField(exif, "Exif.Photo.FocalLength");
    record.focalLength35 = exifField(exif, "Exif.Photo.FocalLengthIn35mmFilm");
    record.flash = exifField(exif, "Exif.Photo.Flash");
    record.position = gpsPosition(exif);
    record.orientation = orientationOf(exif);
}

// What the Exif record left empty, from the XMP packet's copies of the same fields.
void fillFromXmp(TPhotoRecord& record, const Exiv2::XmpData& xmp)
{
    const struct {
        QString TPhotoRecord::*field;
        const char* key;
    } keys[] = {
        { &TPhotoRecord::dateTaken, "Xmp.exif.DateTimeOriginal" },
        { &TPhotoRecord::dateTaken, "Xmp.photoshop.DateCreated" },
        { &TPhotoRecord::make, "Xmp.tiff.Make" },
        { &TPhotoRecord::model, "Xmp.tiff.Model" },
        { &TPhotoRecord::lens, "Xmp.exifEX.LensModel" },
        { &TPhotoRecord::lens, "Xmp.aux.Lens" },
        { &TPhotoRecord::exposureTime, "Xmp.exif.ExposureTime" },
        { &TPhotoRecord::aperture, "Xmp.exif.FNumber" },
        { &TPhotoRecord::iso, "Xmp.exif.ISOSpeedRatings" },
        { &TPhotoRecord::focalLength, "Xmp.exif.FocalLength" },
        { &TPhotoRecord::focalLength35, "Xmp.exif.FocalLengthIn35mmFilm" },
    };
    for (const auto& key : keys) {
        QString& field = record.*key.field;
        if (field.isEmpty())
            field = xmpField(xmp, key.key);
    }
}

TPhotoRecord readFrom(Exiv2::Image::AutoPtr image)
{
    TPhotoRecord record;
    if (!image.get())
        return record;
    image->readMetadata();
    fillFromExif(record, image->exifData());
    fillFromXmp(record, image->xmpData());
    return record;
}

} // namespace

TPhotoRecord readPhotoRecord(const unsigned char* data, size_t size)
{
    if (!data || size == 0 || size > size_t(std::numeric_limits<long>::max()))
        return {};
    setUpExiv2();
    try {
        return readFrom(Exiv2::ImageFactory::open(data, long(size)));
    } catch (...) {
        return {};
    }
}

TPhotoRecord readPhotoRecordFile(const QByteArray& path)
{
    setUpExiv2();
    try {
        // A file io of its own: exiv2 would take a name that looks like an address for one.
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(path.toStdString()));
        return readFrom(Exiv2::ImageFactory::open(std::move(io)));
    } catch (...) {
        return {};
    }
}
