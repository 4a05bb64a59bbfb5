#pragma once

// An X server of the test's own, for behaviour that only a real desktop shows: Xvfb on a free
// display (-displayfd, so it never takes one in use), optionally with openbox managing it,
// waited for until the manager announces itself on the root window. Both end when the object
// goes. A server that does not come up adds a test failure and leaves display() empty.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The installed program name, or empty with a test failure saying the set-up installs it.
QString testTool(const char* name);

class TestXServer {
public:
    // screen as Xvfb takes it ("1920x1080x24"); environment for the servers (DISPLAY is set
    // for the manager); extra arguments for Xvfb. The server runs with "-noreset" and is
    // reached by a client before it is handed over.
    TestXServer(const QString& screen, bool managed, const QProcessEnvironment& environment,
        const QStringList& extra = {});
    ~TestXServer();
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;

    const QString& display() const { return m_display; }

private:
    // The display Xvfb announced, or empty with a test failure.
    QString startServer(
        const QString& screen, const QProcessEnvironment& environment, const QStringList& extra);
    // Whether a client reaches the server on environment's DISPLAY before a short guard.
    bool reachable(const QProcessEnvironment& environment);
    static void stop(QProcess& process);
    bool startManager(const QProcessEnvironment& environment);

    QProcess m_xvfb;
    QProcess m_openbox;
    QString m_display;
};
