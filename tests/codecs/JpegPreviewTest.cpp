// The first picture's preview: the scale that still covers the window, the scaled picture
// upright with its whole picture's size, and no preview where one would not help or the file
// is not sound.

#include "codecs/JpegPreview.h"

#include "JpegFixtures.h"
#include "codecs/JpegDecode.h"
#include "codecs/Orientation.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kPlenty = quint64(1) << 32;

// The mean difference of every channel of two pictures of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * x.height() * 3);
}

} // namespace

TEST(JpegPreview, TheSmallestScaleThatStillCoversTheWindow)
{
    struct Case {
        QSize picture, cover;
        int denom;
    };
    const Case cases[] = {
        { { 6000, 4000 }, { 1920, 1080 }, 2 }, { { 6000, 4000 }, { 1400, 900 }, 4 },
        { { 6000, 4000 }, { 750, 500 }, 8 },
        { { 6001, 4001 }, { 751, 501 }, 8 }, // each side rounded up, as libjpeg scales
        { { 6000, 4000 }, { 751, 500 }, 4 }, { { 6000, 4000 }, { 3840, 2160 }, 0 }, // even 1/2 is too coarse
        { { 4000, 6000 }, { 1000, 1500 }, 4 }, // a tall picture against a tall cover
        { { 6000, 4000 }, { 0, 0 }, 2 }, // not known: 1/2
    };
    for (const Case& c : cases)
        EXPECT_EQ(jpegPreviewScale(c.picture, c.cover), c.denom)
            << c.picture.width() << "x" << c.picture.height() << " over " << c.cover.width() << "x"
            << c.cover.height();
}

TEST(JpegPreview, AScaledPictureUprightWithItsWholeSize)
{
    QTemporaryDir dir;
    const int width = 3200, height = 2100; // above the least size for a preview
    const Bytes plain = makeJpeg(width, height);
    struct Case {
        const char* name;
        int orientation;
        QSize cover, shown, whole;
    };
    const Case cases[] = {
        { "as stored, 1/2", 1, { 1600, 1000 }, { 1600, 1050 }, { 3200, 2100 } },
        { "as stored, 1/4", 1, { 800, 500 }, { 800, 525 }, { 3200, 2100 } },
        { "turned a quarter, 1/2", 6, { 1000, 1600 }, { 1050, 1600 }, { 2100, 3200 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(c.orientation));
        ASSERT_TRUE(writeBytes(path, c.orientation == 1 ? plain : withOrientation(plain, c.orientation)));
        const std::optional<PicturePreview> preview = decodeJpegPreview(path, kPlenty, c.cover, 4);
        ASSERT_TRUE(preview.has_value());
        EXPECT_EQ(preview->picture.size(), c.shown);
        EXPECT_EQ(preview->pictureSize, c.whole);
        // The same picture as the full decode, smaller.
        const QImage full = decodeJpegPicture(path, kPlenty);
        ASSERT_EQ(full.size(), c.whole);
        EXPECT_LT(meanDifference(preview->picture,
                      full.scaled(c.shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
            2.0);
    }
}

TEST(JpegPreview, NoneWhereItWouldNotHelpOrTheFileIsNotSound)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        Bytes bytes;
        QSize cover;
    };
    Bytes truncatedHeader = makeJpeg(3200, 2100);
    truncatedHeader.resize(100);
    const Bytes cmyk = compressJpeg(testPixels(3200, 2100, 4), 3200, 2100, TJPF_CMYK, TJSAMP_444);
    const Case cases[] = {
        { "small: one thread decodes it soon enough", makeJpeg(2000, 1500), {} },
        { "cmyk", cmyk, {} },
        { "cut off in its header", truncatedHeader, {} },
        { "no JPEG", Bytes { 'B', 'M', 0, 0, 0, 0 }, {} },
        { "too coarse at 1/2", makeJpeg(3200, 2100), { 1700, 1000 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("p.jpg"));
        ASSERT_TRUE(writeBytes(path, c.bytes));
        EXPECT_FALSE(decodeJpegPreview(path, kPlenty, c.cover, 4).has_value());
    }
    EXPECT_FALSE(decodeJpegPreview(dir.filePath(QStringLiteral("missing.jpg")), kPlenty, {}, 4).has_value());

    // Called off: no preview of a sound file.
    const QString sound = dir.filePath(QStringLiteral("sound.jpg"));
    ASSERT_TRUE(writeBytes(sound, makeJpeg(3200, 2100)));
    const std::atomic<bool> off { true };
    EXPECT_TRUE(decodeJpegPreview(sound, kPlenty, {}, 4).has_value());
    EXPECT_FALSE(decodeJpegPreview(sound, kPlenty, {}, 4, &off).has_value());
}
