// The viewer on a high-density screen: Xvfb at 3840 x 2160 with Qt told to scale by 2, as on a
// 4K laptop. What the screen shows is read back from the root window (ImageMagick's import):
// a picture must be drawn in the screen's own pixels, never at half of them and doubled.

#include "TestXServer.h"
#include "platform/ProfileFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Hang guards only: every wait ends as soon as its condition holds.
constexpr int StartGuardMs = 30000;
constexpr int ToolGuardMs = 20000;

constexpr QRgb kFlat = qRgb(255, 0, 255); // no other pixel of the desktop has it

class ScaledScreenE2E : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QProcessEnvironment env;

    // The screen's pixels as the X server holds them.
    QImage screenShot() const
    {
        const QString file = tmp.filePath(QStringLiteral("shot.png"));
        QProcess import;
        import.setProcessEnvironment(env);
        import.start(testTool("import"), { QStringLiteral("-window"), QStringLiteral("root"), file });
        if (!import.waitForFinished(ToolGuardMs) || import.exitCode() != 0)
            return QImage();
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }

    // Runs the viewer on the picture in a fit mode until `shows` holds of the screen.
    QImage showUntil(const QString& picture, int fit, const std::function<bool(const QImage&)>& shows)
    {
        const QString settings = tmp.filePath(QStringLiteral("vantiro.ini"));
        QFile::remove(settings);
        TIniFile ini(settings);
        ini.WriteInteger(QStringLiteral("Window"), QStringLiteral("Fit"), fit);
        // Nothing over the picture: a window too narrow for the status panels shows the place in
        // the picture's corner after the opening.
        ini.WriteInteger(QStringLiteral("Option"), QStringLiteral("FullScreenInfo"), 0);
        env.insert(QStringLiteral("VANTIRO_SETTINGS"), settings);
        QProcess viewer;
        viewer.setProcessEnvironment(env);
        viewer.start(QStringLiteral(VANTIRO_EXE), { picture });
        EXPECT_TRUE(viewer.waitForStarted());
        QImage shot;
        const QDeadlineTimer guard(StartGuardMs);
        while (!guard.hasExpired() && viewer.state() == QProcess::Running) {
            shot = screenShot();
            if (!shot.isNull() && shows(shot))
                break;
            QThread::msleep(50);
        }
        EXPECT_EQ(viewer.state(), QProcess::Running) << viewer.readAllStandardError().constData();
        viewer.kill();
        viewer.waitForFinished();
        return shot;
    }
};

// Where pixels of one colour lie on the screen, and how many there are.
QRect boundsOf(const QImage& shot, QRgb colour, qint64* count)
{
    QRect bounds;
    *count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            if ((row[x] & 0xffffff) == (colour & 0xffffff)) {
                bounds |= QRect(x, y, 1, 1);
                ++*count;
            }
        }
    }
    return bounds;
}

// The share of the pixels of a patch that repeat their right-hand and lower neighbours, as
// every pixel of a picture drawn at half the screen's resolution and doubled does.
double doubledShare(const QImage& shot, const QRect& patch)
{
    int same = 0;
    int pairs = 0;
    for (int y = patch.top(); y < patch.bottom(); ++y) {
        for (int x = patch.left(); x < patch.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            same += p == shot.pixel(x + 1, y) || p == shot.pixel(x, y + 1);
            ++pairs;
        }
    }
    return pairs ? double(same) / pairs : 1.0;
}

} // namespace

TEST_F(ScaledScreenE2E, PicturesAreDrawnInTheScreensOwnPixels)
{
    const QString runtime = tmp.filePath(QStringLiteral("run"));
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
    TestXServer server(QStringLiteral("3840x2160x24"), false, QProcessEnvironment::systemEnvironment(),
        { QStringLiteral("-noreset") });
    ASSERT_FALSE(server.display().isEmpty());
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

    // Fit to window: a noisy picture stays noisy to the last screen pixel.
    {
        QImage noise(1600, 1200, QImage::Format_RGB888);
        QRandomGenerator random(26);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.bytesPerLine(); ++x)
                noise.scanLine(y)[x] = uchar(random.bounded(256));
        const QString path = tmp.filePath(QStringLiteral("noise.bmp"));
        ASSERT_TRUE(QImageWriter(path, "bmp").write(noise));
        // The window's middle: picture once the window shows it (black before).
        const QImage shot = showUntil(path, 0, [](const QImage& s) {
            const QRgb middle = s.pixel(s.width() / 4, s.height() / 4);
            return qGray(middle) > 0 && doubledShare(s, QRect(100, 200, 64, 64)) < 0.5;
        });
        ASSERT_FALSE(shot.isNull());
        // The window sits at the screen's corner and is far larger than this patch.
        const double share = doubledShare(shot, QRect(100, 200, 200, 200));
        EXPECT_LT(share, 0.1) << "the picture was drawn doubled (share " << share << ")";
    }
    // Actual size: a 291 x 203 picture covers 291 x 203 screen pixels.
    {
        QImage flat(291, 203, QImage::Format_RGB888);
        flat.fill(QColor(kFlat));
        const QString path = tmp.filePath(QStringLiteral("flat.bmp"));
        ASSERT_TRUE(QImageWriter(path, "bmp").write(flat));
        qint64 count = 0;
        const QImage shot = showUntil(path, 1, [&](const QImage& s) {
            boundsOf(s, kFlat, &count);
            return count > 0;
        });
        const QRect bounds = boundsOf(shot, kFlat, &count);
        EXPECT_EQ(bounds.size(), QSize(291, 203));
        EXPECT_EQ(count, 291 * 203);
    }
}
