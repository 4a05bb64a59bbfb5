#include "cache/EarlyDecode.h"

#include "TestSupport.h"

#include "cache/Decoding.h"
#include "codecs/JpegDecode.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The early decode of the command line's picture hands LoadCurrent exactly what its own
// decode would give, and only for the file it was started on.
class EarlyDecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = ts.dir.path() + QStringLiteral("/pictures");
        ASSERT_TRUE(QDir().mkpath(folder));
        first = folder + QStringLiteral("/a.jpg");
        second = folder + QStringLiteral("/b.jpg");
        writeJpeg(first, 320, 200);
        writeJpeg(second, 64, 48);
    }
    void TearDown() override { dropEarlyDecode(); }

    TestServices ts;
    QString folder;
    QString first;
    QString second;
};

TEST_F(EarlyDecodeTest, TakenOnceForItsOwnFileOnly)
{
    const QImage direct = decodeJpegPicture(first, kPlentyOfMemory);
    startEarlyDecode(first, *ts.memory);
    const std::optional<QImage> taken = takeEarlyDecode(first, kPlentyOfMemory);
    ASSERT_TRUE(taken.has_value());
    EXPECT_TRUE(*taken == direct);
    EXPECT_FALSE(takeEarlyDecode(first, kPlentyOfMemory).has_value());

    // Asked for another file: nothing, and the early one is gone.
    startEarlyDecode(first, *ts.memory);
    EXPECT_FALSE(takeEarlyDecode(second, kPlentyOfMemory).has_value());
    EXPECT_FALSE(takeEarlyDecode(first, kPlentyOfMemory).has_value());

    // Dropped unused.
    startEarlyDecode(first, *ts.memory);
    dropEarlyDecode();
    EXPECT_FALSE(takeEarlyDecode(first, kPlentyOfMemory).has_value());
}

// Only a reader of the default ring that may run off the user-interface thread starts early:
// the JPEG spellings, not BMP, and not a further format (its plug-ins load through the
// application object, which is being made meanwhile).
TEST_F(EarlyDecodeTest, StartsForTheJpegSpellingsOnly)
{
    struct Case {
        const char* name;
        bool starts;
    };
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (const Case& c : { Case { "c.JPEG", true }, Case { "d.jfif", true }, Case { "e.bmp", false },
             Case { "f.png", false } }) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(c.name);
        if (path.endsWith(QLatin1String(".png")))
            ASSERT_TRUE(picture.save(path, "PNG"));
        else if (path.endsWith(QLatin1String(".bmp")))
            writeBmp(path, 8, 6);
        else
            writeJpeg(path, 8, 6);
        startEarlyDecode(path, *ts.memory);
        EXPECT_EQ(takeEarlyDecode(path, kPlentyOfMemory).has_value(), c.starts);
    }
}

TEST_F(EarlyDecodeTest, AFileReplacedMeanwhileIsNotTaken)
{
    startEarlyDecode(first, *ts.memory);
    ASSERT_TRUE(QFile::remove(first));
    writeJpeg(first, 100, 100);
    EXPECT_FALSE(takeEarlyDecode(first, kPlentyOfMemory).has_value());
}

TEST_F(EarlyDecodeTest, ItsErrorIsTheDecodesError)
{
    const QString broken = folder + QStringLiteral("/broken.jpg");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a JPEG at all");
    f.close();
    QString direct;
    try {
        decodeJpegPicture(broken, kPlentyOfMemory);
    } catch (const Exception& e) {
        direct = e.Message();
    }
    ASSERT_FALSE(direct.isEmpty());

    startEarlyDecode(broken, *ts.memory);
    try {
        takeEarlyDecode(broken, kPlentyOfMemory);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), direct);
    }
}

// The opening of the command line's file takes the early picture: the entry gets it, and
// nothing is left over.
TEST_F(EarlyDecodeTest, TheOpeningTakesIt)
{
    startEarlyDecode(first, *ts.memory);
    ErrorRecorder errors;
    std::unique_ptr<TMainForm> form = CreateForm(ts.with({ first }));
    ASSERT_EQ(form->FEntries.size(), 2u);
    const ImageEntry& shown = *form->FEntries[size_t(form->FCurrent)];
    EXPECT_EQ(shown.FileName, first);
    ASSERT_TRUE(shown.Bitmap);
    EXPECT_TRUE(*shown.Bitmap == decodeJpegPicture(first, kPlentyOfMemory));
    EXPECT_EQ(shown.Width, 320);
    EXPECT_EQ(shown.Height, 200);
    EXPECT_FALSE(takeEarlyDecode(first, kPlentyOfMemory).has_value());
    EXPECT_TRUE(errors.messages.isEmpty());
}

// The early decode keeps to the budget of the memory status the window asks (a control
// group's limit, say), not to the machine's free memory: asked when it starts, and again for
// the picture it hands over. A picture refused either way gives the error of any decode.
TEST_F(EarlyDecodeTest, KeepsToTheBudgetOfTheMemoryStatus)
{
    constexpr quint64 MB = 1024 * 1024;
    const QString large = folder + QStringLiteral("/large.jpg");
    // 3.4 MB as a bitmap: it fits 8 MB of free memory, not 2 MB; nor 512 kB beside its own
    // bytes, once it is decoded.
    writeJpeg(large, 1200, 1000);
    struct Case {
        const char* name;
        quint64 atStart;
        quint64 atOpening;
        bool shown;
    };
    const Case cases[] = {
        { "plenty throughout", 8 * MB, 8 * MB, true },
        { "little when the decode starts", 2 * MB, 8 * MB, false },
        { "little when the opening takes the picture", 8 * MB, MB / 2, false },
    };
    for (const Case& c : cases) {
        ts.memory->total = 700 * MB;
        ts.memory->avail = c.atStart;
        startEarlyDecode(large, *ts.memory);
        ts.memory->avail = c.atOpening;
        ErrorRecorder errors;
        std::unique_ptr<TMainForm> form = CreateForm(ts.with({ large }));
        const ImageEntry& entry = *form->FEntries[size_t(form->FCurrent)];
        EXPECT_EQ(entry.Bitmap && !entry.Bitmap->isNull(), c.shown) << c.name;
        if (c.shown) {
            EXPECT_TRUE(errors.messages.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(errors.messages.size(), 1) << c.name;
            EXPECT_TRUE(
                errors.messages[0].contains(QStringLiteral("画像が大きすぎて読み込めません（1200 × 1000）")))
                << c.name << ": " << errors.messages[0].toStdString();
        }
        EXPECT_FALSE(takeEarlyDecode(large, kPlentyOfMemory).has_value()) << c.name;
    }
}

} // namespace
