// The cost of true colours: a 24-MP JPEG that embeds an Adobe RGB profile, decoded as the
// viewer decodes it (the decode path, which converts it to the display's sRGB while it
// decodes), against the same file decoded by the JPEG class alone, without the conversion, in
// the same run; and the untagged file through the decode path against the JPEG class alone
// (the read of the file's head that finds no profile). Both as the read-ahead decodes (one
// decoding thread) and as a step waits for it (in bands), on the usable processors; the same
// again with the process held to two of them (its affinity, set and reset in every round) and
// the conversion given two threads; and with the conversion on one thread, which runs after
// the decode. Then what the overlap costs the decode: its one band of libjpeg scanlines,
// which gives the rows in order, against TurboJPEG's one call for the whole picture, which
// the plain way takes otherwise. Last, the conversion alone: Qt's colour transform as the
// viewer runs it, on one thread, against Little CMS's on the same picture.

#include "bench/BenchSupport.h"

#include "cache/Decoding.h"
#include "cache/ImageEntry.h"
#include "codecs/DibTransfer.h"
#include "codecs/JpegBandedDecode.h"
#include "codecs/JpegDecode.h"
#include "codecs/JpegPlainDecode.h"
#include "codecs/PictureColours.h"
#include "codecs/PictureFile.h"
#include "codecs/WaitedDecode.h"
#include "platform/MemoryStatus.h"
#include "platform/Processors.h"

#include <QCoreApplication>
#include <QFile>

#ifdef BENCH_LCMS2
#include <lcms2.h>
#endif

#include <cstdio>
#include <optional>
#include <sched.h>
#include <string>

namespace {

const char* const adobeRgbProfile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The JPEG with the profile in APP2 "ICC_PROFILE" segments right after its SOI marker.
QByteArray withProfile(const QByteArray& jpeg, const QByteArray& profile)
{
    constexpr qsizetype chunkBytes = 65519;
    const int count = int((profile.size() + chunkBytes - 1) / chunkBytes);
    QByteArray out = jpeg.left(2);
    for (int k = 0; k < count; ++k) {
        const QByteArray part = profile.mid(k * chunkBytes, chunkBytes);
        const qsizetype length = 2 + 12 + 2 + part.size();
        out += char(0xFF);
        out += char(0xE2);
        out += char(length >> 8);
        out += char(length & 0xFF);
        out += QByteArray("ICC_PROFILE", 12);
        out += char(k + 1);
        out += char(count);
        out += part;
    }
    return out + jpeg.mid(2);
}

// The file through the decode path as the viewer runs it: the way the format table chooses,
// then the conversion to the display's colours.
quint64 availableBytes()
{
    ProcMemoryStatus memory;
    return availableBytesOf(memory);
}

double viewerDecode(const QString& path, int colourThreads)
{
    ImageEntry entry;
    entry.FileName = path;
    entry.Bitmap = std::make_unique<QImage>();
    DecodeRequest request;
    request.availableBytes = availableBytes();
    request.colourThreads = colourThreads;
    const double t = bench::nowMs();
    decodeEntry(entry, request, runHere);
    const double ms = bench::nowMs() - t;
    if (entry.Bitmap->isNull()) {
        std::fprintf(stderr, "%s did not decode\n", qPrintable(path));
        std::exit(1);
    }
    return ms;
}

double classDecode(const QString& path)
{
    const quint64 available = availableBytes();
    const double t = bench::nowMs();
    const QImage picture = decodeJpegPicture(path, available);
    return bench::nowMs() - t;
}

// The file's bytes decoded as the plain way decodes it (one TurboJPEG call) or in one band of
// libjpeg scanlines, as it does when the colours are converted while it decodes; both with the
// helper that maps the pages ahead, into a fresh zero-filled picture.
double plainDecode(const PictureBytes& bytes, bool scanlines)
{
    const double t = bench::nowMs();
    JpegDecoder& decoder = threadJpegDecoder();
    JpegHeader header;
    decoder.inspect(bytes.data(), bytes.size(), availableBytes(), 3, header);
    QImage picture = zeroFilledImage(int(header.width), int(header.height), QImage::Format_RGB888);
    std::string message;
    const JpegStatus status = scanlines
        ? decodeJpegBands(bytes.data(), bytes.size(), header, 1, picture, message)
        : decodeJpegPlain(decoder, bytes.data(), bytes.size(), header, true, picture, message);
    const double ms = bench::nowMs() - t;
    if (status != JpegStatus::Ok) {
        std::fprintf(stderr, "the plain decode failed: %s\n", message.c_str());
        std::exit(1);
    }
    return ms;
}

// The calling thread held to the first two processors of its mask (the threads it starts
// inherit that), and back to the whole mask when it goes.
class TwoProcessors {
public:
    TwoProcessors()
    {
        sched_getaffinity(0, sizeof m_all, &m_all);
        cpu_set_t two;
        CPU_ZERO(&two);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &m_all)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        sched_setaffinity(0, sizeof two, &two);
    }
    ~TwoProcessors() { sched_setaffinity(0, sizeof m_all, &m_all); }
    TwoProcessors(const TwoProcessors&) = delete;
    TwoProcessors& operator=(const TwoProcessors&) = delete;

private:
    cpu_set_t m_all;
};

} // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::parseOptions(argc, argv, 9);
    QTemporaryDir scratch;
    bench::prepareProcess(scratch);
    QCoreApplication app(argc, argv);
    const bench::BenchImage image = bench::benchImage(options);

    const QByteArray profile = readAll(QString::fromLatin1(adobeRgbProfile));
    const QColorSpace adobe = QColorSpace::fromIccProfile(profile);
    if (!adobe.isValid()) {
        std::fprintf(
            stderr, "no usable profile at %s (scripts/setup.sh installs colord-data)\n", adobeRgbProfile);
        return 1;
    }
    const QString untagged = image.path;
    const QString tagged = scratch.filePath(QStringLiteral("tagged.jpg"));
    {
        QFile out(tagged);
        if (!out.open(QIODevice::WriteOnly) || out.write(withProfile(readAll(untagged), profile)) <= 0)
            return 1;
    }
    const int processors = usableProcessors();
    const QImage stored = decodeJpegPicture(tagged, availableBytes());
    if (!needsColourConversion(pictureFileColourSpace(tagged), QColorSpace(QColorSpace::SRgb))) {
        std::fprintf(stderr, "the tagged copy is not taken for Adobe RGB\n");
        return 1;
    }
    // One untimed round of each: page cache, decoder handles, Qt's colour tables.
    viewerDecode(tagged, processors);
    viewerDecode(untagged, processors);

    bench::Samples untaggedClass, untaggedViewer, taggedClass, taggedViewer, taggedViewerOne;
    bench::Samples waitedClass, waitedViewer, qtAlone, lcmsAlone;
    bench::Samples twoClass, twoViewer, twoWaitedClass, twoWaitedViewer;
    bench::Samples plainTurbo, plainScanlines;
    const PictureBytes untaggedBytes(untagged, availableBytes(), jpegBytesNeeded);
#ifdef BENCH_LCMS2
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
    cmsHPROFILE target = cmsCreate_sRGBProfile();
    cmsHTRANSFORM lcms = cmsCreateTransform(source, TYPE_RGB_8, target, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
#endif
    for (int round = 0; round < options.rounds; ++round) {
        untaggedClass.add(classDecode(untagged));
        untaggedViewer.add(viewerDecode(untagged, processors));
        taggedClass.add(classDecode(tagged));
        taggedViewer.add(viewerDecode(tagged, processors));
        taggedViewerOne.add(viewerDecode(tagged, 1));
        {
            const WaitedDecode scope(processors);
            waitedClass.add(classDecode(tagged));
            waitedViewer.add(viewerDecode(tagged, processors));
        }
        {
            const TwoProcessors held;
            twoClass.add(classDecode(tagged));
            twoViewer.add(viewerDecode(tagged, 2));
            const WaitedDecode scope(2);
            twoWaitedClass.add(classDecode(tagged));
            twoWaitedViewer.add(viewerDecode(tagged, 2));
        }
        plainTurbo.add(plainDecode(untaggedBytes, false));
        plainScanlines.add(plainDecode(untaggedBytes, true));
        QImage picture = stored.copy();
        double t = bench::nowMs();
        convertToDisplayColours(picture, adobe, QColorSpace(QColorSpace::SRgb), 1);
        qtAlone.add(bench::nowMs() - t);
#ifdef BENCH_LCMS2
        picture = stored.copy();
        t = bench::nowMs();
        cmsDoTransformLineStride(lcms, picture.constBits(), picture.bits(), cmsUInt32Number(picture.width()),
            cmsUInt32Number(picture.height()), cmsUInt32Number(picture.bytesPerLine()),
            cmsUInt32Number(picture.bytesPerLine()), 0, 0);
        lcmsAlone.add(bench::nowMs() - t);
#endif
    }
#ifdef BENCH_LCMS2
    cmsDeleteTransform(lcms);
    cmsCloseProfile(source);
    cmsCloseProfile(target);
#endif

    bench::printHeader("True colours");
    std::printf("  %s: %d x %d, with an Adobe RGB profile of %lld bytes; %d processors\n",
        qPrintable(untagged), stored.width(), stored.height(), static_cast<long long>(profile.size()),
        processors);
    bench::printFigure("untagged, JPEG class alone", untaggedClass);
    bench::printFigure("untagged, decode path", untaggedViewer);
    bench::printFigure("tagged, read-ahead: JPEG class alone", taggedClass);
    bench::printFigure("tagged, read-ahead: decode path", taggedViewer);
    bench::printFigure("tagged, waited for: JPEG class alone", waitedClass);
    bench::printFigure("tagged, waited for: decode path", waitedViewer);
    bench::printFigure("two processors, read-ahead: JPEG class", twoClass);
    bench::printFigure("two processors, read-ahead: decode path", twoViewer);
    bench::printFigure("two processors, waited for: JPEG class", twoWaitedClass);
    bench::printFigure("two processors, waited for: decode path", twoWaitedViewer);
    bench::printFigure("tagged, conversion on one thread, after", taggedViewerOne);
    bench::printFigure("plain decode, TurboJPEG's one call", plainTurbo);
    bench::printFigure("plain decode, one band of scanlines", plainScanlines);
    bench::printFigure("conversion alone, Qt, one thread", qtAlone);
#ifdef BENCH_LCMS2
    bench::printFigure("conversion alone, Little CMS, one thread", lcmsAlone);
#endif
    bench::printRatio(
        "untagged: decode path / JPEG class", untaggedViewer.median() / untaggedClass.median(), 1.02, true);
    bench::printRatio(
        "read-ahead: with conversion / without", taggedViewer.median() / taggedClass.median(), 1.15, true);
    bench::printRatio(
        "waited for: with conversion / without", waitedViewer.median() / waitedClass.median(), 1.15, true);
    bench::printRatio(
        "scanlines / TurboJPEG's call", plainScanlines.median() / plainTurbo.median(), 1.02, true);
    // On two processors the conversion's own processor time, about three times the decode's,
    // cannot hide: the least the read-ahead can take is the decode and the conversion shared
    // out over both.
    std::printf("  two processors, read-ahead: with / without %.2f (shared out over both at best: %.2f)\n",
        twoViewer.median() / twoClass.median(),
        std::max(1.0, (twoClass.median() + qtAlone.median()) / (2 * twoClass.median())));
    std::printf("  two processors, waited for: with / without %.2f\n",
        twoWaitedViewer.median() / twoWaitedClass.median());
    std::printf("  conversion on one thread, after the decode / without: %.2f\n",
        taggedViewerOne.median() / taggedClass.median());
#ifdef BENCH_LCMS2
    std::printf("  Little CMS / Qt, the conversion alone: %.2f\n", lcmsAlone.median() / qtAlone.median());
#endif
    return 0;
}
