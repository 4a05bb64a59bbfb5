// Idle CPU: the viewer with every picture of a 20-picture folder cached and memory plentiful,
// left alone for a few seconds: the process's CPU time over the wall time. The idle pass runs
// about a thousand times a second all the while (one memory probe and one status-bar
// refresh each). The references: the same viewer idling before any folder is open, when the
// idle driver does not run at all, and the floor of the design itself, a bare 1 ms timer with
// and without a memory probe per tick.

#include "bench/BenchSupport.h"

#include "platform/MemoryStatus.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

struct IdleFigure {
    double cpuPercent = 0;
    double passesPerSecond = 0;
    double statusPaintsPerSecond = 0;
};

IdleFigure idleFor(TMainForm& form, const quint64& passes, int ms)
{
    const quint64 passesBefore = passes;
    const quint64 paintsBefore = form.StatusBar1->paintCount();
    const double cpu0 = bench::processCpuMs();
    const double t0 = bench::nowMs();
    bench::serveFor(ms);
    const double wall = bench::nowMs() - t0;
    IdleFigure f;
    f.cpuPercent = 100.0 * (bench::processCpuMs() - cpu0) / wall;
    f.passesPerSecond = double(passes - passesBefore) * 1000.0 / wall;
    f.statusPaintsPerSecond = double(form.StatusBar1->paintCount() - paintsBefore) * 1000.0 / wall;
    return f;
}

// The floor of the design, measured alike: a 1 ms precise timer with an empty slot (the
// pacing of the idle passes alone), and the same timer reading the memory figures on every
// tick (the pacing plus the probe).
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

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::parseOptions(argc, argv, 3);
    QTemporaryDir scratch;
    bench::prepareProcess(scratch);
    QApplication app(argc, argv);
    const bench::BenchImage image = bench::benchImage(options);
    const QStringList files = bench::copyPictures(image.path, scratch.filePath(QStringLiteral("idle")), 20);

    constexpr int kIdleMs = 5000;
    bench::Samples timerCpu;
    bench::Samples timerProbeCpu;
    bench::Samples emptyCpu;
    bench::Samples cachedCpu;
    bench::Samples passRate;
    bench::Samples paintRate;
    int width = 0;
    int height = 0;
    for (int round = 0; round < options.rounds; ++round) {
        bench::Viewer viewer = bench::makeViewer(scratch, options.fit, 500);
        TMainForm& form = *viewer.form;
        quint64 passes = 0;
        const std::function<void(bool&)> pass = form.ApplicationEvents1->OnIdle;
        form.ApplicationEvents1->OnIdle = [&passes, pass](bool& done) {
            ++passes;
            pass(done);
        };
        form.showMaximized();
        bench::serveFor(500);

        // The references: the same viewer with no folder open, and the design's floor.
        emptyCpu.add(idleFor(form, passes, kIdleMs).cpuPercent);
        timerCpu.add(timerFloor(false, kIdleMs));
        timerProbeCpu.add(timerFloor(true, kIdleMs));

        form.OpenDialog1->FileName = files.first();
        form.LoadFolder();
        if (!bench::serveUntil([&] { return allCached(form); }, 120000)) {
            std::fprintf(stderr, "the read-ahead did not cache the folder\n");
            return 1;
        }
        form.Image1->finishDisplayCopy();
        bench::serveFor(200);
        const IdleFigure cached = idleFor(form, passes, kIdleMs);
        cachedCpu.add(cached.cpuPercent);
        passRate.add(cached.passesPerSecond);
        paintRate.add(cached.statusPaintsPerSecond);
        width = form.FEntries[0]->Width;
        height = form.FEntries[0]->Height;
    }

    bench::printHeader("Idle CPU, 20 pictures cached, memory plentiful");
    std::printf("  %d pictures of %d x %d cached; %d s idle per round\n", int(files.size()), width, height,
        kIdleMs / 1000);
    bench::printFigure("CPU, no folder open (reference)", emptyCpu, "% ");
    bench::printFigure("CPU, a bare 1 ms timer (floor)", timerCpu, "% ");
    bench::printFigure("CPU, a 1 ms timer probing memory (floor)", timerProbeCpu, "% ");
    bench::printFigure("CPU, whole folder cached", cachedCpu, "% ");
    bench::printFigure("idle passes a second", passRate, "/s");
    bench::printFigure("status-bar paints a second", paintRate, "/s");
    bench::printRatio("CPU share of one core", cachedCpu.median() / 100.0, 0.03, true);
    return 0;
}
