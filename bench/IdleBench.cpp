// The idle driver at rest and on its wake-ups, with every picture of a 20-picture folder read
// ahead.
//
// CPU at rest: every picture cached and memory plentiful, the viewer left alone for 10 s: the
// process's CPU time over the wall time. The idle pass then runs only on the memory poll
// (ten times a second: one memory probe and one refresh of the memory text each). The
// references: the same viewer before any folder is open, when the driver does not run at
// all, and a bare 1 ms timer with and without a memory probe per tick (what a pass at the
// full pace would cost at the least). A second rest holds the free figure still, so that no
// pass repaints the memory text, and a third moves it by a megabyte at every probe, so that
// every pass repaints it (a busy machine's free memory): between the two lies what following
// the free memory costs.
//
// One refresh of the memory text, timed alone: the free figure moved by a megabyte (the text
// changes, the gauge and the map stay), beside the same refresh with nothing changed.
//
// Wake-ups, each beside the timer or event it waits for:
// - the read-ahead after a step: from the end of the quiet time to the loader's start
//   (reference: how late a bare precise single-shot timer of the same length fires);
// - a release after free memory falls to the threshold while the read-ahead runs: from the
//   later of the fall and the loader's end to the first release (the pass cannot release
//   while a loader fills its bitmap);
// - the memory text after free memory changes at rest: from the change to the new text.

#include "bench/BenchSupport.h"

#include "platform/MemoryStatus.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

struct IdleFigure {
    double cpuPercent = 0;
    double passesPerSecond = 0;
    double statusPaintsPerSecond = 0;
    double msPerPass = 0;
};

IdleFigure idleFor(TMainForm& form, const quint64& passes, const double& passMs, int ms)
{
    const quint64 passesBefore = passes;
    const double passMsBefore = passMs;
    const quint64 paintsBefore = form.StatusBar1->paintCount();
    const double cpu0 = bench::processCpuMs();
    const double t0 = bench::nowMs();
    bench::serveFor(ms);
    const double wall = bench::nowMs() - t0;
    IdleFigure f;
    f.cpuPercent = 100.0 * (bench::processCpuMs() - cpu0) / wall;
    f.passesPerSecond = double(passes - passesBefore) * 1000.0 / wall;
    f.statusPaintsPerSecond = double(form.StatusBar1->paintCount() - paintsBefore) * 1000.0 / wall;
    if (passes > passesBefore)
        f.msPerPass = (passMs - passMsBefore) / double(passes - passesBefore);
    return f;
}

// The floor of the design, measured alike: a 1 ms precise timer with an empty slot (the
// pacing of the idle passes alone), and the same timer reading the memory figures on every
// tick (the pacing plus the probe).
// The wall time of UpdateMemoryText, after the free figure went to the fraction that
// fractionAt(i) gives (and the memory was probed) for the i-th of n calls.
bench::Samples refreshTimes(
    TMainForm& form, bench::SwitchableMemory& memory, int n, const std::function<double(int)>& fractionAt)
{
    bench::Samples times;
    for (int i = 0; i < n; ++i) {
        memory.freeFraction = fractionAt(i);
        form.ProbeMemory();
        const double t0 = bench::nowMs();
        form.UpdateMemoryText();
        times.add(bench::nowMs() - t0);
        QCoreApplication::processEvents();
    }
    memory.freeFraction = -1;
    return times;
}

double timerFloor(bool probe, int ms)
{
    ProcMemoryStatus memory;
    MEMORYSTATUSEX status;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (probe)
            memory.GlobalMemoryStatusEx(status);
    });
    timer.start();
    const double cpu0 = bench::processCpuMs();
    const double t0 = bench::nowMs();
    bench::serveFor(ms);
    return 100.0 * (bench::processCpuMs() - cpu0) / (bench::nowMs() - t0);
}

bool allCached(const TMainForm& form)
{
    if (form.FLoading.load(std::memory_order_acquire))
        return false;
    for (const auto& entry : form.FEntries) {
        if (!entry->Bitmap)
            return false;
    }
    return !form.FEntries.empty();
}

int cachedCount(const TMainForm& form)
{
    int c = 0;
    for (const auto& entry : form.FEntries)
        c += entry->Bitmap ? 1 : 0;
    return c;
}

// How late a precise single-shot timer of ms milliseconds fires.
double timerLateness(int ms)
{
    const double t0 = bench::nowMs();
    double fired = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { fired = bench::nowMs(); });
    timer.start(ms);
    bench::serveUntil([&] { return fired > 0; }, ms + 5000);
    return fired - t0 - ms;
}

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::parseOptions(argc, argv, 3);
    QTemporaryDir scratch;
    bench::prepareProcess(scratch);
    QApplication app(argc, argv);
    const bench::BenchImage image = bench::benchImage(options);
    const QStringList files = bench::copyPictures(image.path, scratch.filePath(QStringLiteral("idle")), 20);

    constexpr int kIdleMs = 10000;
    constexpr int kReferenceMs = 5000;
    constexpr int kQuietMs = 500;
    constexpr int kTrials = 5;
    bench::Samples timerCpu;
    bench::Samples timerProbeCpu;
    bench::Samples emptyCpu;
    bench::Samples cachedCpu;
    bench::Samples passRate;
    bench::Samples paintRate;
    bench::Samples passTime;
    bench::Samples steadyCpu;
    bench::Samples steadyPaintRate;
    bench::Samples movingCpu;
    bench::Samples movingPaintRate;
    bench::Samples textRefresh;
    bench::Samples noRefresh;
    bench::Samples readAheadLate;
    bench::Samples timerLate;
    bench::Samples releaseLate;
    bench::Samples releaseRaw;
    bench::Samples textLate;
    int width = 0;
    int height = 0;
    for (int round = 0; round < options.rounds; ++round) {
        bench::Viewer viewer = bench::makeViewer(scratch, options.fit, kQuietMs);
        TMainForm& form = *viewer.form;
        quint64 passes = 0;
        double passMs = 0; // wall time inside the passes
        double loaderStarted = 0; // when a pass last started a loader
        double released = 0; // when a pass last released a bitmap
        const std::function<void(bool&)> pass = form.ApplicationEvents1->OnIdle;
        form.ApplicationEvents1->OnIdle = [&](bool& done) {
            ++passes;
            const bool loading = form.FLoading.load(std::memory_order_acquire);
            const int cachedBefore = form.FEntries.empty() ? 0 : cachedCount(form);
            const double t0 = bench::nowMs();
            pass(done);
            passMs += bench::nowMs() - t0;
            if (!loading && form.FLoading.load(std::memory_order_acquire))
                loaderStarted = bench::nowMs();
            if (!form.FEntries.empty() && cachedCount(form) < cachedBefore)
                released = bench::nowMs();
        };
        form.showMaximized();
        bench::serveFor(500);

        // The references: the same viewer with no folder open, and the design's floor.
        emptyCpu.add(idleFor(form, passes, passMs, kReferenceMs).cpuPercent);
        timerCpu.add(timerFloor(false, kReferenceMs));
        timerProbeCpu.add(timerFloor(true, kReferenceMs));

        form.OpenDialog1->FileName = files.first();
        form.LoadFolder();
        if (!bench::serveUntil([&] { return allCached(form); }, 120000)) {
            std::fprintf(stderr, "the read-ahead did not cache the folder\n");
            return 1;
        }
        form.Image1->finishDisplayCopy();
        bench::serveFor(200);
        const IdleFigure cached = idleFor(form, passes, passMs, kIdleMs);
        cachedCpu.add(cached.cpuPercent);
        passRate.add(cached.passesPerSecond);
        paintRate.add(cached.statusPaintsPerSecond);
        passTime.add(cached.msPerPass);
        // The same rest with the free figure held still: the memory text does not change, so
        // no pass repaints; what remains is the poll itself.
        viewer.memory->freeFraction = 0.5;
        bench::serveFor(200);
        const IdleFigure steady = idleFor(form, passes, passMs, kIdleMs);
        steadyCpu.add(steady.cpuPercent);
        steadyPaintRate.add(steady.statusPaintsPerSecond);
        const double total = double(form.FMemStatus.ullTotalPhys);
        // A megabyte apart, at 2 GB free at most: the memory text changes, the gauge stays.
        const double oneMb = total > 0 ? 1024.0 * 1024.0 / total : 0;
        const double base = total > 0 ? std::min(0.5, 2e9 / total) : 0.5;
        // The same rest with the free figure moving at every probe (a busy machine): every
        // pass repaints the memory text.
        viewer.memory->freeFraction = base;
        viewer.memory->wobble = true;
        bench::serveFor(200);
        const IdleFigure moving = idleFor(form, passes, passMs, kIdleMs);
        movingCpu.add(moving.cpuPercent);
        movingPaintRate.add(moving.statusPaintsPerSecond);
        viewer.memory->wobble = false;
        viewer.memory->freeFraction = -1;
        for (double t :
            refreshTimes(form, *viewer.memory, 400, [&](int i) { return base + (i % 2) * oneMb; }).values)
            textRefresh.add(t);
        for (double t : refreshTimes(form, *viewer.memory, 400, [&](int) { return base; }).values)
            noRefresh.add(t);
        width = form.FEntries[0]->Width;
        height = form.FEntries[0]->Height;

        const int n = int(form.FEntries.size());
        for (int trial = 0; trial < kTrials; ++trial) {
            // The read-ahead after a step: the two entries after the step's target are dropped
            // first, so that a gap ahead remains while the loader fills the first of them.
            form.FEntries[size_t((form.FCurrent + 2) % n)]->Bitmap.reset();
            form.FEntries[size_t((form.FCurrent + 3) % n)]->Bitmap.reset();
            loaderStarted = 0;
            bool handled = false;
            form.ScrollBox1MouseWheelDown(form.ScrollBox1, Qt::NoModifier, QPoint(), handled);
            const double stepped = bench::nowMs();
            if (!bench::serveUntil([&] { return loaderStarted > 0; }, 10000)) {
                std::fprintf(stderr, "no read-ahead after the step\n");
                return 1;
            }
            readAheadLate.add(loaderStarted - stepped - kQuietMs);

            // A release after the fall: the loader runs, free memory falls to the threshold.
            bench::serveUntil([&] { return false; }, 20 + 10 * trial);
            released = 0;
            double loaderEnded = 0;
            const double fell = bench::nowMs();
            viewer.memory->freeFraction = double(form.FMemoryThreshold);
            bench::serveUntil(
                [&] {
                    if (loaderEnded == 0 && !form.FLoading.load(std::memory_order_acquire))
                        loaderEnded = bench::nowMs();
                    if (released > 0)
                        viewer.memory->freeFraction = -1; // one release is enough to see
                    return released > 0;
                },
                10000);
            if (released == 0) {
                std::fprintf(stderr,
                    "no release after free memory fell (%d of %d cached, loader %s, free %.4f)\n",
                    cachedCount(form), n, form.FLoading.load() ? "running" : "ended", form.ProbeMemory());
                return 1;
            }
            releaseRaw.add(released - fell);
            releaseLate.add(released - std::max(fell, loaderEnded));
            viewer.memory->freeFraction = -1;
            if (!bench::serveUntil([&] { return allCached(form); }, 120000)) {
                std::fprintf(stderr, "the read-ahead did not cache the folder again\n");
                return 1;
            }

            // The memory text at rest, at a moment unrelated to the poll.
            bench::serveFor(150 + 37 * trial);
            const QString text = form.StatusBar1->panelText(0);
            const double changed = bench::nowMs();
            viewer.memory->freeFraction = 0.5 + 0.01 * trial;
            if (!bench::serveUntil([&] { return form.StatusBar1->panelText(0) != text; }, 10000)) {
                std::fprintf(stderr, "the memory text did not follow\n");
                return 1;
            }
            textLate.add(bench::nowMs() - changed);
            viewer.memory->freeFraction = -1;
            // The reference for the read-ahead's start, measured at rest.
            timerLate.add(timerLateness(kQuietMs));
        }
    }

    bench::printHeader("Idle CPU, 20 pictures cached, memory plentiful");
    std::printf("  %d pictures of %d x %d cached; %d s at rest per round\n", int(files.size()), width, height,
        kIdleMs / 1000);
    bench::printFigure("CPU, no folder open (reference)", emptyCpu, "% ");
    bench::printFigure("CPU, a bare 1 ms timer (reference)", timerCpu, "% ");
    bench::printFigure("CPU, a 1 ms timer probing memory (reference)", timerProbeCpu, "% ");
    bench::printFigure("CPU, whole folder cached", cachedCpu, "% ");
    bench::printFigure("idle passes a second", passRate, "/s");
    bench::printFigure("status-bar paints a second", paintRate, "/s");
    bench::printFigure("wall time in one pass", passTime, "ms");
    bench::printFigure("CPU, cached, free memory held still", steadyCpu, "% ");
    bench::printFigure("status-bar paints a second, held still", steadyPaintRate, "/s");
    bench::printFigure("CPU, cached, free memory moving every probe", movingCpu, "% ");
    bench::printFigure("status-bar paints a second, moving", movingPaintRate, "/s");
    bench::printFigure("one refresh of the memory text (1 MB moved)", textRefresh, "ms");
    bench::printFigure("one refresh with nothing changed (reference)", noRefresh, "ms");
    bench::printRatio("CPU share of one core at rest", cachedCpu.median() / 100.0, 0.003, true);
    bench::printRatio("the same, free memory moving every probe", movingCpu.median() / 100.0, 0.003, true);

    bench::printHeader("Wake-ups of the idle driver");
    bench::printFigure("read-ahead start after the quiet time", readAheadLate, "ms");
    bench::printFigure("a bare precise timer, lateness (reference)", timerLate, "ms");
    bench::printFigure("release after the fall, from the fall", releaseRaw, "ms");
    bench::printFigure("release after the fall, from fall or loader end", releaseLate, "ms");
    bench::printFigure("memory text after a change at rest", textLate, "ms");
    bench::printRatio("read-ahead start, worst (ms)", readAheadLate.max(), 5, true);
    bench::printRatio("release after the fall, worst (ms)", releaseLate.max(), 150, true);
    bench::printRatio("memory text, worst (ms)", textLate.max(), 150, true);
    return 0;
}
