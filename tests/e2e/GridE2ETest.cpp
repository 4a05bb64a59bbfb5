// The thumbnail grid on a real X server with a window manager (Xvfb and openbox), the built
// viewer driven by xdotool and the screen read back with ImageMagick's import, on a plain
// screen and on one Qt is told to scale by 2: a thumbnail another program wrote in the desktop's
// cache is shown as it is, a stale one is made again and replaced, and the grid's keys pick an
// entry that the way back shows.

#include "TestSupport.h"
#include "TestXServer.h"

#include "platform/Thumbnails.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sys/stat.h>

namespace {

// Hang guards only: every wait ends as soon as its condition holds.
constexpr int StartGuardMs = 30000;
constexpr int SettleGuardMs = 20000;
constexpr int ToolGuardMs = 10000;

// The pictures' colours, one a file; none is grey like the window around them.
const QColor kColours[] = { QColor(220, 30, 30), QColor(30, 200, 40), QColor(40, 60, 220),
    QColor(230, 220, 30), QColor(210, 40, 200), QColor(30, 210, 210) };
const QColor kForeign(250, 140, 0); // the thumbnail another program made of 1.jpg
const QColor kStale(120, 70, 20); // an old thumbnail of 2.jpg

bool near(QRgb c, const QColor& colour)
{
    return std::abs(qRed(c) - colour.red()) < 24 && std::abs(qGreen(c) - colour.green()) < 24
        && std::abs(qBlue(c) - colour.blue()) < 24;
}

// Whether a good patch of the screen shows the colour.
bool shows(const QImage& shot, const QColor& colour)
{
    int found = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            if (near(shot.pixel(x, y), colour) && ++found > 200)
                return true;
    return false;
}

struct Screen {
    const char* scale; // QT_SCALE_FACTOR; none when empty
};

void PrintTo(const Screen& s, std::ostream* out)
{
    *out << "1920x1080 scaled by " << (*s.scale ? s.scale : "1");
}

class GridE2E : public ::testing::TestWithParam<Screen> {
protected:
    QTemporaryDir tmp;
    std::unique_ptr<TestXServer> desktop;
    QProcess viewer;
    QString display;
    QString id;

    void TearDown() override
    {
        if (viewer.state() != QProcess::NotRunning) {
            viewer.kill();
            viewer.waitForFinished();
        }
        desktop.reset();
    }

    QString path(const QString& name) const { return tmp.filePath(name); }
    QByteArray cacheRoot() const { return QFile::encodeName(path(QStringLiteral("cache/thumbnails"))); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        if (*GetParam().scale)
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam().scale));
        env.insert(QStringLiteral("HOME"), tmp.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        env.insert(QStringLiteral("VANTIRO_SETTINGS"), path(QStringLiteral("vantiro.ini")));
        return env;
    }

    bool run(const char* name, const QStringList& arguments, QString* output = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(testTool(name), arguments);
        if (!p.waitForFinished(ToolGuardMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput());
        return true;
    }

    static bool waitFor(const std::function<bool()>& done, int guardMs)
    {
        const QDeadlineTimer guard(guardMs);
        while (!done()) {
            if (guard.hasExpired())
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    QImage screenShot() const
    {
        const QString file = path(QStringLiteral("shot.png"));
        if (!run("import", { QStringLiteral("-window"), QStringLiteral("root"), file }))
            return QImage();
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

    bool screenShows(const std::function<bool(const QImage&)>& wanted)
    {
        return waitFor(
            [&] {
                const QImage shot = screenShot();
                return !shot.isNull() && wanted(shot);
            },
            SettleGuardMs);
    }

    // The picture of that colour alone: the picture view, not the grid.
    bool pictureShows(const QColor& colour)
    {
        return screenShows([&](const QImage& shot) {
            return std::all_of(std::begin(kColours), std::end(kColours),
                [&](const QColor& c) { return shows(shot, c) == (c == colour); });
        });
    }

    void keys(const QStringList& names)
    {
        for (const QString& name : names)
            ASSERT_TRUE(run("xdotool", { QStringLiteral("key"), name })) << name.toStdString();
    }

    // Another program's thumbnail of the file in every size's folder, for the file's
    // modification time shifted by age seconds.
    void writeForeign(const QString& file, const QColor& colour, qint64 age)
    {
        const std::optional<ThumbnailSource> source
            = ThumbnailCache(cacheRoot()).source(QFile::encodeName(file));
        ASSERT_TRUE(source);
        for (const int size : kThumbnailSizes) {
            const QString folder = QFile::decodeName(cacheRoot() + '/' + thumbnailFolderName(size));
            ASSERT_TRUE(QDir().mkpath(folder));
            QImage image(size, size * 3 / 4, QImage::Format_RGB32);
            image.fill(colour);
            image.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(source->uri));
            image.setText(QStringLiteral("Thumb::MTime"), QString::number(source->mtime - age));
            ASSERT_TRUE(
                image.save(folder + '/' + QString::fromLatin1(thumbnailFileName(source->uri)), "png"));
        }
    }
};

TEST_P(GridE2E, ThumbnailsOfTheDesktopCacheAndKeysThatPickAnEntry)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(path(QStringLiteral("run"))).constData(), 0700), 0);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("pics"))));
    QStringList files;
    for (int i = 0; i < int(std::size(kColours)); ++i) {
        files << path(QStringLiteral("pics/%1.jpg").arg(i));
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(kColours[i]);
        QImageWriter writer(files.last(), "jpeg");
        writer.setQuality(95);
        ASSERT_TRUE(writer.write(picture));
    }
    writeForeign(files[1], kForeign, 0);
    writeForeign(files[2], kStale, 3600);

    desktop = std::make_unique<TestXServer>(QStringLiteral("1920x1080x24"), true, environment());
    display = desktop->display();
    ASSERT_FALSE(display.isEmpty());
    QFile ini(path(QStringLiteral("vantiro.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Window]\nFit=0\n");
    ini.close();
    viewer.setProcessEnvironment(environment());
    viewer.start(QStringLiteral(VANTIRO_EXE), { files[0] });
    ASSERT_TRUE(viewer.waitForStarted());
    ASSERT_TRUE(waitFor(
        [&] {
            QString out;
            run("xdotool",
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(viewer.processId()) },
                &out);
            id = out.section(QLatin1Char('\n'), 0, 0).trimmed();
            return !id.isEmpty();
        },
        StartGuardMs));
    ASSERT_TRUE(run("xdotool", { QStringLiteral("windowactivate"), QStringLiteral("--sync"), id }));
    ASSERT_TRUE(run("xdotool",
        { QStringLiteral("windowsize"), QStringLiteral("--sync"), id, QStringLiteral("1600"),
            QStringLiteral("900") }));
    ASSERT_TRUE(run("xdotool",
        { QStringLiteral("windowmove"), QStringLiteral("--sync"), id, QStringLiteral("160"),
            QStringLiteral("90") }));
    ASSERT_TRUE(pictureShows(kColours[0]));

    keys({ QStringLiteral("g") });
    // The foreign thumbnail as it is, the stale one made again from its picture, and every other
    // cell's picture.
    ASSERT_TRUE(screenShows([&](const QImage& shot) {
        return shows(shot, kForeign) && !shows(shot, kStale) && shows(shot, kColours[0])
            && shows(shot, kColours[2]) && shows(shot, kColours[5]);
    })) << "the grid's thumbnails";
    if (const char* keep = std::getenv("VANTIRO_KEEP_SHOT"))
        screenShot().save(QString::fromLocal8Bit(keep));
    EXPECT_FALSE(shows(screenShot(), kColours[1])) << "1.jpg was decoded instead of its thumbnail used";

    // The stale thumbnail of the size the cells use was replaced by one that describes the file.
    const std::optional<ThumbnailSource> stale
        = ThumbnailCache(cacheRoot()).source(QFile::encodeName(files[2]));
    ASSERT_TRUE(stale);
    int replaced = 0;
    for (const int size : kThumbnailSizes) {
        const QImage png(QFile::decodeName(cacheRoot() + '/' + thumbnailFolderName(size) + '/'
                             + thumbnailFileName(stale->uri)),
            "png");
        if (png.text(QStringLiteral("Thumb::MTime")) == QString::number(stale->mtime)) {
            ++replaced;
            EXPECT_TRUE(near(png.pixel(png.width() / 2, png.height() / 2), kColours[2]));
        }
    }
    EXPECT_EQ(replaced, 1);

    // Three to the right, and back to the picture on 3.jpg; then back from the grid on 2.jpg.
    keys({ QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"),
        QStringLiteral("Return") });
    EXPECT_TRUE(pictureShows(kColours[3]));
    keys({ QStringLiteral("g") });
    ASSERT_TRUE(screenShows([&](const QImage& shot) { return shows(shot, kForeign); }));
    keys({ QStringLiteral("Left"), QStringLiteral("Escape") });
    EXPECT_TRUE(pictureShows(kColours[2]));
    EXPECT_EQ(viewer.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Screens, GridE2E, ::testing::Values(Screen { "" }, Screen { "2" }),
    [](const ::testing::TestParamInfo<Screen>& info) {
        return std::string(*info.param.scale ? "ScaledBy2" : "Plain");
    });

} // namespace
