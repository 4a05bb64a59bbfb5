#include "codecs/PictureColours.h"

#include "codecs/JpegMarkers.h"
#include "codecs/PictureFile.h"
#include "platform/HelperTeam.h"

#include <QColorTransform>
#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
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

// Whether a picture's rows can be converted in place: 24-bit R, G, B or B, G, R, or 32-bit.
bool convertsInPlace(QImage::Format format)
{
    return format == QImage::Format_RGB888 || format == QImage::Format_BGR888
        || format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

// A picture's pixels as the conversion sees them: taken once on the picture's own thread, so
// the threads that convert rows never touch the QImage (whose scanLine() writes its state).
struct PictureRows {
    uchar* bits = nullptr;
    qsizetype pitch = 0;
    int width = 0;
    int height = 0;
    QImage::Format format = QImage::Format_Invalid;

    bool rgb24() const { return format == QImage::Format_RGB888 || format == QImage::Format_BGR888; }
    uchar* row(int y) const { return bits + qsizetype(y) * pitch; }
};

PictureRows rowsOf(QImage& picture)
{
    picture.detach();
    return PictureRows { picture.bits(), picture.bytesPerLine(), picture.width(), picture.height(),
        picture.format() };
}

// Rows [first, last) of a 32-bit picture, in place.
void convert32Rows(const PictureRows& picture, const QColorTransform& transform, int first, int last)
{
    const int step = rowsPerCall(picture.width);
    for (int y = first; y < last; y += step) {
        const int rows = std::min(step, last - y);
        QImage strip(picture.row(y), picture.width, rows, picture.pitch, picture.format);
        strip.applyColorTransform(transform);
    }
}

// Rows [first, last) of a 24-bit picture (R, G, B bytes, or B, G, R): each strip goes through
// strip, a 32-bit picture of the width, which Qt transforms without a conversion of the whole
// picture.
void convert24Rows(
    const PictureRows& picture, const QColorTransform& transform, int first, int last, QImage& strip)
{
    // Where red and blue sit in a pixel's three bytes.
    const int r = picture.format == QImage::Format_BGR888 ? 2 : 0;
    const int b = 2 - r;
    const int width = picture.width;
    const int step = strip.height();
    for (int y = first; y < last; y += step) {
        const int rows = std::min(step, last - y);
        for (int row = 0; row < rows; ++row) {
            const uchar* in = picture.row(y + row);
            auto* out = reinterpret_cast<QRgb*>(strip.scanLine(row));
            for (int x = 0; x < width; ++x, in += 3)
                out[x] = qRgb(in[r], in[1], in[b]);
        }
        QImage part(strip.scanLine(0), width, rows, strip.bytesPerLine(), QImage::Format_RGB32);
        part.applyColorTransform(transform);
        for (int row = 0; row < rows; ++row) {
            const auto* in = reinterpret_cast<const QRgb*>(strip.constScanLine(row));
            uchar* out = picture.row(y + row);
            for (int x = 0; x < width; ++x, out += 3) {
                out[r] = uchar(qRed(in[x]));
                out[1] = uchar(qGreen(in[x]));
                out[b] = uchar(qBlue(in[x]));
            }
        }
    }
}

// Rows [first, last) in place; strip is the 24-bit picture's 32-bit strip (null for 32-bit).
void convertRows(
    const PictureRows& picture, const QColorTransform& transform, int first, int last, QImage& strip)
{
    if (picture.rgb24())
        convert24Rows(picture, transform, first, last, strip);
    else
        convert32Rows(picture, transform, first, last);
}

// A 24-bit picture's 32-bit strip, made before any thread starts; a null one for a 32-bit
// picture, which needs none. Null too for a 24-bit picture when the memory cannot be had.
QImage stripFor(const PictureRows& picture)
{
    return picture.rgb24()
        ? QImage(picture.width, std::min(rowsPerCall(picture.width), picture.height), QImage::Format_RGB32)
        : QImage();
}

// The transform from source to display with its tables made (Qt makes them on first use; made
// here, the threads only read them); null where there is nothing to convert.
std::optional<QColorTransform> readyTransform(const QColorSpace& source, const QColorSpace& display)
{
    if (!needsColourConversion(source, display))
        return std::nullopt;
    QColorTransform transform = source.transformationToColorSpace(display);
    if (transform.isIdentity())
        return std::nullopt;
    transform.map(qRgb(128, 128, 128));
    return transform;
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
    if (picture.isNull())
        return;
    const std::optional<QColorTransform> transform = readyTransform(source, display);
    if (!transform)
        return;
    if (!convertsInPlace(picture.format())) {
        picture.applyColorTransform(*transform);
        picture.setColorSpace(display);
        return;
    }
    const PictureRows rows = rowsOf(picture);
    const qsizetype pixels = qsizetype(rows.width) * rows.height;
    HelperTeam& team = HelperTeam::forCaller();
    const int wanted
        = int(std::clamp<qsizetype>(pixels / kPixelsPerHelper, 1, std::clamp(threads, 1, team.size())));
    // Each band's strip, made before any thread starts: a band without one is not run.
    std::vector<QImage> strips;
    for (int band = 0; band < wanted; ++band) {
        QImage strip = stripFor(rows);
        if (rows.rgb24() && strip.isNull())
            break;
        strips.push_back(std::move(strip));
    }
    if (strips.empty())
        return; // no memory even for a strip: the picture keeps its values
    const int bands = int(strips.size());
    const auto run = [&](int band) {
        const int first = int(qsizetype(rows.height) * band / bands);
        const int last = int(qsizetype(rows.height) * (band + 1) / bands);
        convertRows(rows, *transform, first, last, strips[std::size_t(band)]);
    };
    team.run(bands, run);
    picture.setColorSpace(display);
}

// ---- while decoding ----

namespace {
thread_local const ColoursWhileDecoding* innermostColours = nullptr;
} // namespace

ColoursWhileDecoding::ColoursWhileDecoding(const QColorSpace& source, const QColorSpace& display, int threads)
    : m_source(source)
    , m_display(display)
    , m_threads(std::max(1, threads))
    , m_outer(innermostColours)
{
    innermostColours = this;
}

ColoursWhileDecoding::~ColoursWhileDecoding()
{
    innermostColours = m_outer;
}

const ColoursWhileDecoding* ColoursWhileDecoding::current()
{
    const ColoursWhileDecoding* scope = innermostColours;
    return scope != nullptr && needsColourConversion(scope->m_source, scope->m_display) ? scope : nullptr;
}

struct RowColourConverter::State {
    struct Range {
        int first;
        int last;
    };

    QImage& picture;
    QColorSpace source;
    QColorSpace display;
    std::optional<QColorTransform> transform;
    PictureRows rows;
    // The rows are converted here (in place, with a transform); otherwise finish() converts
    // the whole picture.
    bool byRows = false;
    int chunkRows = 1;
    // The threads the conversion may take: the helpers and the finishing thread.
    int threads = 1;

    std::mutex lock;
    std::condition_variable wake;
    // Under lock: the ranges handed over, in order (room for one a row, so adding never
    // allocates), the next to take, and which rows were handed over.
    std::vector<Range> queue;
    std::size_t next = 0;
    std::vector<bool> handed;
    // Under lock: no more ranges come (finish, or the end of a failed decode).
    bool ended = false;

    // The strips of the helpers, then this thread's, all made before any helper starts.
    std::vector<QImage> strips;
    // The helpers' job, one part a helper's strip: each converts what is queued until the
    // queue ends.
    std::optional<HelperTeam::Started> helpers;

    State(QImage& picture, const QColorSpace& source, const QColorSpace& display)
        : picture(picture)
        , source(source)
        , display(display)
    {
    }

    // Blocks until a range is queued or none will come; false then, once the queue is empty.
    bool take(Range& range)
    {
        std::unique_lock<std::mutex> held(lock);
        wake.wait(held, [&] { return next < queue.size() || ended; });
        if (next == queue.size())
            return false;
        range = queue[next++];
        return true;
    }

    void drain(QImage& strip)
    {
        Range range {};
        while (take(range))
            convertRows(rows, *transform, range.first, range.last, strip);
    }

    // Queues the rows of [first, last) not handed over yet, in runs. Under lock.
    void queueNew(int first, int last)
    {
        first = std::max(first, 0);
        last = std::min(last, rows.height);
        int y = first;
        while (y < last) {
            while (y < last && handed[std::size_t(y)])
                ++y;
            const int start = y;
            while (y < last && !handed[std::size_t(y)])
                handed[std::size_t(y++)] = true;
            if (y > start)
                queue.push_back(Range { start, y });
        }
    }

    void stop()
    {
        {
            const std::lock_guard<std::mutex> held(lock);
            ended = true;
        }
        wake.notify_all();
        if (helpers)
            helpers->wait();
        helpers.reset();
    }
};

RowColourConverter::RowColourConverter(
    QImage& picture, const QColorSpace& source, const QColorSpace& display, int helpers)
    : m_state(std::make_unique<State>(picture, source, display))
{
    State& s = *m_state;
    s.threads = 1 + std::max(helpers, 0);
    if (picture.isNull())
        return;
    s.transform = readyTransform(source, display);
    if (!s.transform || !convertsInPlace(picture.format()))
        return;
    s.rows = rowsOf(picture);
    s.chunkRows = rowsPerCall(s.rows.width);
    s.queue.reserve(std::size_t(s.rows.height));
    s.handed.assign(std::size_t(s.rows.height), false);
    // This thread's strip first: without it the rows are not converted here at all.
    QImage own = stripFor(s.rows);
    if (s.rows.rgb24() && own.isNull())
        return;
    s.byRows = true;
    const qsizetype pixels = qsizetype(s.rows.width) * s.rows.height;
    HelperTeam& team = HelperTeam::forCaller();
    const int wanted
        = int(std::clamp<qsizetype>(pixels / kPixelsPerHelper, 0, std::clamp(helpers, 0, team.size() - 1)));
    for (int k = 0; k < wanted; ++k) {
        QImage strip = stripFor(s.rows);
        if (s.rows.rgb24() && strip.isNull())
            break;
        s.strips.push_back(std::move(strip));
    }
    s.strips.push_back(std::move(own));
    // A strip no helper takes is left to finish(), which converts what the helpers would have.
    if (s.strips.size() > 1)
        s.helpers.emplace(
            team.start(int(s.strips.size()) - 1, [&s](int k) { s.drain(s.strips[std::size_t(k)]); }));
}

RowColourConverter::~RowColourConverter()
{
    State& s = *m_state;
    {
        const std::lock_guard<std::mutex> held(s.lock);
        s.next = s.queue.size(); // what was not taken yet stays as it is
    }
    s.stop();
}

int RowColourConverter::chunkRows() const
{
    return m_state->chunkRows;
}

void RowColourConverter::rowsDecoded(int first, int last) noexcept
{
    State& s = *m_state;
    if (!s.byRows)
        return;
    {
        const std::lock_guard<std::mutex> held(s.lock);
        if (s.ended)
            return;
        s.queueNew(first, last);
    }
    s.wake.notify_one();
}

void RowColourConverter::finish()
{
    State& s = *m_state;
    if (!s.byRows) {
        convertToDisplayColours(s.picture, s.source, s.display, s.threads);
        return;
    }
    {
        const std::lock_guard<std::mutex> held(s.lock);
        s.queueNew(0, s.rows.height);
    }
    s.wake.notify_all();
    // This thread takes ranges beside the helpers until none is left, then they all end.
    {
        State::Range range {};
        for (;;) {
            {
                std::unique_lock<std::mutex> held(s.lock);
                if (s.next == s.queue.size())
                    break;
                range = s.queue[s.next++];
            }
            convertRows(s.rows, *s.transform, range.first, range.last, s.strips.back());
        }
    }
    s.stop();
    s.picture.setColorSpace(s.display);
}
