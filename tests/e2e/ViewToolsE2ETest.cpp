// The view tools on a real X server with a window manager (Xvfb and openbox, started here): the
// built viewer driven by xdotool, the screen read back with ImageMagick's import. Zoom and pan
// keep the picture's pixel under the pointer, on a plain screen and on one Qt is told to scale
// by 2 (where the pointer and the picture are in the screen's pixels and the window's layout in
// half as many); a turn shows the corners turned, Delete puts the file in the test's own trash
// and U brings it back, and the window's place is kept.

#include "TestSupport.h"
#include "TestXServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sys/stat.h>

namespace {

// Hang guards only: every wait ends as soon as its condition holds.
constexpr int StartGuardMs = 30000;
constexpr int SettleGuardMs = 10000;
constexpr int ToolGuardMs = 10000;

// A picture whose every pixel tells where it is; its blue is 128 to 159, so no pixel is black,
// white or grey like the desktop around it.
QImage positions(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x & 255, y & 255, 128 + (x >> 8) * 16 + (y >> 8)));
    return image;
}

bool isPosition(QRgb c)
{
    return qBlue(c) >= 128 && qBlue(c) < 160 && !(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
}

QPoint positionOf(QRgb c)
{
    return QPoint(qRed(c) + 256 * ((qBlue(c) - 128) >> 4), qGreen(c) + 256 * ((qBlue(c) - 128) & 15));
}

class ViewToolsE2E : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::unique_ptr<TestXServer> desktop;
    QProcess viewer;
    QString display;
    QString id;
    QString scale; // QT_SCALE_FACTOR for the viewer; none when empty

    void TearDown() override
    {
        stopViewer();
        desktop.reset();
    }

    void stopViewer()
    {
        if (viewer.state() != QProcess::NotRunning) {
            viewer.kill();
            viewer.waitForFinished();
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        if (!scale.isEmpty())
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        env.insert(QStringLiteral("HOME"), tmp.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("VANTIRO_SETTINGS"), settings());
        return env;
    }

    QString settings() const { return tmp.filePath(QStringLiteral("vantiro.ini")); }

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

    QString x(const char* name, const QStringList& arguments) const
    {
        QString output;
        return run(name, arguments, &output) ? output : QString();
    }

    static bool waitFor(const std::function<bool()>& done, int guardMs)
    {
        const QDeadlineTimer guard(guardMs);
        while (!done()) {
            if (guard.hasExpired())
                return false;
            QThread::msleep(30);
        }
        return true;
    }

    void startDesktop(const QString& screen = QStringLiteral("1280x800x24"))
    {
        ASSERT_EQ(::mkdir(QFile::encodeName(tmp.filePath(QStringLiteral("run"))).constData(), 0700), 0);
        desktop = std::make_unique<TestXServer>(screen, true, environment());
        display = desktop->display();
        ASSERT_FALSE(display.isEmpty());
    }

    // Starts the viewer on a file with the settings text given, and waits for its window.
    void startViewer(const QString& file, const QByteArray& settingsText)
    {
        QFile ini(settings());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(settingsText);
        ini.close();
        viewer.setProcessEnvironment(environment());
        viewer.start(QStringLiteral(VANTIRO_EXE), { file });
        ASSERT_TRUE(viewer.waitForStarted());
        ASSERT_TRUE(waitFor(
            [&] {
                id = x("xdotool",
                    { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(viewer.processId()) })
                         .section(QLatin1Char('\n'), 0, 0)
                         .trimmed();
                return !id.isEmpty();
            },
            StartGuardMs));
        ASSERT_TRUE(run("xdotool", { QStringLiteral("windowactivate"), QStringLiteral("--sync"), id }));
    }

    QImage screenShot() const
    {
        const QString file = tmp.filePath(QStringLiteral("shot.png"));
        if (!run("import", { QStringLiteral("-window"), QStringLiteral("root"), file }))
            return QImage();
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

    // Waits until the screen shows what `shows` looks for; returns that screen.
    QImage screenWhen(const std::function<bool(const QImage&)>& shows)
    {
        QImage shot;
        waitFor(
            [&] {
                shot = screenShot();
                return !shot.isNull() && shows(shot);
            },
            SettleGuardMs);
        return shot;
    }

    void keys(const QStringList& names)
    {
        for (const QString& name : names)
            ASSERT_TRUE(run("xdotool", { QStringLiteral("key"), name })) << name.toStdString();
    }

    void mouse(const QStringList& arguments) { ASSERT_TRUE(run("xdotool", arguments)); }
};

// The bounds of the picture on the screen: from the first pixel showing its corner (0, 0) to
// the last showing its corner (width - 1, height - 1).
QRect pictureOn(const QImage& shot, QSize picture)
{
    QPoint first(-1, -1);
    QPoint last(-1, -1);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (!isPosition(c))
                continue;
            const QPoint p = positionOf(c);
            if (p == QPoint(0, 0) && first.x() < 0)
                first = QPoint(x, y);
            if (p == QPoint(picture.width() - 1, picture.height() - 1))
                last = QPoint(x, y);
        }
    return first.x() < 0 || last.x() < 0 ? QRect() : QRect(first, last);
}

// A screen, and the factor Qt is told to scale by on it.
struct ScaledScreen {
    const char* screen;
    const char* scale;
};

void PrintTo(const ScaledScreen& s, std::ostream* out)
{
    *out << s.screen << " scaled by " << (s.scale[0] ? s.scale : "1");
}

class ViewToolsOnScreensE2E : public ViewToolsE2E, public ::testing::WithParamInterface<ScaledScreen> { };

// Everything here is in the screen's pixels, which xdotool moves the pointer by and import reads.
TEST_P(ViewToolsOnScreensE2E, ZoomAndPanKeepThePixelUnderThePointer)
{
    scale = QString::fromLatin1(GetParam().scale);
    startDesktop(QString::fromLatin1(GetParam().screen));
    const QString path = tmp.filePath(QStringLiteral("positions.bmp"));
    ASSERT_TRUE(QImageWriter(path, "bmp").write(positions(400, 300)));
    startViewer(path, "[Window]\nFit=0\n");
    // Settled: the same picture bounds in two shots in a row.
    QRect last;
    const QImage first = screenWhen([&](const QImage& s) {
        const QRect now = pictureOn(s, QSize(400, 300));
        const bool same = !now.isEmpty() && now == last;
        last = now;
        return same;
    });
    const QRect drawn = pictureOn(first, QSize(400, 300));
    ASSERT_GT(drawn.width(), 400);
    // The middle of the screen pixels that show the picture's pixel (133, 75).
    QRect shows;
    for (int y = drawn.top(); y <= drawn.bottom(); ++y)
        for (int x = drawn.left(); x <= drawn.right(); ++x)
            if (positionOf(first.pixel(x, y)) == QPoint(133, 75))
                shows |= QRect(x, y, 1, 1);
    ASSERT_FALSE(shows.isEmpty());
    const QPoint at = shows.center();
    mouse({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) });
    keys({ QStringLiteral("plus"), QStringLiteral("plus"), QStringLiteral("equal") });
    // How many screen pixels the picture's column under the point covers.
    const auto widthAt = [](const QImage& shot, QPoint p) {
        const int column = positionOf(shot.pixel(p)).x();
        int left = p.x();
        int right = p.x();
        while (left > 0 && positionOf(shot.pixel(left - 1, p.y())).x() == column)
            --left;
        while (right + 1 < shot.width() && positionOf(shot.pixel(right + 1, p.y())).x() == column)
            ++right;
        return right - left + 1;
    };
    const int before = widthAt(first, at);
    const QImage zoomed = screenWhen([&](const QImage& s) { return widthAt(s, at) >= before + 2; });
    EXPECT_GE(widthAt(zoomed, at), before + 2);
    EXPECT_EQ(positionOf(zoomed.pixel(at)), QPoint(133, 75));

    // A drag carries it along with the pointer.
    const QPoint to = at + QPoint(-90, -60);
    mouse({ QStringLiteral("mousedown"), QStringLiteral("1") });
    mouse({ QStringLiteral("mousemove"), QString::number(at.x() - 40), QString::number(at.y() - 30) });
    mouse({ QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()) });
    mouse({ QStringLiteral("mouseup"), QStringLiteral("1") });
    const QImage panned
        = screenWhen([&](const QImage& s) { return positionOf(s.pixel(to)) == QPoint(133, 75); });
    EXPECT_EQ(positionOf(panned.pixel(to)), QPoint(133, 75));
    if (qEnvironmentVariableIsSet("VANTIRO_SHOTS"))
        zoomed.save(qEnvironmentVariable("VANTIRO_SHOTS") + QStringLiteral("/zoomed-%1.png").arg(scale));
}

// The same logical desktop at both factors.
INSTANTIATE_TEST_SUITE_P(Screens, ViewToolsOnScreensE2E,
    ::testing::Values(ScaledScreen { "1280x800x24", "" }, ScaledScreen { "2560x1600x24", "2" }),
    [](const ::testing::TestParamInfo<ScaledScreen>& info) {
        return info.param.scale[0] ? std::string("ScaledBy") + info.param.scale : std::string("Plain");
    });

TEST_F(ViewToolsE2E, TurnTrashAndRestore)
{
    startDesktop();
    const QString folder = tmp.filePath(QStringLiteral("pics"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // a: four quarters; b and c flat.
    QImage a(200, 100, QImage::Format_RGB888);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            a.setPixelColor(
                x, y, x < 100 ? (y < 50 ? Qt::red : Qt::blue) : (y < 50 ? Qt::green : Qt::yellow));
    QImage b(200, 100, QImage::Format_RGB888);
    b.fill(QColor(255, 0, 255));
    QImage c(200, 100, QImage::Format_RGB888);
    c.fill(QColor(0, 255, 255));
    ASSERT_TRUE(QImageWriter(folder + QStringLiteral("/a.bmp"), "bmp").write(a));
    ASSERT_TRUE(QImageWriter(folder + QStringLiteral("/b.bmp"), "bmp").write(b));
    ASSERT_TRUE(QImageWriter(folder + QStringLiteral("/c.bmp"), "bmp").write(c));
    startViewer(folder + QStringLiteral("/a.bmp"), "[Window]\nFit=1\n");
    const auto bounds = [](const QImage& s, QRgb colour) {
        QRect r;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                if ((s.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                    r |= QRect(x, y, 1, 1);
        return r;
    };
    // Turned clockwise: 100 x 200, blue at the top left, red at the top right, yellow at the
    // bottom left.
    screenWhen([&](const QImage& s) { return !bounds(s, qRgb(255, 0, 0)).isEmpty(); });
    keys({ QStringLiteral("r") });
    const QImage turned = screenWhen([&](const QImage& s) {
        const QRect blue = bounds(s, qRgb(0, 0, 255));
        return blue.width() == 50 && blue.height() == 100;
    });
    const QRect blue = bounds(turned, qRgb(0, 0, 255));
    const QRect red = bounds(turned, qRgb(255, 0, 0));
    const QRect yellow = bounds(turned, qRgb(255, 255, 0));
    EXPECT_EQ(blue.size(), QSize(50, 100));
    EXPECT_EQ(red.topLeft(), blue.topRight() + QPoint(1, 0));
    EXPECT_EQ(yellow.topLeft(), blue.bottomLeft() + QPoint(0, 1));
    if (qEnvironmentVariableIsSet("VANTIRO_SHOTS"))
        turned.save(qEnvironmentVariable("VANTIRO_SHOTS") + QStringLiteral("/turned.png"));

    // Delete: b goes to the trash, c shows; the ring is a and c.
    keys({ QStringLiteral("Right") });
    screenWhen([&](const QImage& s) { return !bounds(s, qRgb(255, 0, 255)).isEmpty(); });
    keys({ QStringLiteral("Delete") });
    screenWhen([&](const QImage& s) { return !bounds(s, qRgb(0, 255, 255)).isEmpty(); });
    const QString trash = tmp.filePath(QStringLiteral("data/Trash/"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/b.bmp")));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("files/b.bmp")));
    EXPECT_TRUE(QFile::exists(trash + QStringLiteral("info/b.bmp.trashinfo")));
    keys({ QStringLiteral("Left") });
    const QImage back = screenWhen([&](const QImage& s) { return !bounds(s, qRgb(255, 0, 0)).isEmpty(); });
    EXPECT_FALSE(bounds(back, qRgb(255, 0, 0)).isEmpty()) << "a step back from c shows a";
    keys({ QStringLiteral("Right") });
    screenWhen([&](const QImage& s) { return !bounds(s, qRgb(0, 255, 255)).isEmpty(); });
    // U: b is back in its folder and on screen.
    keys({ QStringLiteral("u") });
    const QImage restored
        = screenWhen([&](const QImage& s) { return !bounds(s, qRgb(255, 0, 255)).isEmpty(); });
    EXPECT_FALSE(bounds(restored, qRgb(255, 0, 255)).isEmpty());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/b.bmp")));
    EXPECT_FALSE(QFile::exists(trash + QStringLiteral("files/b.bmp")));
    EXPECT_FALSE(QFile::exists(trash + QStringLiteral("info/b.bmp.trashinfo")));
    if (qEnvironmentVariableIsSet("VANTIRO_SHOTS"))
        restored.save(qEnvironmentVariable("VANTIRO_SHOTS") + QStringLiteral("/restored.png"));
}

TEST_F(ViewToolsE2E, TheWindowsPlaceIsKeptInsideTheWorkArea)
{
    startDesktop();
    const QString path = tmp.filePath(QStringLiteral("small.bmp"));
    ASSERT_TRUE(QImageWriter(path, "bmp").write(positions(300, 200)));
    const auto corner = [&] {
        const QString info = x("xdotool", { QStringLiteral("getwindowgeometry"), id });
        static const QRegularExpression at(QStringLiteral("Position: (-?\\d+),(-?\\d+)"));
        const QRegularExpressionMatch m = at.match(info);
        return m.hasMatch() ? QPoint(m.captured(1).toInt(), m.captured(2).toInt()) : QPoint(-1, -1);
    };
    const auto stored = [&](const char* key) {
        QFile ini(settings());
        EXPECT_TRUE(ini.open(QIODevice::ReadOnly));
        const QRegularExpression line(QStringLiteral("(?m)^%1=(-?\\d+)").arg(QLatin1String(key)));
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(ini.readAll()));
        return m.hasMatch() ? m.captured(1).toInt() : -99999;
    };
    // Stored far outside the screen: the window comes inside it.
    startViewer(path, "[Window]\nFit=1\nTop=5000\nLeft=-3000\n");
    QThread::msleep(300);
    const QPoint inside = corner();
    EXPECT_GE(inside.x(), 0);
    EXPECT_GE(inside.y(), 0);
    EXPECT_LT(inside.x(), 1280 - 300);
    EXPECT_LT(inside.y(), 800 - 200);
    // Moved (the whole window inside the screen), then closed: the place is written, and the
    // next start takes it.
    ASSERT_TRUE(run("xdotool",
        { QStringLiteral("windowmove"), QStringLiteral("--sync"), id, QStringLiteral("150"),
            QStringLiteral("30") }));
    QThread::msleep(200);
    const QPoint moved = corner();
    keys({ QStringLiteral("Escape") });
    ASSERT_TRUE(viewer.waitForFinished(StartGuardMs));
    const int left = stored("Left");
    const int top = stored("Top");
    EXPECT_NEAR(left, moved.x(), 40);
    EXPECT_NEAR(top, moved.y(), 40);
    QFile ini(settings());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    ini.close();
    startViewer(path, text);
    QThread::msleep(300);
    const QPoint again = corner();
    // Within the frame's own extents (the window manager may count the corner with them).
    EXPECT_NEAR(again.x(), moved.x(), 30) << text.constData();
    EXPECT_NEAR(again.y(), moved.y(), 30) << left << "," << top;
}

} // namespace
