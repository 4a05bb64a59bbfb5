// Photos upright on every decode way: the JPEG class, the plug-in and the early decode of the
// start turn a picture by its file's Exif orientation, to the same upright picture, and the
// entry, the status text and the window sizing see the upright size.

#include "cache/Decoding.h"

#include "../codecs/JpegFixtures.h"
#include "TestSupport.h"

#include "cache/EarlyDecode.h"
#include "platform/ErrorGuard.h"
#include "widgets/StatusBar.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

namespace {

const QString pluginDir = QStringLiteral(VANTIRO_PLUGIN_DIR);

enum class Way { JpegClass, Plugin, Early };

const char* nameOf(Way way)
{
    switch (way) {
    case Way::JpegClass:
        return "JPEG class";
    case Way::Plugin:
        return "plug-in";
    case Way::Early:
        return "early decode";
    }
    return "";
}

class OrientationWays : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = ts.dir.path() + QStringLiteral("/pictures");
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    void TearDown() override { dropEarlyDecode(); }

    // The file decoded by LoadCurrent on the given way, converted to 32 bits for comparing
    // across ways (the plug-in yields B, G, R, the JPEG class R, G, B); also checks that the
    // entry records the picture's size.
    QImage decode(const QString& name, Way way)
    {
        const QString file = folder + QLatin1Char('/') + name;
        ts.services.pluginDirs
            = way == Way::Plugin ? QStringList { pluginDir } : QStringList { ts.dir.path() + "/none" };
        TMainForm form(ts.services);
        auto entry = std::make_unique<ImageEntry>();
        entry->FileName = file;
        form.FEntries.push_back(std::move(entry));
        form.FCurrent = 0;
        if (way == Way::Early)
            startEarlyDecode(file, *ts.memory);
        form.LoadCurrent();
        const ImageEntry& e = *form.FEntries[0];
        EXPECT_EQ(QSize(e.Width, e.Height), e.Bitmap->size()) << nameOf(way);
        return e.Bitmap->convertToFormat(QImage::Format_RGB32);
    }

    void write(const QString& name, const Bytes& bytes)
    {
        ASSERT_TRUE(writeBytes(folder + '/' + name, bytes));
    }

    TestServices ts;
    QString folder;
};

bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

// Which corners of the picture are red: a string of four flags, top-left, top-right,
// bottom-right, bottom-left.
std::string redCorners(const QImage& p)
{
    const int r = p.width() - 3;
    const int b = p.height() - 3;
    std::string s;
    for (const QPoint at : { QPoint(2, 2), QPoint(r, 2), QPoint(r, b), QPoint(2, b) })
        s += isRed(p.pixel(at)) ? 'R' : '.';
    return s;
}

// A 32 x 16 picture stored with a red block in one corner, tagged so that the corner is the
// upright picture's top-left: where each orientation takes its top-left from.
TEST_F(OrientationWays, EveryOrientationOnEveryWayPutsTheCornerUpright)
{
    const struct {
        int orientation;
        int storedCorner; // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left
    } cases[] = { { 1, 0 }, { 2, 1 }, { 3, 2 }, { 4, 3 }, { 5, 0 }, { 6, 3 }, { 7, 2 }, { 8, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const Bytes stored
            = compressJpeg(cornerPixels(32, 16, c.storedCorner), 32, 16, TJPF_RGB, TJSAMP_444, false, 95);
        const QString name = QStringLiteral("%1.jpg").arg(c.orientation);
        write(name, withOrientation(stored, c.orientation, c.orientation % 2 == 1));
        const QImage byClass = decode(name, Way::JpegClass);
        EXPECT_EQ(byClass.size(), c.orientation >= 5 ? QSize(16, 32) : QSize(32, 16));
        EXPECT_EQ(redCorners(byClass), "R...");
        EXPECT_EQ(decode(name, Way::Plugin), byClass) << "the plug-in's picture turned the same";
        EXPECT_EQ(decode(name, Way::Early), byClass) << "the early decode's picture turned the same";
    }
}

// A damaged or hostile Exif segment means orientation 1 on every way: the picture decodes as
// stored, as if it had no segment.
TEST_F(OrientationWays, DamagedAndHostileSegmentsLeaveThePictureAsStored)
{
    const Bytes stored = compressJpeg(cornerPixels(32, 16, 1), 32, 16, TJPF_RGB, TJSAMP_444, false, 95);
    Bytes hugeCount = orientationPayload(6);
    hugeCount[14] = 0xFF;
    hugeCount[15] = 0xFF;
    Bytes cut = orientationPayload(6, true);
    cut.resize(20);
    const struct {
        const char* what;
        Bytes payload;
    } cases[] = {
        { "value out of range", orientationPayload(9) },
        { "directory past the segment", exifPayload({ { 0x0112, 3, 1, 6 } }, true, 0x7FFFFFF0u) },
        { "huge entry count", hugeCount },
        { "directory cut short", cut },
    };
    write("plain.jpg", stored);
    const QImage reference = decode("plain.jpg", Way::JpegClass);
    ASSERT_EQ(redCorners(reference), ".R..");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("odd.jpg", withApp1(stored, c.payload));
        for (const Way way : { Way::JpegClass, Way::Plugin, Way::Early })
            EXPECT_EQ(decode("odd.jpg", way), reference) << nameOf(way);
    }
    // A BMP has no orientation, also when named .jpg and read by the plug-in.
    QImage bmp(32, 16, QImage::Format_RGB888);
    bmp.fill(Qt::red);
    ASSERT_TRUE(bmp.save(folder + "/bitmap.bmp", "BMP"));
    EXPECT_EQ(decode("bitmap.bmp", Way::Plugin).size(), QSize(32, 16));
}

// A 4000 x 3000 photo tagged 6 is a portrait: the entry, status panel 4 and the hint say
// "3000 x 4000", and sizing the window to the picture makes it taller than wide.
TEST_F(OrientationWays, ATaggedPortraitIsMeasuredAndSizedUpright)
{
    write("portrait.jpg", withOrientation(makeJpeg(4000, 3000), 6));
    for (const Way way : { Way::JpegClass, Way::Plugin }) {
        SCOPED_TRACE(nameOf(way));
        ts.services.pluginDirs
            = way == Way::Plugin ? QStringList { pluginDir } : QStringList { ts.dir.path() + "/none" };
        ts.metrics->work = QRect(0, 0, 1600, 1000);
        ts.metrics->screen = QSize(1600, 1040);
        const std::unique_ptr<TMainForm> form = CreateForm(ts.services);
        form->show();
        form->Pop_FitToDesktopClick(form.get());
        form->OpenDialog1->FileName = folder + "/portrait.jpg";
        guarded([&] { form->LoadFolder(); });
        QApplication::processEvents();
        ASSERT_EQ(form->FEntries.size(), 1u);
        const ImageEntry& entry = *form->FEntries[0];
        EXPECT_EQ(entry.Width, 3000);
        EXPECT_EQ(entry.Height, 4000);
        EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("3000 x 4000"));
        EXPECT_TRUE(form->StatusBar1->Hint().contains(QStringLiteral("3000 x 4000")))
            << form->StatusBar1->Hint().toStdString();
        EXPECT_EQ(form->Image1->Picture().size(), QSize(3000, 4000));
        const QSize window = form->frameGeometry().size();
        EXPECT_GT(window.height(), window.width()) << window.width() << " x " << window.height();
    }
}

} // namespace
