#pragma once

// The program itself on a test X server, with what the screen shows read back from the root
// window (ImageMagick's import).

#include "TestSupport.h"
#include "TestXServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <sys/stat.h>

// Starts the program on server with the settings file and the picture named, its runtime
// folder in tmp, and waits until the centre of the screen shows a colour that shows accepts.
// False when the picture never showed (the program ended, or the hang guard of 30 s passed).
inline bool startUntilCentreShows(QProcess& viewer, const TestXServer& server, const QTemporaryDir& tmp,
    const QString& settings, const QString& picture, bool (*shows)(QRgb))
{
    const QString runtime = tmp.filePath(QStringLiteral("run"));
    if (::mkdir(QFile::encodeName(runtime).constData(), 0700) != 0)
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("VANTIRO_SETTINGS"), settings);
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(VANTIRO_EXE), { picture });
    if (!viewer.waitForStarted())
        return false;
    const QString shot = tmp.filePath(QStringLiteral("shot.png"));
    const QDeadlineTimer guard(30000);
    while (!guard.hasExpired() && viewer.state() == QProcess::Running) {
        if (runTool(testTool("import"),
                { QStringLiteral("-display"), server.display(), QStringLiteral("-window"),
                    QStringLiteral("root"), shot })) {
            const QImage screen(shot);
            if (!screen.isNull() && shows(screen.pixel(screen.width() / 2, screen.height() / 2)))
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}
