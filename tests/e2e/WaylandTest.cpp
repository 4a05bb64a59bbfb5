// The viewer under a Wayland compositor (headless weston, 1920 x 1080, its desktop shell's panel
// along the top). Qt draws the window's decorations itself there, the compositor places the
// window, and Qt learns nothing of the panel: the window sized to a picture must be counted
// with those decorations, from the first opening on, and stay clear of the panel and inside the
// output; full screen covers the whole output, panel included; a second start must still hand
// off. The window's surface, decorations included, is read from weston's scene graph.

#include "TestCompositor.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <span>

namespace {

// Hang guards only: every wait ends as soon as its condition holds.
constexpr int StartGuardMs = 30000;
constexpr QSize kOutput(1920, 1080);

// The surface once two readings apart agree and `ready` holds of it (null when the guard ran
// out).
QRect settledTopLevel(const TestWeston& weston, const QString& title, const std::function<bool(QRect)>& ready)
{
    QRect last;
    const QDeadlineTimer guard(StartGuardMs);
    while (!guard.hasExpired()) {
        const QRect now = weston.topLevel(title);
        if (!now.isNull() && now == last && ready(now))
            return now;
        last = now;
        QThread::msleep(50);
    }
    return QRect();
}

// A compositor, a folder of pictures and the viewer's environment.
class WaylandDesktop : public ::testing::Test {
protected:
    TestWeston weston { kOutput };
    QTemporaryDir tmp;
    QString pictures = tmp.filePath(QStringLiteral("pictures"));
    QRect workArea; // what the panel leaves of the output

    void SetUp() override
    {
        ASSERT_FALSE(weston.socket().isEmpty());
        const QRect panel = weston.panel();
        ASSERT_TRUE(panel.top() == 0 && panel.width() == kOutput.width() && panel.height() > 0)
            << qPrintable(weston.sceneGraph());
        workArea = QRect(0, panel.height(), kOutput.width(), kOutput.height() - panel.height());
        ASSERT_TRUE(QDir().mkpath(pictures));
    }

    QString picture(const char* name, QSize size) const
    {
        const QString path = pictures + QLatin1Char('/') + QLatin1String(name);
        writeJpeg(path, size.width(), size.height());
        return path;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = weston.clientEnvironment();
        env.insert(QStringLiteral("HOME"), tmp.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("VANTIRO_SETTINGS"),
            tmp.filePath(QStringLiteral("vantiro.ini"))); // none: the default mode
        return env;
    }

    // A window of a picture that the work area holds with room to spare: its own size, clear
    // of the panel. One of a picture it does not hold (or only just): the whole work area,
    // which the compositor gives a maximized window.
    std::function<bool(QRect)> sizedTo(QSize picture) const
    {
        const bool large
            = picture.width() >= workArea.width() - 100 || picture.height() >= workArea.height() - 100;
        const QRect work = workArea;
        return [=](QRect surface) {
            if (large)
                return surface == work;
            return work.contains(surface) && surface.width() >= picture.width()
                && surface.height() >= picture.height() && surface.size() != work.size();
        };
    }
};

TEST_F(WaylandDesktop, TheWindowStaysInsideTheAreaThePanelLeavesAndASecondStartHandsOff)
{
    const struct {
        const char* name;
        QSize size;
    } files[] = { { "a-tall.jpg", { 2000, 3000 } }, { "b-wide.jpg", { 1920, 1080 } },
        { "c-photo.jpg", { 3264, 2448 } }, { "d-photo.jpg", { 2560, 1600 } }, { "e-small.jpg", { 800, 600 } },
        { "a-tall.jpg", { 2000, 3000 } } };
    const QProcessEnvironment env = environment();
    QProcess viewer;
    viewer.setProcessEnvironment(env);
    const QString first = picture(files[0].name, files[0].size);
    viewer.start(QStringLiteral(VANTIRO_EXE), { first });
    ASSERT_TRUE(viewer.waitForStarted());
    const QRect surface = settledTopLevel(weston, QStringLiteral("Vtro - ") + first, sizedTo(files[0].size));
    EXPECT_FALSE(surface.isNull()) << "first opening: " << qPrintable(weston.sceneGraph())
                                   << viewer.readAllStandardError().constData();

    // Second starts hand their file over and end with status 1; the window is sized anew to
    // each picture, a small one after large ones too.
    for (const auto& f : std::span(files).subspan(1)) {
        const QString path = picture(f.name, f.size);
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VANTIRO_EXE), { path });
        ASSERT_TRUE(second.waitForFinished(StartGuardMs));
        EXPECT_EQ(second.exitCode(), 1) << f.name;
        EXPECT_EQ(second.readAllStandardError(), QByteArray()) << f.name;
        EXPECT_FALSE(settledTopLevel(weston, QStringLiteral("Vtro - ") + path, sizedTo(f.size)).isNull())
            << f.name << ": " << qPrintable(weston.sceneGraph());
    }

    ::kill(pid_t(viewer.processId()), SIGTERM);
    ASSERT_TRUE(viewer.waitForFinished(StartGuardMs));
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 0);
    EXPECT_EQ(viewer.readAllStandardError(), QByteArray());
}

TEST_F(WaylandDesktop, FullScreenCoversTheWholeOutputAboveThePanel)
{
    const QSize size(2560, 1600);
    const QString path = picture("photo.jpg", size);
    const QString title = QStringLiteral("Vtro - ") + path;
    // The window itself, driven by the full-screen command on its standard input.
    QProcess window;
    window.setProcessEnvironment(environment());
    window.start(QStringLiteral(VANTIRO_WINDOW_DRIVER), { path });
    ASSERT_TRUE(window.waitForStarted());
    ASSERT_FALSE(settledTopLevel(weston, title, sizedTo(size)).isNull())
        << qPrintable(weston.sceneGraph()) << window.readAllStandardError().constData();

    const auto command = [&](const char* answer) {
        window.write("fullscreen\n");
        const QDeadlineTimer guard(StartGuardMs);
        while (!window.canReadLine() && !guard.hasExpired() && window.state() == QProcess::Running)
            window.waitForReadyRead(1000);
        return window.readLine().trimmed() == answer;
    };
    ASSERT_TRUE(command("fullscreen 1"));
    const QRect output(QPoint(0, 0), kOutput);
    EXPECT_FALSE(settledTopLevel(weston, title, [&](QRect s) { return s == output; }).isNull())
        << qPrintable(weston.sceneGraph());
    EXPECT_TRUE(weston.aboveThePanel(title)) << qPrintable(weston.sceneGraph());

    ASSERT_TRUE(command("fullscreen 0"));
    EXPECT_FALSE(settledTopLevel(weston, title, sizedTo(size)).isNull()) << qPrintable(weston.sceneGraph());
    EXPECT_FALSE(weston.aboveThePanel(title));

    window.closeWriteChannel(); // the driver ends with its input
    ASSERT_TRUE(window.waitForFinished(StartGuardMs));
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0);
    EXPECT_EQ(window.readAllStandardError(), QByteArray());
}

} // namespace
