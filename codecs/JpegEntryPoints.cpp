#include "codecs/JpegEntryPoints.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <numeric>
#include <system_error>
#include <thread>

namespace {

constexpr int kFastBits = 10;
// Every this many MCUs of a walk is noted, for the walks to the entry points.
constexpr std::int64_t kCheckpointStride = 64;

int readWord(const unsigned char* p)
{
    return int(p[0]) << 8 | p[1];
}

// Builds the decoding and encoding tables of one table segment's entry, with the decoder's
// own checks; false where the decoder would refuse it.
bool deriveTable(JpegHuffmanTable& table, bool dc)
{
    int total = 0;
    for (int l = 1; l <= 16; ++l)
        total += table.counts[std::size_t(l)];
    if (total > 256 || std::size_t(total) != table.symbols.size())
        return false;
    table.fast.assign(std::size_t(1) << kFastBits, 0);
    table.code.fill(0);
    table.length.fill(0);
    std::int32_t code = 0;
    int index = 0;
    for (int l = 1; l <= 16; ++l) {
        const int count = table.counts[std::size_t(l)];
        table.valueOffset[std::size_t(l)] = index - code;
        for (int i = 0; i < count; ++i, ++index, ++code) {
            if (code >= (std::int32_t(1) << l))
                return false; // more codes than the length has
            const std::uint8_t symbol = table.symbols[std::size_t(index)];
            if (dc && symbol > 15)
                return false;
            if (table.length[symbol] == 0) {
                table.code[symbol] = std::uint16_t(code);
                table.length[symbol] = std::uint8_t(l);
            }
            if (l <= kFastBits) {
                const int shift = kFastBits - l;
                for (int f = 0; f < (1 << shift); ++f)
                    table.fast[std::size_t((code << shift) | f)] = std::uint16_t(l << 8 | symbol);
            }
        }
        table.maxCode[std::size_t(l)] = count > 0 ? code - 1 : -1;
        if (code >= (std::int32_t(1) << l))
            return false; // more codes than the length allows (the decoder keeps all ones free)
        code <<= 1;
    }
    table.maxCode[17] = 0x7FFFFFFF;
    table.defined = true;
    return true;
}

bool readTables(const unsigned char* s, std::size_t length, JpegScanLayout& layout)
{
    std::size_t p = 0;
    while (p < length) {
        if (p + 17 > length)
            return false;
        const int kind = s[p] >> 4;
        const int id = s[p] & 15;
        if (kind > 1 || id > 3)
            return false;
        JpegHuffmanTable table;
        int total = 0;
        for (int l = 1; l <= 16; ++l) {
            table.counts[std::size_t(l)] = s[p + std::size_t(l)];
            total += s[p + std::size_t(l)];
        }
        p += 17;
        if (p + std::size_t(total) > length)
            return false;
        table.symbols.assign(s + p, s + p + total);
        p += std::size_t(total);
        if (!deriveTable(table, kind == 0))
            return false;
        (kind == 0 ? layout.dc : layout.ac)[id] = std::move(table);
    }
    return true;
}

struct FrameComponent {
    int id = -1, h = 1, v = 1;
};

} // namespace

bool readJpegScanLayout(const unsigned char* data, std::size_t size, JpegScanLayout& layout)
{
    layout = JpegScanLayout();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    FrameComponent frame[4];
    int frameCount = 0;
    bool haveFrame = false;
    std::size_t p = 2;
    for (;;) {
        // Markers follow each other directly: fill bytes or junk between them are left to the
        // other decodes.
        if (p + 4 > size || data[p] != 0xFF)
            return false;
        const int marker = data[p + 1];
        const std::size_t length = std::size_t(readWord(data + p + 2));
        if (length < 2 || p + 2 + length > size)
            return false;
        const unsigned char* s = data + p + 4;
        const std::size_t body = length - 2;
        if (marker == 0xC0 || marker == 0xC1) {
            if (haveFrame || body < 6 || s[0] != 8)
                return false;
            layout.height = std::uint32_t(readWord(s + 1));
            layout.width = std::uint32_t(readWord(s + 3));
            layout.heightField = p + 5;
            frameCount = s[5];
            if (layout.width == 0 || layout.height == 0 || frameCount < 1 || frameCount > 4
                || body != 6 + 3 * std::size_t(frameCount))
                return false;
            for (int i = 0; i < frameCount; ++i) {
                const unsigned char* c = s + 6 + 3 * i;
                frame[i] = { c[0], c[1] >> 4, c[1] & 15 };
                if (frame[i].h < 1 || frame[i].h > 4 || frame[i].v < 1 || frame[i].v > 4 || c[2] > 3)
                    return false;
                for (int j = 0; j < i; ++j)
                    if (frame[j].id == frame[i].id)
                        return false;
            }
            haveFrame = true;
        } else if (marker == 0xC4) {
            if (!readTables(s, body, layout))
                return false;
        } else if (marker == 0xDD) {
            if (body != 2)
                return false;
            layout.restartInterval = std::uint32_t(readWord(s));
        } else if (marker == 0xDA) {
            if (!haveFrame || body < 1)
                return false;
            const int count = s[0];
            if (count != frameCount || body != 4 + 2 * std::size_t(count))
                return false;
            const unsigned char* tail = s + 1 + 2 * count;
            if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0)
                return false;
            int blocks = 0;
            bool used[4] = {};
            for (int i = 0; i < count; ++i) {
                const int id = s[1 + 2 * i];
                int f = 0;
                while (f < frameCount && frame[f].id != id)
                    ++f;
                if (f == frameCount || used[f])
                    return false;
                used[f] = true;
                JpegScanComponent& c = layout.components[i];
                c.h = frame[f].h;
                c.v = frame[f].v;
                c.dcTable = s[2 + 2 * i] >> 4;
                c.acTable = s[2 + 2 * i] & 15;
                if (c.dcTable > 3 || c.acTable > 3 || !layout.dc[c.dcTable].defined
                    || !layout.ac[c.acTable].defined)
                    return false;
                blocks += c.h * c.v;
                layout.hMax = std::max(layout.hMax, c.h);
                layout.vMax = std::max(layout.vMax, c.v);
            }
            // One component alone is coded block by block: only unsampled grey is taken.
            if ((count == 1 && (layout.components[0].h != 1 || layout.components[0].v != 1)) || blocks > 10)
                return false;
            layout.componentCount = count;
            layout.dataStart = p + 2 + length;
            break;
        } else if (marker == 0xDB || marker == 0xFE || (marker >= 0xE0 && marker <= 0xEF)) {
            // quantisation tables, comments, application segments: the decoder's business
        } else {
            return false; // another frame type, arithmetic coding, a DNL, a stray marker
        }
        p += 2 + length;
    }
    layout.mcusPerRow = int((layout.width + 8u * unsigned(layout.hMax) - 1) / (8u * unsigned(layout.hMax)));
    layout.mcuRows = int((layout.height + 8u * unsigned(layout.vMax) - 1) / (8u * unsigned(layout.vMax)));

    // The end of the data: the first marker, restart markers aside where there are restarts.
    std::size_t q = layout.dataStart;
    layout.dataEnd = size;
    while (q < size) {
        const void* found = std::memchr(data + q, 0xFF, size - q);
        if (found == nullptr)
            break;
        q = std::size_t(static_cast<const unsigned char*>(found) - data);
        if (q + 1 < size
            && (data[q + 1] == 0x00
                || (layout.restartInterval > 0 && data[q + 1] >= 0xD0 && data[q + 1] <= 0xD7))) {
            q += 2;
            continue;
        }
        layout.dataEnd = q;
        break;
    }
    return true;
}

void runJpegWork(int count, const std::function<void(int)>& work)
{
    std::vector<std::thread> helpers;
    int started = 1;
    for (; started < count; ++started) {
        try {
            helpers.emplace_back(work, started);
        } catch (const std::system_error&) {
            break; // no more threads to be had: this thread runs the rest
        }
    }
    work(0);
    for (int k = started; k < count; ++k)
        work(k);
    for (std::thread& helper : helpers)
        helper.join();
}

namespace {

// Reads the entropy-coded data bit by bit, leaving out the zero byte after each 0xFF. Past
// `end` it reads zero bits, as the decoder does after a marker. A position is the byte offset
// of the next bit's byte times 8 plus the bit's place from the top; it never names a skipped
// zero byte, so two readers at the same bit of the data have the same position.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t end)
        : m_data(data)
        , m_end(end)
    {
    }

    void start(std::uint64_t position)
    {
        m_next = std::size_t(position / 8);
        m_buffer = 0;
        m_bits = 0;
        m_loaded = 0;
        fill();
        skip(int(position % 8));
    }

    std::uint64_t position() const
    {
        if (m_bits == 0)
            return std::uint64_t(m_next) * 8;
        const int bytes = (m_bits + 7) / 8;
        return std::uint64_t(m_at[(m_loaded - std::uint64_t(bytes)) & 15]) * 8
            + std::uint64_t(bytes * 8 - m_bits);
    }

    void fill()
    {
        while (m_bits <= 56) {
            std::uint64_t byte = 0;
            m_at[m_loaded++ & 15] = m_next;
            if (m_next < m_end) {
                byte = m_data[m_next];
                m_next += byte == 0xFF ? 2 : 1;
            } else {
                ++m_next;
            }
            m_buffer |= byte << (56 - m_bits);
            m_bits += 8;
        }
    }

    // At most 32 bits after a fill.
    std::uint32_t peek(int count) const { return std::uint32_t(m_buffer >> (64 - count)); }
    void skip(int count)
    {
        m_buffer <<= count;
        m_bits -= count;
    }
    int bits() const { return m_bits; }

private:
    const unsigned char* m_data;
    std::size_t m_end;
    std::size_t m_next = 0;
    std::uint64_t m_buffer = 0;
    int m_bits = 0;
    std::uint64_t m_loaded = 0;
    std::size_t m_at[16] {};
};

// The next symbol of table, or -1 for a bit string that is no code (one bit is then used).
inline int decodeSymbol(BitReader& reader, const JpegHuffmanTable& table)
{
    if (reader.bits() < 32)
        reader.fill();
    const std::uint16_t entry = table.fast[reader.peek(kFastBits)];
    if (entry != 0) {
        reader.skip(entry >> 8);
        return entry & 0xFF;
    }
    int l = kFastBits + 1;
    std::int32_t code = std::int32_t(reader.peek(l));
    while (l <= 16 && code > table.maxCode[std::size_t(l)]) {
        ++l;
        code = std::int32_t(reader.peek(l));
    }
    if (l > 16) {
        reader.skip(1);
        return -1;
    }
    reader.skip(l);
    return table.symbols[std::size_t(table.valueOffset[std::size_t(l)] + code)];
}

// One MCU, as the decoder reads it: each block's DC difference, then its AC codes until the
// end of the block or the 63rd coefficient (a run may overshoot it, as in the decoder).
// Adds the DC differences to dc; false at a code that is no code.
inline bool walkMcu(BitReader& reader, const JpegScanLayout& layout, std::array<std::int64_t, 4>& dc)
{
    for (int c = 0; c < layout.componentCount; ++c) {
        const JpegScanComponent& component = layout.components[c];
        const JpegHuffmanTable& dcTable = layout.dc[component.dcTable];
        const JpegHuffmanTable& acTable = layout.ac[component.acTable];
        for (int b = component.h * component.v; b > 0; --b) {
            const int s = decodeSymbol(reader, dcTable);
            if (s < 0)
                return false;
            if (s > 0) {
                const int r = int(reader.peek(s));
                reader.skip(s);
                dc[std::size_t(c)] += r < (1 << (s - 1)) ? r - (1 << s) + 1 : r;
            }
            for (int k = 1; k < 64; ++k) {
                const int symbol = decodeSymbol(reader, acTable);
                if (symbol < 0)
                    return false;
                const int run = symbol >> 4;
                const int size = symbol & 15;
                if (size != 0) {
                    k += run;
                    reader.skip(size);
                } else {
                    if (run != 15)
                        break;
                    k += 15;
                }
            }
        }
    }
    return true;
}

// Whether the bit after the last MCU leaves no whole byte before the data's end.
bool endsOnLastByte(const unsigned char* data, const JpegScanLayout& layout, std::uint64_t bit)
{
    std::size_t byte = std::size_t((bit + 7) / 8);
    if (bit % 8 != 0 && data[byte - 1] == 0xFF)
        ++byte; // the zero after a 0xFF in the last byte
    return byte == layout.dataEnd;
}

struct Mark {
    std::uint64_t bit = 0;
    std::int64_t count = 0; // MCUs of the walk before this one
    // The sums of the DC differences (wide: a walk on the wrong codes may add up anything).
    std::array<std::int64_t, 4> dc {};
};

struct ChunkWalk {
    std::vector<Mark> window; // the walk's first MCU starts
    std::vector<Mark> checkpoints; // every kCheckpointStride-th MCU start
    Mark stop; // the first MCU start at or past the chunk's end; for the last, after the last MCU
    bool atEnd = false; // the walk stopped where the data ends
    bool failed = false;
    // Where this chunk's walk met the next one's: index into the next one's window, and this
    // walk's state there.
    std::size_t meetIndex = 0;
    Mark meet;
    int syncMcus = 0;
};

void walkChunk(const unsigned char* data, const JpegScanLayout& layout, std::uint64_t from, std::uint64_t to,
    bool first, ChunkWalk& walk)
{
    BitReader reader(data, layout.dataEnd);
    reader.start(from);
    const std::uint64_t endBit = std::uint64_t(layout.dataEnd) * 8;
    Mark mark;
    for (;;) {
        mark.bit = reader.position();
        if (mark.bit >= to) {
            walk.stop = mark;
            return;
        }
        if (walk.window.size() < std::size_t(kJpegSyncWindow))
            walk.window.push_back(mark);
        if (mark.count % kCheckpointStride == 0)
            walk.checkpoints.push_back(mark);
        Mark next = mark;
        if (!walkMcu(reader, layout, next.dc)) {
            if (endsOnLastByte(data, layout, mark.bit)) {
                // The padding after the last MCU, read as codes.
                walk.stop = mark;
                walk.atEnd = true;
                return;
            }
            if (first) {
                walk.failed = true; // the true path holds a code that is no code
                return;
            }
            // A wrong start: begin again from here.
            walk.window.clear();
            walk.checkpoints.clear();
            mark = Mark();
            continue;
        }
        if (reader.position() > endBit) {
            walk.stop = mark;
            walk.atEnd = true;
            return;
        }
        mark.count = next.count + 1;
        mark.dc = next.dc;
    }
}

// From the end of this chunk's walk on along its path, to the first MCU start that the next
// chunk's walk noted.
void meetNext(const unsigned char* data, const JpegScanLayout& layout, ChunkWalk& walk, const ChunkWalk& next)
{
    if (walk.failed || walk.atEnd || next.window.empty()) {
        walk.failed = true;
        return;
    }
    BitReader reader(data, layout.dataEnd);
    reader.start(walk.stop.bit);
    const std::uint64_t endBit = std::uint64_t(layout.dataEnd) * 8;
    Mark mark = walk.stop;
    std::size_t j = 0;
    for (int steps = 0;; ++steps) {
        mark.bit = reader.position();
        while (j < next.window.size() && next.window[j].bit < mark.bit)
            ++j;
        if (j == next.window.size()) {
            walk.failed = true; // no synchronisation within the window
            return;
        }
        if (next.window[j].bit == mark.bit) {
            walk.meetIndex = j;
            walk.meet = mark;
            walk.syncMcus = steps;
            return;
        }
        if (!walkMcu(reader, layout, mark.dc) || reader.position() > endBit) {
            walk.failed = true;
            return;
        }
        ++mark.count;
    }
}

bool restartEntries(const unsigned char* data, const JpegScanLayout& layout, const std::vector<int>& rows,
    JpegEntryPoints& points)
{
    // The markers, numbered in turn, one after each interval but the last.
    std::vector<std::size_t> markers;
    for (std::size_t q = layout.dataStart; q + 1 < layout.dataEnd;) {
        const void* found = std::memchr(data + q, 0xFF, layout.dataEnd - q);
        if (found == nullptr)
            break;
        q = std::size_t(static_cast<const unsigned char*>(found) - data);
        if (data[q + 1] != 0x00) {
            if (data[q + 1] != 0xD0 + (markers.size() & 7))
                return false;
            markers.push_back(q);
        }
        q += 2;
    }
    const std::int64_t interval = layout.restartInterval;
    if (std::int64_t(markers.size()) != (layout.mcuCount() + interval - 1) / interval - 1)
        return false;
    const std::int64_t step = interval / std::gcd(interval, std::int64_t(layout.mcusPerRow));
    points.restartSplit = true;
    for (const int wanted : rows) {
        const std::int64_t row = std::int64_t(wanted) / step * step;
        if (row < 1 || row >= layout.mcuRows
            || (!points.entries.empty() && points.entries.back().mcuRow >= row))
            continue;
        JpegEntryPoint entry;
        entry.mcuRow = int(row);
        entry.restartsBefore = row * layout.mcusPerRow / interval;
        entry.bit = std::uint64_t(markers[std::size_t(entry.restartsBefore - 1)] + 2) * 8;
        points.entries.push_back(entry);
    }
    return true;
}

} // namespace

bool findJpegEntryPoints(const unsigned char* data, const JpegScanLayout& layout,
    const std::vector<int>& rows, int threads, JpegEntryPoints& points)
{
    points = JpegEntryPoints();
    if (layout.restartInterval > 0)
        return restartEntries(data, layout, rows, points);

    const std::size_t length = layout.dataEnd - layout.dataStart;
    const int chunks = int(std::clamp<std::size_t>(length / 4096, 1, std::size_t(std::max(threads, 1))));
    std::vector<std::uint64_t> starts(std::size_t(chunks) + 1);
    for (int i = 0; i <= chunks; ++i) {
        std::size_t at = layout.dataStart + length * std::size_t(i) / std::size_t(chunks);
        if (i > 0 && i < chunks && data[at - 1] == 0xFF)
            ++at; // not on the zero after a 0xFF
        starts[std::size_t(i)] = std::uint64_t(at) * 8;
    }
    starts[std::size_t(chunks)] = ~std::uint64_t(0);
    std::vector<ChunkWalk> walks(static_cast<std::size_t>(chunks));
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
    Clock::time_point phase = Clock::now();
    runJpegWork(chunks, [&](int i) {
        walkChunk(
            data, layout, starts[std::size_t(i)], starts[std::size_t(i) + 1], i == 0, walks[std::size_t(i)]);
    });
    points.walkMs = since(phase);
    phase = Clock::now();
    if (chunks > 1)
        runJpegWork(chunks - 1,
            [&](int i) { meetNext(data, layout, walks[std::size_t(i)], walks[std::size_t(i) + 1]); });
    points.syncMs = since(phase);
    phase = Clock::now();

    // The fix-up: every chunk's offset in MCUs and its predictors' base, from the meeting with
    // the chunk before; the checkpoints on the true path, in order.
    std::vector<Mark> truth;
    std::int64_t offset = 0;
    std::array<std::int64_t, 4> base {};
    std::int64_t validFrom = 0;
    for (int i = 0; i < chunks; ++i) {
        ChunkWalk& walk = walks[std::size_t(i)];
        if (walk.failed)
            return false;
        if (i > 0) {
            const ChunkWalk& before = walks[std::size_t(i) - 1];
            const Mark& met = walk.window[before.meetIndex];
            const std::int64_t beforeOffset = offset;
            offset = beforeOffset + before.meet.count - met.count;
            for (std::size_t c = 0; c < 4; ++c)
                base[c] = base[c] + before.meet.dc[c] - met.dc[c];
            validFrom = met.count;
            Mark joined = met;
            joined.count = offset + met.count;
            for (std::size_t c = 0; c < 4; ++c)
                joined.dc[c] = base[c] + met.dc[c];
            truth.push_back(joined);
            points.longestSync = std::max(points.longestSync, before.syncMcus);
        }
        for (const Mark& mark : walk.checkpoints) {
            if (mark.count < validFrom)
                continue;
            Mark global = mark;
            global.count = offset + mark.count;
            for (std::size_t c = 0; c < 4; ++c)
                global.dc[c] = base[c] + mark.dc[c];
            if (truth.empty() || global.count > truth.back().count)
                truth.push_back(global);
        }
        if (i == chunks - 1) {
            if (!walk.atEnd || offset + walk.stop.count != layout.mcuCount()
                || !endsOnLastByte(data, layout, walk.stop.bit))
                return false;
            points.endBit = walk.stop.bit;
        }
    }
    if (truth.empty() || truth.front().count != 0)
        return false;

    // Each entry: from the nearest checkpoint before it, walked on to its first MCU.
    BitReader reader(data, layout.dataEnd);
    for (const int row : rows) {
        const std::int64_t target = std::int64_t(row) * layout.mcusPerRow;
        if (row < 1 || target >= layout.mcuCount()
            || (!points.entries.empty() && points.entries.back().mcuRow >= row))
            continue;
        auto it = std::upper_bound(
            truth.begin(), truth.end(), target, [](std::int64_t t, const Mark& m) { return t < m.count; });
        const Mark& from = *(it - 1);
        reader.start(from.bit);
        std::array<std::int64_t, 4> dc = from.dc;
        for (std::int64_t k = from.count; k < target; ++k)
            if (!walkMcu(reader, layout, dc))
                return false;
        JpegEntryPoint entry;
        entry.mcuRow = row;
        entry.bit = reader.position();
        for (std::size_t c = 0; c < 4; ++c) {
            // The decoder refuses a predictor outside an int.
            if (dc[c] > std::numeric_limits<int>::max() || dc[c] < std::numeric_limits<int>::min())
                return false;
            entry.predictors[c] = int(dc[c]);
        }
        points.entries.push_back(entry);
    }
    points.fixupMs = since(phase);
    return true;
}

bool jpegPredictorRow(const JpegScanLayout& layout, const std::array<int, 4>& predictors,
    const std::function<void(std::uint32_t code, int length)>& put)
{
    // Per component, the differences its blocks of one row carry, largest steps first.
    std::vector<int> steps[4];
    for (int c = 0; c < layout.componentCount; ++c) {
        const JpegHuffmanTable& table = layout.dc[layout.components[c].dcTable];
        const std::size_t blocks
            = std::size_t(layout.mcusPerRow) * std::size_t(layout.components[c].h * layout.components[c].v);
        std::int64_t rest = predictors[std::size_t(c)];
        while (rest != 0 && steps[c].size() < blocks) {
            const std::int64_t magnitude = rest < 0 ? -rest : rest;
            int size = 0;
            while (size < 15 && (std::int64_t(1) << size) <= magnitude)
                ++size; // the size class of rest, at most the largest a difference has
            while (size > 0 && table.length[std::size_t(size)] == 0)
                --size;
            if (size == 0)
                return false;
            const int step = int(std::min<std::int64_t>(magnitude, (1 << size) - 1));
            steps[c].push_back(rest < 0 ? -step : step);
            rest -= rest < 0 ? -step : step;
        }
        if (rest != 0 || (steps[c].size() < blocks && table.length[0] == 0)
            || layout.ac[layout.components[c].acTable].length[0] == 0)
            return false;
        steps[c].resize(blocks, 0);
    }
    std::size_t next[4] = {};
    for (int m = 0; m < layout.mcusPerRow; ++m) {
        for (int c = 0; c < layout.componentCount; ++c) {
            const JpegHuffmanTable& dcTable = layout.dc[layout.components[c].dcTable];
            const JpegHuffmanTable& acTable = layout.ac[layout.components[c].acTable];
            for (int b = layout.components[c].h * layout.components[c].v; b > 0; --b) {
                const int step = steps[c][next[c]++];
                const int magnitude = step < 0 ? -step : step;
                int size = 0;
                while ((1 << size) <= magnitude)
                    ++size;
                put(dcTable.code[std::size_t(size)], dcTable.length[std::size_t(size)]);
                if (size > 0)
                    put(std::uint32_t(step < 0 ? step + (1 << size) - 1 : step), size);
                put(acTable.code[0], acTable.length[0]); // the end of the block
            }
        }
    }
    return true;
}
