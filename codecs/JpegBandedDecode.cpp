#include "codecs/JpegBandedDecode.h"

#include "codecs/JpegSplitDecode.h"
#include "codecs/LibJpeg.h"
#include "codecs/PageFaultAhead.h"
#include "codecs/PictureColours.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

// Below this a helper thread costs about what it saves.
constexpr std::uint64_t kLeastBandPixels = std::uint64_t(1) << 20;
// What share of a row's decode the skip still costs (the entropy decoding): measured 0.4 to
// 0.55 on photos. It sets how much smaller each band is than the one above it.
constexpr double kSkipShare = 0.5;
// The rows handed to libjpeg at a time.
constexpr int kRowsAtATime = 16;
// A decode that may be called off skips this many rows of MCUs at a time.
constexpr int kSkipMcuRows = 16;

// Reads the frame header only: the rows of one row of MCUs, and whether the file has more
// than one scan. False after a fatal error.
bool readFrame(jpeg_decompress_struct& info, JpegErrors& errors, const unsigned char* data, std::size_t size,
    int scaleDenom, int& mcuRows, bool& multiScan)
{
    if (setjmp(errors.jump) != 0)
        return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(scaleDenom);
    jpeg_calc_output_dimensions(&info);
    // The output rows of one row of MCUs at this scale.
    mcuRows = info.max_v_samp_factor * info.min_DCT_scaled_size;
    multiScan = jpeg_has_multiple_scans(&info) != 0;
    return true;
}

// Whether the decode was called off; a band that finds it so stops with this message.
bool calledOff(const std::atomic<bool>* cancelled, JpegErrors& errors)
{
    if (cancelled == nullptr || !cancelled->load(std::memory_order_relaxed))
        return false;
    std::snprintf(errors.error, sizeof errors.error, "the decode was called off");
    return true;
}

// One band, rows [first, end) of the picture at bits. Holds no C++ object, so that the jump
// back skips none. The last band also reads the rest of the data, to the end marker, as a
// whole decode does. A decode that may be called off skips in steps of skipStep rows (whole
// rows of MCUs) and looks at cancelled between them and between the rows it decodes. Every
// chunk of finished rows goes to colours, where there is one (the call returns before the next
// libjpeg call). False after a fatal error (its message in errors).
bool decodeBand(jpeg_decompress_struct& info, JpegErrors& errors, const unsigned char* data, std::size_t size,
    const JpegHeader& header, int scaleDenom, int first, int end, bool last, uchar* bits, qsizetype pitch,
    const std::atomic<bool>* cancelled, int skipStep, RowColourConverter* colours)
{
    if (setjmp(errors.jump) != 0)
        return false;
    if (!startRgbDecode(info, errors, data, size, scaledJpegSide(header.width, scaleDenom),
            scaledJpegSide(header.height, scaleDenom), scaleDenom))
        return false;
    for (int skipped = 0; skipped < first;) {
        if (calledOff(cancelled, errors))
            return false;
        const int step = cancelled == nullptr ? first : std::min(skipStep, first - skipped);
        if (jpeg_skip_scanlines(&info, JDIMENSION(step)) != JDIMENSION(step)) {
            std::snprintf(errors.error, sizeof errors.error, "the decoder skipped too few rows");
            return false;
        }
        skipped += step;
    }
    JSAMPROW rows[kRowsAtATime];
    const int chunkRows = colours != nullptr ? colours->chunkRows() : 0;
    int handed = first; // rows above this went to colours
    while (int(info.output_scanline) < end) {
        if (calledOff(cancelled, errors))
            return false;
        const int y = int(info.output_scanline);
        const int count = std::min(kRowsAtATime, end - y);
        for (int i = 0; i < count; ++i)
            rows[i] = bits + qsizetype(y + i) * pitch;
        if (jpeg_read_scanlines(&info, rows, JDIMENSION(count)) == 0) {
            std::snprintf(errors.error, sizeof errors.error, "the decoder gave no rows");
            return false;
        }
        const int done = int(info.output_scanline);
        if (colours != nullptr && (done - handed >= chunkRows || done >= end)) {
            colours->rowsDecoded(handed, done);
            handed = done;
        }
    }
    if (last)
        jpeg_finish_decompress(&info);
    else
        jpeg_abort_decompress(&info);
    return true;
}

struct Band {
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    bool decoded = false;
};

} // namespace

int jpegBandCount(const JpegHeader& header, int threads)
{
    if (header.cmyk || header.scans != 1 || threads < 2)
        return 1;
    if (std::uint64_t(header.width) * header.height < kLeastBandPixels)
        return 1;
    return std::min(threads, kMostSplitBands);
}

std::vector<int> jpegBandRows(int height, int mcuRows, int bands)
{
    mcuRows = std::max(mcuRows, 1);
    // Every band at least two rows of MCUs.
    bands = std::clamp(bands, 1, std::max(1, height / (2 * mcuRows)));
    // Band k ends at reach[k + 1] (in band-0 decodes): its skip of reach[k] rows costs
    // kSkipShare of a decode each, so reach[k + 1] = reach[k] * (1 - kSkipShare) + 1.
    std::vector<double> reach(std::size_t(bands) + 1, 0.0);
    for (int k = 1; k <= bands; ++k)
        reach[std::size_t(k)] = reach[std::size_t(k) - 1] * (1.0 - kSkipShare) + 1.0;
    std::vector<int> rows { 0 };
    const double mcuRowsInPicture = double(height) / mcuRows;
    for (int k = 1; k < bands; ++k) {
        const int row
            = int(reach[std::size_t(k)] / reach[std::size_t(bands)] * mcuRowsInPicture + 0.5) * mcuRows;
        if (row > rows.back() && row < height)
            rows.push_back(row);
    }
    rows.push_back(height);
    return rows;
}

JpegStatus decodeJpegBands(const unsigned char* data, std::size_t size, const JpegHeader& header, int bands,
    QImage& picture, std::string& message, int scaleDenom, const std::atomic<bool>* cancelled,
    RowColourConverter* colours)
{
    message.clear();
    const QSize output(
        int(scaledJpegSide(header.width, scaleDenom)), int(scaledJpegSide(header.height, scaleDenom)));
    if (header.cmyk || picture.format() != QImage::Format_RGB888 || picture.size() != output)
        return JpegStatus::Corrupt;
    // Every band from its own entry point where the file allows; else bands that skip.
    if (bands > 1 && colours == nullptr) {
        JpegStatus status = JpegStatus::Corrupt;
        if (decodeJpegSplit(data, size, header, bands, picture, status, message, scaleDenom, cancelled)
            == JpegSplit::Decoded)
            return status;
    }
    bands = std::min(bands, kMostJpegBands);

    int mcuRows = 0;
    bool multiScan = false;
    {
        jpeg_decompress_struct probe {};
        JpegErrors errors {};
        useJpegErrors(probe, errors);
        const bool read = readFrame(probe, errors, data, size, scaleDenom, mcuRows, multiScan);
        jpeg_destroy_decompress(&probe);
        if (!read)
            return libJpegOutcome(false, errors, message);
    }
    const std::vector<int> rows = jpegBandRows(output.height(), mcuRows, multiScan ? 1 : bands);
    const int count = int(rows.size()) - 1;

    uchar* const bits = picture.bits();
    const qsizetype pitch = picture.bytesPerLine();
    std::vector<Band> parts(static_cast<std::size_t>(count));
    std::vector<bool> done(static_cast<std::size_t>(count), false);
    const auto run = [&](int k) {
        Band& band = parts[std::size_t(k)];
        useJpegErrors(band.info, band.errors);
        // Each band maps its own rows ahead of itself while it skips.
        const PageFaultAhead mapAhead(bits + qsizetype(rows[std::size_t(k)]) * pitch,
            std::size_t(rows[std::size_t(k) + 1] - rows[std::size_t(k)]) * std::size_t(pitch));
        band.decoded = decodeBand(band.info, band.errors, data, size, header, scaleDenom,
            rows[std::size_t(k)], rows[std::size_t(k) + 1], k == count - 1, bits, pitch, cancelled,
            kSkipMcuRows * mcuRows, colours);
    };
    std::vector<std::thread> helpers;
    for (int k = 1; k < count; ++k) {
        try {
            helpers.emplace_back(run, k);
            done[std::size_t(k)] = true;
        } catch (const std::system_error&) {
            break; // no more threads to be had: this thread decodes the rest
        }
    }
    run(0);
    for (int k = 1; k < count; ++k)
        if (!done[std::size_t(k)])
            run(k);
    for (std::thread& helper : helpers)
        helper.join();
    for (Band& band : parts)
        jpeg_destroy_decompress(&band.info);

    for (const Band& band : parts)
        if (!band.decoded)
            return libJpegOutcome(false, band.errors, message);
    // The last band read all the data, so its warnings are the file's.
    return libJpegOutcome(true, parts.back().errors, message);
}
