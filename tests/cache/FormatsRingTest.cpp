// The further formats in the ring: with [Option] Formats set, a folder of JPEG, PNG, WebP, GIF,
// TIFF, HEIC and AVIF files is listed, read ahead and stepped through like JPEG and BMP files,
// every picture upright; without it the folder's ring is the default one.

#include "CacheFixture.h"

#include "../codecs/FormatFixtures.h"
#include "../codecs/JpegFixtures.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <functional>

namespace {

struct Made {
    const char* name;
    QSize upright;
};

// A JPEG and a TIFF that lie on their side (orientation 6) and pictures of every other format.
const Made kFolder[] = {
    { "1.jpeg", QSize(16, 24) },
    { "2.png", QSize(24, 16) },
    { "3.webp", QSize(24, 16) },
    { "4.gif", QSize(24, 16) },
    { "5.tif", QSize(16, 24) },
    { "6.heic", QSize(24, 16) },
    { "7.avif", QSize(24, 16) },
    { "8.bmp", QSize(5, 3) },
};

class FormatsRing : public CacheTest {
protected:
    void makeFolder()
    {
        ASSERT_TRUE(writeBytes(path(QStringLiteral("1.jpeg")), withOrientation(makeJpeg(24, 16), 6)));
        for (const char* name : { "2.png", "3.webp", "4.gif", "6.heic", "7.avif" })
            ASSERT_TRUE(writeFormatFile(path(QString::fromLatin1(name)), formatsOriginal()));
        ASSERT_TRUE(writeFormatFile(path(QStringLiteral("5.tif")), formatsOriginal(),
            { QStringLiteral("-orient"), QStringLiteral("RightTop") }));
        writeBmp(path(QStringLiteral("8.bmp")), 5, 3);
        writeFile(QStringLiteral("9.txt"), "text");
    }

    void setFormats(const QByteArray& value)
    {
        QFile settings(ts.services.settingsPath);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("[Option]\nFormats=" + value + "\n");
    }
};

TEST_F(FormatsRing, AFolderOfEveryFormatStepsAsARingWithReadAheadUpright)
{
    makeFolder();
    setFormats("png webp gif tif heic avif");
    open(QStringLiteral("1.jpeg"));
    ASSERT_EQ(count(), int(std::size(kFolder)));
    for (int i = 0; i < count(); ++i)
        EXPECT_EQ(form->FEntries[std::size_t(i)]->FileName, path(QString::fromLatin1(kFolder[i].name)));

    // Read-ahead decodes every entry after the current one.
    quietTimeOver();
    for (int pass = 0; pass < 4 * count() && form->FCacheEnd != count() - 1; ++pass) {
        idlePass();
        form->WaitForLoader();
    }
    EXPECT_EQ(form->FCacheEnd, count() - 1);
    for (int i = 0; i < count(); ++i) {
        SCOPED_TRACE(kFolder[i].name);
        const ImageEntry& entry = *form->FEntries[std::size_t(i)];
        ASSERT_TRUE(entry.Bitmap);
        EXPECT_EQ(entry.Bitmap->size(), kFolder[i].upright);
        EXPECT_EQ(QSize(entry.Width, entry.Height), kFolder[i].upright);
    }

    // Round the ring and back to the first picture.
    for (int i = 1; i <= count(); ++i) {
        ASSERT_TRUE(forward());
        EXPECT_EQ(form->FCurrent, i % count());
        EXPECT_EQ(form->Image1->Picture().size(), kFolder[i % count()].upright);
    }
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
}

// The default ring takes the JPEG spellings and BMP only; an entry that no row has, or an
// empty one, turns nothing on; the key is written back as it was read.
TEST_F(FormatsRing, OnlyTheFormatsTheKeyNamesJoinTheDefaultRing)
{
    makeFolder();
    struct Case {
        QByteArray formats;
        std::vector<const char*> listed;
    };
    const Case cases[] = {
        { "", { "1.jpeg", "8.bmp" } },
        { " ,, txt jpg  exe ", { "1.jpeg", "8.bmp" } },
        { "PNG;*.Tif", { "1.jpeg", "2.png", "5.tif", "8.bmp" } },
        { "tiff .heif avif", { "1.jpeg", "7.avif", "8.bmp" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formats.constData());
        form.reset();
        setFormats(c.formats);
        open(QStringLiteral("1.jpeg"));
        QStringList expected;
        for (const char* name : c.listed)
            expected << path(QString::fromLatin1(name));
        QStringList listed;
        for (const auto& e : form->FEntries)
            listed << e->FileName;
        EXPECT_EQ(listed, expected);
        form.reset();
        QFile settings(ts.services.settingsPath);
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        EXPECT_TRUE(settings.readAll().contains("\nFormats=" + c.formats.trimmed() + "\n"));
    }
}

// A file of a format that has a reader but is off, opened by any route, gets a box that names
// the setting; its default button turns the format on (adding it to the setting, which is then
// written) and shows the picture, its other button closes it with nothing opened.
TEST_F(FormatsRing, AFileOfAFormatThatIsOffOffersToTurnItOnAndShowIt)
{
    makeFolder();
    struct Route {
        const char* what;
        std::function<void(TMainForm&, const QString&)> open;
    };
    const Route routes[] = {
        { "command line", [](TMainForm& f, const QString& p) { f.OpenCommandLine(p); } },
        { "hand-off",
            [](TMainForm& f, const QString& p) {
                const QByteArray bytes = p.toUtf8() + '\0';
                COPYDATASTRUCT data { HandOffKind, quint32(bytes.size()), bytes.constData() };
                f.WMCopyData(&data);
            } },
        { "Open dialog",
            [](TMainForm& f, const QString& p) {
                f.OpenDialog1->FileName = p;
                f.LoadFolder();
            } },
    };
    for (const Route& route : routes) {
        for (const bool take : { true, false }) {
            SCOPED_TRACE(std::string(route.what) + (take ? ", turned on" : ", closed"));
            form.reset();
            setFormats("gif");
            QString text;
            QString offer;
            int boxes = 0;
            ts.services.runModal = [&](QDialog& dialog) {
                auto& box = dynamic_cast<QMessageBox&>(dialog);
                ++boxes;
                text = box.text();
                offer = box.defaultButton()->text();
                (take ? box.defaultButton() : box.escapeButton())->click();
                return 0;
            };
            makeForm();
            errors.messages.clear();
            guarded([&] { route.open(*form, path(QStringLiteral("2.png"))); });
            EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(u'\n').toStdString();
            ASSERT_EQ(boxes, 1);
            // The message as the refusal had it, naming what the viewer opens, then the setting.
            EXPECT_TRUE(text.startsWith(path(QStringLiteral("2.png")) + QStringLiteral(" は ")))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral(
                "JPEG (.jpg、.jpeg、.jpe、.jfif)、BMP (.bmp) か GIF (.gif) のファイルではない")))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("[Option] Formats="))
                && text.contains(QStringLiteral("「png」")))
                << text.toStdString();
            EXPECT_EQ(offer, QStringLiteral("PNG を有効にして開く"));
            const bool shown = form->FCurrent >= 0 && form->FCurrent < count()
                && form->FEntries[size_t(form->FCurrent)]->FileName == path(QStringLiteral("2.png"))
                && form->FEntries[size_t(form->FCurrent)]->Bitmap;
            EXPECT_EQ(shown, take);
            EXPECT_EQ(form->FFormats, take ? QStringLiteral("gif png") : QStringLiteral("gif"));
            EXPECT_EQ(form->OpenDialog1->Filter.contains(QStringLiteral("*.png")), take);
            form.reset();
            QFile settings(ts.services.settingsPath);
            ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
            EXPECT_TRUE(settings.readAll().contains(take ? "\nFormats=gif png\n" : "\nFormats=gif\n"));
        }
    }
    ts.services.runModal = [](QDialog&) { return 0; };
}

} // namespace
