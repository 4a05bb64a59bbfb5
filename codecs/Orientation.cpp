#include "codecs/Orientation.h"

#include "codecs/JpegMarkers.h"
#include "codecs/LibJpeg.h"
#include "codecs/PictureDecoders.h"

#include <QColorSpace>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace {

// The stored pixel of upright pixel (u, v), for a stored picture w x h:
//   x = ax * u + bx * v + cx * (w - 1),  y = ay * u + by * v + cy * (h - 1).
struct Map {
    int ax, bx, cx;
    int ay, by, cy;
};

constexpr Map maps[9] = {
    { 1, 0, 0, 0, 1, 0 }, // (none)
    { 1, 0, 0, 0, 1, 0 }, // 1
    { -1, 0, 1, 0, 1, 0 }, // 2: mirrored left to right
    { -1, 0, 1, 0, -1, 1 }, // 3: turned 180°
    { 1, 0, 0, 0, -1, 1 }, // 4: mirrored top to bottom
    { 0, 1, 0, 1, 0, 0 }, // 5: transposed
    { 0, 1, 0, -1, 0, 1 }, // 6: turned 90° clockwise
    { 0, -1, 1, -1, 0, 1 }, // 7: transposed the other way
    { 0, -1, 1, 1, 0, 0 }, // 8: turned 90° anticlockwise
};

// The walk through the stored bytes: where upright row 0 starts, and the steps for one upright
// column and one upright row.
struct Walk {
    const uchar* start;
    qsizetype columnStep;
    qsizetype rowStep;
};

Walk walkOf(const QImage& stored, int orientation, int bpp)
{
    const Map& m = maps[orientation];
    const qsizetype pitch = stored.bytesPerLine();
    const uchar* bits = stored.constBits();
    return { bits + qsizetype(m.cx) * (stored.width() - 1) * bpp
            + qsizetype(m.cy) * (stored.height() - 1) * pitch,
        qsizetype(m.ax) * bpp + qsizetype(m.ay) * pitch, qsizetype(m.bx) * bpp + qsizetype(m.by) * pitch };
}

// Upright rows [first, last). A quarter turn goes in square tiles: the tile's rows read the
// stored columns side by side, so each cache line of the source serves the whole tile.
template <int Bpp>
void turnRows(const Walk& walk, uchar* target, qsizetype targetPitch, int width, int first, int last)
{
    constexpr int tile = 32;
    const bool rowsStayRows = walk.columnStep == Bpp || walk.columnStep == -Bpp;
    const int tileWidth = rowsStayRows ? width : tile;
    for (int top = first; top < last; top += tile) {
        const int bottom = std::min(top + tile, last);
        for (int left = 0; left < width; left += tileWidth) {
            const int right = std::min(left + tileWidth, width);
            for (int v = top; v < bottom; ++v) {
                const uchar* s = walk.start + qsizetype(v) * walk.rowStep + qsizetype(left) * walk.columnStep;
                uchar* t = target + qsizetype(v) * targetPitch + qsizetype(left) * Bpp;
                for (int u = left; u < right; ++u, s += walk.columnStep, t += Bpp)
                    std::memcpy(t, s, Bpp);
            }
        }
    }
    // Row padding is zeroed, so a turned picture's bytes are the same on every run.
    const qsizetype used = qsizetype(width) * Bpp;
    if (targetPitch > used) {
        for (int v = first; v < last; ++v)
            std::memset(target + qsizetype(v) * targetPitch + used, 0, std::size_t(targetPitch - used));
    }
}

using RowsFunction = void (*)(const Walk&, uchar*, qsizetype, int, int, int);

RowsFunction rowsFunctionFor(int bpp)
{
    switch (bpp) {
    case 1:
        return turnRows<1>;
    case 2:
        return turnRows<2>;
    case 3:
        return turnRows<3>;
    case 4:
        return turnRows<4>;
    case 8:
        return turnRows<8>;
    case 16:
        return turnRows<16>;
    default:
        return nullptr;
    }
}

// Below this many pixels one thread turns the picture faster than several start.
constexpr qint64 threadsFrom = qint64(1) << 20;

} // namespace

QImage orientedPicture(const QImage& stored, int orientation)
{
    if (stored.isNull() || orientation < 2 || orientation > 8)
        return stored;
    const int bpp = stored.depth() / 8;
    const RowsFunction rows = stored.depth() % 8 == 0 ? rowsFunctionFor(bpp) : nullptr;
    if (rows == nullptr) {
        const QImage wide
            = stored.convertToFormat(stored.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        return wide.isNull() ? wide : orientedPicture(wide, orientation);
    }
    QImage upright(orientedSize(stored.size(), orientation), stored.format());
    if (upright.isNull() || !orientPictureInto(stored, orientation, upright))
        return QImage();
    return upright;
}

bool orientPictureInto(const QImage& stored, int orientation, QImage& upright)
{
    const int bpp = stored.depth() / 8;
    const RowsFunction rows = stored.depth() % 8 == 0 ? rowsFunctionFor(bpp) : nullptr;
    if (stored.isNull() || orientation < 1 || orientation > 8 || rows == nullptr
        || upright.size() != orientedSize(stored.size(), orientation) || upright.format() != stored.format())
        return false;
    upright.setColorTable(stored.colorTable());
    upright.setColorSpace(stored.colorSpace());
    const bool swaps = orientationSwaps(orientation);
    upright.setDotsPerMeterX(swaps ? stored.dotsPerMeterY() : stored.dotsPerMeterX());
    upright.setDotsPerMeterY(swaps ? stored.dotsPerMeterX() : stored.dotsPerMeterY());

    const Walk walk = walkOf(stored, orientation, bpp);
    uchar* const target = upright.bits(); // taken here: the threads only write through it
    const qsizetype pitch = upright.bytesPerLine();
    const int width = upright.width();
    const int height = upright.height();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int parts = qint64(width) * height < threadsFrom ? 1 : int(std::min(cores, 8u));
    // Bands of whole tiles, one a thread; the caller turns the last band and any band whose
    // thread could not be started.
    const int band = ((height + parts - 1) / parts + 31) / 32 * 32;
    std::vector<std::thread> helpers;
    int next = 0;
    try {
        for (int part = 0; part + 1 < parts && next + band < height; ++part, next += band)
            helpers.emplace_back(rows, walk, target, pitch, width, next, next + band);
    } catch (const std::system_error&) {
    }
    rows(walk, target, pitch, width, next, height);
    for (std::thread& helper : helpers)
        helper.join();
    return true;
}

int pictureFileOrientation(const QString& path)
{
    // The Exif segment comes first in a camera's file, right after SOI (or a JFIF segment),
    // and a segment holds at most 64 KiB: a few segments' worth of the head is plenty.
    constexpr std::size_t headBytes = 256 * 1024;
    const PictureFile file = openPictureFile(path);
    if (file.status() != PictureFileStatus::Ok)
        return 1;
    const auto head = std::make_unique_for_overwrite<unsigned char[]>(headBytes);
    std::size_t done = 0;
    while (done < headBytes) {
        const ssize_t got = ::read(file.descriptor(), head.get() + done, headBytes - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return jpegOrientation(head.get(), done);
}

namespace {

// Where the stored rows of a strip go in the upright picture: stored pixel (x, y) is upright
// pixel (u, v) with x' = x or w - 1 - x, y' = y or h - 1 - y, and (u, v) = (x', y') or, for
// the orientations that swap, (y', x').
struct StripPlace {
    bool mirrorX;
    bool mirrorY;
    bool swap;
};

StripPlace stripPlaceOf(int orientation)
{
    return { orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8,
        orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7,
        orientationSwaps(orientation) };
}

// Turns stored rows [first, first + rows) of a width x height RGB picture, held in strip
// (rows of width * 3 bytes), into place in upright; in tiles 32 pixels wide, so that a
// quarter turn writes each upright row of the tile in one run of the strip's height.
void turnStrip(const uchar* strip, int width, int height, int first, int rows, const StripPlace& place,
    uchar* upright, qsizetype pitch)
{
    constexpr int tile = 32;
    const qsizetype stripPitch = qsizetype(width) * 3;
    const int xStep = place.mirrorX ? -1 : 1;
    const qsizetype step = place.swap ? xStep * pitch : qsizetype(xStep) * 3;
    for (int left = 0; left < width; left += tile) {
        const int right = std::min(left + tile, width);
        for (int row = 0; row < rows; ++row) {
            const int y = first + row;
            const int x1 = place.mirrorX ? width - 1 - left : left;
            const int y1 = place.mirrorY ? height - 1 - y : y;
            const int u = place.swap ? y1 : x1;
            const int v = place.swap ? x1 : y1;
            const uchar* s = strip + row * stripPitch + qsizetype(left) * 3;
            uchar* t = upright + qsizetype(v) * pitch + qsizetype(u) * 3;
            for (int x = left; x < right; ++x, s += 3, t += step) {
                t[0] = s[0];
                t[1] = s[1];
                t[2] = s[2];
            }
        }
    }
}

// Strip buffers kept from one turned decode for the next. Fresh ones would cost the decoding
// thread a page fault for each of their pages (on a virtual machine about a tenth of a
// 24-megapixel photo's decode). One set is kept, of full-size buffers that serve a picture of
// any width; a decode running while another holds the set makes its own.
class KeptStripBuffers {
public:
    using Set = std::vector<std::unique_ptr<uchar[]>>;

    static Set take()
    {
        const std::lock_guard lock(mutex());
        return std::move(kept());
    }

    static void give(Set buffers)
    {
        const std::lock_guard lock(mutex());
        if (kept().size() < buffers.size())
            kept() = std::move(buffers);
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static Set& kept()
    {
        static Set instance;
        return instance;
    }
};

// The strips in flight: the decoding thread takes a free buffer, fills it and hands it
// over; the helpers turn the buffers handed over and free them. Without helpers the
// decoding thread turns each strip itself.
class StripTurner {
public:
    // Tall strips: a quarter turn writes a run of a strip's height into each upright row it
    // touches (measured on 6000-pixel rows: 128 rows cost less than 32 or 256). Very wide
    // pictures get fewer rows a strip, so the buffers stay small beside the picture.
    static constexpr int maxStripRows = 128;
    static constexpr std::size_t maxStripBytes = std::size_t(6000) * 3 * maxStripRows;
    // A JPEG frame is at most 65535 pixels wide: one row always fits a buffer.
    static_assert(std::size_t(65535) * 3 <= maxStripBytes);

    static int stripRowsFor(int width)
    {
        return int(std::clamp<std::size_t>(maxStripBytes / (std::size_t(width) * 3), 1, maxStripRows));
    }

    StripTurner(int width, int height, const StripPlace& place, QImage& upright)
        : m_width(width)
        , m_height(height)
        , m_place(place)
        , m_target(upright.bits())
        , m_pitch(upright.bytesPerLine())
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const int helpers = int(std::min(cores - 1, 3u));
        // Every buffer holds maxStripBytes, which any width's strip fits (stripRowsFor).
        m_buffers = KeptStripBuffers::take();
        const std::size_t wanted = std::size_t(std::max(2, 2 * helpers + 2));
        if (m_buffers.size() > wanted)
            m_buffers.resize(wanted);
        while (m_buffers.size() < wanted)
            m_buffers.push_back(std::make_unique_for_overwrite<uchar[]>(maxStripBytes));
        for (const std::unique_ptr<uchar[]>& buffer : m_buffers)
            m_free.push_back(buffer.get());
        try {
            for (int i = 0; i < helpers; ++i)
                m_helpers.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
        }
    }

    // Waits for every strip handed over to be turned.
    ~StripTurner()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        for (std::thread& helper : m_helpers)
            helper.join();
        KeptStripBuffers::give(std::move(m_buffers));
    }

    StripTurner(const StripTurner&) = delete;
    StripTurner& operator=(const StripTurner&) = delete;

    uchar* freeBuffer()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_free.empty(); });
        uchar* buffer = m_free.back();
        m_free.pop_back();
        return buffer;
    }

    void handOver(uchar* buffer, int first, int rows)
    {
        if (m_helpers.empty()) {
            turnStrip(buffer, m_width, m_height, first, rows, m_place, m_target, m_pitch);
            const std::lock_guard lock(m_mutex);
            m_free.push_back(buffer);
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back({ buffer, first, rows });
        }
        m_changed.notify_all();
    }

private:
    struct Job {
        uchar* buffer;
        int first;
        int rows;
    };

    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_closing || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            const Job job = m_jobs.front();
            m_jobs.erase(m_jobs.begin());
            lock.unlock();
            turnStrip(job.buffer, m_width, m_height, job.first, job.rows, m_place, m_target, m_pitch);
            lock.lock();
            m_free.push_back(job.buffer);
            m_changed.notify_all();
        }
    }

    const int m_width;
    const int m_height;
    const StripPlace m_place;
    uchar* const m_target;
    const qsizetype m_pitch;
    std::vector<std::unique_ptr<uchar[]>> m_buffers;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uchar*> m_free;
    std::vector<Job> m_jobs;
    bool m_closing = false;
    std::vector<std::thread> m_helpers;
};

// The libjpeg part, kept apart so that the jump back skips no C++ object: every object with
// a destructor lives in the caller. False after a fatal error (its message in errors).
bool decodeStrips(jpeg_decompress_struct& info, JpegErrors& errors, const unsigned char* data,
    std::size_t size, const JpegHeader& header, StripTurner& turner)
{
    if (setjmp(errors.jump) != 0)
        return false;
    if (!startRgbDecode(info, errors, data, size, header.width, header.height))
        return false;
    JSAMPROW rows[StripTurner::maxStripRows];
    const JDIMENSION stripRows = JDIMENSION(StripTurner::stripRowsFor(int(header.width)));
    while (info.output_scanline < info.output_height) {
        uchar* buffer = turner.freeBuffer();
        const int first = int(info.output_scanline);
        const int count = int(std::min<JDIMENSION>(stripRows, info.output_height - info.output_scanline));
        for (int i = 0; i < count; ++i)
            rows[i] = buffer + std::size_t(i) * header.width * 3;
        int done = 0;
        while (done < count)
            done += int(jpeg_read_scanlines(&info, rows + done, JDIMENSION(count - done)));
        turner.handOver(buffer, first, count);
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

JpegStatus decodeJpegUpright(const unsigned char* data, std::size_t size, const JpegHeader& header,
    QImage& upright, std::string& message)
{
    message.clear();
    const int orientation = header.orientation;
    const QSize stored(int(header.width), int(header.height));
    if (orientation < 1 || orientation > 8 || header.cmyk || upright.format() != QImage::Format_RGB888
        || upright.size() != orientedSize(stored, orientation))
        return JpegStatus::Corrupt;
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    useJpegErrors(info, errors);
    bool decoded = false;
    {
        StripTurner turner(stored.width(), stored.height(), stripPlaceOf(orientation), upright);
        decoded = decodeStrips(info, errors, data, size, header, turner);
    }
    jpeg_destroy_decompress(&info);
    return libJpegOutcome(decoded, errors, message);
}
