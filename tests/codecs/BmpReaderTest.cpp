#include "JpegFixtures.h"

#include "codecs/BmpReader.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t plenty = std::uint64_t(8) << 30;

BmpResult readBytes(const QByteArray& bytes, std::uint64_t available = plenty)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readBmp(buffer, available);
}

QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 23) & 255, (y * 41) & 255, (x * y) & 255));
    return image;
}

QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// The same rows stored top-down: the height negated and the row order reversed.
QByteArray topDown(const QByteArray& bmp, int stride, int height)
{
    const int offBits = int(uchar(bmp[10]) | uchar(bmp[11]) << 8);
    QByteArray out = bmp.left(offBits);
    putU32(out, 22, quint32(-height));
    for (int r = height - 1; r >= 0; --r)
        out += bmp.mid(offBits + r * stride, stride);
    return out;
}

bool samePixels(const QImage& a, const QImage& b)
{
    return a.size() == b.size()
        && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// A 32-bit BI_RGB file by hand (Qt's writer makes 24 bits of 32-bit pictures), its unused
// byte set, which a reader must ignore.
QByteArray bmp32(const QImage& image)
{
    QByteArray bmp = bmpHeader(image.width(), image.height(), 32);
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            bmp.append(char(qBlue(c)));
            bmp.append(char(qGreen(c)));
            bmp.append(char(qRed(c)));
            bmp.append('\x55');
        }
    }
    return bmp;
}

// Qt's reader and the direct path give the same picture, both row orders, all depths.
TEST(BmpReader, DepthsAndRowOrders)
{
    const QImage source = pattern(13, 7);
    struct Case {
        const char* name;
        QImage image;
        QByteArray bmp;
        int stride;
    };
    const QImage rgb888 = source.convertToFormat(QImage::Format_RGB888);
    const QImage indexed = source.convertToFormat(QImage::Format_Indexed8);
    const Case cases[] = {
        { "24 bits", rgb888, encode(rgb888, "bmp"), 40 },
        { "32 bits", source, bmp32(source), 52 },
        { "8 bits", indexed, encode(indexed, "bmp"), 16 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BmpResult bottomUp = readBytes(c.bmp);
        ASSERT_EQ(bottomUp.status, BmpStatus::Ok);
        EXPECT_TRUE(samePixels(bottomUp.image, c.image));
        const BmpResult down = readBytes(topDown(c.bmp, c.stride, 7));
        ASSERT_EQ(down.status, BmpStatus::Ok);
        EXPECT_TRUE(samePixels(down.image, c.image));
        EXPECT_EQ(down.image.height(), 7);
    }
}

// A .bmp is read as BMP only: other content is refused, never handed to another reader.
TEST(BmpReader, OtherContentIsRefused)
{
    const QImage source = pattern(8, 8);
    for (const char* format : { "png", "jpeg" }) {
        const BmpResult r = readBytes(encode(source, format));
        EXPECT_EQ(r.status, BmpStatus::NotBmp) << format;
        EXPECT_TRUE(r.image.isNull());
    }
    EXPECT_EQ(readBytes(QByteArray()).status, BmpStatus::NotBmp);
    EXPECT_EQ(readBytes(QByteArray("BM")).status, BmpStatus::NotBmp);
}

TEST(BmpReader, TruncatedAndOversizedHeadersAreRefusedBeforeAllocating)
{
    const QByteArray bmp = encode(pattern(16, 16).convertToFormat(QImage::Format_RGB888), "bmp");
    EXPECT_EQ(readBytes(bmp.left(bmp.size() - 1)).status, BmpStatus::Truncated);

    QByteArray patched = bmp;
    putU32(patched, 18, 10000);
    putU32(patched, 22, 10000);
    const BmpResult tooShort = readBytes(patched);
    EXPECT_EQ(tooShort.status, BmpStatus::Truncated);

    putU32(patched, 18, 3000000);
    putU32(patched, 22, 2000000);
    const BmpResult huge = readBytes(patched);
    EXPECT_EQ(huge.status, BmpStatus::TooLarge);
    EXPECT_EQ(huge.declared, QSize(3000000, 2000000));

    const BmpResult scarce = readBytes(bmp, 16 * 16 * 4);
    EXPECT_EQ(scarce.status, BmpStatus::TooLarge);
    EXPECT_EQ(readBytes(bmp, 16 * 16 * 8).status, BmpStatus::Ok);
}

// 8000 x 6000, far over Qt's default allocation limit as 32-bit pixels, opens by both paths:
// 24 bits directly, 16 bits through Qt's reader. The files are sparse (zero rows).
TEST(BmpReader, LargePhotoSizedFilesOpen)
{
    QTemporaryDir dir;
    struct Case {
        int bitCount;
        QImage::Format expected;
    };
    for (const Case& c : { Case { 24, QImage::Format_BGR888 }, Case { 16, QImage::Format_RGB32 } }) {
        SCOPED_TRACE(c.bitCount);
        const QString path = dir.filePath(QStringLiteral("big%1.bmp").arg(c.bitCount));
        const qint64 stride = ((8000LL * c.bitCount + 31) / 32) * 4;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bmpHeader(8000, 6000, c.bitCount));
        ASSERT_TRUE(file.resize(54 + stride * 6000));
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const BmpResult r = readBmp(file, plenty);
        ASSERT_EQ(r.status, BmpStatus::Ok);
        EXPECT_EQ(r.image.size(), QSize(8000, 6000));
        EXPECT_EQ(r.image.format(), c.expected);
        EXPECT_EQ(r.image.pixel(7999, 5999), qRgb(0, 0, 0));
    }
}

// Damaged palette and RLE files decode to the same pixels every time: undefined pixels are
// colour-table entry 0, indices past the table black.
TEST(BmpReader, DamagedFilesAreDeterministic)
{
    for (const char* name : { "b/badrle.bmp", "b/badrle4.bmp", "q/pal4rletrns.bmp", "b/pal8badindex.bmp" }) {
        SCOPED_TRACE(name);
        QFile file(QStringLiteral(VANTIRO_CORPUS_DIR "/bmpsuite/") + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Dirty the heap with a pattern so that reused memory would show.
        for (int i = 0; i < 8; ++i) {
            QImage noise(127, 64, QImage::Format_Indexed8);
            noise.fill(0xA5 + i);
        }
        const BmpResult first = readBytes(bytes);
        QImage junk(127, 64, QImage::Format_Indexed8);
        junk.fill(0x3C);
        junk = QImage();
        const BmpResult second = readBytes(bytes);
        ASSERT_EQ(first.status, BmpStatus::Ok);
        ASSERT_EQ(second.status, BmpStatus::Ok);
        EXPECT_TRUE(samePixels(first.image, second.image));
    }
}

} // namespace
