#include "codecs/PictureColours.h"

#include "codecs/JpegMarkers.h"
#include "codecs/PictureFile.h"

#include <QColorTransform>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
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

// Rows [first, last) of a 24-bit picture (R, G, B bytes, or B, G, R): each strip goes through
// strip, a 32-bit picture of the width, which Qt transforms without a conversion of the whole
// picture.
void convert24Rows(QImage& picture, const QColorTransform& transform, int first, int last, QImage& strip)
{
    // Where red and blue sit in a pixel's three bytes.
    const int r = picture.format() == QImage::Format_BGR888 ? 2 : 0;
    const int b = 2 - r;
    const int width = picture.width();
    const int step = strip.height();
    for (int y = first; y < last; y += step) {
        const int rows = std::min(step, last - y);
        for (int row = 0; row < rows; ++row) {
            const uchar* in = picture.constScanLine(y + row);
            auto* out = reinterpret_cast<QRgb*>(strip.scanLine(row));
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = qRgb(in[r], in[1], in[b]);
        }
        QImage part(strip.scanLine(0), width, rows, strip.bytesPerLine(), QImage::Format_RGB32);
        part.applyColorTransform(transform);
        for (int row = 0; row < rows; ++row) {
            const auto* in = reinterpret_cast<const QRgb*>(strip.constScanLine(row));
            uchar* out = picture.scanLine(y + row);
            for (int x = 0; x < width; ++x, out += 3) {
                out[r] = uchar(qRed(in[x]));
                out[1] = uchar(qGreen(in[x]));
                out[b] = uchar(qBlue(in[x]));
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
    int marker = 0;
    while (nextJpegMarker(data, size, p, marker)) {
        if (marker == 0xDA || marker == 0xD9) {
            ended = true;
            break;
        }
        if (jpegMarkerStandsAlone(marker))
            continue;
        std::size_t length = 0;
        if (!jpegSegmentLength(data, size, p, length))
            break; // cut off before its length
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

namespace {

// Reads from the file's position until data holds `want` bytes or the file ends; returns how
// many it holds.
std::size_t readUpTo(int descriptor, unsigned char* data, std::size_t done, std::size_t want)
{
    while (done < want) {
        const ssize_t got = ::read(descriptor, data + done, want - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

// A profile holds at most 255 JPEG segments of 64 KiB; none is read past this.
constexpr std::size_t kMostProfileBytes = 32 * 1024 * 1024;

// A JPEG's profile: it comes before the first scan, usually within the first few segments; a
// larger head is read only while the segments go on and chunks are still missing.
QByteArray jpegFileProfile(const PictureFile& file, std::vector<unsigned char>& head, std::size_t done)
{
    const std::size_t fileBytes = std::size_t(std::min<std::uint64_t>(file.size(), kMostProfileBytes));
    for (;;) {
        bool needMore = false;
        QByteArray profile = jpegIccProfile(head.data(), done, &needMore);
        if (!profile.isEmpty() || !needMore || done < head.size() || head.size() >= fileBytes)
            return profile;
        head.resize(std::min(head.size() * 4, fileBytes));
        done = readUpTo(file.descriptor(), head.data(), done, head.size());
    }
}

std::uint32_t u32At(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}

// A BMP's profile: a BITMAPV5HEADER whose colour space is PROFILE_EMBEDDED names where the
// profile lies (from the start of the info header; usually after the rows) and its size.
QByteArray bmpFileProfile(const PictureFile& file, const unsigned char* head, std::size_t done)
{
    constexpr std::size_t infoAt = 14;
    constexpr std::uint32_t v5Size = 124;
    constexpr std::uint32_t profileEmbedded = 0x4D424544; // 'MBED'
    if (done < infoAt + v5Size || u32At(head + infoAt) < v5Size
        || u32At(head + infoAt + 56) != profileEmbedded)
        return QByteArray();
    const std::uint64_t offset = infoAt + std::uint64_t(u32At(head + infoAt + 112));
    const std::uint64_t length = u32At(head + infoAt + 116);
    if (length == 0 || length > kMostProfileBytes || offset > file.size() || length > file.size() - offset)
        return QByteArray();
    QByteArray profile(qsizetype(length), Qt::Uninitialized);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(
            file.descriptor(), profile.data() + got, std::size_t(length) - got, off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QByteArray();
        got += std::size_t(n);
    }
    return profile;
}

} // namespace

QColorSpace pictureFileColourSpace(const QString& path)
{
    constexpr std::size_t firstBytes = 64 * 1024;
    const PictureFile file = openPictureFile(path);
    if (file.status() != PictureFileStatus::Ok)
        return QColorSpace();
    std::vector<unsigned char> head(std::size_t(std::min<std::uint64_t>(firstBytes, file.size())));
    const std::size_t done = readUpTo(file.descriptor(), head.data(), 0, head.size());
    QByteArray profile;
    if (done >= 2 && head[0] == 0xFF && head[1] == 0xD8)
        profile = jpegFileProfile(file, head, done);
    else if (done >= 2 && head[0] == 'B' && head[1] == 'M')
        profile = bmpFileProfile(file, head.data(), done);
    return profile.isEmpty() ? QColorSpace() : QColorSpace::fromIccProfile(profile);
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
    const bool rgb24 = format == QImage::Format_RGB888 || format == QImage::Format_BGR888;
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
