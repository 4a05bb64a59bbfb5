#include "codecs/JpegUprightDecode.h"

#include "codecs/LibJpeg.h"
#include "codecs/Orientation.h"
#include "platform/Processors.h"

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace {

// Turns stored rows [first, first + rows) of a width x height RGB picture, held in strip
// (rows of width * 3 bytes), into place in upright (where orientationPlace puts each pixel); in tiles 32
// pixels wide, so that a quarter turn writes each upright row of the tile in one run of the strip's height.
void turnStrip(const uchar* strip, int width, int height, int first, int rows, const OrientationPlace& place,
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

    StripTurner(int width, int height, const OrientationPlace& place, QImage& upright)
        : m_width(width)
        , m_height(height)
        , m_place(place)
        , m_target(upright.bits())
        , m_pitch(upright.bytesPerLine())
    {
        // Threads of its own, not the helper team's: the helpers serve the strips for the whole
        // decode, and on the team the turned step measured slower (a 24-megapixel photo tagged 6,
        // 126 to 137 against 87 to 94 ms).
        const int helpers = std::min(usableProcessors() - 1, 3);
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
    const OrientationPlace m_place;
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
        StripTurner turner(stored.width(), stored.height(), orientationPlace(orientation), upright);
        decoded = decodeStrips(info, errors, data, size, header, turner);
    }
    jpeg_destroy_decompress(&info);
    return libJpegOutcome(decoded, errors, message);
}
