#include "codecs/JpegMarkers.h"

#include <algorithm>
#include <cstring>

namespace {

// C4, C8 and CC lie in the frame range but are not frame headers (C4 carries Huffman tables).
// Accepting C4 would let a table placed before the frame be parsed as the frame and keep the real
// one out.
bool isFrameMarker(int m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Starts at 1, so the block arithmetic can divide by 8 times the result even when the layout has
// no components.
int maxFactor(const JpegLayout& layout, bool horizontal)
{
    int best = 1;
    for (int i = 0; i < layout.componentCount; ++i)
        best = std::max<int>(best, horizontal ? layout.components[i].h : layout.components[i].v);
    return best;
}

void readFrame(const unsigned char* s, std::size_t length, int marker, JpegLayout& layout)
{
    // Set before the length check, so even a frame header that is cut short counts as the first
    // frame and later ones are ignored.
    layout.frameMarker = marker;
    if (length < 6)
        return;
    layout.precision = s[0];
    layout.height = std::uint32_t(s[1]) << 8 | s[2];
    layout.width = std::uint32_t(s[3]) << 8 | s[4];
    // Limited to the 10 slots of the components array, whatever the header claims.
    const int count = std::min<int>(s[5], 10);
    int stored = 0;
    // Each component takes three bytes after the six fixed ones. Only those wholly inside the
    // segment are stored, so componentCount can be lower than the header's count.
    for (int i = 0; i < count && 6 + 3 * std::size_t(i) + 3 <= length; ++i) {
        const unsigned char* c = s + 6 + 3 * i;
        JpegComponent& component = layout.components[stored++];
        component.id = c[0];
        // Factors outside 1..4 are refused by the decoder; clamp so the estimate stays sane.
        component.h = std::uint8_t(std::clamp(c[1] >> 4, 1, 4));
        // One byte holds both factors, horizontal in the high half: 0x21 gives h = 2 and v = 1.
        component.v = std::uint8_t(std::clamp(c[1] & 15, 1, 4));
    }
    layout.componentCount = stored;
}

void readScan(const unsigned char* s, std::size_t length, JpegLayout& layout)
{
    ++layout.scans;
    if (length < 1)
        return;
    const int count = s[0];
    // A first scan with 1 of 3 components means that more scans must follow, so this is known even
    // when the walk stops at the first scan.
    if (layout.scans == 1 && count < layout.componentCount)
        layout.multiScan = true;
    for (int i = 0; i < count && 1 + 2 * std::size_t(i) + 2 <= length; ++i) {
        const int id = s[1 + 2 * i];
        int index = -1;
        for (int k = 0; k < layout.componentCount; ++k) {
            if (layout.components[k].id == id) {
                index = k;
                break;
            }
        }
        // An unknown component is refused by the decoder; count it as the largest one.
        layout.scanBlocks += jpegComponentBlocks(layout, index < 0 ? 0 : index, layout.width, layout.height);
    }
}

// A TIFF field reader over one buffer, in the byte order its header names. Every read is
// checked against the buffer; a read outside it yields false.
class TiffReader {
public:
    TiffReader(const unsigned char* data, std::size_t size, bool bigEndian)
        : m_data(data)
        , m_size(size)
        , m_big(bigEndian)
    {
    }
    // Subtracting after the first test keeps the check from wrapping for offsets near the top of
    // the range. On failure value is left as it was.
    bool u16(std::size_t at, std::uint32_t& value) const
    {
        if (at > m_size || m_size - at < 2)
            return false;
        const unsigned char* p = m_data + at;
        value = m_big ? std::uint32_t(p[0]) << 8 | p[1] : std::uint32_t(p[1]) << 8 | p[0];
        return true;
    }
    bool u32(std::size_t at, std::uint32_t& value) const
    {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        // Two halves in file order: bytes 08 00 00 00 give a = 8 and b = 0, which is 8 in
        // little-endian order; 00 00 00 08 gives 8 in big-endian order.
        if (!u16(at, a) || !u16(at + 2, b))
            return false;
        value = m_big ? a << 16 | b : b << 16 | a;
        return true;
    }
    std::size_t size() const { return m_size; }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    bool m_big;
};

constexpr unsigned char exifSignature[6] = { 'E', 'x', 'i', 'f', 0, 0 };

} // namespace

bool isExifPayload(const unsigned char* payload, std::size_t length)
{
    // The length is tested first so that the comparison never reads past a short payload.
    return length >= sizeof exifSignature && std::memcmp(payload, exifSignature, sizeof exifSignature) == 0;
}

int exifOrientation(const unsigned char* payload, std::size_t length)
{
    if (!isExifPayload(payload, length))
        return 1;
    // Offsets inside the TIFF structure count from its header, just after the signature.
    const unsigned char* tiff = payload + sizeof exifSignature;
    const std::size_t size = length - sizeof exifSignature;
    if (size < 8)
        return 1;
    bool big = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] != 'I' || tiff[1] != 'I')
        return 1;
    const TiffReader reader(tiff, size, big);
    std::uint32_t magic = 0;
    std::uint32_t directory = 0;
    std::uint32_t entries = 0;
    // The directory offset comes from the file; reading the entry count through the reader rejects
    // an offset outside the payload.
    if (!reader.u16(2, magic) || magic != 42 || !reader.u32(4, directory) || !reader.u16(directory, entries))
        return 1;
    // A directory that runs past the payload is damaged as a whole.
    const std::size_t first = std::size_t(directory) + 2;
    // Dividing the room left avoids multiplying an untrusted count. With size 40 and the directory
    // at 8, first is 10 and the 30 bytes left hold two 12-byte entries, so a count of 3 is
    // refused.
    if (first > size || (size - first) / 12 < entries)
        return 1;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = first + 12 * i;
        std::uint32_t tag = 0;
        std::uint32_t type = 0;
        std::uint32_t values = 0;
        std::uint32_t value = 0;
        // The result can be ignored because the check above placed every entry inside the payload.
        reader.u16(entry, tag);
        if (tag != 0x0112)
            continue;
        // A SHORT held in the entry itself, in the first two bytes of its value field.
        if (!reader.u16(entry + 2, type) || !reader.u32(entry + 4, values) || !reader.u16(entry + 8, value))
            return 1;
        // Type 3 is SHORT. The first orientation entry decides: a bad one gives 1 without looking
        // for another.
        if (type != 3 || values == 0 || value < 1 || value > 8)
            return 1;
        return int(value);
    }
    return 1;
}

int jpegOrientation(const unsigned char* data, std::size_t size)
{
    JpegLayout layout;
    // With a limit of 0 the walk ends at the first scan header, so no entropy-coded data is
    // searched.
    scanJpegMarkers(data, size, layout, 0);
    return layout.orientation;
}

std::uint64_t jpegComponentBlocks(
    const JpegLayout& layout, int component, std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0)
        return 0;
    int h = 1;
    int v = 1;
    if (component >= 0 && component < layout.componentCount) {
        h = layout.components[component].h;
        v = layout.components[component].v;
    }
    const std::uint64_t hmax = std::uint64_t(maxFactor(layout, true));
    const std::uint64_t vmax = std::uint64_t(maxFactor(layout, false));
    // Rounds up to whole MCUs. For 100 x 50 with largest factors 2 x 2 there are 7 columns and 4
    // rows of MCUs: a 2 x 2 component has 7 * 2 * 4 * 2 = 112 blocks, a 1 x 1 component 28.
    const std::uint64_t mcuColumns = (std::uint64_t(width) + 8 * hmax - 1) / (8 * hmax);
    const std::uint64_t mcuRows = (std::uint64_t(height) + 8 * vmax - 1) / (8 * vmax);
    // With a single component the decoder ignores its factors; the padding is then one block.
    if (layout.componentCount <= 1)
        return ((std::uint64_t(width) + 7) / 8) * ((std::uint64_t(height) + 7) / 8);
    return mcuColumns * std::uint64_t(h) * mcuRows * std::uint64_t(v);
}

std::uint64_t jpegCoefficientBytes(const JpegLayout& layout, std::uint32_t width, std::uint32_t height)
{
    std::uint64_t blocks = 0;
    // A layout without components is counted as one component, so the estimate is not zero for a
    // non-empty picture.
    const int count = std::max(layout.componentCount, 1);
    for (int i = 0; i < count; ++i)
        blocks += jpegComponentBlocks(layout, i, width, height);
    // 64 coefficients a block, two bytes each: 168 blocks take 21504 bytes.
    return blocks * 64 * 2;
}

bool nextJpegMarker(const unsigned char* data, std::size_t size, std::size_t& p, int& marker)
{
    // Bytes before a marker are skipped, as the decoder does (with a warning), and so are the
    // fill bytes before its code.
    if (p < size && data[p] != 0xFF) {
        const void* found = std::memchr(data + p, 0xFF, size - p);
        if (found == nullptr)
            return false;
        p = std::size_t(static_cast<const unsigned char*>(found) - data);
    }
    while (p < size && data[p] == 0xFF)
        ++p;
    if (p >= size)
        return false;
    marker = data[p++];
    return true;
}

void scanJpegMarkers(const unsigned char* data, std::size_t size, JpegLayout& layout, std::uint32_t maxScans)
{
    layout = JpegLayout {};
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return;
    layout.soi = true;
    std::size_t p = 2;
    int marker = 0;
    while (nextJpegMarker(data, size, p, marker)) {
        if (marker == 0xD9)
            break;
        if (jpegMarkerStandsAlone(marker))
            continue;
        std::size_t length = 0;
        // Cut off before its length, or a length the decoder stops at too ("bogus marker length").
        if (!jpegSegmentLength(data, size, p, length) || length < 2)
            break;
        const std::size_t end = std::min(size, p + length);
        const unsigned char* segment = data + p + 2;
        const std::size_t segmentLength = end - (p + 2);
        p = end;
        if (isFrameMarker(marker)) {
            if (layout.frameMarker == 0)
                readFrame(segment, segmentLength, marker, layout);
        } else if (marker == 0xEE) {
            if (segmentLength >= 12 && std::memcmp(segment, "Adobe", 5) == 0) {
                layout.adobe = true;
                layout.adobeTransform = segment[11];
            }
        } else if (marker == 0xE1) {
            if (!layout.exif && isExifPayload(segment, segmentLength)) {
                layout.exif = true;
                layout.orientation = exifOrientation(segment, segmentLength);
            }
        } else if (marker == 0xDA) {
            readScan(segment, segmentLength, layout);
            if (layout.scans > maxScans)
                break;
            // Entropy-coded data: it ends at the first 0xFF that is neither stuffing (FF 00)
            // nor a restart marker (FF D0..D7), fill bytes (FF FF) aside.
            while (p < size) {
                const void* found = std::memchr(data + p, 0xFF, size - p);
                if (found == nullptr) {
                    p = size;
                    break;
                }
                const std::size_t q = std::size_t(static_cast<const unsigned char*>(found) - data);
                std::size_t r = q + 1;
                while (r < size && data[r] == 0xFF)
                    ++r;
                if (r >= size) {
                    p = size;
                    break;
                }
                if (data[r] == 0x00 || (data[r] >= 0xD0 && data[r] <= 0xD7)) {
                    p = r + 1;
                    continue;
                }
                p = q;
                break;
            }
        }
    }
    if (layout.scans > 1 || layout.progressive())
        layout.multiScan = true;
}
