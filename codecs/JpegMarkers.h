#pragma once

// A walk over the markers of a JPEG stream, done before any decoding so that the decode can
// be refused up front: the frame type (12-bit, lossless and hierarchical frames are not
// decodable here), the frame's components, the number of scans and the work they imply.
// It also reads the picture's orientation from the first APP1 "Exif" segment (below).
// The walk follows the decoder's own rules (SOI first, bytes between markers skipped, entropy
// data ending at the first marker that is not a restart), is linear in the input and reads
// nothing outside it. Plain C++ (no Qt), shared with the plug-in.

#include <cstddef>
#include <cstdint>

struct JpegComponent {
    std::uint8_t id = 0;
    std::uint8_t h = 1; // sampling factors, 1..4
    std::uint8_t v = 1;
};

struct JpegLayout {
    bool soi = false; // the stream starts with FF D8
    int frameMarker = 0; // 0xC0..0xCF of the first frame header, 0 when there is none
    int precision = 0; // bits per sample of that frame
    std::uint32_t width = 0; // as the frame header says (height 0 means "in a DNL marker")
    std::uint32_t height = 0;
    int componentCount = 0;
    JpegComponent components[10]; // the decoder's limit
    bool adobe = false; // an APP14 "Adobe" segment was seen
    int adobeTransform = -1; // its colour transform byte
    bool exif = false; // an APP1 "Exif" segment was seen
    int orientation = 1; // the orientation tag of the first one (exifOrientation), else 1
    std::uint32_t scans = 0; // SOS markers before EOI or the end of the data
    // Blocks touched over all scans: each scan visits every block of its components once.
    std::uint64_t scanBlocks = 0;
    // The first scan does not cover every component, or there is more than one scan: the
    // decoder then keeps the whole picture's coefficients in memory.
    bool multiScan = false;

    bool progressive() const
    {
        return frameMarker == 0xC2 || frameMarker == 0xC6 || frameMarker == 0xCA || frameMarker == 0xCE;
    }
    bool lossless() const
    {
        return frameMarker == 0xC3 || frameMarker == 0xC7 || frameMarker == 0xCB || frameMarker == 0xCF;
    }
    bool hierarchical() const { return (frameMarker >= 0xC5 && frameMarker <= 0xC7) || frameMarker >= 0xCD; }
};

// From p, skips what comes before the next marker and the fill bytes before its code, as the
// decoder does; gives the code and moves p past it. False when the data ends first.
bool nextJpegMarker(const unsigned char* data, std::size_t size, std::size_t& p, int& marker);
// Whether a marker stands alone, with no length after it: TEM, RSTn, SOI and the stuffed zero.
constexpr bool jpegMarkerStandsAlone(int marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// The length that the segment of the marker just passed gives itself (its two length bytes
// included) at p; false when the data ends before them.
inline bool jpegSegmentLength(const unsigned char* data, std::size_t size, std::size_t p, std::size_t& length)
{
    if (p + 2 > size)
        return false;
    length = std::size_t(data[p]) << 8 | data[p + 1];
    return true;
}

// Walks data; stops at EOI, at the end of the data, or once maxScans + 1 scans are counted.
void scanJpegMarkers(const unsigned char* data, std::size_t size, JpegLayout& layout, std::uint32_t maxScans);

// The orientation of a picture as its camera recorded it (the EXIF orientation tag, 0x0112):
// how the stored rows must be turned to show the picture upright.
//   1 as stored          2 mirrored left to right       3 turned 180°   4 mirrored top to bottom
//   5 mirrored along the main diagonal (transposed)     6 turned 90° clockwise
//   7 mirrored along the other diagonal                 8 turned 90° anticlockwise
// 5 to 8 swap the picture's width and height.
//
// Reads the tag from the payload of an APP1 segment (the bytes after its length field): the
// "Exif" signature, a TIFF header in either byte order, and the tag in its first directory.
// Only that directory is read, nothing it links to, and nothing outside the payload: a
// payload that is not Exif, is cut short, points outside itself, declares more entries than
// it holds, or holds a value outside 1..8 gives 1.
int exifOrientation(const unsigned char* payload, std::size_t length);
// Whether an APP1 payload is an Exif one (the signature "Exif" and two zero bytes).
bool isExifPayload(const unsigned char* payload, std::size_t length);
// The orientation of a JPEG stream: the walk up to its first scan. The stream may be cut
// anywhere (the first bytes of a file): 1 when no Exif segment was reached.
int jpegOrientation(const unsigned char* data, std::size_t size);

// Bytes of the whole-picture coefficient buffer of a multi-scan decode of a width x height
// frame with the layout's components (2 bytes per coefficient, blocks padded to whole MCUs).
std::uint64_t jpegCoefficientBytes(const JpegLayout& layout, std::uint32_t width, std::uint32_t height);
// Blocks of one component of a width x height frame.
std::uint64_t jpegComponentBlocks(
    const JpegLayout& layout, int component, std::uint32_t width, std::uint32_t height);
