/*
 * Starts Xvfb, reads from its standard output the display number it picked, and can then put
 * openbox on that display. The constructor sets m_display only after each requested step has
 * worked, so an empty display() means failure. Both polling loops go in short steps and also end
 * when the process dies or the guard time runs out.
 */
#include "TestXServer.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace {
// Hang guards only: every wait ends as soon as its condition holds.
constexpr int StartGuardMs = 30000;
constexpr int ToolGuardMs = 10000;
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
    m_xvfb.setProcessEnvironment(environment);
    m_xvfb.start(testTool("Xvfb"),
        QStringList { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp") }
            + extra);
    if (!m_xvfb.waitForStarted()) {
        ADD_FAILURE() << "Xvfb did not start";
        return;
    }
    QByteArray number;
    const QDeadlineTimer guard(StartGuardMs);
    // The number may arrive in pieces, so the newline marks it as complete: a 9 could still become
    // 99.
    while (!number.endsWith('\n') && m_xvfb.state() != QProcess::NotRunning && !guard.hasExpired()) {
        m_xvfb.waitForReadyRead(20);
        number += m_xvfb.readAllStandardOutput();
    }
    if (!number.endsWith('\n')) {
        ADD_FAILURE() << "Xvfb did not start: " << m_xvfb.readAllStandardError().constData();
        return;
    }
    const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    // The manager needs DISPLAY set in its own copy of the environment; m_display cannot serve
    // yet, as it stays empty until the manager is up.
    if (!managed || startManager([&] {
            QProcessEnvironment env = environment;
            env.insert(QStringLiteral("DISPLAY"), display);
            return env;
        }()))
        m_display = display;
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
    // Openbox goes first, as it is a client of the X server.
    for (QProcess* p : { &m_openbox, &m_xvfb }) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished();
        }
    }
}
