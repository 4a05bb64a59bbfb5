/*
 * Drives the idle pass that keeps a ring of pictures cached around the current one: it reads the
 * next entry ahead while memory is plentiful and releases entries behind when it is short. Most
 * tests open a small folder, put the cache marks where they want them, let the quiet time pass on
 * a fake clock, set the fake memory, then call single passes and look at the entries, the run's
 * bounds and the loader state. A loader that a pass starts goes on after the pass returns, so its
 * result may be read only after WaitForLoader. The last tests let the event loop run the passes
 * and count them through a wrapped OnIdle.
 */
#include "CacheFixture.h"

#include "view/GaugeGeometry.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// One idle pass: the first flags set the scene before it, the remaining fields are what must hold
// right after it. The rows share one form, so each starts from the state the row before it left.
struct IdleRow {
    const char* what;
    bool finishLoaderFirst; // serve and end the running loader before the pass
    bool memoryShort;
    std::vector<bool> cachedAfter;
    int cacheStart;
    int cacheEnd;
    bool loading;
    int loadingIndex; // looked at only while loading
};

} // namespace

// The current entry 2 bounds the release: entries 0 and 1 go, one a pass, then pass 5 finds the
// run starting at the current entry and releases nothing. An entry whose loader has just started
// already counts as cached, which is why pass 1 expects 0 to 5 while 5 is still loading. In pass 2
// memory is short, yet nothing is released until the loader has ended.
TEST_F(CacheTest, IdleFromEntry2With0To4CachedReadsAheadThenReleasesBehindOnePerPass)
{
    makeBmps(8);
    open(QStringLiteral("2.bmp"));
    ASSERT_EQ(form->FCurrent, 2);
    setCached(cachedRange(8, 0, 4));
    form->FCacheStart = 0;
    form->FCacheEnd = 4;
    quietTimeOver();

    const std::vector<IdleRow> passes = {
        { "1: plentiful, loader started for 5", false, false, cachedRange(8, 0, 5), 0, 5, true, 5 },
        { "2: loader still running, sleep only", false, true, cachedRange(8, 0, 5), 0, 5, true, 5 },
        { "3: loader done, short: 0 released", true, true, cachedRange(8, 1, 5), 1, 5, false, 0 },
        { "4: short: 1 released", false, true, cachedRange(8, 2, 5), 2, 5, false, 0 },
        { "5: short: nothing behind", false, true, cachedRange(8, 2, 5), 2, 5, false, 0 },
        { "6: plentiful, loader started for 6", false, false, cachedRange(8, 2, 6), 2, 6, true, 6 },
    };
    for (const IdleRow& row : passes) {
        if (row.finishLoaderFirst)
            form->WaitForLoader();
        if (row.memoryShort)
            scarce();
        else
            plentiful();
        EXPECT_FALSE(idlePass()) << row.what;
        EXPECT_EQ(cached(), row.cachedAfter) << row.what;
        EXPECT_EQ(form->FCacheStart, row.cacheStart) << row.what;
        EXPECT_EQ(form->FCacheEnd, row.cacheEnd) << row.what;
        EXPECT_EQ(form->FLoading.load(), row.loading) << row.what;
        if (row.loading) {
            EXPECT_EQ(form->FLoadingIndex, row.loadingIndex) << row.what;
        }
    }
    // Pass 6 left its loader running, so entry 6 may be looked at only after this wait. The
    // expected widths are one more than the index, which shows that each loader stored its picture
    // in its own entry.
    form->WaitForLoader();
    EXPECT_EQ(form->FEntries[5]->Width, 6) << "the read-ahead decoded entry 5";
    EXPECT_EQ(form->FEntries[6]->Width, 7);
    EXPECT_FALSE(form->FEntries[6]->Bitmap->isNull());
    EXPECT_TRUE(errors.messages.isEmpty());
}

// In a ring of 8 the run 4, 5, 6, 7, 0, 1 starts at a higher index than it ends. Short memory must
// take 4, the entry farthest behind the current 6, and not 0, the lowest index; plentiful memory
// must go on with 2, the entry after 1.
TEST_F(CacheTest, IdleWithACachedRunAcrossTheRingsEndReleasesItsStartAndReadsAheadPastTheEnd)
{
    makeBmps(8);
    open(QStringLiteral("6.bmp"));
    const std::vector<bool> run = cachedOnly(8, { 4, 5, 6, 7, 0, 1 });
    setCached(run);
    quietTimeOver();

    scarce();
    idlePass();
    EXPECT_EQ(cached(), cachedOnly(8, { 5, 6, 7, 0, 1 }));
    EXPECT_EQ(form->FCacheStart, 5);

    // Puts entry 4 back, so that the read-ahead is checked from the same run and not from what the
    // release left.
    setCached(run);
    plentiful();
    idlePass();
    EXPECT_TRUE(form->FLoading.load());
    EXPECT_EQ(form->FLoadingIndex, 2);
    EXPECT_EQ(form->FCacheEnd, 2);
}

// The time since the last step is an unsigned 32-bit difference, so it stays right when the tick
// count wraps. From 0xFFFFFF00 to 0x000000F3 it is 256 + 243 = 499 ms, one short of the delay of
// 500; at exactly 500 the pass may work.
TEST_F(CacheTest, IdlePassDoesNothingUntilTheQuietTimeHasPassedAcrossTheClockWrap)
{
    makeBmps(3);
    open(QStringLiteral("0.bmp"));
    setCached(cachedOnly(3, { 0 }));
    struct Row {
        quint32 lastNav;
        quint32 now;
        qint32 delay;
        bool readsAhead;
    };
    // In the last row 0xFFFFFFFE ms have passed, but a delay of -1 compares as 0xFFFFFFFF, so the
    // quiet time is still not over.
    const std::vector<Row> rows = {
        { 0xFFFFFF00u, 0xFFFFFF00u + 499u, 500, false }, // wraps to 0x000000F3: 499 ms
        { 0xFFFFFF00u, 0xFFFFFF00u + 500u, 500, true }, // 0x000000F4: 500 ms
        { 0xFFFFFFFFu, 0x00000000u, 2, false },
        { 0x00000010u, 0x00000010u, 0, true }, // no quiet time: the first pass reads ahead
        { 0x00000000u, 0xFFFFFFFEu, -1, false }, // a negative delay compares as unsigned
    };
    for (const Row& r : rows) {
        form->FLastNavTick = r.lastNav;
        ts.clock->now = r.now;
        form->FTimeDelay = r.delay;
        const int probesBefore = memory->probes;
        EXPECT_FALSE(idlePass());
        EXPECT_EQ(form->FLoading.load(), r.readsAhead) << std::hex << r.lastNav << " " << r.now;
        EXPECT_EQ(memory->probes - probesBefore, r.readsAhead ? 1 : 0)
            << "the probe runs only after the quiet time";
        // Ends the loader a row may have started and uncaches entry 1 again, so that the next row
        // has something to read ahead and no loader in its way.
        form->WaitForLoader();
        setCached(cachedOnly(3, { 0 }));
    }
}

TEST_F(CacheTest, IdlePassEdgeCases)
{
    makeForm();
    // No folder listed: Done stays true and nothing is probed.
    const int before = memory->probes;
    EXPECT_TRUE(idlePass());
    EXPECT_EQ(memory->probes, before);

    // One image: nothing is ever read ahead or released.
    makeBmps(1);
    open(QStringLiteral("0.bmp"));
    setCached({ true });
    quietTimeOver();
    // With one image the entry ahead and the entry behind are both the current one. Short memory
    // must not release it, and plentiful memory before and after must not load it again.
    for (bool shortOfMemory : { false, true, false }) {
        shortOfMemory ? scarce() : plentiful();
        EXPECT_FALSE(idlePass());
        EXPECT_EQ(cached(), std::vector<bool> { true });
        EXPECT_FALSE(form->FLoading.load());
    }
}

// The run goes 3, 0, 1, 2 and fills the ring, its end lying just before its start. A pass must see
// that nothing is left to read and leave both bounds alone, but it still measures free memory
// once, hence three probes for three passes.
TEST_F(CacheTest, IdlePassWithEverythingCachedOnlyProbes)
{
    makeBmps(4);
    open(QStringLiteral("1.bmp"));
    setCached({ true, true, true, true });
    form->FCacheStart = 3;
    form->FCacheEnd = 2;
    quietTimeOver();
    const int before = memory->probes;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(idlePass());
    EXPECT_EQ(memory->probes - before, 3);
    EXPECT_EQ(cached(), std::vector<bool>({ true, true, true, true }));
    EXPECT_EQ(form->FCacheStart, 3);
    EXPECT_EQ(form->FCacheEnd, 2);
    EXPECT_FALSE(form->FLoading.load());
}

// A free fraction equal to the threshold counts as short: entry 0, behind the current 2, is
// released. Were equality taken as plentiful, the pass would start a loader for entry 3 instead.
TEST_F(CacheTest, FreeFractionAtTheThresholdReleasesInTheIdlePass)
{
    makeBmps(4);
    open(QStringLiteral("2.bmp"));
    setCached({ true, true, true, false });
    quietTimeOver();
    atThreshold();
    EXPECT_DOUBLE_EQ(form->ProbeMemory(), double(form->FMemoryThreshold));
    idlePass();
    EXPECT_EQ(cached(), std::vector<bool>({ false, true, true, false }));
    EXPECT_FALSE(form->FLoading.load());
}

TEST_F(CacheTest, IdlePassesStayQuietWhileAStepWaitsForTheLoader)
{
    // Passes that run inside a wait (the wait processes events) start nothing, so a wait
    // ends with its own loader and does not go on reading the folder ahead.
    makeBmps(4);
    open(QStringLiteral("0.bmp"));
    setCached({ true, false, false, false });
    quietTimeOver();
    idlePass();
    ASSERT_EQ(form->FLoadingIndex, 1);
    // Makes a pass due during the wait that follows. If such a pass did its usual work there,
    // entry 2 would be cached as well when the wait returns.
    form->ApplicationEvents1->wake();
    form->WaitForLoader();
    EXPECT_EQ(cached(), std::vector<bool>({ true, true, false, false }));
    EXPECT_FALSE(form->FLoading.load());
}

// A failed read-ahead leaves no bitmap but sets DecodeFailed. The next pass has to move on to
// entry 2 although entry 1 is uncached; otherwise it would try the same broken file again on each
// pass.
TEST_F(CacheTest, ACorruptFileReadAheadIsLeftUncachedAndTheNextOneIsReadSilently)
{
    struct Row {
        const char* ext;
        bool jpeg;
    };
    for (const Row& r : { Row { "jpg", true }, Row { "bmp", false } }) {
        SCOPED_TRACE(r.ext);
        // The second round must list its three BMP files alone, so the JPEG files of the first
        // have to go.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString e = QString::fromLatin1(r.ext);
        for (int i : { 0, 2 }) {
            if (r.jpeg)
                writeJpeg(path(QStringLiteral("%1.jpg").arg(i)), 10 + i, 5);
            else
                writeBmp(path(QStringLiteral("%1.bmp").arg(i)), 10 + i, 5);
        }
        // The content starts with the signature of its format, and only what follows is no
        // picture.
        writeFile(QStringLiteral("1.") + e,
            QByteArray(r.jpeg ? "\xFF\xD8\xFF\xE0 not really a picture" : "BM not really a picture"));
        form.reset();
        open(QStringLiteral("0.") + e);
        ASSERT_EQ(count(), 3);
        quietTimeOver();

        idlePass();
        ASSERT_EQ(form->FLoadingIndex, 1);
        form->WaitForLoader();
        EXPECT_EQ(form->FEntries[1]->Bitmap, nullptr) << "a step decodes it, and shows the error";
        EXPECT_TRUE(form->FEntries[1]->DecodeFailed);
        EXPECT_FALSE(form->FLoading.load());

        idlePass();
        EXPECT_EQ(form->FLoadingIndex, 2);
        EXPECT_EQ(form->FCacheEnd, 2);
        form->WaitForLoader();
        EXPECT_EQ(form->FEntries[2]->Width, 12);
        EXPECT_EQ(form->FEntries[2]->Bitmap->width(), 12);
        EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join(QLatin1Char('\n')).toStdString();
    }
}

// Each row checks how the driver is left after one pass: still at full pace because another pass
// has work, asleep with a timer, or asleep until something wakes it. The quiet time row has 20000
// - 5000 = 15000 ms left, its upper bound. In the row with more to release, the run is 3, 0, 1
// around the current 1, so one pass leaves a second entry to release.
TEST_F(CacheTest, APassThatFindsNothingToDoSleepsUntilTheNextEventThatCanChangeThat)
{
    makeBmps(4);
    open(QStringLiteral("1.bmp"));
    struct Row {
        const char* what;
        std::vector<bool> cachedBefore;
        qint32 delay; // with the last step 5 s ago
        bool memoryShort;
        bool loaderRunning; // an earlier pass started a loader that still runs
        bool sleeps;
        int dueMin; // milliseconds to the next pass; -1: none before wake()
        int dueMax;
    };
    const std::vector<Row> rows = {
        { "quiet time: one timer for its rest", { true, true, false, false }, 20000, false, false, true, 1000,
            15000 },
        { "loader running: its end wakes the driver", { true, true, false, false }, 0, false, true, true, -1,
            -1 },
        { "all cached, memory plentiful: the memory watch wakes it", { true, true, true, true }, 0, false,
            false, true, -1, -1 },
        { "memory short, nothing behind: the memory watch wakes it", { false, true, true, false }, 0, true,
            false, true, -1, -1 },
        { "memory short, more to release: full pace", { true, true, false, true }, 0, true, false, false, 0,
            1 },
        { "entry ahead uncached: loader started, full pace", { true, true, false, false }, 0, false, false,
            false, 0, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A loader left by the row before must end before the cache marks are set again, or its
        // result would land in this row's state.
        form->WaitForLoader();
        setCached(row.cachedBefore);
        form->FTimeDelay = row.delay;
        ts.clock->now = form->FLastNavTick + 5000;
        row.memoryShort ? scarce() : plentiful();
        // Clears the sleep the row before may have ended in, so that sleeping() below tells of
        // this row's pass alone.
        form->ApplicationEvents1->wake();
        // The first pass starts the loader; the pass under test is the second, which finds it
        // running.
        if (row.loaderRunning) {
            idlePass();
            ASSERT_TRUE(form->FLoading.load());
        }
        EXPECT_FALSE(idlePass());
        EXPECT_TRUE(form->ApplicationEvents1->armed());
        EXPECT_EQ(form->ApplicationEvents1->sleeping(), row.sleeps);
        const int due = form->ApplicationEvents1->nextPassIn();
        EXPECT_GE(due, row.dueMin);
        EXPECT_LE(due, row.dueMax);
    }
}

TEST_F(CacheTest, TheSleepingDriverRunsAPassWhenTheQuietTimeEndsALoaderEndsAndMemoryFalls)
{
    // Live, through the event loop: the fake clock follows the real time from the last step,
    // and the passes are counted. At the full pace each stretch below would take dozens.
    for (int i = 0; i < 4; ++i) {
        // The decode of entry 2 has to last long enough for free memory to fall while it is still
        // running.
        if (i == 2)
            writeJpeg(path(QStringLiteral("2.jpg")), 2400, 1800); // a loader that takes a while
        else
            writeJpeg(path(QStringLiteral("%1.jpg").arg(i)), 8 + i, 4);
    }
    open(QStringLiteral("1.jpg"));
    ASSERT_EQ(count(), 4);
    setCached({ true, true, false, false });
    TApplicationEvents& driver = *form->ApplicationEvents1;
    int passes = 0;
    QElapsedTimer sinceStep;
    sinceStep.start();
    const quint32 step = form->FLastNavTick;
    // The form's own handler is kept and called from the wrapper, so the passes do their real work
    // while they are counted. The wrapper sets the fake clock first, since the handler compares
    // that clock with the last step.
    const std::function<void(bool&)> pass = driver.OnIdle;
    driver.OnIdle = [&](bool& done) {
        ++passes;
        ts.clock->now = step + quint32(sinceStep.elapsed());
        pass(done);
    };
    // Gives up after 20 seconds, so a wake-up that never comes fails the assertion instead of
    // hanging the test.
    const auto serveUntil = [](const std::function<bool()>& what) {
        QElapsedTimer t;
        t.start();
        while (!what() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return what();
    };
    form->FTimeDelay = 60;
    driver.wake();

    // The quiet time: one pass that sleeps through it, then the read-ahead.
    ASSERT_TRUE(serveUntil([&] { return form->FLoading.load(); }));
    EXPECT_EQ(form->FLoadingIndex, 2);
    EXPECT_LE(passes, 4) << "passes before the quiet time ended";

    // Free memory falls while the loader runs: the loader's end wakes the pass that releases.
    passes = 0;
    scarce();
    ASSERT_TRUE(serveUntil([&] { return !cached()[0]; }));
    // Entry 0 is gone by now, and the full width here shows that the release came only after the
    // loader had finished.
    EXPECT_EQ(form->FEntries[2]->Width, 2400);
    EXPECT_LE(passes, 4) << "passes while the loader ran";

    // Memory plentiful again: the poll resumes the read-ahead, which caches the rest.
    plentiful();
    // An entry counts as cached from the start of its loader, so the marks alone would be
    // satisfied while the last picture is still being decoded; the loader must have ended too.
    ASSERT_TRUE(serveUntil([&] { return !form->FLoading.load() && cached() == std::vector<bool>(4, true); }));

    // At rest only the memory poll runs a pass, and the memory text follows free memory on it.
    passes = 0;
    QElapsedTimer rest;
    rest.start();
    while (rest.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_LE(passes, 8) << "passes in 300 ms at rest";
    // The text is taken before free memory changes, so any difference afterwards comes from the
    // new amount.
    const QString text = form->StatusBar1->panelText(0);
    passes = 0;
    ts.memory->avail = ts.memory->total * 3 / 8;
    ASSERT_TRUE(serveUntil([&] { return form->StatusBar1->panelText(0) != text; }));
    EXPECT_LE(passes, 2) << "passes until the memory text followed";
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_F(CacheTest, AtRestOnlyFreeMemoryThatChangesTheStatusBarOrTheThresholdWakesTheWindow)
{
    // Live, through the event loop, with the memory watch polling the fake: each row moves free
    // memory once (or not at all) and counts the passes of the next 600 ms.
    makeBmps(3);
    open(QStringLiteral("0.bmp"));
    setCached({ true, true, true });
    quietTimeOver();
    TApplicationEvents& driver = *form->ApplicationEvents1;
    int passes = 0;
    const std::function<void(bool&)> pass = driver.OnIdle;
    driver.OnIdle = [&](bool& done) {
        ++passes;
        pass(done);
    };
    const auto serveFor = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    };
    constexpr quint64 MB = 1024 * 1024;
    // Starting in the middle of a megabyte keeps the 4096 bytes added below inside it: 524288 +
    // 4096 = 528384, well under 1048576. From a start near the edge, that small change could alter
    // the text.
    ts.memory->avail = ts.memory->total / 2 + MB / 2; // half a megabyte into a megabyte
    driver.wake();
    serveFor(200);
    ASSERT_TRUE(driver.sleeping());

    struct Row {
        const char* what;
        std::function<void()> change;
        int minPasses;
        int maxPasses; // at rest the bound is two wake-ups a second
    };
    // The changes add up: each row moves free memory from where the row before left it, so their
    // order matters. The last row needs the release of the one before to have something to read
    // ahead.
    const std::vector<Row> rows = {
        { "steady", [] {}, 0, 1 },
        { "a few kilobytes within the same megabyte", [&] { ts.memory->avail = ts.memory->avail + 4096; }, 0,
            1 },
        { "one megabyte less: the memory text", [&] { ts.memory->avail = ts.memory->avail - MB; }, 1, 2 },
        { "below the threshold: the release, one entry a pass", [&] { scarce(); }, 1, 4 },
        { "above it again: the read-ahead, a pass for each start and end", [&] { plentiful(); }, 1, 6 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        // No events are served between the change and this reset, so the count holds just the
        // passes that run in the 600 ms after the change.
        passes = 0;
        serveFor(600);
        EXPECT_GE(passes, row.minPasses);
        EXPECT_LE(passes, row.maxPasses);
        EXPECT_TRUE(driver.sleeping());
        EXPECT_EQ(form->StatusBar1->panelText(0), memoryText(ts.memory->avail, ts.memory->total));
    }
    EXPECT_EQ(cached(), std::vector<bool>({ true, true, true }))
        << "plentiful again, the loader re-read entry 1";
    EXPECT_TRUE(errors.messages.isEmpty());
}
