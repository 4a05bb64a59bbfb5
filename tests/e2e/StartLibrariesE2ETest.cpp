// What the program itself loads to show its first picture. Qt loads every image format plug-in
// installed (TIFF, WebP, MNG and the libraries they need) the first time a reader has to find
// a picture's format: for a JPEG or BMP picture, whose readers are the program's own, nothing
// of the start may ask for that.

#include "TestSupport.h"
#include "TestXServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Hang guards only: every wait ends as soon as its condition holds.
constexpr int StartGuardMs = 30000;

bool magenta(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) > 200;
}

// The lines of a process's memory map that name a file of an image format plug-in.
QByteArray imagePluginsMapped(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return "no memory map";
    QByteArray found;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/"))
            found += line + '\n';
    return found;
}

} // namespace

TEST(StartLibrariesE2E, TheFirstPictureAndTheWindowsFirstSecondLoadNoImageFormatPlugin)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QImage flat(320, 240, QImage::Format_RGB32);
    flat.fill(qRgb(255, 0, 255));
    const QString picture = tmp.filePath(QStringLiteral("flat.jpg"));
    ASSERT_TRUE(flat.save(picture, "JPEG", 95));
    const QString settings = tmp.filePath(QStringLiteral("vantiro.ini"));
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Window]\nFit=0\n");
    }
    const QString runtime = tmp.filePath(QStringLiteral("run"));
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);

    TestXServer server(QStringLiteral("800x600x24"), false, QProcessEnvironment::systemEnvironment(),
        { QStringLiteral("-noreset") });
    ASSERT_FALSE(server.display().isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("VANTIRO_SETTINGS"), settings);

    QProcess viewer;
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(VANTIRO_EXE), { picture });
    ASSERT_TRUE(viewer.waitForStarted());
    bool shown = false;
    const QString shot = tmp.filePath(QStringLiteral("shot.png"));
    const QDeadlineTimer guard(StartGuardMs);
    while (!shown && !guard.hasExpired() && viewer.state() == QProcess::Running) {
        if (runTool(testTool("import"),
                { QStringLiteral("-display"), server.display(), QStringLiteral("-window"),
                    QStringLiteral("root"), shot })) {
            const QImage screen(shot);
            shown = !screen.isNull() && magenta(screen.pixel(screen.width() / 2, screen.height() / 2));
        }
        if (!shown)
            QThread::msleep(50);
    }
    ASSERT_TRUE(shown) << "the picture never showed; the viewer said: "
                       << viewer.readAllStandardError().constData();
    // The window's icon is set and its panels fitted in the event loop's first passes.
    QThread::msleep(1000);
    ASSERT_EQ(viewer.state(), QProcess::Running);
    EXPECT_EQ(imagePluginsMapped(viewer.processId()), QByteArray());
    viewer.kill();
    viewer.waitForFinished();
}
