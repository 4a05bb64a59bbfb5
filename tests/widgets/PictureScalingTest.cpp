#include "widgets/PictureScaling.h"

#include "TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(PictureScaling, FastSamplesTheCentres)
{
    for (QImage::Format format : { QImage::Format_RGB888, QImage::Format_BGR888, QImage::Format_RGB32 }) {
        const QImage scaled = scaleFast(gradient(200, 100, format), QSize(50, 25));
        ASSERT_EQ(scaled.size(), QSize(50, 25)) << format;
        EXPECT_EQ(scaled.format(), QImage::Format_RGB32);
        // Target pixel 10 covers source columns 40..43; its centre is column 42.
        EXPECT_EQ(scaled.pixel(10, 5), qRgb(42, 22, 77)) << format;
        EXPECT_EQ(scaled.pixel(49, 24), qRgb(198, 98, 77)) << format;
    }
    const QImage grey = scaleFast(gradient(200, 100, QImage::Format_Grayscale8), QSize(50, 25));
    EXPECT_EQ(qRed(grey.pixel(10, 5)), qGreen(grey.pixel(10, 5)));
    QImage indexed(4, 4, QImage::Format_Indexed8);
    indexed.setColorTable({ qRgb(10, 20, 30), qRgb(200, 100, 0) });
    indexed.fill(1);
    EXPECT_EQ(scaleFast(indexed, QSize(2, 2)).pixel(1, 1), qRgb(200, 100, 0));
    // Other formats go through Qt's own sampling.
    for (QImage::Format format : { QImage::Format_ARGB32, QImage::Format_RGB16, QImage::Format_Mono }) {
        const QImage scaled = scaleFast(gradient(200, 100, format), QSize(50, 25));
        ASSERT_EQ(scaled.size(), QSize(50, 25)) << format;
        if (format != QImage::Format_Mono) {
            EXPECT_TRUE(near(scaled.pixel(10, 5), qRgb(42, 22, 77), 8)) << format;
        }
    }
}

TEST(PictureScaling, SmoothAveragesEverySourcePixel)
{
    // 2 x 2 blocks of 0 and 255 reduce to their mean.
    QImage source(4, 2, QImage::Format_RGB888);
    source.fill(Qt::black);
    source.setPixelColor(0, 0, Qt::white);
    source.setPixelColor(1, 1, Qt::white);
    source.setPixelColor(2, 0, QColor(100, 100, 100));
    source.setPixelColor(3, 0, QColor(100, 100, 100));
    source.setPixelColor(2, 1, QColor(100, 100, 100));
    source.setPixelColor(3, 1, QColor(100, 100, 100));
    const QImage scaled = scaleSmooth(source, QSize(2, 1));
    ASSERT_EQ(scaled.size(), QSize(2, 1));
    EXPECT_EQ(scaled.pixel(0, 0), qRgb(128, 128, 128)); // 510 / 4 rounds to 128
    EXPECT_EQ(scaled.pixel(1, 0), qRgb(100, 100, 100));

    // A large reduction keeps the mean colour; an enlargement goes through Qt's smooth scale.
    QImage flat(999, 601, QImage::Format_RGB888);
    flat.fill(QColor(12, 34, 56));
    EXPECT_EQ(scaleSmooth(flat, QSize(97, 58)).pixel(50, 30), qRgb(12, 34, 56));
    const QImage small = flat.copy(0, 0, 99, 61);
    EXPECT_EQ(scaleSmooth(small, QSize(200, 123)).pixel(100, 60), qRgb(12, 34, 56));
    // Cancelled: no result.
    EXPECT_TRUE(scaleSmooth(flat, QSize(97, 58), [] { return true; }).isNull());
    EXPECT_TRUE(scaleSmooth(QImage(), QSize(10, 10)).isNull());
    EXPECT_TRUE(scaleFast(flat, QSize(0, 10)).isNull());
}

// Every format reduces by the same averaging, with alpha premultiplied: a transparent pixel
// adds nothing to the colour. Pictures with alpha come back premultiplied, the others opaque.
TEST(PictureScaling, SmoothAveragesEveryFormatPremultiplied)
{
    // Left pair: opaque red beside transparent; right pair: two half-transparent blues.
    QImage straight(4, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, qRgba(255, 0, 0, 255));
    straight.setPixel(1, 0, qRgba(0, 255, 0, 0));
    straight.setPixel(2, 0, qRgba(0, 0, 255, 128));
    straight.setPixel(3, 0, qRgba(0, 0, 255, 128));
    const QRgb leftPremultiplied = qRgba(128, 0, 0, 128); // (255 + 0) / 2, rounded
    const QRgb rightPremultiplied = qPremultiply(qRgba(0, 0, 255, 128));
    for (const QImage::Format format : { QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
             QImage::Format_RGBA8888, QImage::Format_RGBA64, QImage::Format_RGBA32FPx4 }) {
        SCOPED_TRACE(format);
        const QImage scaled = scaleSmooth(straight.convertToFormat(format), QSize(2, 1));
        ASSERT_EQ(scaled.format(), QImage::Format_ARGB32_Premultiplied);
        const QRgb left = reinterpret_cast<const QRgb*>(scaled.constScanLine(0))[0];
        const QRgb right = reinterpret_cast<const QRgb*>(scaled.constScanLine(0))[1];
        EXPECT_TRUE(near(left, leftPremultiplied, 1) && qAbs(qAlpha(left) - 128) <= 1) << std::hex << left;
        EXPECT_TRUE(near(right, rightPremultiplied, 1) && qAbs(qAlpha(right) - 128) <= 1)
            << std::hex << right;
    }
    // Opaque formats the box sums do not read directly.
    const QImage grey = gradient(200, 100, QImage::Format_RGB32);
    for (const QImage::Format format : { QImage::Format_RGB16, QImage::Format_RGBX64, QImage::Format_Mono }) {
        SCOPED_TRACE(format);
        const QImage source = grey.convertToFormat(format);
        const QImage scaled = scaleSmooth(source, QSize(50, 25));
        ASSERT_EQ(scaled.format(), QImage::Format_RGB32);
        const QImage expected = scaleSmooth(source.convertToFormat(QImage::Format_RGB32), QSize(50, 25));
        EXPECT_EQ(scaled, expected);
    }
    // An indexed picture with a transparent entry.
    QImage indexed(2, 2, QImage::Format_Indexed8);
    indexed.setColorTable({ qRgba(0, 0, 0, 0), qRgb(200, 100, 0) });
    indexed.fill(1);
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 1, 0);
    const QImage scaled = scaleSmooth(indexed, QSize(1, 1));
    ASSERT_EQ(scaled.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(reinterpret_cast<const QRgb*>(scaled.constScanLine(0))[0], qRgba(100, 50, 0, 128));
    // A picture large enough to share its rows out to threads: the same mean, and no result
    // once cancelled.
    QImage large(2400, 1200, QImage::Format_ARGB32);
    large.fill(qRgba(200, 100, 50, 255));
    const QImage reduced = scaleSmooth(large, QSize(240, 120));
    EXPECT_EQ(reduced.pixel(0, 0), qRgb(200, 100, 50));
    EXPECT_EQ(reduced.pixel(239, 119), qRgb(200, 100, 50));
    EXPECT_TRUE(scaleSmooth(large, QSize(240, 120), [] { return true; }).isNull());
}

} // namespace
