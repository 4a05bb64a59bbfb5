// The display's colours: finding a JPEG's embedded profile, and converting a decoded picture
// from it, checked against pictures ImageMagick converted with real profiles.

#include "ColourFixtures.h"

#include "codecs/JpegDecode.h"
#include "codecs/PictureColours.h"

#include <QColorTransform>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ---- the profile's segments ----

struct Segment {
    // A negative marker stands for no marker at all: stream() then copies the payload as it is,
    // with neither 0xFF nor a length before it.
    int marker;
    Bytes payload;
};

// The payload of one APP2 chunk: the 12-byte signature, the chunk's number counted from 1, the
// number of chunks, then the data. The data is measured with strlen, so it must hold no zero byte.
// Bad numbers are written as given, which lets the cases below build broken sets.
Bytes iccChunk(int sequence, int count, const char* data)
{
    Bytes payload = { 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0 };
    payload.push_back(static_cast<unsigned char>(sequence));
    payload.push_back(static_cast<unsigned char>(count));
    payload.insert(payload.end(), data, data + std::strlen(data));
    return payload;
}

// SOI, the segments, then a scan and EOI unless the stream is cut after the segments.
Bytes stream(const std::vector<Segment>& segments, bool scan = true)
{
    Bytes out = { 0xFF, 0xD8 };
    for (const Segment& s : segments) {
        if (s.marker < 0) { // bytes between segments
            out.insert(out.end(), s.payload.begin(), s.payload.end());
            continue;
        }
        // A segment's length counts its own two bytes but not the marker. The chunk holding "p"
        // has 12 + 2 + 1 = 15 bytes of payload, so 17 is written, as 0x00 0x11. A payload above
        // 65533 bytes would not fit the field.
        const std::size_t length = s.payload.size() + 2;
        for (const int byte : { 0xFF, s.marker, int(length >> 8), int(length & 0xFF) })
            out.push_back(static_cast<unsigned char>(byte));
        out.insert(out.end(), s.payload.begin(), s.payload.end());
    }
    // The scan is the least that ends the head: an SOS segment with an empty header, two bytes of
    // data, then EOI as the last two bytes. A case below inserts its late chunk just before that
    // EOI.
    if (scan)
        for (const int byte : { 0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9 })
            out.push_back(static_cast<unsigned char>(byte));
    return out;
}

// Each stream is scanned in memory, so no picture needs to decode. The cases check that chunks are
// joined by number rather than by place, that a flawed set gives no profile instead of a partial
// one, and that needMore is set only where more bytes could still change the answer.
TEST(JpegIccProfileTest, JoinsTheChunksByTheirNumbersOrFindsNoWholeProfile)
{
    const Bytes exif = { 'E', 'x', 'i', 'f', 0, 0 };
    const struct {
        const char* name;
        Bytes jpeg;
        // An empty string means that no profile is expected.
        const char* profile;
        // True where the bytes end before either a scan or the last chunk is reached. An
        // incomplete set followed by a scan expects false, since nothing after the scan counts.
        bool needMore;
    } cases[] = {
        { "one chunk", stream({ { 0xE2, iccChunk(1, 1, "whole") } }), "whole", false },
        { "three chunks out of order, between other segments",
            stream({ { 0xE2, iccChunk(2, 3, "B") }, { 0xE1, exif }, { 0xE2, iccChunk(3, 3, "C") },
                { 0xE2, iccChunk(1, 3, "A") } }),
            "ABC", false },
        { "another APP2 payload is no chunk",
            stream({ { 0xE2, Bytes { 'M', 'P', 'F', 0 } }, { 0xE2, iccChunk(1, 1, "p") } }), "p", false },
        { "bytes before a marker are skipped",
            stream({ { -1, Bytes { 0x00, 0x17 } }, { 0xE2, iccChunk(1, 1, "p") } }), "p", false },
        { "a chunk missing", stream({ { 0xE2, iccChunk(1, 3, "A") }, { 0xE2, iccChunk(3, 3, "C") } }), "",
            false },
        { "a chunk given twice",
            stream({ { 0xE2, iccChunk(1, 2, "A") }, { 0xE2, iccChunk(1, 2, "A") },
                { 0xE2, iccChunk(2, 2, "B") } }),
            "", false },
        { "counts that differ", stream({ { 0xE2, iccChunk(1, 2, "A") }, { 0xE2, iccChunk(2, 3, "B") } }), "",
            false },
        { "number 0", stream({ { 0xE2, iccChunk(0, 1, "A") } }), "", false },
        { "a number beyond the count", stream({ { 0xE2, iccChunk(2, 1, "A") } }), "", false },
        { "no SOI", Bytes { 0x00, 0xD8, 0xFF, 0xE2 }, "", false },
        { "a chunk after the first scan is not the picture's",
            [] {
                Bytes jpeg = stream({});
                const Bytes late = stream({ { 0xE2, iccChunk(1, 1, "late") } });
                // Leaving out the SOI and EOI of the second stream puts its chunk and scan between
                // the first scan and the final EOI, so the chunk is well formed and only its place
                // rules it out.
                jpeg.insert(jpeg.end() - 2, late.begin() + 2, late.end() - 2);
                return jpeg;
            }(),
            "", false },
        { "the head ends before the second of two chunks", stream({ { 0xE2, iccChunk(1, 2, "A") } }, false),
            "", true },
        { "the head ends inside a chunk",
            [] {
                Bytes jpeg = stream({ { 0xE2, iccChunk(1, 1, "cut short") } }, false);
                // Three bytes of the chunk's text are gone while its length still counts them, so
                // the segment reaches past the end of the buffer.
                jpeg.resize(jpeg.size() - 3);
                return jpeg;
            }(),
            "", true },
        { "the head ends after a whole profile", stream({ { 0xE2, iccChunk(1, 1, "p") } }, false), "p",
            false },
    };
    for (const auto& c : cases) {
        // Starting from the opposite of the expected value makes the case fail if the function
        // leaves needMore unwritten.
        bool needMore = !c.needMore;
        const QByteArray profile = jpegIccProfile(c.jpeg.data(), c.jpeg.size(), &needMore);
        EXPECT_EQ(profile, QByteArray(c.profile)) << c.name;
        EXPECT_EQ(needMore, c.needMore) << c.name;
    }
}

// ---- pictures converted by ImageMagick with real profiles ----

class PictureColoursTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because the tests share these files. The
    // directory must exist before path() is called, as path() goes through s_dir.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString png = s_dir->filePath(QStringLiteral("original.png"));
        writeConvertedJpeg(png, kAdobeRgbProfile, path("adobe.jpg"));
        writeConvertedJpeg(png, kProPhotoProfile, path("prophoto.jpg"));
        writeConvertedJpeg(png, kSrgbProfile, path("srgb.jpg"));
        // Made from the bytes of adobe.jpg rather than encoded anew, so that a test can compare
        // the two decoded pictures pixel by pixel.
        writeBytes(path("adobe-untagged.jpg"), withoutIccProfile(readBytes(path("adobe.jpg"))));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the files in it.
        delete s_dir;
        s_dir = nullptr;
    }
    static QString path(const char* name) { return s_dir->filePath(QString::fromLatin1(name)); }

    // The file decoded and converted to sRGB as the viewer does it.
    static QImage shown(const QString& file, int threads = 1, QImage::Format format = QImage::Format_RGB888)
    {
        // The format is changed before the colours, so the colour conversion itself has to work in
        // the format under test.
        QImage picture = decodeJpegPicture(file, kPlentyOfMemory).convertToFormat(format);
        convertToDisplayColours(
            picture, pictureFileColourSpace(file), QColorSpace(QColorSpace::SRgb), threads);
        return picture;
    }

    // A pointer, so that the directory's life is bound to the suite's set-up and tear-down and not
    // to the program's static objects.
    static inline QTemporaryDir* s_dir = nullptr;
};

// The expected colours are those of the sRGB original, not of an earlier run. The tolerance leaves
// room for rounding and JPEG loss.
TEST_F(PictureColoursTest, ATaggedPhotoShowsTheColoursOfItsSrgbOriginal)
{
    const struct {
        const char* file;
        int threads;
        QImage::Format format;
        int tolerance; // levels of 255; a wider space has coarser 8-bit steps
    } cases[] = {
        { "adobe.jpg", 1, QImage::Format_RGB888, 3 },
        { "adobe.jpg", 4, QImage::Format_RGB32, 3 },
        { "prophoto.jpg", 1, QImage::Format_RGB888, 5 },
        { "prophoto.jpg", 3, QImage::Format_ARGB32_Premultiplied, 5 },
    };
    for (const auto& c : cases) {
        const QImage picture = shown(path(c.file), c.threads, c.format);
        ASSERT_FALSE(picture.isNull()) << c.file;
        EXPECT_EQ(picture.format(), c.format) << c.file;
        const QImage raw = decodeJpegPicture(path(c.file), kPlentyOfMemory);
        int widest = 0; // how far the stored values are from the original: the fault shown
        for (int k = 0; k < kPatchCount; ++k) {
            EXPECT_LE(colourDistance(patchColour(picture, k), kPatches[k]), c.tolerance)
                << c.file << " patch " << k << " in " << c.threads << " threads";
            // The largest distance over all patches is kept, since a single patch far from its
            // original is enough to show that the stored values differ.
            widest = std::max(widest, colourDistance(patchColour(raw, k), kPatches[k]));
        }
        // Without this check a conversion that did nothing would pass on a file whose stored
        // values were already close to sRGB. The bound of 20 lies well above the largest
        // tolerance, 5.
        EXPECT_GT(widest, 20) << c.file << ": the stored values should differ from sRGB";
    }
}

// The counterpart of the test above: with the profile gone the colour space is invalid, and the
// picture must come out exactly as decoded, with no tolerance.
TEST_F(PictureColoursTest, WithoutItsProfileTheSamePhotoShowsItsStoredValues)
{
    EXPECT_FALSE(pictureFileColourSpace(path("adobe-untagged.jpg")).isValid());
    const QImage stored = decodeJpegPicture(path("adobe.jpg"), kPlentyOfMemory);
    EXPECT_EQ(differentPixels(shown(path("adobe-untagged.jpg")), stored), 0);
}

TEST_F(PictureColoursTest, UntaggedAndSrgbPicturesAreLeftAsTheyAre)
{
    const QColorSpace srgb(QColorSpace::SRgb);
    const QColorSpace tagged = pictureFileColourSpace(path("srgb.jpg"));
    ASSERT_TRUE(tagged.isValid());
    EXPECT_FALSE(needsColourConversion(tagged, srgb));
    EXPECT_FALSE(needsColourConversion(QColorSpace(), srgb));
    // Nothing is copied: the picture keeps its buffer, unshared.
    QImage picture = decodeJpegPicture(path("srgb.jpg"), kPlentyOfMemory);
    // constBits() is used because bits() would detach a shared picture and so could itself change
    // the address being compared.
    const uchar* bits = picture.constBits();
    convertToDisplayColours(picture, tagged, srgb, 4);
    EXPECT_EQ(picture.constBits(), bits);
    // A display of its own gets an sRGB picture converted: the display's space is the target.
    EXPECT_TRUE(needsColourConversion(tagged, pictureFileColourSpace(path("adobe.jpg"))));
}

// Qt's transform of the whole picture in one call is the reference, and the match must be exact,
// so a row skipped, converted twice or put in the wrong place at a band's edge is counted.
TEST_F(PictureColoursTest, BandsAndStripsGiveQtsOwnConversionOfTheWholePicture)
{
    // Large enough for several bands of several strips each, with a height that no band
    // count divides.
    const int width = 2048;
    const int height = 1103;
    const QColorSpace adobe = QColorSpace::fromIccProfile(iccProfile(kAdobeRgbProfile));
    ASSERT_TRUE(adobe.isValid());
    QImage picture(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // The products wrap at 256: x = 100, y = 10 gives 710, stored as 198. Values that
            // change from pixel to pixel and row to row make a misplaced strip visible.
            row[3 * x] = uchar(x * 7 + y);
            row[3 * x + 1] = uchar(y * 3 + x / 5);
            row[3 * x + 2] = uchar((x ^ y) * 11);
        }
    }
    QImage expected = picture.convertToFormat(QImage::Format_RGB32);
    expected.applyColorTransform(adobe.transformationToColorSpace(QColorSpace::SRgb));
    for (const int threads : { 1, 3 }) {
        // BGR888 catches a conversion that takes the bytes in a fixed red-first order.
        for (const QImage::Format format :
            { QImage::Format_RGB888, QImage::Format_BGR888, QImage::Format_RGB32 }) {
            // Each round starts from the unconverted picture. For RGB888 convertToFormat() returns
            // an image sharing picture's buffer, so the conversion has to detach before it writes;
            // otherwise later rounds would start from colours already converted.
            QImage converted = picture.convertToFormat(format);
            convertToDisplayColours(converted, adobe, QColorSpace(QColorSpace::SRgb), threads);
            EXPECT_EQ(differentPixels(converted, expected), 0)
                << threads << " threads, format " << int(format);
        }
    }
}

TEST_F(PictureColoursTest, ABmpVersion5HeaderPointsToItsProfile)
{
    const QByteArray adobe = iccProfile(kAdobeRgbProfile);
    const QImage picture = patchesOriginal();
    const struct {
        const char* name;
        QByteArray bmp;
        bool tagged;
    } cases[] = {
        { "embedded after the rows", bmpV5(picture, adobe), true },
        { "the sRGB colour space, no profile", bmpV5(picture, adobe, 0x73524742 /* 'sRGB' */), false },
        { "the profile's place beyond the file", bmpV5(picture, adobe, 0x4D424544, 1 << 20), false },
        { "a version 3 header",
            [&] {
                QByteArray bmp = bmpV5(picture, adobe);
                // Byte 14, just after the file header, holds the size of the info header, and 40
                // is the version 3 size. The profile and the fields pointing to it are still in
                // the file, but the header no longer covers them.
                putU32(bmp, 14, 40);
                return bmp;
            }(),
            false },
    };
    for (const auto& c : cases) {
        // One name serves all the cases, each overwriting the file of the one before.
        const QString file = path("v5.bmp");
        ASSERT_TRUE(writeBytes(file, c.bmp)) << c.name;
        const QColorSpace space = pictureFileColourSpace(file);
        // The sRGB case also expects an invalid space: a picture with no profile of its own is
        // reported as untagged, which needs no conversion.
        EXPECT_EQ(space.isValid(), c.tagged) << c.name;
        if (c.tagged) {
            EXPECT_EQ(space, QColorSpace::fromIccProfile(adobe)) << c.name;
        }
    }
}

TEST_F(PictureColoursTest, AProfileSplitOverSegmentsIsFoundInALongHead)
{
    // The profile in chunks of 100 bytes behind an Exif segment of 60 KiB: the head read at
    // first ends before the last chunk.
    const QByteArray profile = iccProfile(kAdobeRgbProfile);
    // 61440 bytes stay below the 65533 a segment can carry, so the padding is a single segment.
    const Bytes exif(60 * 1024, 'x');
    const Bytes jpeg = withIccProfile(withApp1(makeJpeg(32, 16), exif), profile, 100);
    const QString file = path("split.jpg");
    ASSERT_TRUE(writeBytes(file, jpeg));
    EXPECT_EQ(pictureFileColourSpace(file), QColorSpace::fromIccProfile(profile));
    // A damaged profile is none.
    QByteArray damaged = profile;
    // An ICC header alone takes 128 bytes, so 100 bytes do not even hold a whole header. The
    // segments around it are intact; it is the profile that cannot be read.
    damaged.truncate(100);
    ASSERT_TRUE(writeBytes(file, withIccProfile(makeJpeg(32, 16), damaged)));
    EXPECT_FALSE(pictureFileColourSpace(file).isValid());
    // A file that is no JPEG has none.
    EXPECT_FALSE(pictureFileColourSpace(s_dir->filePath(QStringLiteral("original.png"))).isValid());
    // A file that cannot be opened gives an invalid space too, not an exception, which would fail
    // the test here.
    EXPECT_FALSE(pictureFileColourSpace(s_dir->filePath(QStringLiteral("missing.jpg"))).isValid());
}

} // namespace
