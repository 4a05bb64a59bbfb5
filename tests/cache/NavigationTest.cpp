#include "CacheFixture.h"

#include <QCoreApplication>
#include <QMetaObject>

TEST_F(CacheTest, ForwardFromTheRunsEndWhileMemoryIsShortDecodesThenReleasesAllBehind)
{
    makeBmps(8);
    open(QStringLiteral("4.bmp"));
    setCached(cachedRange(8, 2, 4));
    // The bounds are set to match the flags, entries 2 to 4, since the step works from both.
    form->FCacheStart = 2;
    form->FCacheEnd = 4;
    scarce();
    // Opening may have probed memory already, so only the difference is counted.
    const int probesBefore = memory->probes;

    EXPECT_TRUE(forward());
    EXPECT_EQ(form->FCurrent, 5);
    EXPECT_EQ(form->FEntries[5]->Width, 6) << "entry 5 decoded on the spot";
    // Entries 2, 3 and 4 are released and 5 is kept as the current one. Only three bitmaps were
    // there to free, but memory stays short, so the loop still uses its whole budget.
    EXPECT_EQ(cached(), cachedOnly(8, { 5 }));
    EXPECT_EQ(form->FCacheStart, 5);
    EXPECT_EQ(form->FCacheEnd, 5);
    EXPECT_EQ(memory->probes - probesBefore, 11) << "a budget of 10: 10 iterations, 11 probes";
}

TEST_F(CacheTest, BackwardInsideTheRunWhileMemoryIsShortReleasesTheFarEndAheadCountingCacheEndDown)
{
    makeBmps(8);
    open(QStringLiteral("4.bmp"));
    setCached(cachedRange(8, 2, 6));
    form->FCacheStart = 2;
    form->FCacheEnd = 6;
    scarce();
    const int probesBefore = memory->probes;

    EXPECT_TRUE(backward());
    EXPECT_EQ(form->FCurrent, 3);
    // Entry 3 was already cached, so nothing is decoded. Releasing starts at 6 and goes down
    // through 5 and 4, taking FCacheEnd from 6 to 3; the current entry and entry 2 behind it stay.
    EXPECT_EQ(cached(), cachedRange(8, 2, 3));
    EXPECT_EQ(form->FCacheStart, 2);
    EXPECT_EQ(form->FCacheEnd, 3);
    EXPECT_EQ(memory->probes - probesBefore, 11);
}

TEST_F(CacheTest, ReleaseLoopsTestStrictlyBelowAndKeepTheirBudget)
{
    struct Row {
        const char* what;
        bool stepForward;
        int from;
        std::vector<bool> before;
        void (CacheTest::*memory)();
        std::vector<bool> after;
        int probes;
    };
    const int n = 16;
    std::vector<bool> behind = cachedRange(n, 0, 13); // forward from 13 onto 14; 15 is the gap
    // Ten releases take entries 0 to 9; entries 10 to 13 outlast the budget, and 14 is the one
    // just decoded.
    std::vector<bool> afterBudget = cachedRange(n, 10, 14);
    // One probe means the loop looked once and stopped: free memory equal to the threshold is
    // enough. The directions differ on a cached entry: a forward step does not probe at all, while
    // a backward step probes even though it decodes nothing.
    const std::vector<Row> rows = {
        { "forward, at the threshold: not short", true, 13, behind, &CacheTest::atThreshold,
            cachedRange(n, 0, 14), 1 },
        { "forward, short: at most 10 releases", true, 13, behind, &CacheTest::scarce, afterBudget, 11 },
        { "forward onto a cached entry: no probe", true, 13, cachedRange(n, 0, 14), &CacheTest::scarce,
            cachedRange(n, 0, 14), 0 },
        { "backward onto a cached entry, short: releases", false, 4, cachedRange(n, 2, 6), &CacheTest::scarce,
            cachedRange(n, 2, 3), 11 },
        { "backward, at the threshold: one probe", false, 4, cachedRange(n, 2, 6), &CacheTest::atThreshold,
            cachedRange(n, 2, 6), 1 },
        { "backward, plentiful: one probe", false, 4, cachedRange(n, 2, 6), &CacheTest::plentiful,
            cachedRange(n, 2, 6), 1 },
    };
    makeBmps(n);
    for (const Row& r : rows) {
        // Opening again for each row builds a new list, so no flags carry over from the row
        // before.
        open(QStringLiteral("%1.bmp").arg(r.from));
        setCached(r.before);
        (this->*r.memory)();
        const int probesBefore = memory->probes;
        EXPECT_TRUE(r.stepForward ? forward() : backward()) << r.what;
        EXPECT_EQ(cached(), r.after) << r.what;
        EXPECT_EQ(memory->probes - probesBefore, r.probes) << r.what;
    }
}

TEST_F(CacheTest, StepsWrapAtBothEndsAndRestartTheQuietTime)
{
    makeBmps(3);
    open(QStringLiteral("2.bmp"));
    ts.clock->now = 7777;
    EXPECT_TRUE(forward());
    EXPECT_EQ(form->FCurrent, 0);
    EXPECT_EQ(form->FLastNavTick, 7777u);
    ASSERT_NE(form->FEntries[0]->Bitmap, nullptr);
    EXPECT_EQ(form->FEntries[0]->Width, 1);

    ts.clock->now = 8888;
    EXPECT_TRUE(backward());
    EXPECT_EQ(form->FCurrent, 2);
    EXPECT_EQ(form->FLastNavTick, 8888u);
    // Entry 2 is still cached from the opening; this further step onto 1 is the one that decodes
    // and moves the start of the run.
    EXPECT_TRUE(backward());
    EXPECT_EQ(form->FCurrent, 1);
    EXPECT_EQ(form->FCacheStart, 1) << "a backward decode moves the start of the run";
}

TEST_F(CacheTest, StepsInAOneImageFolderAndAnEmptyOne)
{
    makeForm();
    EXPECT_FALSE(forward()) << "an empty list leaves the wheel to the default handling";
    EXPECT_FALSE(backward());
    EXPECT_EQ(form->FCurrent, 0);

    makeBmps(1);
    open(QStringLiteral("0.bmp"));
    // The address is kept to show that the entry holds the same bitmap object after both steps.
    QImage* shown = form->FEntries[0]->Bitmap.get();
    ts.clock->now = 4242;
    EXPECT_TRUE(forward());
    EXPECT_TRUE(backward());
    EXPECT_EQ(form->FCurrent, 0);
    EXPECT_EQ(form->FEntries[0]->Bitmap.get(), shown)
        << "the one entry is neither decoded again nor released";
    // The quiet time restarts although the current entry did not change.
    EXPECT_EQ(form->FLastNavTick, 4242u);
}

TEST_F(CacheTest, AStepOntoTheLoadersEntryWaitsAndShowsItWithoutASecondDecode)
{
    // Two BMPs: their loading is a synchronized step, which only a wait serves here, so a
    // step that did not wait would return with the loader still holding the entry.
    makeBmps(2);
    // With two entries, both directions lead from 0 to 1, so each one meets the loader's entry.
    for (bool stepForward : { true, false }) {
        SCOPED_TRACE(stepForward ? "forward" : "backward");
        form.reset();
        open(QStringLiteral("0.bmp"));
        quietTimeOver();
        idlePass();
        ASSERT_TRUE(form->FLoading.load());
        ASSERT_EQ(form->FLoadingIndex, 1);
        // The entry is expected to hold the loader's bitmap object already, before the loading is
        // done; a second decode would replace it.
        const QImage* loaders = form->FEntries[1]->Bitmap.get();

        EXPECT_TRUE(stepForward ? forward() : backward());
        EXPECT_EQ(form->FCurrent, 1);
        EXPECT_FALSE(form->FLoading.load()) << "the step waited for the loader";
        EXPECT_EQ(form->FEntries[1]->Bitmap.get(), loaders) << "no second decode";
        EXPECT_EQ(form->FEntries[1]->Bitmap->width(), 2);
        EXPECT_EQ(form->FEntries[1]->Width, 2);
        EXPECT_EQ(cached(), std::vector<bool>({ true, true }));
    }
}

TEST_F(CacheTest, StepsRunInsideAWaitForTheLoaderRunToTheirEnd)
{
    makeBmps(3);
    open(QStringLiteral("0.bmp"));
    quietTimeOver();
    idlePass();
    ASSERT_EQ(form->FLoadingIndex, 1);

    // A second step arrives while the first waits for entry 1: it moves on to entry 2 and
    // decodes it; the first then shows whichever entry is current.
    bool nestedHandled = false;
    // A queued call runs only when events are processed, which here happens inside the first
    // step's wait. That makes the second step start before the first has returned.
    QMetaObject::invokeMethod(
        form.get(), [&] { nestedHandled = forward(); }, Qt::QueuedConnection);
    EXPECT_TRUE(forward());
    EXPECT_TRUE(nestedHandled);
    // The first step went from 0 to 1 and the nested one from 1 to 2. When the first resumes, it
    // must not put the current entry back to 1.
    EXPECT_EQ(form->FCurrent, 2);
    EXPECT_FALSE(form->FLoading.load());
    EXPECT_EQ(form->FEntries[1]->Width, 2);
    EXPECT_EQ(form->FEntries[2]->Width, 3);
    EXPECT_EQ(form->FCacheEnd, 2);
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_F(CacheTest, AFailedDecodeEndsTheStepAndTheEntryCountsAsCached)
{
    makeBmps(2);
    writeFile(QStringLiteral("2.bmp"), QByteArray("BM broken"));
    open(QStringLiteral("1.bmp"));
    ts.clock->now = 5000;
    const quint32 before = form->FLastNavTick;
    // FCurrent has already moved to 2 when the decode fails, but the time of the last step is not
    // updated.
    EXPECT_FALSE(forward()) << "the error ends the step before Handled is set";
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_TRUE(errors.messages[0].contains(path(QStringLiteral("2.bmp"))));
    EXPECT_EQ(form->FCurrent, 2);
    EXPECT_EQ(form->FLastNavTick, before);
    ASSERT_NE(form->FEntries[2]->Bitmap, nullptr);
    EXPECT_TRUE(form->FEntries[2]->Bitmap->isNull());

    errors.messages.clear();
    EXPECT_TRUE(backward());
    // The empty bitmap left by the failure counts as cached, so the file is not decoded again and
    // no second error appears.
    EXPECT_TRUE(forward()) << "stepping onto it again shows the empty picture";
    EXPECT_TRUE(errors.messages.isEmpty());
}

// A file the loader failed to decode is not shown as a picture: it is left uncached, the
// read-ahead moves on past it, and a step onto it decodes it on the spot and shows the very
// error box a step onto it before the read-ahead shows, whether the loader has finished with
// it or the step waits for the loader.
TEST_F(CacheTest, AStepOntoAFileTheLoaderFailedOnShowsItsError)
{
    enum class Route { BeforeReadAhead, AfterReadAhead, WhileTheLoaderHasIt };
    for (const char* ext : { "jpg", "bmp" }) {
        const QString e = QString::fromLatin1(ext);
        const bool jpeg = e == QStringLiteral("jpg");
        QString direct;
        for (Route route : { Route::BeforeReadAhead, Route::AfterReadAhead, Route::WhileTheLoaderHasIt }) {
            SCOPED_TRACE(std::string(ext) + " route " + std::to_string(int(route)));
            form.reset();
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            for (int i : { 0, 2 }) {
                if (jpeg)
                    writeJpeg(path(QStringLiteral("%1.jpg").arg(i)), 10 + i, 5);
                else
                    writeBmp(path(QStringLiteral("%1.bmp").arg(i)), 10 + i, 5);
            }
            writeFile(QStringLiteral("1.") + e, QByteArray(jpeg ? "\xFF\xD8\xFF\xE0 broken" : "BM broken"));
            open(QStringLiteral("0.") + e);
            ASSERT_EQ(count(), 3);
            errors.messages.clear();
            if (route != Route::BeforeReadAhead) {
                quietTimeOver();
                idlePass();
                ASSERT_EQ(form->FLoadingIndex, 1);
            }
            if (route == Route::AfterReadAhead) {
                form->WaitForLoader();
                idlePass();
                EXPECT_EQ(form->FLoadingIndex, 2) << "the read-ahead moves on";
                form->WaitForLoader();
                EXPECT_TRUE(idlePass() == false && !form->FLoading.load()) << "and does not come back to it";
            }

            EXPECT_FALSE(forward());
            EXPECT_EQ(form->FCurrent, 1);
            EXPECT_EQ(form->Image1->Picture().width(), 10) << "the picture before stays on screen";
            ASSERT_EQ(errors.messages.size(), 1);
            EXPECT_TRUE(errors.messages[0].contains(path(QStringLiteral("1.") + e)));
            if (route == Route::BeforeReadAhead)
                direct = errors.messages[0];
            else
                EXPECT_EQ(errors.messages[0], direct);
        }
    }
}

// Before a step refuses a picture for the memory its decode needs, it releases cached pictures
// one at a time in the order of its own release after a decode (the backward step from the far
// end of the run ahead, the forward step from the start of the run behind), never the picture
// on screen, and tries again; only when nothing is left does the refusal stand. A picture over
// the pixel limit, which no memory would let in, releases nothing.
TEST_F(CacheTest, AStepMakesRoomBeforeItRefusesAPictureForItsMemory)
{
    // 100 x 100 pictures of 30,000 bytes (24 bits a pixel); a BMP decode counts 40,000 (32 bits
    // a pixel) against three quarters of the free memory, so it needs 53,334 bytes free. With
    // four of them cached 50,000 are free: a free fraction of 1/4, where the read-ahead stops.
    constexpr quint64 kTotal = 200000;
    constexpr quint64 kFreeWithoutPictures = 170000;
    enum class Last { Ordinary, LargerThanAllMemory, OverThePixelLimit };
    struct Row {
        const char* what;
        bool backward;
        Last last; // the entry 8.bmp
        std::vector<bool> cachedAfter; // pictures (or, after a refusal, its empty bitmap)
        bool refused;
    };
    const Row rows[] = {
        { "backward after the read-ahead filled memory forward", true, Last::Ordinary,
            cachedOnly(9, { 0, 1, 2, 8 }), false },
        { "forward after steps back filled memory behind", false, Last::Ordinary,
            cachedOnly(9, { 2, 3, 4, 5 }), false },
        { "a picture no memory would hold", true, Last::LargerThanAllMemory, cachedOnly(9, { 0, 8 }), true },
        { "a picture over the pixel limit", true, Last::OverThePixelLimit, cachedOnly(9, { 0, 1, 2, 3, 8 }),
            true },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        form.reset();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (int i = 0; i < 8; ++i)
            writeBmp(path(QStringLiteral("%1.bmp").arg(i)), 100, 100);
        const QString last = path(QStringLiteral("8.bmp"));
        writeBmp(last, r.last == Last::Ordinary ? 100 : 300, r.last == Last::Ordinary ? 100 : 300);
        if (r.last == Last::OverThePixelLimit) {
            QFile f(last); // 20000 x 20000 in the header
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            const char size[] = { '\x20', '\x4e', 0, 0, '\x20', '\x4e', 0, 0 };
            f.seek(18);
            f.write(size, sizeof size);
        }
        makeForm();
        memoryFollowsPictures(kTotal, kFreeWithoutPictures);

        if (r.backward) {
            open(QStringLiteral("0.bmp"));
            quietTimeOver();
            for (int pass = 0; pass < 20; ++pass) {
                idlePass();
                form->WaitForLoader();
            }
            ASSERT_EQ(cached(), cachedOnly(9, { 0, 1, 2, 3 }));
            backward();
            EXPECT_EQ(form->FCurrent, 8);
        } else {
            open(QStringLiteral("4.bmp"));
            for (int step = 0; step < 3; ++step)
                backward();
            ASSERT_EQ(cached(), cachedOnly(9, { 1, 2, 3, 4 }));
            for (int step = 0; step < 4; ++step)
                forward();
            EXPECT_EQ(form->FCurrent, 5);
        }

        EXPECT_EQ(cached(), r.cachedAfter);
        const QImage& current = *form->FEntries[size_t(form->FCurrent)]->Bitmap;
        if (r.refused) {
            ASSERT_EQ(errors.messages.size(), 1);
            EXPECT_TRUE(errors.messages[0].contains(QStringLiteral("画像が大きすぎて読み込めません")))
                << errors.messages[0].toStdString();
            EXPECT_TRUE(current.isNull());
        } else {
            EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(current.size(), QSize(100, 100));
            EXPECT_EQ(form->Image1->Picture().cacheKey(), current.cacheKey());
        }
        errors.messages.clear();
    }
}
