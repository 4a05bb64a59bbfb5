#include "codecs/PictureColours.h"

#include "codecs/PictureFile.h"

#include <QColorTransform>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned char iccSignature[12] = { 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0 };

struct Chunk {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    bool seen = false;
};

// The chunks joined, or empty when they make no whole profile.
QByteArray joinedChunks(const std::array<Chunk, 256>& chunks, int count, bool consistent)
{
    if (!consistent || count == 0)
        return QByteArray();
    qsizetype total = 0;
    for (int k = 1; k <= count; ++k) {
        if (!chunks[std::size_t(k)].seen)
            return QByteArray();
        total += qsizetype(chunks[std::size_t(k)].size);
    }
    QByteArray profile;
    profile.reserve(total);
    for (int k = 1; k <= count; ++k)
        profile.append(reinterpret_cast<const char*>(chunks[std::size_t(k)].data),
            qsizetype(chunks[std::size_t(k)].size));
    return profile;
}

// Qt hands a transform of more than two segments of 65536 pixels to its thread pool; the rows
// of one call stay below that, so a call runs on its caller's thread and the bands choose the
// threads.
constexpr qsizetype kPixelsPerCall = 2 * 65536 - 1;
// Below this many pixels a helper thread costs about what it saves.
constexpr qsizetype kPixelsPerHelper = qsizetype(1) << 20;

int rowsPerCall(int width)
{
    return int(std::max<qsizetype>(1, kPixelsPerCall / std::max(width, 1)));
}

// Rows [first, last) of a 32-bit picture, in place.
void convert32Rows(QImage& picture, const QColorTransform& transform, int first, int last)
{
    const int step = rowsPerCall(picture.width());
    for (int y = first; y < last; y += step) {
        const int rows = std::min(step, last - y);
        QImage strip(picture.scanLine(y), picture.width(), rows, picture.bytesPerLine(), picture.format());
        strip.applyColorTransform(transform);
    }
}

// Rows [first, last) of a 24-bit picture (R, G, B bytes): each strip goes through strip, a
// 32-bit picture of the width, which Qt transforms without a conversion of the whole picture.
void convert24Rows(QImage& picture, const QColorTransform& transform, int first, int last, QImage& strip)
{
    const int width = picture.width();
    const int step = strip.height();
    for (int y = first; y < last; y += step) {
        const int rows = std::min(step, last - y);
        for (int r = 0; r < rows; ++r) {
            const uchar* in = picture.constScanLine(y + r);
            auto* out = reinterpret_cast<QRgb*>(strip.scanLine(r));
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = qRgb(in[0], in[1], in[2]);
        }
        QImage part(strip.scanLine(0), width, rows, strip.bytesPerLine(), QImage::Format_RGB32);
        part.applyColorTransform(transform);
        for (int r = 0; r < rows; ++r) {
            const auto* in = reinterpret_cast<const QRgb*>(strip.constScanLine(r));
            uchar* out = picture.scanLine(y + r);
            for (int x = 0; x < width; ++x, out += 3) {
                out[0] = uchar(qRed(in[x]));
                out[1] = uchar(qGreen(in[x]));
                out[2] = uchar(qBlue(in[x]));
            }
        }
    }
}

} // namespace

QByteArray jpegIccProfile(const unsigned char* data, std::size_t size, bool* needMore)
{
    if (needMore != nullptr)
        *needMore = false;
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return QByteArray();
    std::array<Chunk, 256> chunks {};
    int count = 0;
    bool consistent = true;
    bool ended = false; // the first scan or the end of the picture was reached
    std::size_t p = 2;
    while (p < size) {
        // Bytes before a marker are skipped, as the decoder does.
        if (data[p] != 0xFF) {
            const void* found = std::memchr(data + p, 0xFF, size - p);
            if (found == nullptr)
                break;
            p = std::size_t(static_cast<const unsigned char*>(found) - data);
        }
        while (p < size && data[p] == 0xFF)
            ++p;
        if (p >= size)
            break;
        const int marker = data[p++];
        if (marker == 0xDA || marker == 0xD9) {
            ended = true;
            break;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length follows
        if (p + 2 > size)
            break;
        const std::size_t length = std::size_t(data[p]) << 8 | data[p + 1];
        if (length < 2) {
            ended = true; // the decoder stops here ("bogus marker length")
            break;
        }
        if (length > size - p)
            break; // the segment is cut off
        const unsigned char* segment = data + p + 2;
        const std::size_t segmentLength = length - 2;
        p += length;
        if (marker != 0xE2 || segmentLength < sizeof iccSignature + 2
            || std::memcmp(segment, iccSignature, sizeof iccSignature) != 0)
            continue;
        const int sequence = segment[sizeof iccSignature];
        const int total = segment[sizeof iccSignature + 1];
        if (sequence == 0 || total == 0 || sequence > total || (count != 0 && total != count)
            || chunks[std::size_t(sequence)].seen) {
            consistent = false;
            continue;
        }
        count = total;
        chunks[std::size_t(sequence)]
            = Chunk { segment + sizeof iccSignature + 2, segmentLength - sizeof iccSignature - 2, true };
    }
    QByteArray profile = joinedChunks(chunks, count, consistent);
    if (needMore != nullptr)
        *needMore = profile.isEmpty() && consistent && !ended;
    return profile;
}

QColorSpace pictureFileColourSpace(const QString& path)
{
    // The profile comes before the first scan, usually within the first few segments; a
    // larger head is read only while the segments go on and chunks are still missing. A
    // profile holds at most 255 segments of 64 KiB.
    constexpr std::size_t firstBytes = 64 * 1024;
    constexpr std::size_t mostBytes = 32 * 1024 * 1024;
    const PictureFile file = openPictureFile(path);
    if (file.status() != PictureFileStatus::Ok)
        return QColorSpace();
    const std::size_t fileBytes = std::size_t(std::min<std::uint64_t>(file.size(), mostBytes));
    std::vector<unsigned char> head(std::min(firstBytes, fileBytes));
    std::size_t done = 0;
    for (;;) {
        while (done < head.size()) {
            const ssize_t got = ::read(file.descriptor(), head.data() + done, head.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += std::size_t(got);
        }
        bool needMore = false;
        const QByteArray profile = jpegIccProfile(head.data(), done, &needMore);
        if (!profile.isEmpty())
            return QColorSpace::fromIccProfile(profile);
        if (!needMore || done < head.size() || head.size() >= fileBytes)
            return QColorSpace();
        head.resize(std::min(head.size() * 4, fileBytes));
    }
}

bool needsColourConversion(const QColorSpace& source, const QColorSpace& display)
{
    return source.isValid() && display.isValid() && source != display;
}

void convertToDisplayColours(
    QImage& picture, const QColorSpace& source, const QColorSpace& display, int threads)
{
    if (picture.isNull() || !needsColourConversion(source, display))
        return;
    const QColorTransform transform = source.transformationToColorSpace(display);
    if (transform.isIdentity())
        return;
    const QImage::Format format = picture.format();
    const bool rgb24 = format == QImage::Format_RGB888;
    const bool rgb32 = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
    if (!rgb24 && !rgb32) {
        picture.applyColorTransform(transform);
        picture.setColorSpace(display);
        return;
    }
    picture.detach();
    // Qt makes the transform's tables on first use; made here, the bands only read them.
    transform.map(qRgb(128, 128, 128));
    const int width = picture.width();
    const int height = picture.height();
    const qsizetype pixels = qsizetype(width) * height;
    const int wanted = int(std::clamp<qsizetype>(pixels / kPixelsPerHelper, 1, std::max(threads, 1)));
    // Each band's 32-bit strip, made before any thread starts: a band without one is not run.
    std::vector<QImage> strips;
    if (rgb24) {
        for (int band = 0; band < wanted; ++band) {
            QImage strip(width, std::min(rowsPerCall(width), height), QImage::Format_RGB32);
            if (strip.isNull())
                break;
            strips.push_back(std::move(strip));
        }
        if (strips.empty())
            return; // no memory even for a strip: the picture keeps its values
    }
    const int bands = rgb24 ? int(strips.size()) : wanted;
    const auto run = [&](int band) {
        const int first = int(qsizetype(height) * band / bands);
        const int last = int(qsizetype(height) * (band + 1) / bands);
        if (rgb24)
            convert24Rows(picture, transform, first, last, strips[std::size_t(band)]);
        else
            convert32Rows(picture, transform, first, last);
    };
    std::vector<std::thread> helpers;
    int next = 1;
    try {
        for (; next < bands; ++next)
            helpers.emplace_back(run, next);
    } catch (const std::system_error&) {
        // no more threads to be had: this thread converts the rest
    }
    run(0);
    for (int band = next; band < bands; ++band)
        run(band);
    for (std::thread& helper : helpers)
        helper.join();
    picture.setColorSpace(display);
}
