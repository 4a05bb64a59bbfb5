// The window manager's frame asked early, on a thread and an X connection of its own, against
// the same question asked on Qt's connection. Each test starts its own Xvfb servers (on free
// displays, -displayfd), with openbox managing one where it needs a manager, and runs the
// frame_probe program on them.

#include "platform/SystemMetrics.h"

#include "TestXServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Hang guards only: every wait ends as soon as its condition holds.
constexpr int ProbeGuardMs = 10000;

class FrameProbe : public ::testing::Test {
protected:
    QTemporaryDir home;
    std::vector<std::unique_ptr<TestXServer>> servers;

    QProcessEnvironment environment(const QString& display) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The servers take every local client; without the variable the X libraries build the
        // authority file's name themselves, which is where two connections could collide.
        env.remove(QStringLiteral("XAUTHORITY"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        return env;
    }

    // Runs a program to its end: what it printed, or "failed" with its errors.
    QString run(const QString& program, const QStringList& arguments, const QString& display) const
    {
        QProcess p;
        p.setProcessEnvironment(environment(display));
        p.start(program, arguments);
        if (!p.waitForFinished(ProbeGuardMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            p.kill();
            p.waitForFinished();
            return QStringLiteral("failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        }
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    // An Xvfb on a free display, optionally with openbox managing it; its name (":N"). Several
    // clients use each in turn, so it must not reset as the last of them leaves.
    QString startDisplay(bool managed)
    {
        servers.push_back(std::make_unique<TestXServer>(QStringLiteral("1280x1024x24"), managed,
            environment(QString()), QStringList { QStringLiteral("-noreset") }));
        return servers.back()->display();
    }

    std::string probe(const QString& display, const QStringList& arguments) const
    {
        return run(QStringLiteral(VANTIRO_FRAME_PROBE), arguments, display).toStdString();
    }
};

} // namespace

TEST_F(FrameProbe, TheEarlyAnswerIsTheManagersAndTheWindowTakesIt)
{
    const QString managed = startDisplay(true);
    const QString bare = startDisplay(false);
    ASSERT_FALSE(managed.isEmpty() || bare.isEmpty());

    const std::string direct = probe(managed, { QStringLiteral("direct") });
    ASSERT_EQ(QString::fromStdString(direct).split(QLatin1Char(' ')).size(), 4) << direct;
    EXPECT_EQ(probe(managed, { QStringLiteral("early") }), direct);
    // Qt on the bare display, where its own connection would find no manager: the frame can
    // only be the early probe's, asked on the managed one.
    EXPECT_EQ(probe(bare, { QStringLiteral("early"), managed }), direct);
}

TEST_F(FrameProbe, WithoutAWindowManagerNeitherWayFindsAFrame)
{
    const QString bare = startDisplay(false);
    ASSERT_FALSE(bare.isEmpty());
    EXPECT_EQ(probe(bare, { QStringLiteral("direct") }), "none");
    EXPECT_EQ(probe(bare, { QStringLiteral("early") }), "none");
}
