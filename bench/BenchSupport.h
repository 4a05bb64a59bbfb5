#pragma once

// What the benchmarks share: timing, medians, process CPU and resident memory, the picture to
// measure on, a main window built as the program builds it, and the report lines.
//
// Every benchmark measures the program and a reference in the same run, alternating the two
// so that a busy machine slows both alike, and prints the ratio of the medians against its
// target. None of this is a test: the figures vary with the machine and its load.

#include "app/MainUnit.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QApplication;

namespace bench {

// Milliseconds on the monotonic clock.
double nowMs();
// CPU time of the whole process (every thread), in milliseconds.
double processCpuMs();
// Resident set size of the process, in bytes (/proc/self/statm).
std::uint64_t residentBytes();

struct Samples {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const;
    double min() const;
    double max() const;
};

// Command-line options every benchmark understands:
//   --image FILE     the 24-megapixel JPEG to measure on (default: the project's own sample,
//                    made by make-samples into a temporary folder)
//   --rounds N       how many alternating rounds to time
//   --fit CODE       the viewer's fit mode (the settings file's code; default 0, fit to window)
struct Options {
    QString image;
    int rounds = 0;
    int fit = 0;
};
// Reads argv before any QApplication exists (prepareProcess must come first).
Options parseOptions(int argc, char** argv, int defaultRounds);

// The picture to measure on: options.image, or the 24-megapixel sample of make-samples.
// The folder it makes lives as long as the returned object.
struct BenchImage {
    QString path;
    std::unique_ptr<QTemporaryDir> samples;
};
BenchImage benchImage(const Options& options);

// Prepares the process as the program's entry point does before any bitmap exists (the
// allocator's mapping threshold), and the platform: the offscreen platform with one
// 1920 x 1080 screen unless QT_QPA_PLATFORM already names one (run under Xvfb with
// QT_QPA_PLATFORM=xcb). Call before the QApplication is made. `screens` replaces the offscreen
// platform's screen list (its JSON array of screen objects).
void prepareProcess(QTemporaryDir& scratch, const char* screens = nullptr);

// A memory status that reports the system's figures, or a shortage on request, or a free
// fraction of the system's total set by the benchmark (negative: the system's own figure).
// With wobble set, a set fraction moves by one megabyte on every other query: a busy machine
// whose free figure changes at every probe.
class SwitchableMemory : public IMemoryStatus {
public:
    std::atomic<bool> shortage { false };
    std::atomic<double> freeFraction { -1 };
    std::atomic<bool> wobble { false };
    void GlobalMemoryStatusEx(MEMORYSTATUSEX& status) override;

private:
    std::atomic<quint64> m_queries { 0 };
};

// The main window as the program builds it, with the system's services, its settings file in
// scratch (fit code and quiet time as given), and the memory status switchable.
struct Viewer {
    std::shared_ptr<SwitchableMemory> memory;
    std::unique_ptr<TMainForm> form;
};
Viewer makeViewer(
    QTemporaryDir& scratch, int fitCode, int timeDelayMs, const QString& fileToOpen = QString());

// Writes count copies of source into folder, named 00.jpg, 01.jpg, ... (the source's suffix).
QStringList copyPictures(const QString& source, const QString& folder, int count);

// Serves events until done() holds or timeoutMs passes; returns whether done() held.
bool serveUntil(const std::function<bool()>& done, int timeoutMs);
// Serves events for ms milliseconds.
void serveFor(int ms);

// Bytes of one picture's pixels.
std::uint64_t pictureBytes(const QImage& image);

// The report: one line per figure, then one per ratio with its target.
void printHeader(const char* title);
void printFigure(const char* name, const Samples& samples, const char* unit = "ms");
void printValue(const char* name, double value, const char* unit);
// Prints "ratio" as value against target; atMost says which side passes. Returns whether it holds.
bool printRatio(const char* name, double value, double target, bool atMost);

} // namespace bench
