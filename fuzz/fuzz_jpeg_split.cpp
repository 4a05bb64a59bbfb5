// The split JPEG decode's entry-point finder and the decode from the entry points. The finder
// on several threads must find what one walk finds (or decline), and a split decode must give
// the bytes of TurboJPEG's one-call decode, which must then decode the input without a warning.
#include "FuzzSupport.h"

#include "codecs/DibTransfer.h"
#include "codecs/JpegEntryPoints.h"
#include "codecs/JpegSplitDecode.h"
#include "codecs/LibJpeg.h"
#include "codecs/TurboJpeg.h"

#include <turbojpeg.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Small enough to keep each input fast.
constexpr std::uint64_t kMostPixels = std::uint64_t(1) << 22;

void checkFinder(const std::uint8_t* data, std::size_t size)
{
    JpegScanLayout layout;
    if (!readJpegScanLayout(data, size, layout))
        return;
    std::vector<int> rows;
    for (int r = 1; r < layout.mcuRows; r += 1 + layout.mcuRows / 8)
        rows.push_back(r);
    JpegEntryPoints one;
    const bool walked = findJpegEntryPoints(data, layout, rows, 1, one);
    for (const int threads : { 3, 16 }) {
        JpegEntryPoints many;
        if (!findJpegEntryPoints(data, layout, rows, threads, many))
            continue;
        if (!walked || many.entries.size() != one.entries.size() || many.endBit != one.endBit)
            __builtin_trap(); // the chunks' walks found what one walk does not
        for (std::size_t k = 0; k < one.entries.size(); ++k)
            if (many.entries[k].bit != one.entries[k].bit
                || many.entries[k].predictors != one.entries[k].predictors
                || many.entries[k].mcuRow != one.entries[k].mcuRow)
                __builtin_trap();
    }
}

void checkDecode(const std::uint8_t* data, std::size_t size)
{
    JpegDecoder decoder;
    JpegHeader header;
    const JpegStatus inspected = decoder.inspect(data, size, fuzzAvailableBytes, 3, header);
    if ((inspected != JpegStatus::Ok && inspected != JpegStatus::Partial) || header.cmyk || header.scans != 1
        || std::uint64_t(header.width) * header.height > kMostPixels)
        return;
    const int denom = 1 << (size % 4);
    QImage split = zeroFilledImage(int(scaledJpegSide(header.width, denom)),
        int(scaledJpegSide(header.height, denom)), QImage::Format_RGB888);
    if (split.isNull())
        return;
    JpegStatus status = JpegStatus::Corrupt;
    std::string message;
    if (decodeJpegSplit(data, size, header, 4, split, status, message, denom) == JpegSplit::Declined)
        return;
    QImage one = zeroFilledImage(split.width(), split.height(), QImage::Format_RGB888);
    tjhandle handle = tjInitDecompress();
    const int result = tjDecompress2(handle, data, static_cast<unsigned long>(size), one.bits(), one.width(),
        int(one.bytesPerLine()), one.height(), TJPF_RGB, TJFLAG_ACCURATEDCT);
    tjDestroy(handle);
    if (result != 0 || status != JpegStatus::Ok || one != split)
        __builtin_trap(); // the split decode gave what one decode does not
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceQt();
    checkFinder(data, size);
    checkDecode(data, size);
    return 0;
}
