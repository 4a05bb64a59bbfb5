// The viewer under a Wayland compositor (headless weston, 1920 x 1080, its panel on top). Qt
// draws the window's decorations itself there and the compositor places the window: the
// window sized to a picture must be counted with those decorations, from the first opening on,
// and a second start must still hand off. The window's surface, decorations included, is read
// from weston's scene graph.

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

} // namespace

TEST(WaylandE2E, TheWindowOfALargePictureFitsTheOutputAndASecondStartHandsOff)
{
    TestWeston weston(kOutput);
    ASSERT_FALSE(weston.socket().isEmpty());
    QTemporaryDir tmp;
    const QString pictures = tmp.filePath(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    const struct {
        const char* name;
        QSize size;
    } files[] = { { "a-tall.jpg", { 2000, 3000 } }, { "b-wide.jpg", { 1920, 1080 } },
        { "c-photo.jpg", { 3264, 2448 } } };
    for (const auto& f : files)
        writeJpeg(pictures + QLatin1Char('/') + QLatin1String(f.name), f.size.width(), f.size.height());

    QProcessEnvironment env = weston.clientEnvironment();
    env.insert(QStringLiteral("HOME"), tmp.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("VANTIRO_SETTINGS"),
        tmp.filePath(QStringLiteral("vantiro.ini"))); // none: the default mode
    QProcess viewer;
    viewer.setProcessEnvironment(env);
    const QString tall = pictures + QStringLiteral("/a-tall.jpg");
    viewer.start(QStringLiteral(VANTIRO_EXE), { tall });
    ASSERT_TRUE(viewer.waitForStarted());

    // Decorations included, as high as the output at most; and sized to the picture, not left
    // at some size of its own.
    const auto fits
        = [](QRect surface) { return surface.height() <= kOutput.height() && surface.height() > 1000; };
    const QRect first = settledTopLevel(weston, QStringLiteral("Vtro - ") + tall, fits);
    EXPECT_FALSE(first.isNull()) << "first opening: " << qPrintable(weston.sceneGraph())
                                 << viewer.readAllStandardError().constData();

    // Second starts hand their file over and end with status 1; the window is sized anew to
    // each picture, and back on the first one it has the first one's size again.
    for (const char* name : { "b-wide.jpg", "c-photo.jpg", "a-tall.jpg" }) {
        const QString path = pictures + QLatin1Char('/') + QLatin1String(name);
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VANTIRO_EXE), { path });
        ASSERT_TRUE(second.waitForFinished(StartGuardMs));
        EXPECT_EQ(second.exitCode(), 1) << name;
        EXPECT_EQ(second.readAllStandardError(), QByteArray()) << name;
        const QRect surface = settledTopLevel(weston, QStringLiteral("Vtro - ") + path, fits);
        EXPECT_FALSE(surface.isNull()) << name << ": " << qPrintable(weston.sceneGraph());
        if (path == tall) {
            EXPECT_EQ(surface.size(), first.size()) << "the window crept";
        }
    }

    ::kill(pid_t(viewer.processId()), SIGTERM);
    ASSERT_TRUE(viewer.waitForFinished(StartGuardMs));
    EXPECT_EQ(viewer.exitCode(), 0);
    EXPECT_EQ(viewer.readAllStandardError(), QByteArray());
}
