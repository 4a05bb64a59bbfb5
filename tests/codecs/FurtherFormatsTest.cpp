// The readers of the further formats (PNG, GIF, WebP, TIFF, HEIC/HEIF, AVIF): each decodes its
// own format only, upright, with its alpha, its first frame and its profile; refuses what does
// not fit before decoding; and gives a picture or a clear error for any damaged file.

#include "ColourFixtures.h"
#include "FormatFixtures.h"
#include "TestSupport.h"

#include "codecs/Orientation.h"
#include "codecs/PictureFormats.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

// The extensions of the further formats, one or more of each row.
const char* const kFurther[] = { "png", "gif", "webp", "tif", "tiff", "heic", "heif", "avif" };

// Lossless where the format can be; HEIC and AVIF are lossy, so colours are compared loosely.
QStringList losslessOptions(const QString& extension)
{
    if (extension == QLatin1String("webp"))
        return { QStringLiteral("-define"), QStringLiteral("webp:lossless=true") };
    return {};
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

class FurtherFormats : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString file(const QString& name) const { return dir.filePath(name); }

    // The row's reader on path: the picture, or the error's message in error.
    static QImage read(const QString& path, QString& error, quint64 available = kPlentyOfMemory)
    {
        const PictureFormat* format = pictureFormatOf(path);
        if (format == nullptr) {
            ADD_FAILURE() << "no row for " << path.toStdString();
            return QImage();
        }
        try {
            return format->read(path, available);
        } catch (const Exception& e) {
            error = e.Message();
        }
        return QImage();
    }
};

TEST_F(FurtherFormats, EachDecodesItsOwnFormatWithItsColours)
{
    for (const char* e : kFurther) {
        const QString extension = QString::fromLatin1(e);
        SCOPED_TRACE(e);
        const QString path = file(QStringLiteral("a.") + extension);
        ASSERT_TRUE(writeFormatFile(path, formatsOriginal(), losslessOptions(extension)));
        const PictureFormat* format = pictureFormatOf(path);
        ASSERT_NE(format, nullptr);
        EXPECT_FALSE(format->onByDefault);
        EXPECT_FALSE(format->plugin);
        QString error;
        const QImage picture = read(path, error);
        ASSERT_FALSE(picture.isNull()) << error.toStdString();
        EXPECT_EQ(picture.size(), QSize(24, 16));
        const int tolerance
            = extension.startsWith(QLatin1String("he")) || extension == QLatin1String("avif") ? 40 : 0;
        EXPECT_TRUE(near(picture.pixel(2, 1), qRgb(0, 255, 0), tolerance)) << std::hex << picture.pixel(2, 1);
        EXPECT_TRUE(near(picture.pixel(6, 12), qRgb(255, 0, 0), tolerance))
            << std::hex << picture.pixel(6, 12);
        EXPECT_TRUE(near(picture.pixel(18, 8), qRgb(0, 0, 255), tolerance))
            << std::hex << picture.pixel(18, 8);
    }
}

// Transparency reaches the picture control, which draws it over the window's background.
TEST_F(FurtherFormats, AlphaIsKept)
{
    for (const char* e : { "png", "webp", "tiff" }) {
        SCOPED_TRACE(e);
        const QString extension = QString::fromLatin1(e);
        const QString path = file(QStringLiteral("alpha.") + extension);
        ASSERT_TRUE(writeFormatFile(path, formatsOriginal(true), losslessOptions(extension)));
        QString error;
        const QImage picture = read(path, error);
        ASSERT_FALSE(picture.isNull()) << error.toStdString();
        EXPECT_TRUE(picture.hasAlphaChannel());
        EXPECT_LE(qAlpha(picture.pixel(18, 8)), 8);
        EXPECT_GE(qAlpha(picture.pixel(6, 12)), 247);
    }
}

TEST_F(FurtherFormats, AnAnimationShowsItsFirstFrame)
{
    QImage second = formatsOriginal();
    second.fill(QColor(255, 255, 255));
    for (const char* e : { "gif", "webp" }) {
        SCOPED_TRACE(e);
        const QString extension = QString::fromLatin1(e);
        const QString path = file(QStringLiteral("animation.") + extension);
        ASSERT_TRUE(writeFormatFile(path, { formatsOriginal(), second, second }, losslessOptions(extension)));
        QString error;
        const QImage picture = read(path, error);
        ASSERT_FALSE(picture.isNull()) << error.toStdString();
        EXPECT_EQ(picture.pixel(6, 12), qRgb(255, 0, 0));
    }
}

// TIFF's orientation tag turns the picture upright, as a JPEG's Exif orientation does.
TEST_F(FurtherFormats, TiffIsShownUprightByItsOrientation)
{
    const char* const names[] = { "TopLeft", "TopRight", "BottomRight", "BottomLeft", "LeftTop", "RightTop",
        "RightBottom", "LeftBottom" };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString path = file(QStringLiteral("o%1.tif").arg(orientation));
        ASSERT_TRUE(writeFormatFile(path, formatsOriginal(),
            { QStringLiteral("-orient"), QString::fromLatin1(names[orientation - 1]) }));
        QString error;
        const QImage picture = read(path, error);
        ASSERT_FALSE(picture.isNull()) << error.toStdString();
        const QImage expected = orientedPicture(formatsOriginal(), orientation);
        EXPECT_EQ(
            picture.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    }
}

// The row's format is forced: a file of another format, whatever its bytes, is refused with
// the row's kind and the file's name.
TEST_F(FurtherFormats, AFileIsReadAsItsExtensionsFormatOnly)
{
    struct Case {
        const char* made; // the format it is made in
        const char* named; // the name it gets
        const char* kind;
    };
    const Case cases[] = {
        { "png", "png-as.gif", "GIF" },
        { "gif", "gif-as.png", "PNG" },
        { "png", "png-as.webp", "WebP" },
        { "png", "png-as.tiff", "TIFF" },
        { "avif", "avif-as.png", "PNG" },
        { "png", "png-as.heic", "HEIF" },
        { "jpg", "jpeg-as.avif", "AVIF" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const QString made = file(QStringLiteral("made.") + QString::fromLatin1(c.made));
        ASSERT_TRUE(writeFormatFile(made, formatsOriginal()));
        const QString path = file(QString::fromLatin1(c.named));
        ASSERT_TRUE(QFile::rename(made, path));
        QString error;
        EXPECT_TRUE(read(path, error).isNull());
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_TRUE(
            error.contains(QString::fromLatin1(c.kind) + QStringLiteral(" ファイルとして正しくありません")))
            << error.toStdString();
    }
}

// The size is checked before anything is decoded, against the memory the caller gives.
TEST_F(FurtherFormats, APictureOverTheBudgetIsRefusedWithItsSize)
{
    QImage big(600, 400, QImage::Format_RGB32);
    big.fill(QColor(10, 20, 30));
    for (const char* e : kFurther) {
        SCOPED_TRACE(e);
        const QString path = file(QStringLiteral("big.") + QString::fromLatin1(e));
        ASSERT_TRUE(writeFormatFile(path, big));
        QString error;
        EXPECT_TRUE(read(path, error, 600 * 400 * 3).isNull());
        EXPECT_TRUE(error.contains(QStringLiteral("大きすぎて読み込めません（600 × 400）")))
            << error.toStdString();
        error.clear();
        EXPECT_FALSE(read(path, error, 600 * 400 * 16).isNull()) << error.toStdString();
    }
}

// Near the limit, what each reader counts beside the picture decides: the decoder's own
// working memory (WebP's lossless picture, HEIF's planes), counted as bytes a pixel of the
// picture. A quarter byte a pixel short of three quarters of the free memory is refused,
// a quarter byte over decodes.
TEST_F(FurtherFormats, NearTheBudgetTheDecodersWorkingMemoryDecides)
{
    QImage colours(600, 400, QImage::Format_RGB32); // more colours than a palette holds
    for (int y = 0; y < colours.height(); ++y)
        for (int x = 0; x < colours.width(); ++x)
            colours.setPixel(x, y, qRgb(x * 255 / 599, y * 255 / 399, 128));
    struct Case {
        const char* extension;
        double bytesAPixel; // the picture and the decoder's working memory
    };
    const Case cases[] = {
        { "png", 4 },
        { "gif", 4 },
        { "webp", 8 },
        { "tiff", 4 },
        { "heic", 8 },
        { "avif", 8 },
    };
    const double pixels = 600 * 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const QString path = file(QStringLiteral("near.") + QString::fromLatin1(c.extension));
        ASSERT_TRUE(writeFormatFile(path, colours));
        QString error;
        EXPECT_TRUE(read(path, error, quint64((c.bytesAPixel - 0.25) * pixels * 4 / 3)).isNull());
        EXPECT_TRUE(error.contains(QStringLiteral("大きすぎて読み込めません（600 × 400）")))
            << error.toStdString();
        error.clear();
        EXPECT_FALSE(read(path, error, quint64((c.bytesAPixel + 0.25) * pixels * 4 / 3)).isNull())
            << error.toStdString();
    }
}

// A profile the file embeds tags the picture, which the decode path then converts.
TEST_F(FurtherFormats, AnEmbeddedProfileTagsThePicture)
{
    for (const char* e : { "png", "tiff", "webp" }) {
        SCOPED_TRACE(e);
        const QString path = file(QStringLiteral("adobe.") + QString::fromLatin1(e));
        ASSERT_TRUE(writeFormatFile(path, formatsOriginal(),
            { QStringLiteral("-profile"), QString::fromLatin1(kSrgbProfile), QStringLiteral("-profile"),
                QString::fromLatin1(kAdobeRgbProfile) }));
        QString error;
        const QImage picture = read(path, error);
        ASSERT_FALSE(picture.isNull()) << error.toStdString();
        EXPECT_EQ(picture.colorSpace(), QColorSpace::fromIccProfile([] {
            QFile f(QString::fromLatin1(kAdobeRgbProfile));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }()));
    }
}

// HEIF and AVIF pictures with alpha and a profile, made by libheif's own encoder.
TEST_F(FurtherFormats, HeifKeepsItsAlphaAndTagsItsProfile)
{
    QFile adobe(QString::fromLatin1(kAdobeRgbProfile));
    ASSERT_TRUE(adobe.open(QIODevice::ReadOnly));
    const QByteArray profile = adobe.readAll();
    struct Case {
        const char* name;
        heif_compression_format compression;
    };
    for (const Case& c :
        { Case { "a.heic", heif_compression_HEVC }, Case { "a.avif", heif_compression_AV1 } }) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(encodeHeif(formatsOriginal(true), c.compression, profile));
        out.close();
        QString error;
        const QImage picture = read(path, error);
        ASSERT_FALSE(picture.isNull()) << error.toStdString();
        EXPECT_TRUE(picture.hasAlphaChannel());
        EXPECT_LE(qAlpha(picture.pixel(18, 8)), 8);
        EXPECT_GE(qAlpha(picture.pixel(6, 12)), 247);
        EXPECT_EQ(picture.colorSpace(), QColorSpace::fromIccProfile(profile));
    }
}

// A FIFO or a folder named like a picture is refused at once, never read.
TEST_F(FurtherFormats, SpecialFilesAreRefusedWithoutBeingRead)
{
    for (const char* e : kFurther) {
        SCOPED_TRACE(e);
        const QString fifo = file(QStringLiteral("fifo.") + QString::fromLatin1(e));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString folder = file(QStringLiteral("folder.") + QString::fromLatin1(e));
        ASSERT_TRUE(QDir().mkdir(folder));
        for (const QString& path : { fifo, folder }) {
            QString error;
            EXPECT_TRUE(read(path, error).isNull());
            EXPECT_TRUE(error.contains(QStringLiteral("通常のファイルではありません")))
                << error.toStdString();
        }
    }
}

// Damaged files: cut at every kind of place, or with bytes changed, each gives a picture (as
// far as its reader could go) or an error that names the file; none crashes or hangs.
TEST_F(FurtherFormats, HostileFilesGiveAPictureOrAClearError)
{
    for (const char* e : kFurther) {
        SCOPED_TRACE(e);
        const QString good = file(QStringLiteral("good.") + QString::fromLatin1(e));
        ASSERT_TRUE(writeFormatFile(good, formatsOriginal(true)));
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        std::vector<QByteArray> hostile;
        for (qsizetype cut : { qsizetype(0), qsizetype(4), qsizetype(12), qsizetype(40), bytes.size() / 3,
                 bytes.size() / 2, bytes.size() - 1 })
            hostile.push_back(bytes.left(cut));
        quint32 seed = 1;
        for (int k = 0; k < 24; ++k) {
            QByteArray garbled = bytes;
            for (int n = 0; n < 1 + k % 4; ++n) {
                seed = seed * 1664525u + 1013904223u;
                const qsizetype at = qsizetype(seed % quint32(garbled.size()));
                garbled[at] = char(k % 2 ? 0xFF : quint8(garbled[at]) ^ quint8(seed >> 24));
            }
            hostile.push_back(garbled);
        }
        // A size field of the head made huge.
        QByteArray huge = bytes;
        for (qsizetype at = 16; at < qMin<qsizetype>(huge.size(), 48); ++at)
            huge[at] = char(0x7F);
        hostile.push_back(huge);
        for (std::size_t i = 0; i < hostile.size(); ++i) {
            const QString path = file(QStringLiteral("hostile%1.").arg(i) + QString::fromLatin1(e));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(hostile[i]);
            out.close();
            QString error;
            const QImage picture = read(path, error);
            if (picture.isNull())
                EXPECT_TRUE(error.contains(path)) << i << ": " << error.toStdString();
            else
                EXPECT_FALSE(picture.size().isEmpty()) << i;
        }
    }
}

} // namespace

// A 541-byte HEIC (found by fuzz_heif) whose primary image is a 24 x 16 grid, but whose grid
// box declares 14441 x 27759: libheif would decode that much (2.4 GB of planes) for a picture
// the budget passed at 24 x 16. It is refused as the damaged file it is.
TEST(FurtherFormatsHostile, AGridLargerThanItsPictureIsRefused)
{
    const QString path
        = QStringLiteral(VANTIRO_SOURCE_DIR "/tests/data/hostile/heif-grid-declares-14441x27759.heic");
    const PictureFormat* format = pictureFormatOf(path);
    ASSERT_NE(format, nullptr);
    try {
        const QImage picture = format->read(path, kPlentyOfMemory);
        ADD_FAILURE() << "decoded as " << picture.width() << " x " << picture.height();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("メモリ"))) << e.Message().toStdString();
        // libheif's own words end in a line break, which must not stand before our last words.
        EXPECT_FALSE(e.Message().contains(QLatin1Char('\n'))) << e.Message().toStdString();
    }
}

// A side over the largest tile's 4096 pixels that the codec pads (HEVC codes whole blocks of
// 8 pixels or more) is within the limit set against decompression bombs.
TEST(FurtherFormatsHeif, APictureWiderOrHigherThanATileDecodes)
{
    const QSize sizes[] = { { 4500, 32 }, { 32, 4500 }, { 4100, 16 } };
    QTemporaryDir dir;
    for (const QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 40));
        const QString path = dir.filePath(QStringLiteral("wide.heic"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(encodeHeif(picture, heif_compression_HEVC));
        out.close();
        const PictureFormat* format = pictureFormatOf(path);
        ASSERT_NE(format, nullptr);
        try {
            EXPECT_EQ(format->read(path, kPlentyOfMemory).size(), size);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
}
