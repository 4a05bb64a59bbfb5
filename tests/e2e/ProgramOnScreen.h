#pragma once

// The program itself on a test X server of its own, with what the screen shows read back from
// the root window (ImageMagick's import).

#include "TestSupport.h"
#include "TestXServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <sys/stat.h>

class ProgramOnScreen {
public:
    // An 800 x 600 server without a window manager; settings is the text of the program's
    // settings file, written into tmp with the program's runtime folder.
    ProgramOnScreen(const QTemporaryDir& tmp, const QByteArray& settings)
        : m_tmp(tmp)
        , m_server(QStringLiteral("800x600x24"), false, QProcessEnvironment::systemEnvironment(),
              { QStringLiteral("-noreset") })
    {
        m_settings = tmp.filePath(QStringLiteral("vantiro.ini"));
        QFile file(m_settings);
        m_ready = !m_server.display().isEmpty() && file.open(QIODevice::WriteOnly)
            && file.write(settings) == settings.size();
    }

    ~ProgramOnScreen()
    {
        viewer.kill();
        viewer.waitForFinished();
    }

    ProgramOnScreen(const ProgramOnScreen&) = delete;
    ProgramOnScreen& operator=(const ProgramOnScreen&) = delete;

    // Starts the program on the picture named and waits until the centre of the screen shows
    // a colour that shows accepts. False when it never did (the server or the settings were
    // not to be had, the program ended, or the hang guard of 30 s passed). Once the program
    // has ended it may be started again, on the same server and settings file.
    bool startUntilCentreShows(const QString& picture, bool (*shows)(QRgb))
    {
        const QString runtime = m_tmp.filePath(QStringLiteral("run"));
        if (!m_ready || (::mkdir(QFile::encodeName(runtime).constData(), 0700) != 0 && errno != EEXIST))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : environment.keys())
            env.insert(name, environment.value(name));
        env.insert(QStringLiteral("DISPLAY"), m_server.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("VANTIRO_SETTINGS"), m_settings);
        viewer.setProcessEnvironment(env);
        viewer.start(QStringLiteral(VANTIRO_EXE), { picture });
        if (!viewer.waitForStarted())
            return false;
        const QString shot = m_tmp.filePath(QStringLiteral("shot.png"));
        const QDeadlineTimer guard(30000);
        while (!guard.hasExpired() && viewer.state() == QProcess::Running) {
            if (runTool(testTool("import"),
                    { QStringLiteral("-display"), m_server.display(), QStringLiteral("-window"),
                        QStringLiteral("root"), shot })) {
                const QImage screen(shot);
                if (!screen.isNull() && shows(screen.pixel(screen.width() / 2, screen.height() / 2)))
                    return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    // The settings file the program is given.
    const QString& settingsPath() const { return m_settings; }

    // Set for the program beside what it is always given.
    QProcessEnvironment environment;
    QProcess viewer;

private:
    const QTemporaryDir& m_tmp;
    TestXServer m_server;
    QString m_settings;
    bool m_ready = false;
};
