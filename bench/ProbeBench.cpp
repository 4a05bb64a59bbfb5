// The memory probe: one query of the status the idle pass reads about a thousand times a
// second, as the viewer makes it (the machine's figures and those of the process's memory
// control groups), against the machine-only probe (/proc/meminfo alone, the probe before the
// control groups were read). Blocks of queries alternate between them; the ratios are of the
// medians of the time per query. The third probe reads a fake group tree with a limit at two
// levels, far tighter than the machine: the cost when a container or a slice sets a limit
// (its files are ordinary files, so that line shows the probe's own work).

#include "bench/BenchSupport.h"
#include "platform/MemoryStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double perQueryUs(ProcMemoryStatus& probe, int queries)
{
    MEMORYSTATUSEX status;
    const double t0 = bench::nowMs();
    for (int i = 0; i < queries; ++i)
        probe.GlobalMemoryStatusEx(status);
    return (bench::nowMs() - t0) * 1000.0 / queries;
}

void put(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::parseOptions(argc, argv, 30);
    constexpr int kQueries = 2000;

    ProcMemoryStatus real;
    MemoryStatusFiles machineOnlyFiles;
    machineOnlyFiles.selfCgroup.clear();
    machineOnlyFiles.mountInfo.clear();
    ProcMemoryStatus machineOnly(machineOnlyFiles);

    QTemporaryDir scratch;
    const QString t = scratch.path();
    put(t + QStringLiteral("/cgroup"), "0::/a.slice/app\n");
    put(t + QStringLiteral("/mountinfo"),
        "30 22 0:26 / " + QFile::encodeName(t) + "/v2 rw - cgroup2 cgroup2 rw\n");
    put(t + QStringLiteral("/v2/a.slice/app/memory.max"), "734003200\n");
    put(t + QStringLiteral("/v2/a.slice/app/memory.current"), "104857600\n");
    put(t + QStringLiteral("/v2/a.slice/memory.max"), "2147483648\n");
    put(t + QStringLiteral("/v2/a.slice/memory.current"), "1073741824\n");
    MemoryStatusFiles fakeFiles;
    fakeFiles.selfCgroup = QFile::encodeName(t + QStringLiteral("/cgroup")).toStdString();
    fakeFiles.mountInfo = QFile::encodeName(t + QStringLiteral("/mountinfo")).toStdString();
    ProcMemoryStatus limited(fakeFiles);

    bench::Samples machineUs;
    bench::Samples realUs;
    bench::Samples limitedUs;
    perQueryUs(real, kQueries); // warm up
    perQueryUs(machineOnly, kQueries);
    for (int round = 0; round < options.rounds; ++round) {
        machineUs.add(perQueryUs(machineOnly, kQueries));
        realUs.add(perQueryUs(real, kQueries));
        limitedUs.add(perQueryUs(limited, kQueries));
    }

    bench::printHeader("Memory probe: one query, with the control groups against the machine only");
    std::printf("  %d control groups with a limit file found for this process\n", real.groupCount());
    bench::printFigure("machine only (/proc/meminfo)", machineUs, "us");
    bench::printFigure("this process's groups read too", realUs, "us");
    bench::printFigure("a fake two-level group tree with limits", limitedUs, "us");
    bench::printRatio("with groups / machine only", realUs.median() / machineUs.median(), 1.05, true);
    bench::printRatio(
        "fake limited tree / machine only", limitedUs.median() / machineUs.median(), 1.05, true);
    return 0;
}
