#include "codecs/TurboJpeg.h"

#include "codecs/JpegMarkers.h"
#include "codecs/PictureFile.h"
#include "codecs/PixelBudget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <turbojpeg.h>

namespace {

tjhandle handleOf(void* h)
{
    return static_cast<tjhandle>(h);
}

// x * y / 255, rounded, for 8-bit x and y.
inline unsigned char mul255(unsigned x, unsigned y)
{
    const unsigned t = x * y + 128;
    return static_cast<unsigned char>((t + (t >> 8)) >> 8);
}

} // namespace

std::uint64_t jpegBytesNeeded(const unsigned char* head, std::size_t size, std::uint64_t fileSize)
{
    if (size < 2 || head[0] != 0xFF || head[1] != 0xD8)
        return size; // no JPEG: the decode refuses it on what was read
    JpegLayout layout;
    scanJpegMarkers(head, size, layout, maxJpegScans);
    if (layout.frameMarker == 0)
        return kPictureHeadMore;
    const bool huffman = layout.frameMarker >= 0xC0 && layout.frameMarker <= 0xC2;
    if (layout.width == 0 || layout.componentCount == 0)
        return kPictureHeadMore; // the head ends inside the frame header
    if (!huffman || layout.height == 0)
        return fileSize;
    std::uint64_t blocks = 0;
    for (int i = 0; i < layout.componentCount; ++i)
        blocks += jpegComponentBlocks(layout, i, layout.width, layout.height);
    const std::uint64_t passes = layout.progressive() ? maxJpegScans : 1;
    // Each scan may bring tables of up to 64 KiB before it; a megabyte more for anything else.
    const std::uint64_t most = size + blocks * kMostJpegBytesPerBlock * passes
        + (passes + 1) * (std::uint64_t(64) << 10) + (1 << 20);
    return std::min(most, fileSize);
}

bool isTolerableJpegWarning(const char* message)
{
    if (message == nullptr)
        return false;
    static const char* const kinds[] = {
        "Premature end of JPEG file",
        "Corrupt JPEG data:",
        "Inconsistent progression sequence",
        "Invalid SOS parameters for sequential JPEG",
        "Unknown Adobe color transform code",
        "Warning: unknown JFIF revision number",
    };
    for (const char* kind : kinds) {
        if (std::strncmp(message, kind, std::strlen(kind)) == 0)
            return true;
    }
    return false;
}

void cmykRowToPixels(
    const unsigned char* cmyk, unsigned char* out, std::uint32_t width, bool inverted, JpegPixels pixels)
{
    for (std::uint32_t x = 0; x < width; ++x, cmyk += 4) {
        unsigned c = cmyk[0];
        unsigned m = cmyk[1];
        unsigned y = cmyk[2];
        unsigned k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        const unsigned char r = mul255(c, k);
        const unsigned char g = mul255(m, k);
        const unsigned char b = mul255(y, k);
        switch (pixels) {
        case JpegPixels::RGB:
            out[0] = r;
            out[1] = g;
            out[2] = b;
            out += 3;
            break;
        case JpegPixels::BGR:
            out[0] = b;
            out[1] = g;
            out[2] = r;
            out += 3;
            break;
        case JpegPixels::Gray:
            *out++ = static_cast<unsigned char>((r * 77u + g * 150u + b * 29u + 128u) >> 8);
            break;
        }
    }
}

JpegDecoder::JpegDecoder()
    : m_handle(tjInitDecompress())
{
}

JpegDecoder::~JpegDecoder()
{
    if (m_handle != nullptr)
        tjDestroy(handleOf(m_handle));
}

JpegStatus JpegDecoder::inspect(const unsigned char* data, std::size_t size, std::uint64_t availableBytes,
    int outputBytesPerPixel, JpegHeader& header)
{
    header = JpegHeader {};
    m_message.clear();
    // Every file starts on a fresh handle: nothing of the last file's tables or failure stays.
    if (m_used || m_handle == nullptr)
        renew();
    if (m_handle == nullptr)
        return JpegStatus::OutOfMemory;

    JpegLayout layout;
    scanJpegMarkers(data, size, layout, maxJpegScans);
    if (!layout.soi)
        return JpegStatus::NotJpeg;
    header.precision = layout.precision;
    header.scans = layout.scans;
    header.orientation = layout.orientation;
    if (layout.frameMarker != 0) {
        if (layout.lossless())
            header.unsupported = JpegUnsupported::Lossless;
        else if (layout.hierarchical())
            header.unsupported = JpegUnsupported::Hierarchical;
        else if (layout.precision == 12 || layout.precision == 16)
            header.unsupported = JpegUnsupported::Precision;
        if (header.unsupported != JpegUnsupported::None)
            return JpegStatus::Unsupported;
    }

    // The header call may succeed without writing its outputs, and may fail, as a warning or
    // over an unusual sampling, after writing valid ones: only the dimensions decide.
    int width = 0;
    int height = 0;
    int subsampling = -1;
    int colorspace = -1;
    m_used = true;
    const int result = tjDecompressHeader3(handleOf(m_handle), data, static_cast<unsigned long>(size), &width,
        &height, &subsampling, &colorspace);
    if (width <= 0 || height <= 0) {
        // A header call that "succeeded" without dimensions leaves "No error" as its message.
        m_message = tjGetErrorStr2(handleOf(m_handle));
        if (m_message == "No error")
            m_message.clear();
        renew();
        return JpegStatus::Corrupt;
    }
    if (result != 0)
        renew();
    header.width = std::uint32_t(width);
    header.height = std::uint32_t(height);
    header.components = layout.componentCount;
    header.gray = colorspace == TJCS_GRAY;
    header.cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    header.invertedCmyk = header.cmyk && layout.adobe;

    std::uint64_t working = 0;
    if (layout.componentCount == 0) {
        // The walk saw no frame where the decoder found one: assume the costliest kind, four
        // full-size components in a multi-scan file.
        working += std::uint64_t(header.width) * header.height * 4 * 2;
    } else if (layout.multiScan) {
        working += jpegCoefficientBytes(layout, header.width, header.height);
    }
    if (header.cmyk)
        working += std::uint64_t(header.width) * header.height * 4;
    if (header.orientation != 1)
        working += std::uint64_t(header.width) * header.height * std::uint64_t(outputBytesPerPixel);
    if (!pictureFits(
            header.width, header.height, std::uint64_t(outputBytesPerPixel), working, availableBytes))
        return JpegStatus::TooLarge;
    if (layout.scans > maxJpegScans || layout.scanBlocks > maxJpegScanBlocks)
        return JpegStatus::TooManyScans;
    // Huffman coding spends at least one bit on every block of a complete first scan, so a
    // file with far less than that is a fragment (typically a header patched to huge
    // dimensions); decoding it would cost the memory and time of the declared size to show
    // an empty picture. Arithmetic coding can go below a bit a block, so it is not judged.
    const bool huffman = layout.frameMarker >= 0xC0 && layout.frameMarker <= 0xC2;
    if (huffman && std::uint64_t(size) * 64 < jpegCoefficientBytes(layout, header.width, header.height) / 128)
        return JpegStatus::Truncated;
    return JpegStatus::Ok;
}

JpegStatus JpegDecoder::judge(int result)
{
    if (result == 0)
        return JpegStatus::Ok;
    m_message = tjGetErrorStr2(handleOf(m_handle));
    const bool warning = tjGetErrorCode(handleOf(m_handle)) == TJERR_WARNING;
    renew();
    if (warning && isTolerableJpegWarning(m_message.c_str()))
        return JpegStatus::Partial;
    if (m_message.find("Insufficient memory") != std::string::npos)
        return JpegStatus::OutOfMemory;
    return JpegStatus::Corrupt;
}

void JpegDecoder::renew()
{
    if (m_handle != nullptr)
        tjDestroy(handleOf(m_handle));
    m_handle = tjInitDecompress();
    m_used = false;
}

JpegStatus JpegDecoder::decode(const unsigned char* data, std::size_t size, const JpegHeader& header,
    JpegPixels pixels, bool bottomUp, unsigned char* dst, std::size_t pitch)
{
    m_message.clear();
    if (m_handle == nullptr)
        return JpegStatus::OutOfMemory;
    m_used = true;
    if (header.cmyk)
        return decodeCmyk(data, size, header, pixels, bottomUp, dst, pitch);
    const int format = pixels == JpegPixels::RGB ? TJPF_RGB
        : pixels == JpegPixels::BGR              ? TJPF_BGR
                                                 : TJPF_GRAY;
    // Default quality (accurate DCT, smooth upsampling), as the JPEG class decodes.
    const int flags = TJFLAG_LIMITSCANS | (bottomUp ? TJFLAG_BOTTOMUP : 0);
    return judge(tjDecompress2(handleOf(m_handle), data, static_cast<unsigned long>(size), dst,
        int(header.width), int(pitch), int(header.height), format, flags));
}

JpegStatus JpegDecoder::decodeCmyk(const unsigned char* data, std::size_t size, const JpegHeader& header,
    JpegPixels pixels, bool bottomUp, unsigned char* dst, std::size_t pitch)
{
    // TurboJPEG converts CMYK and YCCK only to CMYK; the conversion to RGB is ours. The
    // intermediate is zero-filled for the same reason as the output.
    const std::size_t rowBytes = std::size_t(header.width) * 4;
    std::unique_ptr<unsigned char, decltype(&std::free)> cmyk(
        static_cast<unsigned char*>(std::calloc(rowBytes, header.height)), &std::free);
    if (!cmyk)
        return JpegStatus::OutOfMemory;
    const JpegStatus status = judge(tjDecompress2(handleOf(m_handle), data, static_cast<unsigned long>(size),
        cmyk.get(), int(header.width), int(rowBytes), int(header.height), TJPF_CMYK, TJFLAG_LIMITSCANS));
    if (status != JpegStatus::Ok && status != JpegStatus::Partial)
        return status;
    for (std::uint32_t y = 0; y < header.height; ++y) {
        const std::uint32_t row = bottomUp ? header.height - 1 - y : y;
        cmykRowToPixels(cmyk.get() + std::size_t(y) * rowBytes, dst + std::size_t(row) * pitch, header.width,
            header.invertedCmyk, pixels);
    }
    return status;
}

JpegDecoder& threadJpegDecoder()
{
    thread_local JpegDecoder decoder;
    return decoder;
}
