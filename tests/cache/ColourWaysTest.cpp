// Photos in the display's colours on every decode way: a JPEG that embeds a wide-gamut
// profile comes out of the JPEG class (plain, in bands, upright), the plug-in, the start's
// early decode and the read-ahead converted to the display's colours, and so does a BMP that
// points to one; the entry holds the converted bitmap; an untagged photo keeps its values.

#include "cache/Decoding.h"

#include "../codecs/ColourFixtures.h"
#include "CacheFixture.h"

#include "cache/EarlyDecode.h"
#include "codecs/JpegDecode.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int kLargeSide = 32 * kPatchSide; // 2048 x 1536: large enough for bands

class ColourWays : public CacheTest {
protected:
    static void SetUpTestSuite()
    {
        s_made = new QTemporaryDir;
        const QString png = s_made->filePath(QStringLiteral("original.png"));
        writeConvertedJpeg(png, kAdobeRgbProfile, made("adobe.jpg"));
        writeConvertedJpeg(png, kProPhotoProfile, made("prophoto.jpg"));
        writeConvertedJpeg(
            png, kAdobeRgbProfile, made("large.jpg"), { QStringLiteral("-scale"), QStringLiteral("3200%") });
    }
    static void TearDownTestSuite()
    {
        delete s_made;
        s_made = nullptr;
    }
    static QString made(const char* name) { return s_made->filePath(QString::fromLatin1(name)); }

    void SetUp() override
    {
        CacheTest::SetUp();
        const Bytes adobe = readBytes(made("adobe.jpg"));
        ASSERT_TRUE(writeBytes(path(QStringLiteral("1-adobe.jpg")), adobe));
        ASSERT_TRUE(writeBytes(path(QStringLiteral("2-large.jpg")), readBytes(made("large.jpg"))));
        ASSERT_TRUE(writeBytes(path(QStringLiteral("3-turned.jpg")), withOrientation(adobe, 3)));
        ASSERT_TRUE(writeBytes(path(QStringLiteral("4-untagged.jpg")), withoutIccProfile(adobe)));
        // The Adobe RGB values in a BMP that points to the profile.
        ASSERT_TRUE(writeBytes(path(QStringLiteral("6-adobe.bmp")),
            bmpV5(decodeJpegPicture(made("adobe.jpg"), kPlentyOfMemory), iccProfile(kAdobeRgbProfile))));
    }
    void TearDown() override
    {
        dropEarlyDecode();
        CacheTest::TearDown();
    }

    // The bitmap of the entry of name after LoadCurrent opened it.
    QImage opened(const QString& name)
    {
        open(name);
        const int index = int(std::find_if(form->FEntries.begin(), form->FEntries.end(), [&](const auto& e) {
            return e->FileName == path(name);
        }) - form->FEntries.begin());
        return index < count() && form->FEntries[std::size_t(index)]->Bitmap
            ? *form->FEntries[std::size_t(index)]->Bitmap
            : QImage();
    }

    static inline QTemporaryDir* s_made = nullptr;
};

// Patch by patch within tolerance of the given colours.
void expectPatches(
    const QImage& picture, const QRgb (&expected)[kPatchCount], int side, int tolerance, const char* way)
{
    ASSERT_FALSE(picture.isNull()) << way;
    for (int k = 0; k < kPatchCount; ++k)
        EXPECT_LE(colourDistance(patchColour(picture, k, side), expected[k]), tolerance)
            << way << ", patch " << k;
}

TEST_F(ColourWays, ATaggedPhotoComesOutInTheDisplaysColoursOnEveryWay)
{
    const struct {
        const char* way;
        const char* file;
        bool plugin;
        bool early;
        int side;
        bool turned;
    } cases[] = {
        { "JPEG class", "1-adobe.jpg", false, false, kPatchSide, false },
        { "JPEG class in bands", "2-large.jpg", false, false, kLargeSide, false },
        { "JPEG class upright", "3-turned.jpg", false, false, kPatchSide, true },
        { "plug-in", "1-adobe.jpg", true, false, kPatchSide, false },
        { "plug-in upright", "3-turned.jpg", true, false, kPatchSide, true },
        { "early decode", "1-adobe.jpg", false, true, kPatchSide, false },
        { "BMP", "6-adobe.bmp", false, false, kPatchSide, false },
    };
    for (const auto& c : cases) {
        form.reset();
        ts.services.pluginDirs
            = c.plugin ? QStringList { QStringLiteral(VANTIRO_PLUGIN_DIR) } : QStringList();
        if (c.early)
            startEarlyDecode(path(QString::fromLatin1(c.file)), *ts.memory);
        const QImage picture = opened(QString::fromLatin1(c.file));
        expectPatches(c.turned ? picture.mirrored(true, true) : picture, kPatches, c.side, 3, c.way);
        dropEarlyDecode();
    }
}

TEST_F(ColourWays, TheReadAheadHoldsTheConvertedBitmap)
{
    open(QStringLiteral("6-adobe.bmp"));
    quietTimeOver();
    idlePass();
    ASSERT_EQ(form->FLoadingIndex, 0); // the ring's next: 1-adobe.jpg
    while (form->FLoading.load()) {
        CheckSynchronize();
        form->m_loaderSignal->waitFor(50);
    }
    ASSERT_TRUE(form->FEntries[0]->Bitmap);
    expectPatches(*form->FEntries[0]->Bitmap, kPatches, kPatchSide, 3, "read-ahead");
}

TEST_F(ColourWays, TheDisplaysOwnProfileIsTheTarget)
{
    // On a ProPhoto display, the Adobe RGB photo gets the values ImageMagick gave the same
    // original in ProPhoto.
    ts.services.displayColours = QColorSpace::fromIccProfile(iccProfile(kProPhotoProfile));
    const QImage proPhoto = decodeJpegPicture(made("prophoto.jpg"), kPlentyOfMemory);
    QRgb expected[kPatchCount];
    for (int k = 0; k < kPatchCount; ++k)
        expected[k] = patchColour(proPhoto, k);
    expectPatches(opened(QStringLiteral("1-adobe.jpg")), expected, kPatchSide, 3, "ProPhoto display");
    // An untagged photo keeps its values there too.
    EXPECT_EQ(differentPixels(opened(QStringLiteral("4-untagged.jpg")),
                  decodeJpegPicture(made("adobe.jpg"), kPlentyOfMemory)),
        0);
}

} // namespace
