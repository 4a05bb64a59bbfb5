// The end of a session by signal, on a real process of the built viewer: SIGTERM (a logout),
// SIGHUP (a closed terminal) and SIGINT (Ctrl+C) close the window as Exit does.
//
// The viewer runs on an X server of the test's own, so that the fit mode can be changed the
// way a user does it (the pop-up menu and its accelerator key, through xdotool) while the
// settings file still holds the old one.

#include "TestSupport.h"
#include "TestXServer.h"
#include "platform/ProfileFile.h"
#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Hang guards only: every wait ends as soon as its condition holds.
constexpr int StartGuardMs = 30000;
constexpr int ToolGuardMs = 10000;

struct Ending {
    const char* name;
    int signal;
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class SessionEndE2E : public ::testing::TestWithParam<Ending> {
protected:
    QTemporaryDir tmp;
    QString runtime = tmp.filePath(QStringLiteral("run"));
    QString settings = tmp.filePath(QStringLiteral("vantiro.ini"));
    QString logPath = tmp.filePath(QStringLiteral("handoff.log"));
    QProcessEnvironment env;
    QProcess viewer;

    void TearDown() override
    {
        if (viewer.state() != QProcess::NotRunning) {
            viewer.kill();
            viewer.waitForFinished();
        }
    }

    QString tool(const char* name, const QStringList& arguments) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(testTool(name), arguments);
        if (!p.waitForFinished(ToolGuardMs)) {
            p.kill();
            p.waitForFinished();
            return QString();
        }
        return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
    }

    // The viewer's mapped windows: the main window, then a pop-up menu once one is open.
    QStringList windows() const
    {
        return tool("xdotool",
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                QString::number(viewer.processId()) })
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    bool waitFor(const std::function<bool()>& done) const
    {
        const QDeadlineTimer guard(StartGuardMs);
        while (!done()) {
            if (guard.hasExpired() || viewer.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    bool listening() const
    {
        QFile log(logPath);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("listening");
    }
};

} // namespace

TEST_P(SessionEndE2E, TheSignalClosesTheWindowAsExitDoes)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
    const QString picture = tmp.filePath(QStringLiteral("a.jpg"));
    writeJpeg(picture, 64, 48);
    TIniFile(settings).WriteInteger(QStringLiteral("Window"), QStringLiteral("Fit"), 2);

    TestXServer server(QStringLiteral("640x480x24"), false, QProcessEnvironment::systemEnvironment());
    ASSERT_FALSE(server.display().isEmpty());
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("VANTIRO_SETTINGS"), settings);
    env.insert(QStringLiteral("VANTIRO_HANDOFF_LOG"), logPath);
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(VANTIRO_EXE), { picture });
    ASSERT_TRUE(viewer.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return listening() && windows().size() == 1; }))
        << viewer.readAllStandardError().constData();

    // The pop-up menu, then "そのままのサイズで表示(&A)" by its accelerator. A busy machine may
    // deliver the click before the window takes input, or the key before the menu has the
    // keyboard: each is given again until it took effect.
    const QString window = windows().first();
    // The middle of the window is the picture (the menu bar and the status bar are its edges).
    const QString geometry = tool("xdotool", { QStringLiteral("getwindowgeometry"), window });
    const QRegularExpressionMatch size
        = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
    ASSERT_TRUE(size.hasMatch()) << qPrintable(geometry);
    const QString middleX = QString::number(size.captured(1).toInt() / 2);
    const QString middleY = QString::number(size.captured(2).toInt() / 2);
    const auto retried = [&](const std::function<void()>& act, const std::function<bool()>& done) {
        const QDeadlineTimer guard(StartGuardMs);
        while (!guard.hasExpired() && viewer.state() == QProcess::Running) {
            act();
            const QDeadlineTimer pause(1000);
            while (!pause.hasExpired())
                if (done())
                    return true;
        }
        return false;
    };
    ASSERT_TRUE(retried(
        [&] {
            tool("xdotool",
                { QStringLiteral("mousemove"), QStringLiteral("--window"), window, middleX, middleY,
                    QStringLiteral("click"), QStringLiteral("3") });
        },
        [&] { return windows().size() == 2; }))
        << "no pop-up menu";
    ASSERT_TRUE(retried(
        [&] {
            tool("xdotool", { QStringLiteral("key"), QStringLiteral("a") });
        },
        [&] { return windows().size() == 1; }))
        << "the pop-up menu stayed";
    EXPECT_EQ(TIniFile(settings).ReadInteger(QStringLiteral("Window"), QStringLiteral("Fit"), -1), 2)
        << "written before the end";

    ::kill(pid_t(viewer.processId()), GetParam().signal);
    ASSERT_TRUE(viewer.waitForFinished(StartGuardMs));
    EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.exitCode(), 0);
    EXPECT_EQ(viewer.readAllStandardError(), QByteArray());
    EXPECT_EQ(TIniFile(settings).ReadInteger(QStringLiteral("Window"), QStringLiteral("Fit"), -1), 1);
    EXPECT_FALSE(QFile::exists(runtime + QStringLiteral("/TMainForm"))) << "the socket stayed";
    SingleInstance next(QFile::encodeName(runtime));
    EXPECT_EQ(next.state(), SingleInstance::First) << "the lock stayed";
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndE2E,
    ::testing::Values(
        Ending { "Terminate", SIGTERM }, Ending { "HangUp", SIGHUP }, Ending { "Interrupt", SIGINT }),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });
