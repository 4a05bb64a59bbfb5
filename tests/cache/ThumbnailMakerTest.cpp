// The grid's thumbnails made on the helpers: found in the desktop's cache while they describe
// the file, else made and written there by the standard's rules, read back here without the
// cache's own reader; broken files marked as failed.

#include "cache/ThumbnailMaker.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Runs ThumbnailMaker on a cache inside a temporary folder, apart from the user's own. Requests go
// in through want, and results return by the made signal, which files them by path in a map that
// make watches while it serves events. Tests then check that map and the cache folder, through a
// second ThumbnailCache on the same root or by reading the files directly. The map keeps old
// results, so a test asking for the same path again must clear it first.
struct Made {
    QImage thumbnail;
    bool broken = false;
};

class ThumbnailMakerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Members are initialised in the order declared, so dir must stay above root, and root above
    // the cache and the maker built from it.
    QByteArray root = QFile::encodeName(dir.filePath(QStringLiteral("cache/thumbnails")));
    ThumbnailCache cache { root };
    // The connection's context object: Qt queues signals emitted on another thread to the thread
    // it lives on, so the map is written only here and needs no lock.
    QObject receiver;
    ThumbnailMaker maker { ThumbnailCache(root), 2, [] { return kPlentyOfMemory; } };
    QMap<QString, Made> made;

    void SetUp() override
    {
        // Received on this thread, where the test reads them.
        QObject::connect(&maker, &ThumbnailMaker::made, &receiver,
            [this](const QString& path, int, const QImage& thumbnail, bool broken) {
                made[path] = Made { thumbnail, broken };
            });
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    // Asks for paths at size and serves events until every one has come back.
    void make(const QStringList& paths, int size)
    {
        std::vector<ThumbnailRequest> requests;
        for (const QString& path : paths)
            requests.push_back({ path, size });
        maker.want(requests);
        const QDeadlineTimer deadline(60000);
        const auto allMade = [&] {
            return std::all_of(
                paths.begin(), paths.end(), [&](const QString& p) { return made.contains(p); });
        };
        // Queued results are delivered only while events are served, so a plain wait would never
        // see them. The deadline turns a lost result into a failure instead of a hang.
        while (!allMade() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(allMade());
    }

    // The folder goes with the size asked for: "normal" for 128, "large" for 256.
    QByteArray thumbnailFile(const QString& path, const char* folder) const
    {
        return root + '/' + folder + '/' + thumbnailFileName(thumbnailUri(QFile::encodeName(path)));
    }
};

TEST_F(ThumbnailMakerTest, MadeThumbnailIsWrittenAsTheStandardHasIt)
{
    // The space in the name checks that the URI is percent-encoded, in the file name's source as
    // well as in the text stored in the PNG.
    const QString photo = file(QStringLiteral("photo one.jpg"));
    writeJpeg(photo, 1600, 1200);
    make({ photo }, 256);
    ASSERT_FALSE(made[photo].broken);
    // The longer side is brought to 256 and the shape kept: 1200 * 256 / 1600 = 192.
    EXPECT_EQ(made[photo].thumbnail.size(), QSize(256, 192));

    const QByteArray written = thumbnailFile(photo, "large");
    const QImage png(QFile::decodeName(written), "png");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(256, 192));
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(photo).constData(), &st), 0);
    EXPECT_EQ(
        png.text(QStringLiteral("Thumb::URI")), QUrl::fromLocalFile(photo).toString(QUrl::FullyEncoded));
    EXPECT_EQ(png.text(QStringLiteral("Thumb::MTime")), QString::number(st.st_mtim.tv_sec));
    EXPECT_EQ(png.text(QStringLiteral("Thumb::Size")), QString::number(st.st_size));
    struct stat thumb { };
    ASSERT_EQ(::stat(written.constData(), &thumb), 0);
    // Thumbnails can show private pictures, so only the owner may read or write them.
    EXPECT_EQ(thumb.st_mode & 07777, 0600u);
}

TEST_F(ThumbnailMakerTest, UpToDateThumbnailIsUsedAndStaleOneReplaced)
{
    const QString fresh = file(QStringLiteral("fresh.jpg"));
    const QString stale = file(QStringLiteral("stale.jpg"));
    writeJpeg(fresh, 800, 600);
    writeJpeg(stale, 800, 600);
    // Thumbnails another program wrote: green, one of them for an older state of its file.
    for (const QString& path : { fresh, stale }) {
        const std::optional<ThumbnailSource> source = cache.source(QFile::encodeName(path));
        ASSERT_TRUE(source);
        ThumbnailSource described = *source;
        if (path == stale)
            described.mtime -= 60;
        // The same size as a real thumbnail of an 800 x 600 picture at 128, so (64, 48) is the
        // centre of either, and only the colour tells which one came back.
        QImage green(128, 96, QImage::Format_RGB32);
        green.fill(Qt::green);
        ASSERT_TRUE(cache.write(described, 128, green));
    }
    make({ fresh, stale }, 128);
    EXPECT_EQ(made[fresh].thumbnail.pixelColor(64, 48), QColor(Qt::green));
    EXPECT_NE(made[stale].thumbnail.pixelColor(64, 48), QColor(Qt::green));
    const std::optional<ThumbnailSource> source = cache.source(QFile::encodeName(stale));
    // Read with the file's present description, so the replacement must be in the cache and not
    // only in the signal.
    const std::optional<QImage> replaced = cache.read(*source, 128);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced->pixelColor(64, 48), QColor(Qt::green));
}

TEST_F(ThumbnailMakerTest, BrokenFilesComeBackBrokenAndFailedFilesAreNotTriedAgain)
{
    const QString damaged = file(QStringLiteral("damaged.jpg"));
    QFile junk(damaged);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture at all");
    junk.close();
    const QString gone = file(QStringLiteral("gone.jpg"));
    const QString folder = file(QStringLiteral("folder.jpg"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Files that cannot be decoded must be reported too; if one were dropped silently, make would
    // run to its deadline.
    make({ damaged, gone, folder }, 128);
    for (const QString& path : { damaged, gone, folder })
        EXPECT_TRUE(made[path].broken) << path.toStdString();
    const std::optional<ThumbnailSource> source = cache.source(QFile::encodeName(damaged));
    ASSERT_TRUE(source);
    EXPECT_TRUE(cache.hasFailed(*source));

    // The failure stands for the file as it is: a good picture written over it is made.
    made.clear();
    make({ damaged }, 128);
    EXPECT_TRUE(made[damaged].broken);
    writeJpeg(damaged, 300, 200);
    // The access time is left alone and the modification time set ten seconds past the failed one.
    // Without this, a rewrite within the same second could look like the file already marked as
    // failed.
    struct timespec later[2] = { { 0, UTIME_OMIT }, { source->mtime + 10, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(damaged).constData(), later, 0), 0);
    // Otherwise the broken result from before would satisfy make at once.
    made.clear();
    make({ damaged }, 128);
    EXPECT_FALSE(made[damaged].broken);
}

TEST_F(ThumbnailMakerTest, CacheOwnFilesAreNotThumbnailed)
{
    const QString photo = file(QStringLiteral("p.jpg"));
    writeJpeg(photo, 300, 200);
    make({ photo }, 128);
    const QString own = QFile::decodeName(thumbnailFile(photo, "normal"));
    ASSERT_TRUE(QFile::exists(own));
    // The cache's own PNG is a readable picture, yet it is refused. The count below, hidden files
    // included, shows that no second thumbnail was written for it.
    make({ own }, 128);
    EXPECT_TRUE(made[own].broken);
    EXPECT_EQ(QDir(QFile::decodeName(root + "/normal")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace
