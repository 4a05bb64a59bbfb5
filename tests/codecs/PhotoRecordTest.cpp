// The camera's record as read by exiv2: the fields of a JPEG whose Exif and XMP the test
// writes with exiv2 itself, and hostile Exif directories built byte by byte, each of which
// must leave its field empty without a crash or a hang.

#include "JpegFixtures.h"

#include "codecs/PhotoRecord.h"

#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

namespace {

TPhotoRecord recordOf(const Bytes& bytes)
{
    // An exactly sized copy, so that a read past the file is a read past the allocation.
    const auto copy = std::make_unique<unsigned char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return readPhotoRecord(copy.get(), bytes.size());
}

// The JPEG with the metadata that fill sets, written by exiv2.
Bytes withMetadata(const Bytes& jpeg, const std::function<void(Exiv2::Image&)>& fill)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(jpeg.data(), long(jpeg.size()));
    image->readMetadata();
    fill(*image);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf buf = io.read(long(io.size()));
    return Bytes(buf.pData_, buf.pData_ + buf.size_);
}

void cameraFields(Exiv2::Image& image)
{
    Exiv2::ExifData& exif = image.exifData();
    exif["Exif.Image.Make"] = "Kamerawerk";
    exif["Exif.Image.Model"] = "KW-7 Mark II";
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Photo.DateTimeOriginal"] = "2026:05:17 14:03:22";
    exif["Exif.Photo.LensModel"] = "24-70mm F2.8";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
    exif["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(75);
    exif["Exif.Photo.Flash"] = uint16_t(1);
    Exiv2::URationalValue latitude;
    latitude.read("52/1 30/1 36/1");
    exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    Exiv2::URationalValue longitude;
    longitude.read("1/1 15/1 0/1");
    exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"), &longitude);
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "W";
}

TEST(PhotoRecord, TheCamerasFieldsOfAJpeg)
{
    const TPhotoRecord record = recordOf(withMetadata(makeJpeg(32, 24), cameraFields));
    EXPECT_EQ(record.make, "Kamerawerk");
    EXPECT_EQ(record.model, "KW-7 Mark II");
    EXPECT_EQ(record.orientation, 6);
    EXPECT_EQ(record.dateTaken, "2026:05:17 14:03:22");
    EXPECT_EQ(record.lens, "24-70mm F2.8");
    EXPECT_EQ(record.exposureTime, "1/250 s");
    EXPECT_EQ(record.aperture, "F2.8");
    EXPECT_EQ(record.iso, "400");
    EXPECT_EQ(record.focalLength, "50.0 mm");
    EXPECT_EQ(record.focalLength35, "75.0 mm");
    EXPECT_EQ(record.flash, "Fired");
    EXPECT_EQ(record.position, "52.510000, -1.250000");

    // The same from the file, by its name's bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("camera.jpg"));
    ASSERT_TRUE(writeBytes(path, withMetadata(makeJpeg(32, 24), cameraFields)));
    const TPhotoRecord fromFile = readPhotoRecordFile(QFile::encodeName(path));
    EXPECT_EQ(fromFile.model, "KW-7 Mark II");
    EXPECT_EQ(fromFile.position, record.position);
    EXPECT_TRUE(readPhotoRecordFile(QFile::encodeName(dir.filePath(QStringLiteral("none.jpg")))).empty());
}

TEST(PhotoRecord, XmpFillsWhatExifLacksAndFilesWithoutAnyGiveNothing)
{
    const Bytes jpeg = withMetadata(makeJpeg(16, 16), [](Exiv2::Image& image) {
        image.exifData()["Exif.Image.Make"] = "FromExif";
        image.xmpData()["Xmp.tiff.Make"] = "FromXmp";
        image.xmpData()["Xmp.tiff.Model"] = "Only In XMP";
        image.xmpData()["Xmp.exif.DateTimeOriginal"] = "2025-01-02T03:04:05";
    });
    const TPhotoRecord record = recordOf(jpeg);
    EXPECT_EQ(record.make, "FromExif");
    EXPECT_EQ(record.model, "Only In XMP");
    EXPECT_FALSE(record.dateTaken.isEmpty());

    EXPECT_TRUE(recordOf(makeJpeg(16, 16)).empty());
    EXPECT_TRUE(recordOf(Bytes { 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e' }).empty());
    EXPECT_TRUE(readPhotoRecord(nullptr, 0).empty());
}

// A first directory of entries whose values lie in a data area after it (offsets counted from
// the TIFF header, as the file counts them); dataAt gives where the area starts.
Bytes payloadWithData(const std::vector<TiffEntry>& entries, const Bytes& data, quint32 next = 0)
{
    Bytes payload = exifPayload(entries, false, 8, next);
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

quint32 dataAt(size_t entries)
{
    return quint32(8 + 2 + 12 * entries + 4);
}

TEST(PhotoRecord, HostileDirectoriesLeaveTheirFieldsEmpty)
{
    const Bytes jpeg = makeJpeg(16, 16);
    const Bytes model { 'G', 'o', 'o', 'd', ' ', 'M', 'o', 'd', 'e', 'l', 0 };
    const Bytes notText { 0xFF, 0xFE, 0x01, 0x02, 0x80, 0x81, 0x00 };
    // 0xFFFF entries in a directory of one.
    Bytes hugeCount = exifPayload({ { 0x010F, 2, 4, 0x43616D00 } });
    hugeCount[14] = 0xFF;
    hugeCount[15] = 0xFF;
    const struct {
        const char* what;
        Bytes payload;
        QString TPhotoRecord::*field;
    } cases[] = {
        // The directory links to itself: a reader that followed the links for ever would hang.
        { "directory linked to itself",
            exifPayload({ { 0x0112, 3, 1, 6 }, { 0x8769, 4, 1, 8 } }, false, 8, 8), &TPhotoRecord::model },
        { "Make's count far past the end", payloadWithData({ { 0x010F, 2, 0x7FFFFFFF, dataAt(1) } }, model),
            &TPhotoRecord::make },
        { "Model's offset past the end", payloadWithData({ { 0x0110, 2, 11, 0xFFFFFF00u } }, model),
            &TPhotoRecord::model },
        { "Make's bytes are no text", payloadWithData({ { 0x010F, 2, 7, dataAt(1) } }, notText),
            &TPhotoRecord::make },
        { "a zero denominator", payloadWithData({ { 0x829A, 5, 1, dataAt(1) } }, Bytes(8, 0)),
            &TPhotoRecord::exposureTime },
        { "a sub-directory at the header", exifPayload({ { 0x8769, 4, 1, 0 } }),
            &TPhotoRecord::exposureTime },
        { "a huge entry count", hugeCount, &TPhotoRecord::make },
    };
    for (const auto& c : cases) {
        const TPhotoRecord record = recordOf(withApp1(jpeg, c.payload));
        EXPECT_TRUE((record.*c.field).isEmpty()) << c.what << ": " << (record.*c.field).toStdString();
    }
}

TEST(PhotoRecord, ABadGpsPositionIsNoPosition)
{
    const struct {
        const char* what;
        const char* latitude;
    } cases[] = {
        { "a zero denominator", "52/1 30/0 0/1" },
        { "past the pole", "91/1 0/1 0/1" },
        { "two values", "52/1 30/1" },
    };
    for (const auto& c : cases) {
        const Bytes jpeg = withMetadata(makeJpeg(16, 16), [&](Exiv2::Image& image) {
            Exiv2::URationalValue latitude;
            latitude.read(c.latitude);
            image.exifData().add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
            Exiv2::URationalValue longitude;
            longitude.read("1/1 0/1 0/1");
            image.exifData().add(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"), &longitude);
        });
        EXPECT_TRUE(recordOf(jpeg).position.isEmpty()) << c.what;
    }
}

} // namespace
