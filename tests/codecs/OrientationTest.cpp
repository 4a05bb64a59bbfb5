#include "JpegFixtures.h"

#include "codecs/JpegDecode.h"
#include "codecs/JpegMarkers.h"
#include "codecs/Orientation.h"
#include "codecs/TurboJpeg.h"

#include <QColorSpace>
#include <QRandomGenerator>
#include <QTransform>
#include <gtest/gtest.h>
#include <memory>

namespace {

int orientationOf(const Bytes& payload)
{
    // An exactly sized copy, so that a read past the payload is a read past the allocation.
    const auto copy = std::make_unique<unsigned char[]>(payload.size());
    std::copy(payload.begin(), payload.end(), copy.get());
    return exifOrientation(copy.get(), payload.size());
}

TEST(ExifOrientation, TheTagOfTheFirstDirectoryInEitherByteOrder)
{
    const Bytes xmp { 'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    Bytes badOrder = orientationPayload(6);
    badOrder[7] = 'M'; // "IM"
    Bytes badMagic = orientationPayload(6);
    badMagic[8] = 43;
    Bytes noSignatureEnd = orientationPayload(6);
    noSignatureEnd[5] = 'x';
    const struct {
        const char* what;
        Bytes payload;
        int expected;
    } cases[] = {
        { "little-endian", orientationPayload(6), 6 },
        { "big-endian", orientationPayload(8, true), 8 },
        { "the tag alone", exifPayload({ { 0x0112, 3, 1, 3 } }), 3 },
        { "the directory further on", exifPayload({ { 0x0112, 3, 1, 5 } }, true, 40), 5 },
        { "no orientation tag", exifPayload({ { 0x010F, 2, 1, 0 } }), 1 },
        { "value 0", orientationPayload(0), 1 },
        { "value 9", orientationPayload(9), 1 },
        { "value 0xFFFF", orientationPayload(0xFFFF, true), 1 },
        { "a LONG instead of a SHORT", exifPayload({ { 0x0112, 4, 1, 6 } }), 1 },
        { "a count of 0", exifPayload({ { 0x0112, 3, 0, 6 } }), 1 },
        { "not Exif", xmp, 1 },
        { "signature without its zeros", noSignatureEnd, 1 },
        { "unknown byte order", badOrder, 1 },
        { "wrong TIFF magic", badMagic, 1 },
        { "empty", Bytes(), 1 },
        { "signature only", Bytes { 'E', 'x', 'i', 'f', 0, 0 }, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(orientationOf(c.payload), c.expected) << c.what;
}

// Hostile directories: every offset and count is checked against the payload, nothing is
// followed, and each gives 1.
TEST(ExifOrientation, HostileDirectoriesGiveOne)
{
    Bytes hugeCount = orientationPayload(6);
    hugeCount[14] = 0xFF; // the entry count, little-endian: 0xFFFF entries in a 40-byte payload
    hugeCount[15] = 0xFF;
    Bytes countOneTooMany = orientationPayload(6, true);
    countOneTooMany[15] = 3; // big-endian count 3, two entries present
    const struct {
        const char* what;
        Bytes payload;
    } cases[] = {
        { "directory past the end", exifPayload({ { 0x0112, 3, 1, 6 } }, false, 0xFFFFFFF0u) },
        { "directory at the last byte", exifPayload({}, true, 0xFFFFFFFFu) },
        { "huge entry count", hugeCount },
        { "count one past the entries", countOneTooMany },
        // The first directory links to itself: a reader that followed links would loop.
        { "directory linked to itself", exifPayload({ { 0x010F, 2, 1, 0 } }, false, 8, 8) },
        // The directory offset 0 reads the header "II*\0" as an entry count of 0x4949.
        { "directory on the header", exifPayload({ { 0x0112, 3, 1, 6 } }, false, 0) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(orientationOf(c.payload), 1) << c.what;

    // Cut anywhere, a payload is read inside its bytes, and only a whole directory counts.
    for (const bool big : { false, true }) {
        const Bytes whole = orientationPayload(6, big);
        const std::size_t directoryEnd = 6 + 8 + 2 + 2 * 12;
        for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
            const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
            EXPECT_EQ(orientationOf(part), cut >= directoryEnd ? 6 : 1) << cut << (big ? " MM" : " II");
        }
    }
}

// The marker walk takes the first Exif segment (not the first APP1), also from a stream cut
// after its head, and the decoder's header carries it and budgets the turn.
TEST(ExifOrientation, TheWalkTakesTheFirstExifSegment)
{
    const Bytes jpeg = makeJpeg(48, 32);
    const Bytes xmp { 'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', 0 };
    const Bytes tagged = withApp1(withOrientation(withOrientation(jpeg, 3), 6, true), xmp);
    EXPECT_EQ(jpegOrientation(tagged.data(), tagged.size()), 6);
    JpegLayout layout;
    scanJpegMarkers(tagged.data(), tagged.size(), layout, maxJpegScans);
    EXPECT_TRUE(layout.exif);
    EXPECT_EQ(layout.orientation, 6);
    EXPECT_EQ(layout.width, 48u); // the frame is read as before
    EXPECT_EQ(layout.scans, 1u);

    const std::size_t head = 2 + 4 + xmp.size() + 4 + orientationPayload(6).size();
    EXPECT_EQ(jpegOrientation(tagged.data(), head), 6);
    EXPECT_EQ(jpegOrientation(tagged.data(), head - 5), 1); // cut inside the directory
    EXPECT_EQ(jpegOrientation(jpeg.data(), jpeg.size()), 1);

    // A damaged Exif segment ends the search: a later one does not count.
    const Bytes damaged = withApp1(withOrientation(jpeg, 6), orientationPayload(12));
    EXPECT_EQ(jpegOrientation(damaged.data(), damaged.size()), 1);

    JpegDecoder decoder;
    JpegHeader header;
    ASSERT_EQ(
        decoder.inspect(tagged.data(), tagged.size(), std::uint64_t(1) << 30, 3, header), JpegStatus::Ok);
    EXPECT_EQ(header.orientation, 6);
    EXPECT_EQ(header.width, 48u); // as stored: the caller turns
    // The turned copy needs a second picture's memory: a budget that fits one picture and
    // not two refuses the tagged file and takes the untagged one.
    const Bytes big = makeJpeg(1000, 1000);
    const std::uint64_t onePicture = std::uint64_t(1000) * 1000 * 3;
    EXPECT_EQ(decoder.inspect(big.data(), big.size(), onePicture * 5 / 2, 3, header), JpegStatus::Ok);
    const Bytes bigTagged = withOrientation(big, 8);
    EXPECT_EQ(decoder.inspect(bigTagged.data(), bigTagged.size(), onePicture * 5 / 2, 3, header),
        JpegStatus::TooLarge);
}

// A 3 x 2 picture with the pixels a..f, turned by each orientation as the Exif definition
// says (the upright picture written out row by row).
TEST(OrientedPicture, EachOrientationAsDefined)
{
    QImage stored(3, 2, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 6; ++i)
        table.append(qRgb(40 * i, 255 - 40 * i, 7 * i));
    stored.setColorTable(table);
    for (int i = 0; i < 6; ++i)
        stored.setPixel(i % 3, i / 3, uint(i));
    stored.setDotsPerMeterX(1000);
    stored.setDotsPerMeterY(2000);
    const struct {
        int orientation;
        int width;
        const char* rows;
    } cases[] = {
        { 1, 3, "abcdef" },
        { 2, 3, "cbafed" },
        { 3, 3, "fedcba" },
        { 4, 3, "defabc" },
        { 5, 2, "adbecf" },
        { 6, 2, "daebfc" },
        { 7, 2, "fcebda" },
        { 8, 2, "cfbead" },
        { 0, 3, "abcdef" }, // out of range: as stored
        { 9, 3, "abcdef" },
    };
    for (const auto& c : cases) {
        const QImage upright = orientedPicture(stored, c.orientation);
        ASSERT_EQ(upright.format(), QImage::Format_Indexed8) << c.orientation;
        EXPECT_EQ(upright.colorTable(), table);
        EXPECT_EQ(upright.width(), c.width) << c.orientation;
        EXPECT_EQ(upright.height(), 6 / c.width) << c.orientation;
        EXPECT_EQ(orientedSize(stored.size(), c.orientation), upright.size()) << c.orientation;
        std::string got;
        for (int y = 0; y < upright.height(); ++y)
            for (int x = 0; x < upright.width(); ++x)
                got += char('a' + upright.pixelIndex(x, y));
        EXPECT_EQ(got, c.rows) << c.orientation;
        EXPECT_EQ(upright.dotsPerMeterX(), c.width == 2 ? 2000 : 1000) << c.orientation;
    }
    EXPECT_TRUE(orientedPicture(QImage(), 6).isNull());
}

// The view's quarter turns are orientations: each number of quarters (negative and beyond a
// whole turn too) gives the picture a clockwise rotation of that many quarters gives, on a
// picture large enough to go in tiles over several threads.
TEST(OrientedPicture, QuarterTurnsAreRotationsClockwise)
{
    QImage stored(1201, 907, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x)
            stored.setPixel(x, y, random.generate() | 0xFF000000u);
    for (const int quarters : { -5, -1, 0, 1, 2, 3, 4, 6 }) {
        // Qt rotates exactly only by the angles of one turn.
        const QImage rotated = stored.transformed(QTransform().rotate(90.0 * (((quarters % 4) + 4) % 4)));
        EXPECT_EQ(orientedPicture(stored, orientationOfTurns(quarters)), rotated) << quarters;
    }
}

// Large pictures go in tiles and bands over several threads: on random pixels of odd sizes,
// a turn and its inverse give the original back and two turns compose as they should, in
// each pixel size the decoders produce.
TEST(OrientedPicture, LargePicturesTurnExactlyInEveryPixelSize)
{
    QRandomGenerator random(16);
    for (const QImage::Format format : { QImage::Format_RGB888, QImage::Format_RGB32,
             QImage::Format_Grayscale8, QImage::Format_Grayscale16 }) {
        QImage picture(1501, 997, format);
        for (int y = 0; y < picture.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
            const qsizetype words = picture.bytesPerLine() / 4;
            for (qsizetype i = 0; i < words; ++i)
                row[i] = random.generate();
        }
        picture.setColorSpace(QColorSpace::SRgb);
        const auto turned = [](const QImage& p, int o) { return orientedPicture(p, o); };
        EXPECT_EQ(turned(turned(picture, 6), 8), picture) << format;
        EXPECT_EQ(turned(turned(picture, 3), 3), picture) << format;
        EXPECT_EQ(turned(turned(picture, 7), 7), picture) << format;
        EXPECT_EQ(turned(turned(picture, 5), 2), turned(picture, 6)) << format; // mirror after transpose
        EXPECT_EQ(turned(turned(picture, 2), 4), turned(picture, 3)) << format;
        EXPECT_EQ(turned(turned(picture, 6), 6), turned(picture, 3)) << format;
        const QImage upright = turned(picture, 8);
        EXPECT_EQ(upright.size(), QSize(997, 1501));
        EXPECT_EQ(upright.colorSpace(), picture.colorSpace());
        // The corners, read straight: upright top-left is the stored top-right (turned 90°
        // anticlockwise), bottom-right the stored bottom-left.
        EXPECT_EQ(upright.pixel(0, 0), picture.pixel(1500, 0)) << format;
        EXPECT_EQ(upright.pixel(996, 1500), picture.pixel(0, 996)) << format;
    }
    // Fewer than 8 bits a pixel: turned in 32 bits.
    QImage mono(5, 3, QImage::Format_Mono);
    mono.fill(0);
    mono.setPixel(4, 0, 1);
    const QImage upright = orientedPicture(mono, 6);
    EXPECT_EQ(upright.size(), QSize(3, 5));
    EXPECT_EQ(upright.depth(), 32);
    EXPECT_EQ(upright.pixel(2, 4), mono.pixel(4, 0));
}

// The JPEG class decodes a tagged photo in strips, each turned into place while the next one
// decodes: on pictures of several strips and odd sizes, every orientation gives exactly the
// stored decode turned, in colour (baseline and progressive) and grey, and a file cut short
// gives the same partial picture.
TEST(UprightDecode, EveryOrientationIsTheStoredDecodeTurned)
{
    const Bytes colour = makeJpeg(301, 77);
    const Bytes cut(colour.begin(), colour.begin() + std::ptrdiff_t(colour.size() * 2 / 3));
    const struct {
        const char* what;
        Bytes jpeg;
    } files[] = {
        { "colour", colour },
        { "progressive", makeJpeg(301, 77, false, true) },
        { "grey", makeJpeg(45, 70, true) },
        { "cut short", cut },
    };
    constexpr quint64 plenty = quint64(1) << 32;
    const auto decode = [&](const Bytes& jpeg) {
        return decodeJpegData(jpeg.data(), jpeg.size(), QStringLiteral("test.jpg"), plenty);
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.what);
        const QImage stored = decode(file.jpeg);
        ASSERT_FALSE(stored.isNull());
        for (int orientation = 2; orientation <= 8; ++orientation) {
            const QImage upright = decode(withOrientation(file.jpeg, orientation));
            EXPECT_EQ(upright, orientedPicture(stored, orientation)) << orientation;
        }
    }
}

} // namespace
