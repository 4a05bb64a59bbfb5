// A HEIF picture through the program itself. The program does not link libheif: it opens the
// library on its first HEIF or AVIF decode (codecs/HeifLibrary.h). The tests link it for its
// encoder, so only a run of the program shows that the decode finds the library and its
// functions. What the screen shows is read back from the root window (ImageMagick's import).

#include "ProgramOnScreen.h"
#include "codecs/FormatFixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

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
    ProgramOnScreen screen(tmp, "[Option]\nFormats=heic\n[Window]\nFit=0\n");
    QProcess& viewer = screen.viewer;
    const bool shown = screen.startUntilCentreShows(picture, magenta);
    EXPECT_TRUE(shown) << "the picture never showed; the viewer said: "
                       << viewer.readAllStandardError().constData();
}
