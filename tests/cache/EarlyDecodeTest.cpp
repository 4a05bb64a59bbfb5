#include "cache/EarlyDecode.h"

#include "TestSupport.h"

#include "cache/Decoding.h"
#include "codecs/JpegDecode.h"
#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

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
// nothing is left over. It is shown before the folder is listed; the listing, once in place,
// keeps that entry and its picture.
TEST_F(EarlyDecodeTest, TheOpeningTakesIt)
{
    startEarlyDecode(first, *ts.memory);
    ErrorRecorder errors;
    std::unique_ptr<TMainForm> form = CreateForm(ts.with({ first }));
    ASSERT_TRUE(form->listingPending());
    ASSERT_EQ(form->FEntries.size(), 1u);
    const ImageEntry* shown = form->FEntries[size_t(form->FCurrent)].get();
    EXPECT_EQ(shown->FileName, first);
    ASSERT_TRUE(shown->Bitmap);
    EXPECT_TRUE(*shown->Bitmap == decodeJpegPicture(first, kPlentyOfMemory));
    EXPECT_EQ(shown->Width, 320);
    EXPECT_EQ(shown->Height, 200);
    EXPECT_EQ(form->Image1->Picture().cacheKey(), shown->Bitmap->cacheKey());
    EXPECT_FALSE(takeEarlyDecode(first, kPlentyOfMemory).has_value());

    form->WaitForListing();
    EXPECT_FALSE(form->listingPending());
    ASSERT_EQ(form->FEntries.size(), 2u);
    EXPECT_EQ(form->FEntries[size_t(form->FCurrent)].get(), shown);
    EXPECT_EQ(form->Image1->Picture().cacheKey(), shown->Bitmap->cacheKey());
    EXPECT_TRUE(errors.messages.isEmpty());
}

// Whatever needs the folder before its listing has ended waits for it, and then finds what
// an opening that listed the folder first would have left: the same entries (in natural
// order, with their facts), the same current one, the same step.
TEST_F(EarlyDecodeTest, TheFolderFollowsThePicture)
{
    for (const char* name : { "a9.jpg", "a10.jpg", "notes.txt" })
        writeJpeg(folder + QLatin1Char('/') + QLatin1String(name), 16, 16);
    const QString chosen = folder + QStringLiteral("/a9.jpg");
    struct Case {
        const char* what;
        std::function<void(TMainForm&)> act;
        bool alsoOnTheListedOne; // else the listed opening is only looked at
    };
    const auto step = [](bool forward) {
        return [forward](TMainForm& form) {
            bool handled = false;
            if (forward)
                form.ScrollBox1MouseWheelDown(&form, Qt::NoModifier, QPoint(), handled);
            else
                form.ScrollBox1MouseWheelUp(&form, Qt::NoModifier, QPoint(), handled);
        };
    };
    const Case cases[] = {
        { "the event loop",
            [](TMainForm& form) {
                const Watchdog watchdog(60);
                while (form.listingPending())
                    QCoreApplication::processEvents();
            },
            true },
        { "a step forward", step(true), true },
        { "a step back", step(false), true },
        { "the grid", [](TMainForm& form) { form.ShowGrid(); }, true },
        { "a read-ahead pass, then the listing",
            [](TMainForm& form) {
                bool done = true;
                form.ApplicationEvents1Idle(nullptr, done);
                EXPECT_TRUE(done) << "the read-ahead waits for the listing";
                EXPECT_TRUE(form.listingPending());
                form.WaitForListing();
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorRecorder errors;
        std::unique_ptr<TMainForm> listedFirst = CreateForm(ts.with({ chosen }));
        ASSERT_FALSE(listedFirst->listingPending());
        startEarlyDecode(chosen, *ts.memory);
        std::unique_ptr<TMainForm> form = CreateForm(ts.with({ chosen }));
        ASSERT_TRUE(form->listingPending());
        ASSERT_EQ(form->FEntries.size(), 1u);
        c.act(*form);
        if (c.alsoOnTheListedOne)
            c.act(*listedFirst);
        EXPECT_FALSE(form->listingPending());
        ASSERT_EQ(form->FEntries.size(), listedFirst->FEntries.size());
        for (size_t i = 0; i < form->FEntries.size(); ++i) {
            EXPECT_EQ(form->FEntries[i]->FileName, listedFirst->FEntries[i]->FileName);
            EXPECT_EQ(form->FEntries[i]->FileSize, listedFirst->FEntries[i]->FileSize);
            EXPECT_EQ(form->FEntries[i]->FileTime, listedFirst->FEntries[i]->FileTime);
            EXPECT_EQ(form->isCached(int(i)), listedFirst->isCached(int(i))) << i;
        }
        EXPECT_EQ(form->FCurrent, listedFirst->FCurrent);
        EXPECT_EQ(form->FCacheStart, listedFirst->FCacheStart);
        EXPECT_EQ(form->FCacheEnd, listedFirst->FCacheEnd);
        EXPECT_EQ(form->windowTitle(), listedFirst->windowTitle());
        EXPECT_EQ(form->StatusBar1->panelText(3), listedFirst->StatusBar1->panelText(3));
        EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
    }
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

// A preview takes two threads, where the full decode's bands leave them beside one for Qt's
// start.
TEST(EarlyPreview, TakesTheThreadsTheFullDecodeLeaves)
{
    const std::pair<int, int> cases[]
        = { { 1, 0 }, { 2, 0 }, { 4, 0 }, { 6, 0 }, { 7, 2 }, { 8, 2 }, { 16, 2 } };
    for (const auto& [processors, threads] : cases)
        EXPECT_EQ(earlyPreviewThreads(processors), threads) << processors << " processors";
}

namespace {

// A picture large enough for a preview, and the start's decode of it held back at its end.
class EarlyPreviewTest : public EarlyDecodeTest {
protected:
    void SetUp() override
    {
        EarlyDecodeTest::SetUp();
        large = folder + QStringLiteral("/c.jpg");
        writeJpeg(large, 3200, 2100);
        holdEarlyDecodes(true);
    }
    void TearDown() override
    {
        holdEarlyDecodes(false);
        EarlyDecodeTest::TearDown();
    }
    void writeFit(int code)
    {
        QFile settings(ts.services.settingsPath);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QByteArray("[Window]\nFit=") + QByteArray::number(code) + "\n");
    }
    // Serves the event loop until the first picture's rest has run.
    static void finish(TMainForm& form)
    {
        const Watchdog watchdog(60);
        while (form.firstPicturePending()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    QString large;
};

} // namespace

TEST_F(EarlyPreviewTest, ComesBeforeTheFullDecodeWhichTellsItsEnd)
{
    startEarlyDecode(large, *ts.memory, 8, QSize());
    const std::optional<PicturePreview> preview = waitForEarlyPreview(large);
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->picture.size(), QSize(1600, 1050));
    EXPECT_EQ(preview->pictureSize, QSize(3200, 2100));
    EXPECT_FALSE(waitForEarlyPreview(large).has_value()) << "taken once";

    std::atomic<int> notices { 0 };
    whenEarlyDecodeEnds([&notices] { ++notices; });
    EXPECT_EQ(notices.load(), 0) << "the full decode is held";
    holdEarlyDecodes(false);
    const std::optional<QImage> full = takeEarlyDecode(large, kPlentyOfMemory);
    EXPECT_EQ(notices.load(), 1);
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(*full == decodeJpegPicture(large, kPlentyOfMemory));
    whenEarlyDecodeEnds([&notices] { ++notices; });
    EXPECT_EQ(notices.load(), 2) << "with no decode to come the notice comes at once";

    // A notice cancelled never comes.
    holdEarlyDecodes(true);
    startEarlyDecode(large, *ts.memory, 8, QSize());
    whenEarlyDecodeEnds([&notices] { ++notices; });
    cancelEarlyDecodeNotice();
    holdEarlyDecodes(false);
    dropEarlyDecode();
    EXPECT_EQ(notices.load(), 2);
}

TEST_F(EarlyPreviewTest, NoneWithFewProcessorsForAnotherFileOrASmallPicture)
{
    holdEarlyDecodes(false); // no preview is waited for: the full decode ends first
    startEarlyDecode(large, *ts.memory, 2, QSize());
    EXPECT_FALSE(waitForEarlyPreview(large).has_value());
    dropEarlyDecode();
    startEarlyDecode(large, *ts.memory, 8, QSize());
    EXPECT_FALSE(waitForEarlyPreview(first).has_value());
    dropEarlyDecode();
    startEarlyDecode(first, *ts.memory, 8, QSize());
    EXPECT_FALSE(waitForEarlyPreview(first).has_value());
}

// The first opening paints the preview as the picture's stand-in, with the picture's facts,
// and the picture itself once its decode ends; at actual size there is no preview.
TEST_F(EarlyPreviewTest, TheFirstOpeningShowsItUntilThePictureIsDecoded)
{
    struct Case {
        int fit;
        QRect workArea;
        bool preview;
    };
    const QRect usual = ts.metrics->work;
    const QSize usualScreen = ts.metrics->screen;
    // On a desktop where the picture fits at its own size, the window shows it so: more pixels
    // than the preview has.
    const QRect roomy(0, 0, 3840, 2400);
    // One where it does not fit, and the window takes the desktop: the picture is scaled, but
    // to more pixels than the preview has.
    const QRect cramped(0, 0, 3000, 1900);
    for (const Case& c : { Case { 0, usual, true }, Case { 2, usual, true }, Case { 3, usual, true },
             Case { 1, usual, false }, Case { 2, roomy, false }, Case { 2, cramped, false } }) {
        SCOPED_TRACE(QStringLiteral("fit %1, work area %2").arg(c.fit).arg(c.workArea.width()).toStdString());
        writeFit(c.fit);
        ts.metrics->work = c.workArea;
        ts.metrics->screen = c.workArea == usual ? usualScreen : c.workArea.size();
        holdEarlyDecodes(c.preview);
        startEarlyDecode(large, *ts.memory, 8, QSize());
        ErrorRecorder errors;
        std::unique_ptr<TMainForm> form = CreateForm(ts.with({ large }));
        form->WaitForListing();
        ASSERT_EQ(form->FEntries.size(), 3u);
        EXPECT_EQ(form->FEntries[size_t(form->FCurrent)]->FileName, large);
        EXPECT_EQ(form->firstPicturePending(), c.preview);
        EXPECT_EQ(form->Image1->isStandIn(), c.preview);
        if (c.preview) {
            EXPECT_FALSE(form->isCached(form->FCurrent));
            EXPECT_EQ(form->Image1->Picture().size(), QSize(1600, 1050));
            EXPECT_EQ(form->Image1->pictureSize(), QSize(3200, 2100));
            EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("3200 x 2100"));
            EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("/c.jpg")));
            // What it paints is the picture, where the picture goes.
            form->show();
            QCoreApplication::processEvents();
            ASSERT_TRUE(form->Image1->isStandIn());
            const QRect drawn = form->Image1->drawnRect();
            ASSERT_FALSE(drawn.isEmpty());
            const QImage painted
                = form->Image1->grab().toImage().copy(drawn).convertToFormat(QImage::Format_RGB888);
            const QImage expected = decodeJpegPicture(large, kPlentyOfMemory)
                                        .scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                        .convertToFormat(QImage::Format_RGB888);
            ASSERT_EQ(painted.size(), expected.size());
            double difference = 0;
            for (int y = 0; y < painted.height(); ++y)
                for (int x = 0; x < painted.width() * 3; ++x)
                    difference
                        += std::abs(int(painted.constScanLine(y)[x]) - int(expected.constScanLine(y)[x]));
            EXPECT_LT(difference / (double(painted.width()) * painted.height() * 3), 4.0);
            holdEarlyDecodes(false);
            finish(*form);
        }
        const ImageEntry& shown = *form->FEntries[size_t(form->FCurrent)];
        ASSERT_TRUE(shown.Bitmap);
        EXPECT_TRUE(*shown.Bitmap == decodeJpegPicture(large, kPlentyOfMemory));
        EXPECT_FALSE(form->Image1->isStandIn());
        EXPECT_EQ(form->Image1->Picture().cacheKey(), shown.Bitmap->cacheKey());
        EXPECT_EQ(form->StatusBar1->panelText(4), QStringLiteral("3200 x 2100"));
        EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
    }
}

// What the user does before the picture's decode ends acts as on any entry not yet decoded:
// a step decodes and shows the next picture, and the first one's decode is dropped unused; a
// window closed meanwhile leaves nothing behind.
TEST_F(EarlyPreviewTest, AStepOrACloseBeforeTheDecodeEnds)
{
    startEarlyDecode(large, *ts.memory, 8, QSize());
    ErrorRecorder errors;
    std::unique_ptr<TMainForm> form = CreateForm(ts.with({ large }));
    ASSERT_TRUE(form->firstPicturePending());
    ASSERT_TRUE(form->listingPending());
    holdEarlyDecodes(false);
    bool handled = false;
    // The step waits for the listing too: from c.jpg, the last of a, b and c, to the first.
    form->ScrollBox1MouseWheelDown(form.get(), Qt::NoModifier, QPoint(), handled);
    const int pending = 2;
    const int next = 0;
    EXPECT_EQ(form->FEntries[size_t(pending)]->FileName, large);
    EXPECT_EQ(form->FCurrent, next);
    finish(*form);
    EXPECT_EQ(form->FCurrent, next);
    EXPECT_FALSE(form->isCached(pending));
    EXPECT_FALSE(form->Image1->isStandIn());
    EXPECT_EQ(form->Image1->Picture().cacheKey(), form->FEntries[size_t(next)]->Bitmap->cacheKey());
    EXPECT_FALSE(takeEarlyDecode(large, kPlentyOfMemory).has_value()) << "dropped";

    // Another opening meanwhile, of a file that is not there: the early picture goes all the same.
    holdEarlyDecodes(true);
    startEarlyDecode(large, *ts.memory, 8, QSize());
    form = CreateForm(ts.with({ large }));
    ASSERT_TRUE(form->firstPicturePending());
    form->OpenDialog1->FileName = folder + QStringLiteral("/gone.jpg");
    EXPECT_ANY_THROW(form->LoadFolder());
    EXPECT_FALSE(form->firstPicturePending());
    holdEarlyDecodes(false);
    {
        const Watchdog watchdog(60);
        while (earlyDecodeKept())
            QCoreApplication::processEvents();
    }

    // Closed while the decode is held: the decode ends after the window, and posts to nobody.
    holdEarlyDecodes(true);
    startEarlyDecode(large, *ts.memory, 8, QSize());
    form = CreateForm(ts.with({ large }));
    ASSERT_TRUE(form->firstPicturePending());
    form.reset();
    holdEarlyDecodes(false);
    dropEarlyDecode();
    QCoreApplication::processEvents();
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
}
