// A picture decoded for its thumbnail: the DCT scale chosen, and what comes back.

#include "codecs/ThumbnailDecode.h"

#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include "platform/Exceptions.h"

namespace {

TEST(ThumbnailDecode, SmallestDctScaleThatCoversTheThumbnail)
{
    const struct {
        QSize picture;
        int size;
        int scale;
    } cases[] = {
        { { 6000, 4000 }, 128, 8 }, // 750 x 500 covers 128 x 85
        { { 6000, 4000 }, 1024, 4 }, // 750 is short of 1024, 1500 covers it
        { { 800, 600 }, 256, 2 }, // 100 and 200 are short of 256
        { { 800, 600 }, 512, 1 }, // even 400 is short of 512
        { { 200, 100 }, 256, 1 }, // kept as it is: no scale covers a picture not reduced
        { { 1000, 8000 }, 128, 8 }, // upright: the longer side decides
        { { 1020, 1020 }, 128, 8 }, // 127.5 rounds up to 128, which covers it
        { { 1016, 1016 }, 128, 4 }, // 127 is one short
    };
    for (const auto& c : cases)
        EXPECT_EQ(thumbnailJpegScale(c.picture, c.size), c.scale)
            << c.picture.width() << "x" << c.picture.height() << " for " << c.size;
}

TEST(ThumbnailDecode, ThumbnailFitsTheBoxWithThePicturesColours)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QSize picture;
        int size;
        QSize thumbnail;
    } cases[] = {
        { "wide.jpg", { 1600, 1200 }, 128, { 128, 96 } },
        { "tall.jpg", { 600, 1800 }, 256, { 85, 256 } },
        { "small.jpg", { 90, 60 }, 128, { 90, 60 } },
        { "plain.bmp", { 640, 480 }, 128, { 128, 96 } },
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (path.endsWith(QLatin1String(".bmp")))
            writeBmp(path, c.picture.width(), c.picture.height());
        else
            writeJpeg(path, c.picture.width(), c.picture.height(), true);
        const QImage thumbnail = decodeThumbnail(path, kPlentyOfMemory, c.size);
        EXPECT_EQ(thumbnail.size(), c.thumbnail) << c.name;
        const QImage whole(path);
        ASSERT_FALSE(whole.isNull()) << c.name;
        const QColor middle = whole.pixelColor(whole.width() / 2, whole.height() / 2);
        const QColor got = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
        EXPECT_NEAR(got.red(), middle.red(), 24) << c.name;
        EXPECT_NEAR(got.green(), middle.green(), 24) << c.name;
    }
}

TEST(ThumbnailDecode, DamagedFileThrowsNamingIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xff\xd8\xff\xe0 not really a picture");
    file.close();
    try {
        decodeThumbnail(path, kPlentyOfMemory, 128);
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("damaged.jpg"))) << error.what();
    }
}

} // namespace
