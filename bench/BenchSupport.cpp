/*
 * Supplies the benchmarks with clocks, sample statistics, a picture to decode, a viewer whose free
 * memory can be dictated, and the printed report. The options are parsed first, then the process
 * is prepared before Qt's application object exists, and only then are pictures and viewers made.
 * The scratch folder passed between these steps holds both the screen configuration and the
 * settings file, so it has to outlast the viewer. Setup that cannot supply a picture ends the
 * program with status 2, since nothing could be measured.
 */
#include "bench/BenchSupport.h"

#include "platform/MemoryStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <unistd.h>

namespace bench {

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Seconds and nanoseconds both become milliseconds: 2 s and 500,000,000 ns give 2000 + 500 =
    // 2500.
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

std::uint64_t residentBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int got = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    // The second field counts pages, not bytes: 5000 resident pages of 4096 bytes are 20,480,000.
    // Zero stands for a figure that could not be read.
    return got == 2 ? resident * std::uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

double Samples::median() const
{
    if (values.empty())
        return 0;
    // A copy is sorted, so the samples keep the order of their rounds. With 4, 1, 3, 2 the two
    // middle values 2 and 3 give 2.5.
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Samples::min() const
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double Samples::max() const
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

Options parseOptions(int argc, char** argv, int defaultRounds)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    Options o;
    o.rounds = defaultRounds;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--image") && i + 1 < arguments.size()) {
            o.image = arguments.at(++i);
        } else if (a == QLatin1String("--rounds") && i + 1 < arguments.size()) {
            // Text that is no number converts to 0, so "abc" and "-3" alike end up as one round.
            o.rounds = std::max(1, arguments.at(++i).toInt());
        } else if (a == QLatin1String("--fit") && i + 1 < arguments.size()) {
            o.fit = arguments.at(++i).toInt();
        } else {
            // An option given last without its value lands here too, because the i + 1 test fails
            // for it.
            std::fprintf(stderr, "usage: %s [--image FILE.jpg] [--rounds N] [--fit 0-3]\n",
                qPrintable(arguments.at(0)));
            std::exit(2);
        }
    }
    return o;
}

BenchImage benchImage(const Options& options)
{
    BenchImage image;
    if (!options.image.isEmpty()) {
        image.path = QFileInfo(options.image).absoluteFilePath();
        if (!QFileInfo(image.path).isFile()) {
            std::fprintf(stderr, "no such picture: %s\n", qPrintable(image.path));
            std::exit(2);
        }
        return image;
    }
    image.samples = std::make_unique<QTemporaryDir>();
    QProcess make;
    make.start(QStringLiteral(BENCH_MAKE_SAMPLES), { image.samples->path() });
    // A program that cannot be started also makes the wait return false, as does one still running
    // after two minutes.
    if (!make.waitForFinished(120000) || make.exitCode() != 0) {
        std::fprintf(stderr, "make-samples failed\n");
        std::exit(2);
    }
    image.path = image.samples->filePath(QStringLiteral("04-mountains-24mp.jpg"));
    if (!QFileInfo(image.path).isFile()) {
        std::fprintf(stderr, "make-samples wrote no 24-megapixel sample\n");
        std::exit(2);
    }
    return image;
}

void prepareProcess(QTemporaryDir& scratch, const char* screens)
{
    // The same threshold as the program's entry point: every bitmap buffer is a mapping of
    // its own, given back to the system when the bitmap is freed.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString config = scratch.filePath(QStringLiteral("screen.json"));
        QFile f(config);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(R"({"screens":)");
            // The caller's text goes in unchecked between the braces, so it must be a complete
            // JSON array.
            f.write(screens ? screens
                            : R"([{"name":"bench","x":0,"y":0,"width":1920,"height":1080,)"
                              R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}])");
            f.write("}");
            f.close();
        }
        // Qt reads this variable when the application object is constructed; set later, it would
        // have no effect.
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    }
}

// The real figures are fetched first and only the available amount is replaced, so the total stays
// true. A shortage wins over a set fraction and leaves one hundredth of the total.
void SwitchableMemory::GlobalMemoryStatusEx(MEMORYSTATUSEX& status)
{
    static ProcMemoryStatus system;
    system.GlobalMemoryStatusEx(status);
    if (shortage)
        status.ullAvailPhys = status.ullTotalPhys / 100;
    else if (const double fraction = freeFraction.load(); fraction >= 0) {
        status.ullAvailPhys = quint64(double(status.ullTotalPhys) * fraction);
        // The counter advances only while wobble is set. Its first query makes it 1, which is odd,
        // and adds the megabyte; the second makes it 2 and adds nothing.
        if (wobble.load() && (++m_queries & 1) != 0)
            status.ullAvailPhys += 1024 * 1024;
    }
}

Viewer makeViewer(QTemporaryDir& scratch, int fitCode, int timeDelayMs, const QString& fileToOpen)
{
    const QString settings = scratch.filePath(QStringLiteral("vantiro.ini"));
    QFile f(settings);
    // Truncating discards what an earlier viewer left in the same scratch folder, so each one
    // starts from these settings alone.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(QStringLiteral("[Window]\nFit=%1\n[Buffer]\nTimeDelay=%2\nMemoryThreshold=0.2\n")
                    .arg(fitCode)
                    .arg(timeDelayMs)
                    .toUtf8());
        f.close();
    }
    QStringList arguments { QCoreApplication::applicationFilePath() };
    if (!fileToOpen.isEmpty())
        arguments << fileToOpen;
    TServices services = TServices::system(arguments);
    Viewer viewer;
    viewer.memory = std::make_shared<SwitchableMemory>();
    // Both services get the same object, so one switch by the benchmark reaches both.
    services.memory = viewer.memory;
    services.watchMemory = viewer.memory;
    services.settingsPath = settings;
    services.help.reset();
    viewer.form = CreateForm(std::move(services));
    return viewer;
}

QStringList copyPictures(const QString& source, const QString& folder, int count)
{
    QDir().mkpath(folder);
    const QString suffix = QFileInfo(source).suffix();
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path
            = QStringLiteral("%1/%2.%3").arg(folder).arg(i, 2, 10, QLatin1Char('0')).arg(suffix);
        // QFile::copy refuses to overwrite, so a leftover from an earlier run has to go first.
        QFile::remove(path);
        if (!QFile::copy(source, path)) {
            std::fprintf(stderr, "cannot copy %s to %s\n", qPrintable(source), qPrintable(path));
            std::exit(2);
        }
        paths << path;
    }
    return paths;
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. The timeout is looked at only between passes, so a long event handler can overrun it.
bool serveUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The short sleep keeps the wait from spinning on a processor that the measured threads
        // may need.
        if (!done())
            usleep(500);
    }
    return true;
}

void serveFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::uint64_t pictureBytes(const QImage& image)
{
    // Row padding counts: a 3-pixel row of 24-bit colour allocated by QImage takes 12 bytes, not
    // 9.
    return std::uint64_t(image.sizeInBytes());
}

void printHeader(const char* title)
{
    std::printf("\n== %s ==\n", title);
}

void printFigure(const char* name, const Samples& samples, const char* unit)
{
    std::printf("  %-44s median %9.2f %s   min %9.2f   max %9.2f   (n=%zu)\n", name, samples.median(), unit,
        samples.min(), samples.max(), samples.values.size());
}

void printValue(const char* name, double value, const char* unit)
{
    std::printf("  %-44s %9.2f %s\n", name, value, unit);
}

bool printRatio(const char* name, double value, double target, bool atMost)
{
    // A value equal to its target holds either way. The comparison uses full precision, so 1.0204
    // against at most 1.02 prints as 1.020 and still does not hold.
    const bool holds = atMost ? value <= target : value >= target;
    std::printf("  RATIO %-38s %9.3f   target %s %.3f   %s\n", name, value, atMost ? "<=" : ">=", target,
        holds ? "holds" : "DOES NOT HOLD");
    std::fflush(stdout);
    return holds;
}

} // namespace bench
