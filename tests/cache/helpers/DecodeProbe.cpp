// decode_probe: a child process of the corpus and stress tests. It decodes one file by one of
// the program's decode ways, twice, and prints what came of it, so that a crash, a hang or a
// runaway allocation ends only this process.
//
//   decode_probe WAY FILE [--available BYTES] [--address-space BYTES] [--reference PNG]...
//                [--once] [--display WxH] [--then FILE]... [--join-group DIR]
//
// WAY: bmp (loadBmpPicture), jpeg (decodeJpegPicture), plugin (PluginDecode + applyDib of its blocks),
// auto (the choice LoadCurrent makes), dib (FILE holds a 4-byte little-endian info size, the
// info block, then the bits block; applyDib). Output, one line each:
//   OK <width> <height> <depth> <same> <md5>
//                                        same is 1 when both decodes gave identical pixels;
//                                        md5 is of the pixels as 32-bit RGB rows
//   ERR <message>
//   REFUSED                              the plug-in, or the DIB transfer, declined
//   DIFF <n>                             the largest channel difference against the
//                                        reference of matching size (-1 when none matches)
//   PEAK <kB>                            the peak resident set since the probe started: the
//                                        kernel's VmHWM, which (unlike the rusage a parent
//                                        gets) does not count the forked parent's pages
//
// --once decodes once, as the cache does, and prints BASE <kB>, the resident set just before;
// PEAK is then the peak since that moment, and OK gives no <same> and <md5>. --display WxH makes the smooth
// display copy of each picture at that size (widgets/PictureScaling.h), as the picture control does, and lets
// it go. Each --then FILE is decoded after the first by the same way, the pictures before it still held as
// the cache holds them, the free memory asked again for each (unless
// --available gives it); each prints THEN OK <width> <height> or THEN ERR <message>.
// --join-group DIR moves the probe into the control group DIR before anything else.
#include "app/MainUnit.h"
#include "cache/Decoding.h"
#include "codecs/BmpDecode.h"
#include "codecs/JpegDecode.h"
#include "platform/Exceptions.h"
#include "platform/MemoryStatus.h"
#include "widgets/PictureScaling.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PROBE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PROBE_SANITIZED 1
#endif
#endif

namespace {

struct Outcome {
    enum Kind { Picture, Error, Refused } kind = Refused;
    QImage image;
    QString message;
};

Outcome decodeOnce(const QString& way, const QString& path, quint64 available)
{
    Outcome outcome;
    try {
        if (way == QLatin1String("auto")) {
            ImageEntry entry;
            entry.FileName = path;
            entry.Bitmap = std::make_unique<QImage>();
            DecodeRequest request;
            request.pluginDirs = QStringList { QStringLiteral(VANTIRO_PLUGIN_DIR) };
            request.availableBytes = available;
            decodeEntry(entry, request, runHere);
            // Only a refusal leaves the empty bitmap: every picture has pixels.
            if (!entry.Bitmap->isNull()) {
                outcome.image = *entry.Bitmap;
                outcome.kind = Outcome::Picture;
            }
        } else if (way == QLatin1String("bmp")) {
            outcome.image = loadBmpPicture(path, available);
            outcome.kind = Outcome::Picture;
        } else if (way == QLatin1String("jpeg")) {
            outcome.image = decodeJpegPicture(path, available);
            outcome.kind = Outcome::Picture;
        } else if (way == QLatin1String("plugin")) {
            PluginDecode plugin;
            switch (plugin.open(QStringList { QStringLiteral(VANTIRO_PLUGIN_DIR) }, path)) {
            case PluginOutcome::NotLoaded:
                outcome.kind = Outcome::Error;
                outcome.message = QStringLiteral("plug-in not loaded");
                return outcome;
            case PluginOutcome::Refused:
                return outcome;
            case PluginOutcome::Picture:
                break;
            }
            ImageEntry entry;
            entry.FileName = path;
            entry.Bitmap = std::make_unique<QImage>();
            if (applyDib(entry, plugin, available)) {
                outcome.image = *entry.Bitmap;
                outcome.kind = Outcome::Picture;
            }
        } else if (way == QLatin1String("dib")) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("cannot open ") + path);
            const QByteArray bytes = file.readAll();
            if (bytes.size() < 4)
                throw Exception(QStringLiteral("short dib file"));
            const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
            const quint32 infoSize
                = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
            if (infoSize > quint32(bytes.size() - 4))
                throw Exception(QStringLiteral("bad dib file"));
            ImageEntry entry;
            entry.FileName = path;
            entry.Bitmap = std::make_unique<QImage>();
            const auto* info = reinterpret_cast<const BITMAPINFO*>(p + 4);
            const std::size_t bitsSize = std::size_t(bytes.size()) - 4 - infoSize;
            if (applyDib(entry, info, infoSize, p + 4 + infoSize, bitsSize, available)) {
                outcome.image = *entry.Bitmap;
                outcome.kind = Outcome::Picture;
            }
        } else {
            outcome.kind = Outcome::Error;
            outcome.message = QStringLiteral("unknown way ") + way;
        }
    } catch (const Exception& e) {
        outcome.kind = Outcome::Error;
        outcome.image = QImage();
        outcome.message = e.Message();
    }
    return outcome;
}

QByteArray pixelHash(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int row = 0; row < rgb.height(); ++row)
        hash.addData(QByteArrayView(
            reinterpret_cast<const char*>(rgb.constScanLine(row)), qsizetype(rgb.width()) * 4));
    return hash.result().toHex();
}

int maxDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            worst = std::max({ worst, std::abs(qRed(p[col]) - qRed(q[col])),
                std::abs(qGreen(p[col]) - qGreen(q[col])), std::abs(qBlue(p[col]) - qBlue(q[col])) });
        }
    }
    return worst;
}

// A kB figure of /proc/self/status ("VmHWM", "VmRSS"); -1 when it does not read.
long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts the peak resident set (VmHWM) again from the present one.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

bool joinGroup(const QByteArray& dir)
{
    QFile procs(QString::fromLocal8Bit(dir + "/cgroup.procs"));
    return procs.open(QIODevice::WriteOnly) && procs.write(QByteArray::number(qint64(getpid()))) > 0
        && procs.flush();
}

QSize sizeOf(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split('x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
            "usage: decode_probe WAY FILE [--available BYTES] [--address-space BYTES] [--reference "
            "PNG]...\n");
        return 2;
    }
    const QString way = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    std::optional<quint64> givenAvailable;
    QStringList references;
    QStringList then;
    bool once = false;
    QSize display;
    for (int i = 3; i < argc; ++i) {
        const QByteArray option = argv[i];
        if (option == "--once") {
            once = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        const QByteArray value = argv[++i];
        if (option == "--available") {
            givenAvailable = std::strtoull(value.constData(), nullptr, 10);
        } else if (option == "--address-space") {
#ifndef PROBE_SANITIZED
            const rlim_t limit = std::strtoull(value.constData(), nullptr, 10);
            const rlimit as { limit, limit };
            setrlimit(RLIMIT_AS, &as);
#endif
        } else if (option == "--reference") {
            references << QString::fromLocal8Bit(value);
        } else if (option == "--display") {
            display = sizeOf(value);
        } else if (option == "--then") {
            then << QString::fromLocal8Bit(value);
        } else if (option == "--join-group") {
            if (!joinGroup(value)) {
                std::printf("ERR cannot join the control group %s\n", value.constData());
                return 1;
            }
        }
    }
    const rlimit noCore { 0, 0 };
    setrlimit(RLIMIT_CORE, &noCore);
    ProcMemoryStatus memory;
    const auto available = [&] { return givenAvailable ? *givenAvailable : availableBytesOf(memory); };
    const auto decode = [&](const QString& file) {
        Outcome outcome = decodeOnce(way, file, available());
        if (outcome.kind == Outcome::Picture && display.isValid())
            scaleSmooth(outcome.image, display);
        return outcome;
    };

    if (once) {
        std::printf("BASE %ld\n", statusKb("VmRSS"));
        std::fflush(stdout);
        resetPeak();
    }
    const Outcome first = decode(path);
    const Outcome second = once ? first : decode(path);
    std::vector<QImage> held;
    for (const QString& file : then) {
        const Outcome next = decode(file);
        if (next.kind == Outcome::Picture)
            std::printf("THEN OK %d %d\n", next.image.width(), next.image.height());
        else
            std::printf("THEN ERR %s\n", next.message.toUtf8().constData());
        std::fflush(stdout);
        held.push_back(next.image);
    }
    const long peak = statusKb("VmHWM"); // before the checks below, which copy pixels
    switch (first.kind) {
    case Outcome::Picture:
        if (once) // no copy of the pixels is made to hash them: a memory-limited group counts it
            std::printf("OK %d %d %d\n", first.image.width(), first.image.height(), first.image.depth());
        else
            std::printf("OK %d %d %d %d %s\n", first.image.width(), first.image.height(), first.image.depth(),
                second.kind == Outcome::Picture && first.image == second.image ? 1 : 0,
                pixelHash(first.image).constData());
        break;
    case Outcome::Error:
        std::printf("ERR %s\n", first.message.toUtf8().constData());
        break;
    case Outcome::Refused:
        std::printf("REFUSED\n");
        break;
    }
    if (!references.isEmpty()) {
        int best = -1;
        for (const QString& reference : references) {
            const QImage expected(reference);
            if (first.kind == Outcome::Picture && expected.size() == first.image.size()) {
                const int diff = maxDifference(first.image, expected);
                best = best < 0 ? diff : std::min(best, diff);
            }
        }
        std::printf("DIFF %d\n", best);
    }
    std::printf("PEAK %ld\n", peak);
    std::fflush(stdout);
    return 0;
}
