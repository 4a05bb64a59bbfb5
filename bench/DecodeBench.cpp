// JPEG decode speed: the program's JPEG class (decodeJpegPicture) and its plug-in way (the
// IFJPEGX.SPI plug-in through the program's plug-in path, then the DIB transfer) against
// TurboJPEG's tjDecompress2 into a plain malloc'd buffer, on the same file in the same run.
//
// Each side does the whole job from the file on disk (in the page cache) to the full-size
// picture in memory: read the file, decode. The reference decodes to 3-byte RGB, the layout
// the JPEG class produces. A second pair decodes from memory only, to show what the file
// handling and header checks of the JPEG class cost on their own. A last figure is the JPEG
// class as a step or the start waits for it (a WaitedDecode: in bands on several threads),
// against the same class on its one thread. And what a fresh decoder for every file costs
// (the JPEG class starts each file on a fresh TurboJPEG handle, so that nothing of one file
// reaches the next): TurboJPEG from memory with a new handle for every decode against one
// handle kept for the run, on the picture and on a 640 x 480 photo.

#include "bench/BenchSupport.h"

#include "cache/Decoding.h"
#include "codecs/DibTransfer.h"
#include "codecs/JpegDecode.h"
#include "codecs/JpegSplitDecode.h"
#include "codecs/WaitedDecode.h"
#include "platform/MemoryStatus.h"
#include "platform/Processors.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <string>

#include <turbojpeg.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<unsigned char> readFile(const QString& path)
{
    std::vector<unsigned char> data;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    struct stat info;
    if (::fstat(fd, &info) == 0) {
        data.resize(size_t(info.st_size));
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t got = ::read(fd, data.data() + done, data.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += size_t(got);
        }
        data.resize(done);
    }
    ::close(fd);
    return data;
}

// The reference: TurboJPEG alone, one handle for the run, or a new one for every decode.
class Reference {
public:
    explicit Reference(bool freshEachDecode = false)
        : m_handle(tjInitDecompress())
        , m_fresh(freshEachDecode)
    {
    }
    ~Reference() { tjDestroy(m_handle); }

    // Decodes data into a fresh malloc'd buffer, then frees it; returns the picture's bytes.
    size_t decode(const unsigned char* data, size_t size)
    {
        if (m_fresh) {
            tjDestroy(m_handle);
            m_handle = tjInitDecompress();
        }
        int width = 0;
        int height = 0;
        int subsampling = 0;
        int colourspace = 0;
        if (tjDecompressHeader3(
                m_handle, data, (unsigned long)size, &width, &height, &subsampling, &colourspace)
            != 0)
            fail();
        const size_t bytes = size_t(width) * size_t(height) * 3;
        auto* out = static_cast<unsigned char*>(std::malloc(bytes));
        if (!out)
            fail();
        if (tjDecompress2(m_handle, data, (unsigned long)size, out, width, 0, height, TJPF_RGB, 0) != 0)
            fail();
        // Touch the result so the work cannot be left out.
        volatile unsigned char sink = out[bytes / 2];
        (void)sink;
        std::free(out);
        return bytes;
    }

private:
    [[noreturn]] void fail()
    {
        std::fprintf(stderr, "TurboJPEG: %s\n", tjGetErrorStr2(m_handle));
        std::exit(1);
    }
    tjhandle m_handle;
    bool m_fresh;
};

// One handle for the run against a fresh handle for every decode, alternating, from memory.
void measureFreshHandles(
    const std::vector<unsigned char>& bytes, int rounds, bench::Samples& kept, bench::Samples& fresh)
{
    Reference keptHandle;
    Reference freshHandle(true);
    keptHandle.decode(bytes.data(), bytes.size());
    for (int round = 0; round < rounds; ++round) {
        double t = bench::nowMs();
        keptHandle.decode(bytes.data(), bytes.size());
        kept.add(bench::nowMs() - t);
        t = bench::nowMs();
        freshHandle.decode(bytes.data(), bytes.size());
        fresh.add(bench::nowMs() - t);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::parseOptions(argc, argv, 15);
    QTemporaryDir scratch;
    bench::prepareProcess(scratch);
    QCoreApplication app(argc, argv);
    const bench::BenchImage image = bench::benchImage(options);
    const QStringList pluginDirs { QStringLiteral(BENCH_PLUGIN_DIR) };

    Reference reference;
    const std::vector<unsigned char> bytes = readFile(image.path);
    ProcMemoryStatus memory;
    const quint64 available = availableBytesOf(memory);

    // One untimed round of each: page cache, the decoder handles, the plug-in's first load.
    const QImage first = decodeJpegPicture(image.path, available);
    reference.decode(bytes.data(), bytes.size());
    {
        PluginDecode plugin;
        if (plugin.open(pluginDirs, image.path) != PluginOutcome::Picture) {
            std::fprintf(stderr, "the plug-in did not decode %s (looked in %s)\n", qPrintable(image.path),
                BENCH_PLUGIN_DIR);
            return 1;
        }
    }

    bench::Samples ours;
    bench::Samples plugin;
    bench::Samples tj;
    bench::Samples oursMemory;
    bench::Samples tjMemory;
    bench::Samples waited;
    // The waited decode on 8 threads (or as many as the process may use) and on 2.
    const int most = std::min(8, usableProcessors());
    bench::Samples waitedMost;
    bench::Samples waitedTwo;
    for (int round = 0; round < options.rounds; ++round) {
        double t = bench::nowMs();
        {
            const QImage picture = decodeJpegPicture(image.path, available);
            ours.add(bench::nowMs() - t);
        }

        t = bench::nowMs();
        {
            ImageEntry entry;
            PluginDecode decode;
            // The calls LoadCurrent makes on the plug-in way.
            if (decode.open(pluginDirs, image.path) != PluginOutcome::Picture
                || !applyDib(entry, decode, available))
                return 1;
            plugin.add(bench::nowMs() - t);
        }

        t = bench::nowMs();
        {
            const std::vector<unsigned char> data = readFile(image.path);
            reference.decode(data.data(), data.size());
            tj.add(bench::nowMs() - t);
        }

        t = bench::nowMs();
        {
            const QImage picture = decodeJpegData(bytes.data(), bytes.size(), image.path, available);
            oursMemory.add(bench::nowMs() - t);
        }

        t = bench::nowMs();
        reference.decode(bytes.data(), bytes.size());
        tjMemory.add(bench::nowMs() - t);

        // The same file decoded as a step or the start waits for it: in bands.
        t = bench::nowMs();
        {
            const WaitedDecode scope(usableProcessors());
            const QImage picture = decodeJpegPicture(image.path, available);
            waited.add(bench::nowMs() - t);
        }
        t = bench::nowMs();
        {
            const WaitedDecode scope(most);
            const QImage picture = decodeJpegPicture(image.path, available);
            waitedMost.add(bench::nowMs() - t);
        }
        t = bench::nowMs();
        {
            const WaitedDecode scope(2);
            const QImage picture = decodeJpegPicture(image.path, available);
            waitedTwo.add(bench::nowMs() - t);
        }
    }

    // The phases of the split decode on `most` threads, from memory.
    bench::Samples walkPhase, syncPhase, fixupPhase, bandPhase;
    const char* declined = nullptr;
    {
        JpegDecoder decoder;
        JpegHeader header;
        decoder.inspect(bytes.data(), bytes.size(), available, 3, header);
        for (int round = 0; round < options.rounds; ++round) {
            QImage picture = zeroFilledImage(int(header.width), int(header.height), QImage::Format_RGB888);
            JpegStatus status = JpegStatus::Corrupt;
            std::string message;
            JpegSplitReport report;
            if (decodeJpegSplit(
                    bytes.data(), bytes.size(), header, most, picture, status, message, 1, nullptr, &report)
                == JpegSplit::Declined) {
                declined = report.declined;
                break;
            }
            walkPhase.add(report.walkMs);
            syncPhase.add(report.syncMs);
            fixupPhase.add(report.fixupMs);
            bandPhase.add(report.bandsMs);
        }
    }

    bench::Samples keptHandle;
    bench::Samples freshHandle;
    measureFreshHandles(bytes, options.rounds, keptHandle, freshHandle);
    // A small photo, where the handle's making weighs most (one of the samples, when the
    // benchmark made them).
    bench::Samples keptSmall;
    bench::Samples freshSmall;
    const std::vector<unsigned char> small = image.samples
        ? readFile(image.samples->path() + QStringLiteral("/02-sunset.jpg"))
        : std::vector<unsigned char>();
    if (!small.empty())
        measureFreshHandles(small, options.rounds * 20, keptSmall, freshSmall);

    bench::printHeader("JPEG decode");
    std::printf("  %s: %d x %d, %.1f MB\n", qPrintable(image.path), first.width(), first.height(),
        double(bytes.size()) / 1e6);
    bench::printFigure("TurboJPEG tjDecompress2, file to buffer", tj);
    bench::printFigure("JPEG class (decodeJpegPicture)", ours);
    bench::printFigure("plug-in way (IFJPEGX.SPI + DIB transfer)", plugin);
    bench::printFigure("TurboJPEG from memory", tjMemory);
    bench::printFigure("JPEG class from memory (decodeJpegData)", oursMemory);
    bench::printFigure("JPEG class, waited for (in bands)", waited);
    char name[96];
    std::snprintf(name, sizeof name, "JPEG class, waited for on %d threads", most);
    bench::printFigure(name, waitedMost);
    bench::printFigure("JPEG class, waited for on 2 threads", waitedTwo);
    if (declined != nullptr) {
        std::printf("  the split decode declined the picture: %s\n", declined);
    } else {
        std::snprintf(name, sizeof name, "split on %d threads: walks of the chunks", most);
        bench::printFigure(name, walkPhase);
        bench::printFigure("  walks on to the next chunk", syncPhase);
        bench::printFigure("  fix-up and walks to the entry points", fixupPhase);
        bench::printFigure("  band decodes", bandPhase);
    }
    bench::printFigure("TurboJPEG from memory, one handle", keptHandle);
    bench::printFigure("TurboJPEG from memory, fresh handle", freshHandle);
    if (!small.empty()) {
        bench::printFigure("640 x 480 photo, one handle", keptSmall);
        bench::printFigure("640 x 480 photo, fresh handle", freshSmall);
    }
    // Speed is the inverse of time: reference time over ours.
    bench::printRatio("JPEG class speed / TurboJPEG", tj.median() / ours.median(), 0.95, false);
    bench::printRatio("plug-in way speed / TurboJPEG", tj.median() / plugin.median(), 0.85, false);
    bench::printRatio(
        "(from memory) JPEG class / TurboJPEG", tjMemory.median() / oursMemory.median(), 0.95, false);
    // The bands pay off where a core is free beside the decode's own.
    bench::printRatio("waited decode time / JPEG class time", waited.median() / ours.median(), 0.85, true);
    // Every core on one picture: the split decode against TurboJPEG on one thread.
    std::snprintf(name, sizeof name, "waited decode on %d threads / TurboJPEG time", most);
    bench::printRatio(name, waitedMost.median() / tj.median(), 0.30, true);
    bench::printRatio(
        "waited decode on 2 threads / TurboJPEG time", waitedTwo.median() / tj.median(), 0.60, true);
    // A fresh decoder for every file must cost next to nothing.
    bench::printRatio(
        "fresh handle time / one handle", freshHandle.median() / keptHandle.median(), 1.02, true);
    if (!small.empty())
        bench::printRatio("(640 x 480) fresh handle time / one handle",
            freshSmall.median() / keptSmall.median(), 1.02, true);
    return 0;
}
