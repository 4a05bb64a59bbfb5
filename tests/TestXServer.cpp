#include "TestXServer.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {
// Hang guards only: every wait ends as soon as its condition holds.
constexpr int StartGuardMs = 30000;
constexpr int ToolGuardMs = 10000;
constexpr int ReachGuardMs = 5000;
constexpr int StopGuardMs = 3000;
constexpr int ServerAttempts = 3;
} // namespace

QString testTool(const char* name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        ADD_FAILURE() << name << " is missing: scripts/setup.sh installs it";
    return path;
}

TestXServer::TestXServer(
    const QString& screen, bool managed, const QProcessEnvironment& environment, const QStringList& extra)
{
    // The server never resets: a bare server resets each time its last client leaves, and a
    // client that connects during that reset is refused (a program whose helper's connection
    // ends just before its own opens, or the reachability check below). Should no client reach
    // the display the server announced, it is ended and another one started.
    for (int attempt = 0; attempt < ServerAttempts; ++attempt) {
        const QString display = startServer(screen, environment, extra);
        if (display.isEmpty())
            return;
        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("DISPLAY"), display);
        if (!reachable(env)) {
            stop(m_xvfb);
            continue;
        }
        if (!managed || startManager(env))
            m_display = display;
        return;
    }
    ADD_FAILURE() << "no Xvfb could be reached on the display it announced";
}

QString TestXServer::startServer(
    const QString& screen, const QProcessEnvironment& environment, const QStringList& extra)
{
    m_xvfb.setProcessEnvironment(environment);
    m_xvfb.start(testTool("Xvfb"),
        QStringList { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp") }
            + (extra.contains(QStringLiteral("-noreset"))
                    ? extra
                    : extra + QStringList { QStringLiteral("-noreset") }));
    if (!m_xvfb.waitForStarted()) {
        ADD_FAILURE() << "Xvfb did not start";
        return QString();
    }
    QByteArray number;
    const QDeadlineTimer guard(StartGuardMs);
    while (!number.endsWith('\n') && m_xvfb.state() != QProcess::NotRunning && !guard.hasExpired()) {
        m_xvfb.waitForReadyRead(20);
        number += m_xvfb.readAllStandardOutput();
    }
    if (!number.endsWith('\n')) {
        ADD_FAILURE() << "Xvfb did not start: " << m_xvfb.readAllStandardError().constData();
        return QString();
    }
    return QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

bool TestXServer::reachable(const QProcessEnvironment& environment)
{
    const QString xprop = testTool("xprop");
    const QDeadlineTimer guard(ReachGuardMs);
    for (;;) {
        QProcess check;
        check.setProcessEnvironment(environment);
        check.start(xprop, { QStringLiteral("-root"), QStringLiteral("-len"), QStringLiteral("0") });
        if (check.waitForFinished(ToolGuardMs) && check.exitStatus() == QProcess::NormalExit
            && check.exitCode() == 0)
            return true;
        if (guard.hasExpired() || m_xvfb.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
}

void TestXServer::stop(QProcess& process)
{
    // Ended with SIGTERM first, so that a server takes its lock file and socket away with it
    // and the next test's server finds its display free and clean.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(StopGuardMs)) {
        process.kill();
        process.waitForFinished();
    }
}

bool TestXServer::startManager(const QProcessEnvironment& environment)
{
    m_openbox.setProcessEnvironment(environment);
    m_openbox.start(testTool("openbox"), {});
    if (!m_openbox.waitForStarted()) {
        ADD_FAILURE() << "openbox did not start";
        return false;
    }
    const QString xprop = testTool("xprop");
    const QDeadlineTimer guard(StartGuardMs);
    for (;;) {
        QProcess check;
        check.setProcessEnvironment(environment);
        check.start(xprop, { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") });
        // A started process is not yet a manager. xprop prints a window id only once the property
        // is set on the root window.
        if (check.waitForFinished(ToolGuardMs) && check.readAllStandardOutput().contains("window id"))
            return true;
        if (guard.hasExpired() || m_openbox.state() == QProcess::NotRunning) {
            ADD_FAILURE() << "openbox never managed "
                          << environment.value(QStringLiteral("DISPLAY")).toStdString() << ": "
                          << m_openbox.readAllStandardError().constData();
            return false;
        }
        QThread::msleep(20);
    }
}

TestXServer::~TestXServer()
{
    stop(m_openbox);
    stop(m_xvfb);
}
