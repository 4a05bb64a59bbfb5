// The thumbnail cache as file managers share it: names, keys, modes, staleness and failures,
// read back with the standard's rules rather than through the cache's own reader.

#include "platform/Thumbnails.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Gives each test a cache and picture files in a temporary folder of its own. The helpers write
// files with chosen times and thumbnails with chosen texts, so a test can set what the file is and
// what its thumbnail claims independently of each other.
struct ThumbnailFolder : ::testing::Test {
    QTemporaryDir dir;
    // Members are initialised in the order they are declared: base needs dir, and cache needs
    // base, so the three must stay in this order.
    QByteArray base = QFile::encodeName(dir.path());
    // Neither of these two folders exists yet; the first write has to create them.
    ThumbnailCache cache { base + "/cache/thumbnails" };

    // A picture file with the given modification time (seconds since the epoch).
    QByteArray picture(const QByteArray& name, qint64 mtime, const QByteArray& content = "picture")
    {
        const QByteArray path = base + '/' + name;
        QFile file(QFile::decodeName(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // Set after the file is closed, since writing the content would move the time to now.
        setMtime(path, mtime);
        return path;
    }
    static void setMtime(const QByteArray& path, qint64 mtime)
    {
        // The first entry is the access time, the second the modification time. Both have no
        // fraction, so they compare exactly with the whole seconds in Thumb::MTime.
        const timeval times[2] = { { time_t(mtime), 0 }, { time_t(mtime), 0 } };
        ASSERT_EQ(::utimes(path.constData(), times), 0);
    }
    QByteArray thumbnailPath(const QByteArray& folder, const QByteArray& uri) const
    {
        // Puts the path together from the root, the size folder and the name made from the URI, so
        // a test can look for a thumbnail without asking cache.read.
        return cache.root() + '/' + folder + '/' + thumbnailFileName(uri);
    }
    // A thumbnail as another program writes it.
    void writeForeign(const QByteArray& folder, const QByteArray& uri, qint64 mtime, QSize size,
        QColor colour, const QString& fileSize = {})
    {
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(cache.root() + '/' + folder)));
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        // Qt stores these texts in the PNG file itself, where a reader finds them again under the
        // same keys.
        image.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(uri));
        image.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        // Leaving the key out, rather than writing it empty, makes a thumbnail that says nothing
        // about the file's size.
        if (!fileSize.isEmpty())
            image.setText(QStringLiteral("Thumb::Size"), fileSize);
        ASSERT_TRUE(image.save(QFile::decodeName(thumbnailPath(folder, uri)), "png"));
    }
};

mode_t modeOf(const QByteArray& path)
{
    // lstat looks at the entry itself and not at the target of a link. The mask drops the file
    // type, so the result for a missing entry, mode_t(-1), cannot equal a real mode.
    struct stat st { };
    return ::lstat(path.constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// The smallest size that covers the cell is taken, with 1024 as the ceiling: 128 stays 128, 129
// goes up to 256, and 5000 gets 1024.
TEST(ThumbnailNames, SizeCoversTheCellInDevicePixels)
{
    const struct {
        int pixels;
        int size;
    } cases[] = { { 1, 128 }, { 128, 128 }, { 129, 256 }, { 200, 256 }, { 256, 256 }, { 400, 512 },
        { 513, 1024 }, { 1024, 1024 }, { 5000, 1024 } };
    for (const auto& c : cases)
        EXPECT_EQ(thumbnailSizeFor(c.pixels), c.size) << c.pixels;
    EXPECT_EQ(thumbnailFolderName(128), "normal");
    EXPECT_EQ(thumbnailFolderName(256), "large");
    EXPECT_EQ(thumbnailFolderName(512), "x-large");
    EXPECT_EQ(thumbnailFolderName(1024), "xx-large");
}

TEST(ThumbnailNames, UriIsPercentEncodedFromTheBytesAndNamedByItsMd5)
{
    // The standard's own example.
    EXPECT_EQ(thumbnailUri("/home/jens/photos/me.png"), "file:///home/jens/photos/me.png");
    // The digest is taken over the URI text, not the path, so any difference in escaping would
    // give another name and other programs would not find the thumbnail.
    EXPECT_EQ(thumbnailFileName("file:///home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
    // A space, a name that is not UTF-8, UTF-8 and the characters a URI would misread.
    EXPECT_EQ(thumbnailUri("/p/a b\xff.jpg"), "file:///p/a%20b%FF.jpg");
    EXPECT_EQ(thumbnailUri("/p/\xc3\xa9t\xc3\xa9.jpg"), "file:///p/%C3%A9t%C3%A9.jpg");
    // The percent sign is escaped too; left as it is, "100%" followed by other characters could be
    // read as an escape.
    EXPECT_EQ(thumbnailUri("/p/100%#?.jpg"), "file:///p/100%25%23%3F.jpg");
}

TEST_F(ThumbnailFolder, WrittenThumbnailFollowsTheStandard)
{
    // The name has a space to exercise the escaping in Thumb::URI, and the content is 12 bytes
    // long, the figure expected in Thumb::Size.
    const QByteArray file = picture("photo 1.jpg", 1700000000, "twelve bytes");
    const std::optional<ThumbnailSource> source = cache.source(file);
    ASSERT_TRUE(source);
    // The longer side is brought to 256 and the shape kept: 1000 by 500 becomes 256 by 128.
    QImage big(1000, 500, QImage::Format_RGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(cache.write(*source, 256, big));

    const QByteArray written = thumbnailPath("large", thumbnailUri(file));
    QImageReader reader(QFile::decodeName(written), "png");
    const QImage thumbnail = reader.read();
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.size(), QSize(256, 128));
    EXPECT_EQ(thumbnail.text(QStringLiteral("Thumb::URI")),
        QStringLiteral("file://") + dir.path() + "/photo%201.jpg");
    EXPECT_EQ(thumbnail.text(QStringLiteral("Thumb::MTime")), QStringLiteral("1700000000"));
    EXPECT_EQ(thumbnail.text(QStringLiteral("Thumb::Size")), QStringLiteral("12"));
    // The thumbnail shows what is in the picture, so only its owner may read it; the folders above
    // it are closed to others as well.
    EXPECT_EQ(modeOf(written), 0600u);
    EXPECT_EQ(modeOf(cache.root()), 0700u);
    EXPECT_EQ(modeOf(cache.root() + "/large"), 0700u);
    // Only the thumbnail: the temporary file it was written as is gone.
    EXPECT_EQ(
        QDir(QFile::decodeName(cache.root() + "/large")).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A small picture is not scaled up; a second write replaces the first.
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::blue);
    ASSERT_TRUE(cache.write(*source, 256, small));
    const std::optional<QImage> back = cache.read(*source, 256);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), QSize(40, 30));
    // PNG loses nothing, so the colour can be compared exactly; blue also proves that the red
    // image of the first write is gone.
    EXPECT_EQ(back->pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(ThumbnailFolder, ForeignThumbnailIsUsedWhileItDescribesTheFile)
{
    // Seven bytes, to match the row with size "7" and contradict the one with "8".
    const QByteArray file = picture("a.jpg", 1600000000, "1234567");
    const QByteArray uri = thumbnailUri(file);
    // A thumbnail counts only if its URI and time equal the file's, and its size too where one is
    // given. Even one second's difference, 1599999999 against 1600000000, rules it out.
    const struct {
        const char* what;
        QByteArray uri;
        qint64 mtime;
        QString size;
        bool used;
    } cases[] = {
        { "up to date", uri, 1600000000, {}, true },
        { "up to date with its size", uri, 1600000000, QStringLiteral("7"), true },
        { "made before the file changed", uri, 1599999999, {}, false },
        { "of a file of another size", uri, 1600000000, QStringLiteral("8"), false },
        { "of another file under the same name", "file:///elsewhere/a.jpg", 1600000000, {}, false },
    };
    for (const auto& c : cases) {
        writeForeign("normal", c.uri, c.mtime, { 128, 96 }, Qt::green, c.size);
        // The foreign file is named for this file's URI whatever it says inside.
        if (c.uri != uri) {
            // QFile::rename does not replace an existing file, so the thumbnail left by the row
            // before has to go first.
            QFile::remove(QFile::decodeName(thumbnailPath("normal", uri)));
            ASSERT_TRUE(QFile::rename(QFile::decodeName(thumbnailPath("normal", c.uri)),
                QFile::decodeName(thumbnailPath("normal", uri))));
        }
        // source() accepts the file in every row; whether the thumbnail fits is decided by read().
        const std::optional<ThumbnailSource> source = cache.source(file);
        ASSERT_TRUE(source);
        const std::optional<QImage> got = cache.read(*source, 128);
        EXPECT_EQ(got.has_value(), c.used) << c.what;
        if (got) {
            EXPECT_EQ(got->pixelColor(5, 5), QColor(Qt::green)) << c.what;
        }
    }
}

TEST_F(ThumbnailFolder, LargerThumbnailServesASmallerCellNeverTheOtherWay)
{
    const QByteArray file = picture("b.jpg", 1500000000);
    const std::optional<ThumbnailSource> source = cache.source(file);
    ASSERT_TRUE(source);
    // Only the 512 folder is filled. Requests for 128 and 512 are served from it, but one for 1024
    // is refused, since the picture would have to be scaled up.
    writeForeign("x-large", source->uri, source->mtime, { 512, 300 }, Qt::yellow);
    EXPECT_TRUE(cache.read(*source, 128));
    EXPECT_TRUE(cache.read(*source, 512));
    EXPECT_FALSE(cache.read(*source, 1024));
    // Pixels beyond the folder's size are not one of its thumbnails.
    writeForeign("normal", source->uri, source->mtime, { 300, 100 }, Qt::cyan);
    // The normal folder now holds an image 300 pixels wide, above its limit of 128. It is passed
    // over although its URI and time match, and the search goes on to the 512 by 300 one.
    const std::optional<QImage> got = cache.read(*source, 128);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), QSize(512, 300));
}

TEST_F(ThumbnailFolder, StaleThumbnailIsReplacedByANewWrite)
{
    const QByteArray file = picture("c.jpg", 1400000000);
    // The file's time is 1400000000, so this thumbnail describes an earlier state of it. It lies
    // under the very name the new write will use.
    writeForeign("normal", thumbnailUri(file), 1300000000, { 64, 64 }, Qt::black);
    std::optional<ThumbnailSource> source = cache.source(file);
    ASSERT_TRUE(source);
    EXPECT_FALSE(cache.read(*source, 128));
    QImage fresh(64, 64, QImage::Format_RGB32);
    fresh.fill(Qt::white);
    ASSERT_TRUE(cache.write(*source, 128, fresh));
    std::optional<QImage> got = cache.read(*source, 128);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->pixelColor(1, 1), QColor(Qt::white));

    // One second is enough to make the thumbnail just written stale.
    setMtime(file, 1400000001);
    // The source carries the modification time it was taken with, so it must be fetched again to
    // see the new one.
    source = cache.source(file);
    ASSERT_TRUE(source);
    EXPECT_FALSE(cache.read(*source, 128));
}

TEST_F(ThumbnailFolder, FailureIsRememberedUntilTheFileChanges)
{
    const QByteArray file = picture("broken.jpg", 1200000000, "not a picture");
    std::optional<ThumbnailSource> source = cache.source(file);
    ASSERT_TRUE(source);
    // Checked before the mark is written, so that the later success can only come from
    // writeFailure.
    EXPECT_FALSE(cache.hasFailed(*source));
    ASSERT_TRUE(cache.writeFailure(*source));
    EXPECT_TRUE(cache.hasFailed(*source));
    // Failures are kept by program version, so a mark left by one version is not found under the
    // folder name of another.
    const QByteArray entry
        = cache.root() + "/fail/vantiro-" VANTIRO_VERSION "/" + thumbnailFileName(source->uri);
    EXPECT_EQ(modeOf(entry), 0600u);
    EXPECT_EQ(modeOf(cache.root() + "/fail"), 0700u);
    // The mark is itself a readable PNG that carries the URI, not just an empty file.
    const QImage mark(QFile::decodeName(entry), "png");
    ASSERT_FALSE(mark.isNull());
    EXPECT_EQ(mark.text(QStringLiteral("Thumb::URI")).toLatin1(), source->uri);
    // A failure is no thumbnail.
    EXPECT_FALSE(cache.read(*source, 128));

    // With a new time the old mark no longer applies, and the file may be tried again.
    setMtime(file, 1200000005);
    source = cache.source(file);
    ASSERT_TRUE(source);
    EXPECT_FALSE(cache.hasFailed(*source));
}

TEST_F(ThumbnailFolder, OnlyRegularFilesOutsideTheCacheAreThumbnailed)
{
    const QByteArray file = picture("d.jpg", 1100000000);
    ASSERT_TRUE(cache.source(file));
    // The pixels are left unset because only the file's presence matters. This write also creates
    // the normal folder, which the link below points to.
    ASSERT_TRUE(cache.write(*cache.source(file), 128, QImage(8, 8, QImage::Format_RGB32)));
    const QByteArray inCache = thumbnailPath("normal", thumbnailUri(file));
    ASSERT_EQ(::symlink((cache.root() + "/normal").constData(), (base + "/link").constData()), 0);
    // Opening a pipe for reading waits until something writes to it, so a source that simply
    // opened the path could hang here.
    ASSERT_EQ(::mkfifo((base + "/pipe").constData(), 0600), 0);
    // The entry through the link does not begin with the cache's root as text, so comparing the
    // names alone would not recognise it.
    const QByteArray refused[] = {
        inCache, // the cache's own thumbnail
        base + "/link/" + thumbnailFileName(thumbnailUri(file)), // the same, through a link
        base, // a folder
        base + "/pipe", // a pipe
        base + "/gone.jpg", // nothing
        "d.jpg", // not an absolute name
    };
    for (const QByteArray& path : refused)
        EXPECT_FALSE(cache.source(path)) << path.constData();
}

} // namespace
