#include "codecs/JpegSplitDecode.h"

#include "codecs/JpegEntryPoints.h"
#include "codecs/LibJpeg.h"
#include "codecs/PageFaultAhead.h"

#include <jerror.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kRowsAtATime = 16;
// The bytes of made-up stream handed to the decoder at a time.
constexpr std::size_t kStreamChunk = 16384;

// The stream of one band, made as the decoder reads it (see the header). Holds no pointer
// into itself but the decoder's, so that it can live in a vector made before the decode.
struct BandStream {
    jpeg_source_mgr manager {}; // first: the decoder's source is this object
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    const JpegScanLayout* layout = nullptr;
    JpegEntryPoint entry;
    bool restarts = false;
    std::uint64_t endBit = 0;
    unsigned char height[2] {};
    unsigned char marker[2] {};
    int stage = 0;
    std::size_t next = 0; // the next byte of the file to hand over or copy
    // The made-up data: bytes written, and bits not yet making up a byte.
    std::vector<unsigned char> out;
    std::uint32_t pending = 0;
    int pendingBits = 0;
    bool lastBits = false; // the bits of the data's last byte are written
    bool copying = false; // the copy of the file's data has begun

    void put(std::uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            pending = pending << 1 | ((code >> i) & 1);
            if (++pendingBits == 8) {
                out.push_back((unsigned char)pending);
                if ((pending & 0xFF) == 0xFF)
                    out.push_back(0);
                pending = 0;
                pendingBits = 0;
            }
        }
    }

    void hand(const unsigned char* bytes, std::size_t count)
    {
        manager.next_input_byte = bytes;
        manager.bytes_in_buffer = count;
    }

    // The file's coded data from the entry bit on, re-aligned behind the bits written so far.
    void copyBits()
    {
        const std::uint64_t end = endBit;
        if (copying) {
            out.clear(); // handed over before
        } else {
            // The made-up row is in out already.
            copying = true;
            // The first byte: the bits from the entry bit on.
            next = std::size_t(entry.bit / 8);
            const int skip = int(entry.bit % 8);
            const std::uint64_t first = std::uint64_t(next) * 8;
            const int bits = int(std::min<std::uint64_t>(8, end - first)) - skip;
            if (bits > 0)
                put(std::uint32_t(data[next] >> (8 - skip - bits)) & ((1u << bits) - 1), bits);
            next += data[next] == 0xFF ? 2 : 1;
        }
        // Whole bytes: every byte goes out shifted by the same pendingBits.
        const int shift = pendingBits;
        std::uint32_t carry = pending;
        out.reserve(out.size() + kStreamChunk + 16);
        while (out.size() < kStreamChunk && std::uint64_t(next) * 8 + 8 <= end) {
            const std::uint32_t byte = data[next];
            next += byte == 0xFF ? 2 : 1;
            carry = carry << 8 | byte;
            const unsigned char written = (unsigned char)(carry >> shift);
            out.push_back(written);
            if (written == 0xFF)
                out.push_back(0);
            carry &= (1u << shift) - 1;
        }
        pending = carry;
        if (std::uint64_t(next) * 8 + 8 > end) {
            // The last bits, then ones to the byte's end, as an encoder pads.
            const std::uint64_t first = std::uint64_t(next) * 8;
            if (first < end) {
                const int bits = int(end - first);
                put(std::uint32_t(data[next] >> (8 - bits)), bits);
            }
            if (pendingBits > 0)
                put((1u << (8 - pendingBits)) - 1, 8 - pendingBits);
            lastBits = true;
        }
    }

    // The file's coded data from the entry byte on, each restart marker's number counted
    // from the band's first interval. False at the data's end.
    bool copyRestarts()
    {
        if (next >= layout->dataEnd)
            return false;
        std::size_t q = next;
        while (q < layout->dataEnd) {
            const void* found = std::memchr(data + q, 0xFF, layout->dataEnd - q);
            if (found == nullptr) {
                q = layout->dataEnd;
                break;
            }
            q = std::size_t(static_cast<const unsigned char*>(found) - data);
            if (data[q + 1] != 0x00)
                break;
            q += 2;
        }
        if (q >= layout->dataEnd) {
            hand(data + next, layout->dataEnd - next);
            next = layout->dataEnd;
            return true;
        }
        if (q == next) {
            marker[0] = 0xFF;
            marker[1] = (unsigned char)(0xD0 + ((data[q + 1] - 0xD0 - entry.restartsBefore) & 7));
            hand(marker, 2);
            next = q + 2;
            return true;
        }
        hand(data + next, q - next);
        next = q;
        return true;
    }

    bool fill()
    {
        switch (stage) {
        case 0: // the head to the frame's height
            stage = 1;
            hand(data, layout->heightField);
            return true;
        case 1:
            stage = 2;
            hand(height, 2);
            return true;
        case 2: // the rest of the head, to the scan's data
            stage = 3;
            next = restarts ? std::size_t(entry.bit / 8) : 0;
            hand(data + layout->heightField + 2, layout->dataStart - layout->heightField - 2);
            return true;
        case 3:
            if (restarts) {
                if (copyRestarts())
                    return true;
            } else {
                while (!lastBits) {
                    copyBits();
                    if (!out.empty()) {
                        hand(out.data(), out.size());
                        return true;
                    }
                }
            }
            stage = 4;
            [[fallthrough]];
        case 4: // the rest of the file from the marker after the data
            stage = 5;
            if (layout->dataEnd < size) {
                hand(data + layout->dataEnd, size - layout->dataEnd);
                return true;
            }
            [[fallthrough]];
        default:
            // As the decoder's own memory source does at the end of its data.
            WARNMS(info, JWRN_JPEG_EOF);
            marker[0] = 0xFF;
            marker[1] = JPEG_EOI;
            hand(marker, 2);
            return true;
        }
    }

    j_decompress_ptr info = nullptr;
};

void initSource(j_decompress_ptr) { }
void termSource(j_decompress_ptr) { }

boolean fillSource(j_decompress_ptr info)
{
    return reinterpret_cast<BandStream*>(info->src)->fill() ? TRUE : FALSE;
}

void skipSource(j_decompress_ptr info, long count)
{
    jpeg_source_mgr* source = info->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        (void)(*source->fill_input_buffer)(info);
    }
    if (count > 0) {
        source->next_input_byte += std::size_t(count);
        source->bytes_in_buffer -= std::size_t(count);
    }
}

struct Band {
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    BandStream stream;
    int streamRow = 0; // the output row the band's stream starts at
    int first = 0, end = 0; // its rows of the picture
    bool last = false;
    bool decoded = false;
};

// Whether the decode was called off; a band that finds it so stops with this message.
bool calledOff(const std::atomic<bool>* cancelled, JpegErrors& errors)
{
    if (cancelled == nullptr || !cancelled->load(std::memory_order_relaxed))
        return false;
    std::snprintf(errors.error, sizeof errors.error, "the decode was called off");
    return true;
}

// One band. Holds no C++ object, so that the jump back skips none. False after a fatal error
// (its message in band.errors).
bool decodeBand(Band& band, const unsigned char* data, std::size_t size, int scaleDenom, std::uint32_t width,
    std::uint32_t height, uchar* bits, qsizetype pitch, const std::atomic<bool>* cancelled)
{
    jpeg_decompress_struct& info = band.info;
    if (setjmp(band.errors.jump) != 0)
        return false;
    jpeg_create_decompress(&info);
    if (band.first == 0) {
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    } else {
        band.stream.info = &info;
        band.stream.manager.init_source = initSource;
        band.stream.manager.fill_input_buffer = fillSource;
        band.stream.manager.skip_input_data = skipSource;
        band.stream.manager.resync_to_restart = jpeg_resync_to_restart;
        band.stream.manager.term_source = termSource;
        info.src = &band.stream.manager;
    }
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(scaleDenom);
    info.out_color_space = JCS_EXT_RGB;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);
    if (info.output_width != width || int(info.output_height) != int(height) - band.streamRow
        || info.output_components != 3) {
        std::snprintf(
            band.errors.error, sizeof band.errors.error, "the band's frame differs from the file's");
        return false;
    }
    const int lead = band.first - band.streamRow;
    if (lead > 0 && jpeg_skip_scanlines(&info, JDIMENSION(lead)) != JDIMENSION(lead)) {
        std::snprintf(band.errors.error, sizeof band.errors.error, "the decoder skipped too few rows");
        return false;
    }
    JSAMPROW rows[kRowsAtATime];
    while (int(info.output_scanline) + band.streamRow < band.end) {
        if (calledOff(cancelled, band.errors))
            return false;
        const int y = int(info.output_scanline) + band.streamRow;
        const int count = std::min(kRowsAtATime, band.end - y);
        for (int i = 0; i < count; ++i)
            rows[i] = bits + qsizetype(y + i) * pitch;
        if (jpeg_read_scanlines(&info, rows, JDIMENSION(count)) == 0) {
            std::snprintf(band.errors.error, sizeof band.errors.error, "the decoder gave no rows");
            return false;
        }
    }
    if (band.last)
        jpeg_finish_decompress(&info);
    else
        jpeg_abort_decompress(&info);
    return true;
}

double msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

JpegSplit decline(const char* why, JpegSplitReport* report)
{
    if (report != nullptr)
        report->declined = why;
    return JpegSplit::Declined;
}

} // namespace

JpegSplit decodeJpegSplit(const unsigned char* data, std::size_t size, const JpegHeader& header, int threads,
    QImage& picture, JpegStatus& status, std::string& message, int scaleDenom,
    const std::atomic<bool>* cancelled, JpegSplitReport* report)
{
    if (report != nullptr)
        *report = JpegSplitReport();
    const std::uint32_t width = scaledJpegSide(header.width, scaleDenom);
    const std::uint32_t height = scaledJpegSide(header.height, scaleDenom);
    if (header.cmyk || header.scans != 1 || threads < 2 || picture.format() != QImage::Format_RGB888
        || picture.size() != QSize(int(width), int(height))
        || (scaleDenom != 1 && scaleDenom != 2 && scaleDenom != 4 && scaleDenom != 8))
        return decline("not a picture for bands", report);
    JpegScanLayout layout;
    if (!readJpegScanLayout(data, size, layout) || layout.width != header.width
        || layout.height != header.height)
        return decline("not a suited file", report);
    const int bandCount = std::min({ threads, kMostSplitBands, layout.mcuRows - 1 });
    if (bandCount < 2)
        return decline("too few rows of MCUs", report);
    // Entry rows: one row of MCUs above each band's first.
    std::vector<int> wanted;
    for (int k = 1; k < bandCount; ++k)
        wanted.push_back(std::max(1, int(std::int64_t(k) * layout.mcuRows / bandCount) - 1));
    JpegEntryPoints points;
    if (!findJpegEntryPoints(data, layout, wanted, threads, points))
        return decline("no entry points", report);
    if (report != nullptr) {
        report->restartSplit = points.restartSplit;
        report->walkMs = points.walkMs;
        report->syncMs = points.syncMs;
        report->fixupMs = points.fixupMs;
    }
    if (points.entries.empty())
        return decline("no entry points", report);
    const auto started = std::chrono::steady_clock::now();

    const int mcuOut = layout.vMax * 8 / scaleDenom; // output rows of a row of MCUs
    std::vector<Band> bands(points.entries.size() + 1);
    for (std::size_t k = 0; k < bands.size(); ++k) {
        Band& band = bands[k];
        band.first = k == 0 ? 0 : (points.entries[k - 1].mcuRow + 1) * mcuOut;
        band.end = k + 1 < bands.size() ? (points.entries[k].mcuRow + 1) * mcuOut : int(height);
        band.last = k + 1 == bands.size();
        if (k == 0)
            continue;
        BandStream& stream = band.stream;
        stream.data = data;
        stream.size = size;
        stream.layout = &layout;
        stream.entry = points.entries[k - 1];
        stream.restarts = points.restartSplit;
        stream.endBit = points.endBit;
        // A made-up row above the entry row where the predictors are to be set.
        const int streamMcuRow = stream.entry.mcuRow - (points.restartSplit ? 0 : 1);
        band.streamRow = streamMcuRow * mcuOut;
        const std::uint32_t streamHeight = layout.height - std::uint32_t(streamMcuRow * layout.mcuHeight());
        stream.height[0] = (unsigned char)(streamHeight >> 8);
        stream.height[1] = (unsigned char)streamHeight;
        if (!points.restartSplit
            && !jpegPredictorRow(layout, stream.entry.predictors,
                [&stream](std::uint32_t code, int length) { stream.put(code, length); }))
            return decline("the predictors cannot be set", report);
    }

    uchar* const bits = picture.bits();
    const qsizetype pitch = picture.bytesPerLine();
    runJpegWork(int(bands.size()), [&](int k) {
        Band& band = bands[std::size_t(k)];
        useJpegErrors(band.info, band.errors);
        const PageFaultAhead mapAhead(
            bits + qsizetype(band.first) * pitch, std::size_t(band.end - band.first) * std::size_t(pitch));
        band.decoded = decodeBand(band, data, size, scaleDenom, width, height, bits, pitch, cancelled);
    });
    bool clean = true;
    for (Band& band : bands) {
        jpeg_destroy_decompress(&band.info);
        clean = clean && band.decoded && band.errors.manager.num_warnings == 0;
    }
    if (report != nullptr) {
        report->bands = int(bands.size());
        report->bandsMs = msSince(started);
    }
    if (cancelled != nullptr && cancelled->load()) {
        status = JpegStatus::Corrupt;
        message = "the decode was called off";
        return JpegSplit::Decoded;
    }
    if (!clean) {
        std::memset(bits, 0, std::size_t(picture.sizeInBytes()));
        return decline("a band warned or failed", report);
    }
    status = JpegStatus::Ok;
    message.clear();
    return JpegSplit::Decoded;
}
