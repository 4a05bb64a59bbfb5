/*
 * Runs a headless weston for a test and reads window geometry back from its debug output. The
 * constructor starts the process and polls until the panel shows in the scene graph. Each later
 * query runs weston-debug anew and parses its text, so an answer holds for that moment only.
 * m_socket ties the steps together: while it is empty, sceneGraph() returns an empty text, which
 * the queries turn into a null rectangle or false.
 */
#include "TestCompositor.h"

#include "TestXServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Hang guards only: every wait ends as soon as its condition holds.
constexpr int StartGuardMs = 30000;
constexpr int ToolGuardMs = 10000;
// How the scene graph names the shell's panel.
const QLatin1String kPanel("panel for output");
} // namespace

TestWeston::TestWeston(QSize output)
{
    const QString name = QStringLiteral("vantiro-test-%1").arg(::getpid());
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    m_weston.setProcessEnvironment(env);
    m_weston.start(testTool("weston"),
        { QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--width=%1").arg(output.width()),
            QStringLiteral("--height=%1").arg(output.height()), QStringLiteral("--socket=") + name,
            QStringLiteral("--idle-time=0"), QStringLiteral("--shell=desktop-shell.so"),
            QStringLiteral("--no-config"), QStringLiteral("--debug") });
    if (!m_weston.waitForStarted()) {
        ADD_FAILURE() << "weston did not start";
        return;
    }
    // Set before the wait: panel() reads the graph through sceneGraph(), which returns nothing
    // while m_socket is empty.
    m_socket = name;
    const QDeadlineTimer guard(StartGuardMs);
    while (panel().isEmpty()) { // the shell is up, its panel laid out
        if (guard.hasExpired() || m_weston.state() == QProcess::NotRunning) {
            ADD_FAILURE() << "weston never came up: " << m_weston.readAllStandardError().constData();
            // Later queries then return at once without running weston-debug; the destructor still
            // ends the process.
            m_socket.clear();
            return;
        }
        QThread::msleep(20);
    }
}

TestWeston::~TestWeston()
{
    // The process is ended here, before the members go, so that the runtime folder is not removed
    // under a running weston.
    if (m_weston.state() != QProcess::NotRunning) {
        m_weston.terminate();
        if (!m_weston.waitForFinished(ToolGuardMs)) {
            m_weston.kill();
            m_weston.waitForFinished();
        }
    }
}

QProcessEnvironment TestWeston::clientEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

QString TestWeston::sceneGraph() const
{
    // The socket's file is missing until weston has made it, so early polls end here without
    // starting a tool.
    if (m_socket.isEmpty() || !QFile::exists(m_runtime.filePath(m_socket)))
        return QString();
    QProcess debug;
    debug.setProcessEnvironment(clientEnvironment());
    debug.start(testTool("weston-debug"), { QStringLiteral("scene-graph") });
    if (!debug.waitForFinished(ToolGuardMs)) {
        debug.kill();
        debug.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(debug.readAllStandardOutput());
}

namespace {

// The position of the first view after `at` in a scene graph: "position: (x0, y0) -> (x1, y1)".
QRect viewPosition(const QString& graph, qsizetype at)
{
    // indexOf gives -1 for a name that is not in the graph.
    if (at < 0)
        return QRect();
    static const QRegularExpression position(
        QStringLiteral("position: \\((-?\\d+), (-?\\d+)\\) -> \\((-?\\d+), (-?\\d+)\\)"));
    const QRegularExpressionMatch m = position.match(graph, at);
    if (!m.hasMatch())
        return QRect();
    const int x0 = m.captured(1).toInt();
    const int y0 = m.captured(2).toInt();
    // The second corner is exclusive: (10, 20) -> (110, 70) gives a rectangle 100 by 50 at (10,
    // 20).
    return QRect(x0, y0, m.captured(3).toInt() - x0, m.captured(4).toInt() - y0);
}

QString topLevelTitle(const QString& title)
{
    // The closing quote is left out so that the start of a title is enough; the first match in the
    // graph counts.
    return QStringLiteral("top-level window '") + title;
}

} // namespace

QRect TestWeston::topLevel(const QString& title) const
{
    // "top-level window 'TITLE' of APP, ...):" then "position: (x0, y0) -> (x1, y1)".
    const QString graph = sceneGraph();
    return viewPosition(graph, graph.indexOf(topLevelTitle(title)));
}

QRect TestWeston::panel() const
{
    const QString graph = sceneGraph();
    return viewPosition(graph, graph.indexOf(kPanel));
}

bool TestWeston::aboveThePanel(const QString& title) const
{
    // Both offsets must come from one graph, as offsets from two runs could not be compared.
    const QString graph = sceneGraph();
    const qsizetype window = graph.indexOf(topLevelTitle(title));
    const qsizetype panel = graph.indexOf(kPanel);
    // False also when either one is missing, so false alone does not show that the window is
    // below.
    return window >= 0 && panel >= 0 && window < panel;
}
