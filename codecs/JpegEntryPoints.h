#pragma once

// Where each band of a split JPEG decode (codecs/JpegSplitDecode.h) enters the entropy-coded
// data: the bit at which a row of MCUs starts and the DC predictors there. Plain C++ (no Qt).
//
// Suited are baseline and extended sequential Huffman-coded 8-bit frames (SOF0, SOF1) with one
// scan that holds every component (interleaved, or one grey component sampled 1x1), with
// every Huffman table the scan uses defined before it. Anything else is declined, and so is
// anything unexpected on the way: the caller then decodes another way.
//
// A file with restart markers splits at them: a band starts at a row of MCUs that starts a
// restart interval, where the predictors are zero and the data starts on a byte.
//
// Without restart markers the entry points come from a walk of the Huffman codes. Walking
// needs only the code lengths, the run lengths and the DC differences; it yields no pixels.
// The data is cut into one chunk per thread at even byte offsets. Each thread walks its chunk
// from the chunk's first bit as if an MCU started there, noting where its MCUs start. Huffman
// codes resynchronise: a walk begun at the wrong bit soon falls onto the true code words and
// the true MCU boundaries, and from a bit where two walks both start an MCU they go on alike.
// Each thread then walks on from the end of its chunk along its own path until it reaches an
// MCU start the next chunk's walk noted; a fix-up pass chains the chunks, giving every noted
// MCU start its true index and its true predictors. A walk that does not meet the next one
// within kJpegSyncWindow MCUs, a code that is no code, data that ends early or holds more MCUs
// than the frame, or complete bytes between the last MCU and the marker after the data: the
// finder declines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The MCU starts of each chunk's walk that the walk before may meet.
inline constexpr int kJpegSyncWindow = 512;

struct JpegHuffmanTable {
    bool defined = false;
    // Code lengths 1..16 and the symbols in code order, as the table segment gives them.
    std::array<std::uint8_t, 17> counts {};
    std::vector<std::uint8_t> symbols;
    // Decoding: the first 10 bits of a code give its length (high byte) and symbol (low
    // byte), 0 when the code is longer; longer codes by maxCode and valueOffset.
    std::vector<std::uint16_t> fast;
    std::array<std::int32_t, 18> maxCode {};
    std::array<std::int32_t, 17> valueOffset {};
    // Encoding: each symbol's code and its length (0: the table has no code for it).
    std::array<std::uint16_t, 256> code {};
    std::array<std::uint8_t, 256> length {};
};

struct JpegScanComponent {
    int h = 1, v = 1;
    int dcTable = 0, acTable = 0;
};

// What the finder and the split decode need of a suited file's head.
struct JpegScanLayout {
    std::uint32_t width = 0, height = 0;
    int hMax = 1, vMax = 1;
    int mcusPerRow = 0, mcuRows = 0;
    int componentCount = 0; // in the scan, in its order
    JpegScanComponent components[4];
    std::uint32_t restartInterval = 0; // in MCUs, 0 for none
    std::size_t heightField = 0; // offset of the frame header's two height bytes
    std::size_t dataStart = 0; // first byte after the scan header
    // The marker that ends the entropy-coded data (the first one that is no restart marker),
    // or the size of the data when there is none.
    std::size_t dataEnd = 0;
    JpegHuffmanTable dc[4], ac[4];

    // The source rows of one row of MCUs.
    int mcuHeight() const { return 8 * vMax; }
    std::int64_t mcuCount() const { return std::int64_t(mcusPerRow) * mcuRows; }
};

// Reads the head of data up to the end of its first scan header, and finds the end of the
// scan's data. False when the file is not suited (above).
bool readJpegScanLayout(const unsigned char* data, std::size_t size, JpegScanLayout& layout);

struct JpegEntryPoint {
    int mcuRow = 0; // the row of MCUs the band's data starts at
    // Restart split: the byte after the restart marker before that row, and how many restart
    // markers came before it. Otherwise the bit (byte offset * 8 + bit from the top) at which
    // the row's first MCU starts, and the DC predictors there, per scan component.
    std::uint64_t bit = 0;
    std::int64_t restartsBefore = 0;
    std::array<int, 4> predictors {};
};

struct JpegEntryPoints {
    bool restartSplit = false;
    std::vector<JpegEntryPoint> entries; // in increasing rows
    // Without restarts: the bit after the last MCU.
    std::uint64_t endBit = 0;
    // How far the walks went beyond their chunks before they met the next, in MCUs (most).
    int longestSync = 0;
    // Milliseconds of the phases: the walks of the chunks, the walks on to the next chunk's
    // path, the fix-up with the walks to the entry points.
    double walkMs = 0, syncMs = 0, fixupMs = 0;
};

// Runs work(0) .. work(count - 1), on this thread and up to count - 1 helper threads (fewer
// where no more can be had: this thread then runs the rest). Returns once every call has.
// The one place where the split decode gets its threads.
void runJpegWork(int count, const std::function<void(int)>& work);

// The entry points of rows of MCUs near `rows` (increasing, each at least 1), found on up to
// `threads` threads. With restart markers a row moves up to the nearest one that starts an
// interval, and rows that then coincide or reach row 0 are dropped. False when the finder
// declines.
bool findJpegEntryPoints(const unsigned char* data, const JpegScanLayout& layout,
    const std::vector<int>& rows, int threads, JpegEntryPoints& points);

// The codes of one row of MCUs whose blocks hold nothing but DC differences, which take the
// predictors from zero to `predictors`: each code (its low `length` bits) handed to put in
// order. False when the scan's tables cannot say that (no code for a difference they need, or
// for the end of a block).
bool jpegPredictorRow(const JpegScanLayout& layout, const std::array<int, 4>& predictors,
    const std::function<void(std::uint32_t code, int length)>& put);
