#pragma once

// The JPEG decoder on TurboJPEG: every call into TurboJPEG lives in TurboJpeg.cpp. Plain C++
// (no Qt), so the plug-in decodes with the same code and the same limits as the host.
//
// A decode is two steps: inspect() reads the header and decides, before any picture memory
// is allocated, whether the picture may be decoded at all; decode() then writes it into a
// buffer the caller allocated zero-filled.
//
// The limits (all checked in inspect):
// - the pixel budget of PixelBudget.h, counting the output bitmap, the whole-picture
//   coefficient buffer of progressive and multi-scan files (2 bytes a coefficient) and the
//   CMYK intermediate, and for a picture whose orientation is not 1 a second output bitmap
//   (the turned picture);
// - at most maxJpegScans scans, and at most maxJpegScanBlocks blocks visited over all scans
//   (each scan of a progressive file walks every block of its components however little data
//   it has, so a small file with many scans can take minutes);
// - 8-bit sequential or progressive frames only: 12-bit, lossless and hierarchical frames are
//   refused as unsupported;
// - a Huffman-coded file must hold at least 1/8 bit for every block its frame declares (a
//   complete first scan needs a bit a block), or it is refused as truncated.
//
// The warning rule. TurboJPEG reports damaged data as a "warning" and decodes what it can,
// but it also reports some fatal errors with the warning code. A decode whose result is a
// warning counts as decoded (JpegStatus::Partial) when the decoder's message is one of
// libjpeg's recoverable kinds: "Premature end of JPEG file", "Corrupt JPEG data: ..."
// (extraneous bytes, premature end of a data segment, a bad Huffman or arithmetic code, a
// missing restart marker), "Inconsistent progression sequence ...", "Invalid SOS parameters
// for sequential JPEG", an unknown Adobe transform or JFIF revision. The picture then shows
// what was decoded; parts the data did not reach stay black, since the buffer is zero-filled
// beforehand. Every other failure refuses the file.
//
// No state of one file reaches the next: every file starts on a fresh TurboJPEG handle, as
// if the decoder were new. A handle keeps what a file's headers loaded: its Huffman and
// quantisation tables, which a later file without tables of its own (a Motion-JPEG frame,
// which relies on the standard Huffman tables) would otherwise decode with, to block noise
// and no error; and a failure, after which it would refuse every later file with the old
// message. So inspect() renews a handle that has been used, and any call that does not
// succeed outright (a warning included) renews it at once. A handle costs about 10 µs to make, against
// milliseconds for the smallest photo's decode (bench_decode measures it).
//
// Threads: a JpegDecoder is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::uint32_t maxJpegScans = 100;
inline constexpr std::uint64_t maxJpegScanBlocks = std::uint64_t(1) << 26;

enum class JpegStatus {
    Ok,
    Partial, // decoded under the warning rule
    NotJpeg, // no SOI marker at the start
    Unsupported, // 12-bit, lossless or hierarchical (unsupportedKind says which)
    Corrupt, // the header or the data cannot be decoded (message() says why)
    TooLarge, // over the pixel budget
    TooManyScans, // over the scan limits
    Truncated, // far too little data for the declared size (see inspect)
    OutOfMemory,
};

enum class JpegUnsupported { None, Precision, Lossless, Hierarchical };

// Output pixel layouts: 3 bytes R,G,B; 3 bytes B,G,R; 1 byte grey.
enum class JpegPixels { RGB, BGR, Gray };

struct JpegHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
    bool gray = false; // one grey component
    bool cmyk = false; // CMYK or YCCK: decoded as CMYK and converted
    bool invertedCmyk = false; // Adobe's inverted CMYK
    std::uint32_t scans = 0;
    int precision = 0;
    JpegUnsupported unsupported = JpegUnsupported::None;
    // The Exif orientation (codecs/JpegMarkers.h); decode() writes the picture as stored,
    // width x height, and the caller turns it.
    int orientation = 1;
};

class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the header of data and checks the limits for an output of outputBytesPerPixel
    // bytes a pixel with availableBytes of free memory. Allocates no picture memory.
    JpegStatus inspect(const unsigned char* data, std::size_t size, std::uint64_t availableBytes,
        int outputBytesPerPixel, JpegHeader& header);

    // Decodes the inspected data into dst: header.height rows of pitch bytes, in the given
    // layout, bottom row first when bottomUp. dst must be zero-filled. Returns Ok, Partial,
    // Corrupt or OutOfMemory.
    JpegStatus decode(const unsigned char* data, std::size_t size, const JpegHeader& header,
        JpegPixels pixels, bool bottomUp, unsigned char* dst, std::size_t pitch);

    // The decoder's message for the last failure or warning (English, from libjpeg).
    const std::string& message() const { return m_message; }

private:
    JpegStatus decodeCmyk(const unsigned char* data, std::size_t size, const JpegHeader& header,
        JpegPixels pixels, bool bottomUp, unsigned char* dst, std::size_t pitch);
    // The message and verdict of a TurboJPEG result; a fresh handle after any failure.
    JpegStatus judge(int result);
    // Replaces the handle by a fresh one (null when none could be made: OutOfMemory).
    void renew();

    void* m_handle = nullptr;
    // A call has been made on m_handle since it was made.
    bool m_used = false;
    std::string m_message;
};

// The head rule of a JPEG file (PictureHeadRule, codecs/PictureFile.h): how many of a file's
// bytes its decode can need, judged from its first `size` bytes. A file that does not start
// with SOI is read no further. Once the head holds the frame header, a Huffman-coded frame
// can need at most kMostJpegBytesPerBlock bytes a block in each pass over its blocks (one for
// a sequential file, up to maxJpegScans for a progressive one), besides its head and the
// tables between scans; the rest of the file (another picture appended, junk) is not read.
// Arithmetic-coded frames and frames whose height comes later (DNL) are not bounded.
inline constexpr std::uint64_t kMostJpegBytesPerBlock = 512;
std::uint64_t jpegBytesNeeded(const unsigned char* head, std::size_t size, std::uint64_t fileSize);

// Whether a decoder message names a recoverable kind of damage (the warning rule above).
bool isTolerableJpegWarning(const char* message);

// Converts one row of 4-byte CMYK samples to the output layout. Adobe's inverted CMYK stores
// 255 - ink, so there R = C * K / 255; plain CMYK gives R = (255 - C) * (255 - K) / 255.
void cmykRowToPixels(
    const unsigned char* cmyk, unsigned char* out, std::uint32_t width, bool inverted, JpegPixels pixels);

// The one decoder of the calling thread, created on first use and destroyed when the thread
// ends. Host threads only: a plug-in makes its own per call (a thread-local object with a
// destructor would keep a dlopen'ed module loaded).
JpegDecoder& threadJpegDecoder();
