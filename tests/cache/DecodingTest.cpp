// TMainForm::LoadCurrent: the choice among the three ways, what each leaves in the entry, the
// cursor, and the free functions' messages.

#include "cache/Decoding.h"

#include "../codecs/JpegFixtures.h"
#include "TestSupport.h"

#include "codecs/PictureFormats.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QGuiApplication>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Records the override cursor whenever the decode asks for the memory figure, which it does
// in the middle of LoadCurrent.
class CursorSpyMemory : public FakeMemory {
public:
    // Stays empty until a decode asks for memory, so a test that resets it first can tell "never
    // asked" from "asked under the arrow".
    std::optional<Qt::CursorShape> seen;
    void GlobalMemoryStatusEx(MEMORYSTATUSEX& status) override
    {
        // Qt returns null when no override cursor is set; that case is recorded as the plain
        // arrow.
        const QCursor* cursor = QGuiApplication::overrideCursor();
        seen = cursor ? cursor->shape() : Qt::ArrowCursor;
        FakeMemory::GlobalMemoryStatusEx(status);
    }
};

// A size no decoded picture can have. Entries start with it, so a Height or Width that still holds
// it was not written by the decode.
constexpr qint32 untouched = -7;

class DecodingTest : public ::testing::Test {
protected:
    // The memory must be swapped before makeForm runs, because the window gets ts.services when it
    // is constructed.
    void SetUp() override
    {
        ts.services.memory = memory;
        folder = ts.dir.path() + QStringLiteral("/pictures");
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    void TearDown() override
    {
        // The wait comes before the reset, so the loader is done with the window before the window
        // goes away.
        if (form)
            form->WaitForLoader();
        form.reset();
        // Override cursors form one stack for the whole application. A test that stops at a failed
        // assertion leaves its own on it, so the stack is emptied here for the next test.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    QString path(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // An empty list leaves the plug-in folders in ts.services as they are, including those an
    // earlier call in the same test set. To have no plug-in after such a call, pass a folder that
    // holds none.
    void makeForm(const QStringList& pluginDirs = {})
    {
        if (!pluginDirs.isEmpty())
            ts.services.pluginDirs = pluginDirs;
        form = std::make_unique<TMainForm>(ts.services);
    }

    // Adds an entry without checking that its file exists, which the missing-file cases rely on.
    // The entry is held through a pointer, so the returned reference survives later additions to
    // the list, but not the reset of the form.
    ImageEntry& addEntry(const QString& name)
    {
        auto entry = std::make_unique<ImageEntry>();
        entry->FileName = path(name);
        entry->Height = untouched;
        entry->Width = untouched;
        form->FEntries.push_back(std::move(entry));
        return *form->FEntries.back();
    }

    // LoadCurrent on entry index; the error's message, or nothing.
    std::optional<QString> decode(qint32 index)
    {
        // The index is deliberately not checked, so that tests can pass one outside the list. Only
        // Exception becomes a return value; anything else thrown escapes and fails the test.
        form->FCurrent = index;
        try {
            form->LoadCurrent();
        } catch (const Exception& e) {
            return e.Message();
        }
        return std::nullopt;
    }

    TestServices ts;
    std::shared_ptr<CursorSpyMemory> memory = std::make_shared<CursorSpyMemory>();
    std::unique_ptr<TMainForm> form;
    QString folder;
};

const QString pluginDir = QStringLiteral(VANTIRO_PLUGIN_DIR);

enum class Content { ColourJpeg, GreyJpeg, Bmp24, Bmp8, None };

// A failed ASSERT in here returns from this helper only; the calling test is marked as failed but
// runs on.
void writeContent(const QString& file, Content content)
{
    switch (content) {
    case Content::ColourJpeg:
        ASSERT_TRUE(writeBytes(file, makeJpeg(40, 30)));
        break;
    case Content::GreyJpeg:
        ASSERT_TRUE(writeBytes(file, makeJpeg(40, 30, true)));
        break;
    case Content::Bmp24:
        writeBmp(file, 40, 30, 24);
        break;
    case Content::Bmp8:
        writeBmp(file, 40, 30, 8);
        break;
    // Writes nothing, so the path stays without a file.
    case Content::None:
        break;
    }
}

struct WayCase {
    const char* name;
    const char* file;
    Content content;
    bool plugin;
    // Null means only that LoadCurrent throws nothing. A silent refusal has null here as well, and
    // is told from a decoded picture by Format_Invalid in the next field.
    const char* error; // part of the expected message, or null for none
    QImage::Format format; // of a decoded picture (Format_Invalid: the empty bitmap)
};

// Which way a file takes, and what the entry holds afterwards. A picture sets Height and
// Width; a refusal or an error leaves the empty bitmap and the old Height and Width.
TEST_F(DecodingTest, EachWayAndWhatItLeavesInTheEntry)
{
    // The format shows which way ran: the same colour JPEG comes out as RGB888 from the JPEG class
    // and as BGR888 from the plug-in. All rows share one folder, so each needs its own file name,
    // or a missing-file row could find what an earlier row wrote.
    const WayCase cases[] = {
        { "upper-case .BMP takes the BMP way", "X.BMP", Content::Bmp24, true, nullptr,
            QImage::Format_BGR888 },
        { "mixed-case .Bmp, 8 bits", "b.Bmp", Content::Bmp8, false, nullptr, QImage::Format_Indexed8 },
        { "JPEG class, colour", "c.jpg", Content::ColourJpeg, false, nullptr, QImage::Format_RGB888 },
        { "JPEG class, grey-scale in 24-bit colour", "d.jpg", Content::GreyJpeg, false, nullptr,
            QImage::Format_RGB888 },
        { "plug-in, colour stays 24-bit", "e.jpg", Content::ColourJpeg, true, nullptr,
            QImage::Format_BGR888 },
        { "JPEG class, another spelling", "c2.Jfif", Content::ColourJpeg, false, nullptr,
            QImage::Format_RGB888 },
        { "plug-in, the other spellings reach it", "e2.JPEG", Content::ColourJpeg, true, nullptr,
            QImage::Format_BGR888 },
        { "plug-in, grey-scale becomes 32-bit", "f.jpg", Content::GreyJpeg, true, nullptr,
            QImage::Format_RGB32 },
        { "a BMP named .jpg, JPEG class: a clear error", "g.jpg", Content::Bmp24, false,
            "JPEG ファイルとして正しくありません", QImage::Format_Invalid },
        { "a BMP named .jpg, plug-in: refused silently", "h.jpg", Content::Bmp24, true, nullptr,
            QImage::Format_Invalid },
        { "a JPEG named .bmp: read as BMP only", "i.bmp", Content::ColourJpeg, true,
            "BMP ファイルとして正しくありません", QImage::Format_Invalid },
        { "a missing file, JPEG class", "j.jpg", Content::None, false, "を開けません",
            QImage::Format_Invalid },
        { "a missing file, plug-in: refused", "k.jpg", Content::None, true, nullptr, QImage::Format_Invalid },
        { "a missing BMP", "l.bmp", Content::None, true, "を開けません", QImage::Format_Invalid },
    };
    for (const WayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroys the old window before the next is built; assigning over it in makeForm would
        // have both alive for a moment.
        form.reset();
        // The folder without plug-ins is named explicitly, because an empty list would keep the
        // plug-in folder of the row before.
        makeForm(c.plugin ? QStringList { pluginDir }
                          : QStringList { ts.dir.path() + QStringLiteral("/no-plugins") });
        writeContent(path(QString::fromUtf8(c.file)), c.content);
        ImageEntry& entry = addEntry(QString::fromUtf8(c.file));
        const std::optional<QString> error = decode(0);
        ASSERT_TRUE(entry.Bitmap) << "the bitmap exists whatever the outcome";
        if (c.error != nullptr) {
            ASSERT_TRUE(error.has_value());
            EXPECT_TRUE(error->contains(QString::fromUtf8(c.error))) << error->toStdString();
            EXPECT_TRUE(error->contains(entry.FileName)) << "the message names the file";
        } else {
            EXPECT_FALSE(error.has_value()) << error.value_or(QString()).toStdString();
        }
        if (c.format == QImage::Format_Invalid) {
            EXPECT_TRUE(entry.Bitmap->isNull());
            EXPECT_EQ(entry.Height, untouched);
            EXPECT_EQ(entry.Width, untouched);
        } else {
            EXPECT_EQ(entry.Bitmap->format(), c.format);
            // Width and height differ, so a swap of the two would show.
            EXPECT_EQ(entry.Bitmap->size(), QSize(40, 30));
            EXPECT_EQ(entry.Height, 30);
            EXPECT_EQ(entry.Width, 40);
        }
    }
}

// The pixel budget, on every way, from the services' memory figure.
TEST_F(DecodingTest, PicturesThatDoNotFitTheAvailableMemoryAreRefusedWithTheirSize)
{
    // This is 720,000 bytes, while four bytes a pixel come to 960,000. Three bytes a pixel would
    // just fit, so the refusal also shows that the budget does not count a 24-bit picture at its
    // bare pixel size.
    memory->avail = 600 * 400 * 3; // a quarter short of what a 600 x 400 picture needs
    for (const char* file : { "big.jpg", "big.bmp" }) {
        for (bool plugin : { false, true }) {
            SCOPED_TRACE(std::string(file) + (plugin ? ", plug-in" : ""));
            form.reset();
            makeForm(plugin ? QStringList { pluginDir } : QStringList {});
            const QString name = QString::fromLatin1(file);
            if (name.endsWith(QLatin1String(".bmp")))
                writeBmp(path(name), 600, 400, 24);
            else
                ASSERT_TRUE(writeBytes(path(name), makeJpeg(600, 400)));
            addEntry(name);
            const std::optional<QString> error = decode(0);
            // Too large a picture is an error even with the plug-in, unlike content the plug-in
            // cannot read, which is refused without a message.
            ASSERT_TRUE(error.has_value());
            EXPECT_TRUE(error->contains(QStringLiteral("大きすぎて読み込めません（600 × 400）")))
                << error->toStdString();
        }
    }
}

TEST_F(DecodingTest, TheHourglassShowsDuringTheDecodeAndTheCursorComesBackAfter)
{
    makeForm();
    ASSERT_TRUE(writeBytes(path(QStringLiteral("good.jpg")), makeJpeg(8, 8)));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("bad.jpg")), Bytes { 'n', 'o', 'p', 'e' }));
    addEntry(QStringLiteral("good.jpg"));
    addEntry(QStringLiteral("bad.jpg"));
    // With a cursor of the test's own underneath, putting back the previous cursor can be told
    // from merely clearing it.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    for (qint32 index : { 0, 1 }) {
        // Forgets the first round's cursor, so the bad file has to reach the memory query itself
        // before it fails.
        memory->seen.reset();
        const bool failed = decode(index).has_value();
        EXPECT_EQ(failed, index == 1);
        ASSERT_TRUE(memory->seen.has_value());
        EXPECT_EQ(*memory->seen, Qt::WaitCursor);
        ASSERT_TRUE(QGuiApplication::overrideCursor());
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    }
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "an hourglass was left behind";
}

// FCurrent outside the list is never indexed: a clear error naming the chosen path.
TEST_F(DecodingTest, ACurrentIndexOutsideTheListIsAnErrorNotAnIndex)
{
    makeForm();
    form->OpenDialog1->FileName = path(QStringLiteral("B.JPG"));
    // In turn: index 0 of an empty list, index 1 of a list with one entry (just past its end), and
    // -1 with that entry still there.
    for (qint32 index : { 0, 1, -1 }) {
        SCOPED_TRACE(index);
        if (index == 1)
            addEntry(QStringLiteral("b.jpg"));
        const std::optional<QString> error = decode(index);
        ASSERT_TRUE(error.has_value());
        // The dialog's path ends in B.JPG and the entry's in b.jpg; the comparison is
        // case-sensitive, so the message must come from the dialog.
        EXPECT_TRUE(error->contains(form->OpenDialog1->FileName));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_FALSE(form->FEntries[0]->Bitmap) << "no entry was touched";
}

// A refused file keeps its empty bitmap and counts as cached: stepping away and back does not
// decode it again.
TEST_F(DecodingTest, ARefusedFileIsNotDecodedAgainWhileCached)
{
    makeForm({ pluginDir });
    // BMP content under a .jpg name goes to the plug-in, which refuses it without an error.
    writeBmp(path(QStringLiteral("a.jpg")), 5, 5, 24);
    ASSERT_TRUE(writeBytes(path(QStringLiteral("b.jpg")), makeJpeg(8, 8)));
    addEntry(QStringLiteral("a.jpg"));
    addEntry(QStringLiteral("b.jpg"));
    ASSERT_FALSE(decode(0).has_value());
    const QImage* refused = form->FEntries[0]->Bitmap.get();
    ASSERT_TRUE(refused && refused->isNull());
    bool handled = false;
    form->ScrollBox1MouseWheelDown(form.get(), Qt::NoModifier, QPoint(), handled);
    ASSERT_EQ(form->FCurrent, 1);
    form->ScrollBox1MouseWheelUp(form.get(), Qt::NoModifier, QPoint(), handled);
    ASSERT_EQ(form->FCurrent, 0);
    // The entry must still hold the same QImage object, not just another empty one.
    EXPECT_EQ(form->FEntries[0]->Bitmap.get(), refused);
    EXPECT_EQ(form->FEntries[0]->Height, untouched);
}

// What a plug-in hands over is checked against its own blocks (the scripted plug-in returns
// whatever the file says).
TEST_F(DecodingTest, APluginResultThatContradictsItselfIsRefusedLikeAFailure)
{
    const QString scripted = QStringLiteral(VANTIRO_SCRIPTED_PLUGIN_DIR);
    // Builds the scripted plug-in's file: the four letters, the result code at offset 4, the info
    // block's size at 8, then the info block and the bits from 12 on. The bits' length is not
    // stored, so a case can make them too short.
    auto script = [](int32_t result, const QByteArray& info, const QByteArray& bits) {
        QByteArray file("SPIT");
        file += QByteArray(8, '\0');
        putU32(file, 4, quint32(result));
        putU32(file, 8, quint32(info.size()));
        return file + info + bits;
    };
    // A 40-byte BITMAPINFOHEADER: width at 4, height at 8, planes at 12, bits per pixel at 14,
    // colours used at 32; the rest stays zero, which means uncompressed. A negative height marks
    // top-down rows and keeps its bit pattern through the cast.
    auto header = [](qint32 w, qint32 h, int bpp, quint32 used = 0) {
        QByteArray b(40, '\0');
        putU32(b, 0, 40);
        putU32(b, 4, quint32(w));
        putU32(b, 8, quint32(h));
        putU16(b, 12, 1);
        putU16(b, 14, quint16(bpp));
        putU32(b, 32, used);
        return b;
    };
    // Entry i is the grey i, i, i and a zero byte, so the pixel value 0x80 must come out as grey
    // 0x80.
    QByteArray greyTable;
    for (int i = 0; i < 256; ++i)
        greyTable += QByteArray(3, char(i)) + QByteArray(1, '\0');
    struct Case {
        const char* name;
        QByteArray file;
        bool decoded;
        qint32 height;
    };
    // Rows of 4 pixels need no padding. At 24 bits they take 12 bytes, so four rows need 48 and 47
    // is one short. At 8 bits, 16 bytes are enough for four rows, which leaves the absent table as
    // the only fault. The blocks sent with result 3 are complete, so the result code alone must
    // cause the refusal.
    const Case cases[] = {
        { "65535 x 65535 with no bits", script(0, header(65535, 65535, 32), QByteArray()), false, untouched },
        { "bits shorter than the rows", script(0, header(4, 4, 24), QByteArray(47, '\0')), false, untouched },
        { "colour table missing", script(0, header(4, 4, 8, 256), QByteArray(16, '\0')), false, untouched },
        { "a failure with blocks attached", script(3, header(4, 4, 24), QByteArray(48, '\0')), false,
            untouched },
        { "top-down rows give a positive height",
            script(0, header(4, -3, 8, 256) + greyTable, QByteArray(12, '\x80')), true, 3 },
    };
    makeForm({ scripted });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One window serves all cases and its list grows, so the size before adding gives a fresh
        // name: 0.jpg, 1.jpg and so on. After adding, the new entry's index is the size less one.
        const QString name = QStringLiteral("%1.jpg").arg(form->FEntries.size());
        ASSERT_TRUE(writeBytes(path(name), c.file));
        ImageEntry& entry = addEntry(name);
        EXPECT_FALSE(decode(qint32(form->FEntries.size()) - 1).has_value());
        ASSERT_TRUE(entry.Bitmap);
        EXPECT_EQ(!entry.Bitmap->isNull(), c.decoded);
        EXPECT_EQ(entry.Height, c.height);
        if (c.decoded) {
            EXPECT_EQ(entry.Width, 4);
            EXPECT_EQ(entry.Bitmap->format(), QImage::Format_RGB32);
            // Column 3, row 2 is the last pixel of the 4 x 3 picture, so the rows must have been
            // read to their end and looked up in the table.
            EXPECT_EQ(entry.Bitmap->pixel(3, 2), qRgb(0x80, 0x80, 0x80));
        }
    }
}

} // namespace
