// A HEIF picture through the program itself. The program does not link libheif: it opens the
// library on its first HEIF or AVIF decode (codecs/HeifLibrary.h). The tests link it for its
// encoder, so only a run of the program shows that the decode finds the library and its
// functions. What the screen shows is read back from the root window (ImageMagick's import).

#include "TestSupport.h"
#include "TestXServer.h"
#include "codecs/FormatFixtures.h"

#include <QDeadlineTimer>
#include <QDir>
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

// Whether c is near (255, 0, 255) (the encoder is lossy), which nothing else on the desktop is.
bool magenta(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) > 200;
}

} // namespace

TEST(HeifShownE2E, AHeifFileNamedOnTheCommandLineIsShown)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QImage flat(320, 240, QImage::Format_RGB32);
    flat.fill(qRgb(255, 0, 255));
    const QByteArray encoded = encodeHeif(flat, heif_compression_HEVC);
    ASSERT_FALSE(encoded.isEmpty());
    const QString picture = tmp.filePath(QStringLiteral("flat.heic"));
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(encoded), encoded.size());
    }
    const QString settings = tmp.filePath(QStringLiteral("vantiro.ini"));
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Option]\nFormats=heic\n[Window]\nFit=0\n");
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
    EXPECT_TRUE(shown) << "the picture never showed; the viewer said: "
                       << viewer.readAllStandardError().constData();
    viewer.kill();
    viewer.waitForFinished();
}
