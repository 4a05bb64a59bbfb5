// What the program itself loads to show its first picture. Qt loads every image format plug-in
// installed (TIFF, WebP, MNG and the libraries they need) the first time a reader has to find
// a picture's format: for a JPEG or BMP picture, whose readers are the program's own, nothing
// of the start may ask for that.

#include "ProgramOnScreen.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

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
    ProgramOnScreen screen(tmp, "[Window]\nFit=0\n");
    QProcess& viewer = screen.viewer;
    const bool shown = screen.startUntilCentreShows(picture, magenta);
    ASSERT_TRUE(shown) << "the picture never showed; the viewer said: "
                       << viewer.readAllStandardError().constData();
    // The window's icon is set and its panels fitted in the event loop's first passes.
    QThread::msleep(1000);
    ASSERT_EQ(viewer.state(), QProcess::Running);
    EXPECT_EQ(imagePluginsMapped(viewer.processId()), QByteArray());
}
