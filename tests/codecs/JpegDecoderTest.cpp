/*
 * Runs JPEG streams built in memory through the decoder and the marker walk, and checks status,
 * header fields and pixels. The tests that look at decoded pictures share one helper, which
 * inspects a stream, sizes a zeroed buffer from the header that inspection filled in, and decodes
 * only if inspection returned Ok. The limit and unsupported-frame tests stop after inspection. The
 * marker tests call the walk directly and compare its counts with block numbers worked out by
 * hand. The last test reuses one decoder for a refused file and then a good one, each case on its
 * own thread.
 */
#include "JpegFixtures.h"

#include "codecs/JpegMarkers.h"
#include "codecs/TurboJpeg.h"

#include <QColor>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// 8 GiB, enough that the 16000 x 16000 case, 768 million bytes as RGB, gets past the memory limit
// and fails for its length instead.
constexpr std::uint64_t plenty = std::uint64_t(8) << 30;

struct Decoded {
    JpegStatus status = JpegStatus::Corrupt;
    JpegHeader header;
    // Stays empty unless inspection returned Ok, so a test has to assert the status before it
    // indexes into the pixels.
    Bytes pixels;
};

// The status returned is that of the last step reached: inspection's when it is not Ok, otherwise
// the decode's. Partial with pixels therefore means that the headers passed and the coded data
// fell short.
Decoded decode(const Bytes& jpeg, JpegPixels layout = JpegPixels::RGB, bool bottomUp = false,
    std::uint64_t available = plenty)
{
    JpegDecoder decoder;
    Decoded d;
    const int bpp = layout == JpegPixels::Gray ? 1 : 3;
    d.status = decoder.inspect(jpeg.data(), jpeg.size(), available, bpp, d.header);
    if (d.status != JpegStatus::Ok)
        return d;
    // The zero fill matters for damaged files: rows the decoder does not reach keep a known value,
    // so two decodes of the same file can be compared byte by byte. Rows are packed without
    // padding, for example 61 * 3 = 183 bytes for a 61 pixel RGB row.
    d.pixels.assign(std::size_t(d.header.width) * d.header.height * bpp, 0);
    d.status = decoder.decode(jpeg.data(), jpeg.size(), d.header, layout, bottomUp, d.pixels.data(),
        std::size_t(d.header.width) * bpp);
    return d;
}

TEST(JpegDecoder, ColourAndGreyDecodeNearTheirSource)
{
    for (bool grey : { false, true }) {
        for (bool progressive : { false, true }) {
            SCOPED_TRACE(std::string(grey ? "grey" : "colour") + (progressive ? ", progressive" : ""));
            // Neither 61 nor 37 is a multiple of 8 or 16, so the right and bottom edges end inside
            // a block and the decoder has to crop it.
            const int w = 61;
            const int h = 37;
            const Bytes jpeg = makeJpeg(w, h, grey, progressive, 98);
            const Decoded d = decode(jpeg, grey ? JpegPixels::Gray : JpegPixels::RGB);
            ASSERT_EQ(d.status, JpegStatus::Ok);
            EXPECT_EQ(d.header.width, std::uint32_t(w));
            EXPECT_EQ(d.header.height, std::uint32_t(h));
            EXPECT_EQ(d.header.gray, grey);
            EXPECT_FALSE(d.header.cmyk);
            // The same ramps makeJpeg compressed, regenerated from the same size and channel
            // count. The loop below keeps the largest difference of a single channel, not an
            // average, so one bad pixel is enough to fail.
            const Bytes source = testPixels(w, h, grey ? 1 : 3);
            int worst = 0;
            for (std::size_t i = 0; i < source.size(); ++i)
                worst = std::max(worst, std::abs(int(source[i]) - int(d.pixels[i])));
            EXPECT_LE(worst, grey ? 6 : 40); // chroma subsampling blurs the colour ramps
        }
    }
}

// The layouts are the same decode: B,G,R is R,G,B swapped, bottom-up is the rows reversed.
TEST(JpegDecoder, LayoutsAndRowOrderAreOneDecode)
{
    const Bytes jpeg = makeJpeg(40, 23);
    const Decoded rgb = decode(jpeg, JpegPixels::RGB);
    const Decoded bgrUp = decode(jpeg, JpegPixels::BGR, true);
    ASSERT_EQ(rgb.status, JpegStatus::Ok);
    ASSERT_EQ(bgrUp.status, JpegStatus::Ok);
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 40; ++x) {
            const unsigned char* a = &rgb.pixels[(std::size_t(y) * 40 + x) * 3];
            // Row y from the top is stored as row 22 - y in the bottom-up buffer, so row 0 is
            // compared with the last one. Red is then a[0] against b[2].
            const unsigned char* b = &bgrUp.pixels[(std::size_t(22 - y) * 40 + x) * 3];
            ASSERT_TRUE(a[0] == b[2] && a[1] == b[1] && a[2] == b[0]) << x << "," << y;
        }
    }
}

TEST(JpegDecoder, CmykConversion)
{
    struct Case {
        unsigned char c, m, y, k;
        bool inverted;
        QRgb expected;
    };
    // The expected values follow from multiplying each colour by black. With inverted values 128,
    // 255, 255, 128, red is 128 * 128 / 255 = 64, and green and blue are 255 * 128 / 255 = 128.
    // Plain values are subtracted from 255 first.
    const Case cases[] = {
        { 255, 255, 255, 255, true, qRgb(255, 255, 255) }, // Adobe: 255 is no ink
        { 0, 255, 255, 255, true, qRgb(0, 255, 255) }, // full cyan ink
        { 255, 255, 255, 0, true, qRgb(0, 0, 0) }, // full black ink
        { 128, 255, 255, 128, true, qRgb(64, 128, 128) },
        { 0, 0, 0, 0, false, qRgb(255, 255, 255) }, // plain: 0 is no ink
        { 255, 0, 0, 0, false, qRgb(0, 255, 255) },
    };
    for (const Case& c : cases) {
        const unsigned char in[4] = { c.c, c.m, c.y, c.k };
        unsigned char rgb[3];
        unsigned char bgr[3];
        unsigned char gray;
        cmykRowToPixels(in, rgb, 1, c.inverted, JpegPixels::RGB);
        cmykRowToPixels(in, bgr, 1, c.inverted, JpegPixels::BGR);
        // The grey weights 77, 150 and 29 add up to 256, so white gives (255 * 256 + 128) >> 8 =
        // 255. Full cyan, which is 0, 255, 255 in RGB, gives 45773 >> 8 = 178.
        cmykRowToPixels(in, &gray, 1, c.inverted, JpegPixels::Gray);
        EXPECT_EQ(qRgb(rgb[0], rgb[1], rgb[2]), c.expected) << int(c.c) << " " << int(c.k);
        EXPECT_EQ(qRgb(bgr[2], bgr[1], bgr[0]), c.expected);
        // Grey output weighs the channels as the decoder's own colour conversion does.
        EXPECT_EQ(
            gray, (qRed(c.expected) * 77 + qGreen(c.expected) * 150 + qBlue(c.expected) * 29 + 128) >> 8);
    }
}

// TurboJPEG writes CMYK input as an Adobe YCCK file; it comes back through the conversion.
TEST(JpegDecoder, AdobeCmykFilesDecodeToRgb)
{
    const int w = 16;
    const int h = 8;
    Bytes cmyk(std::size_t(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        const bool left = (i % w) < w / 2;
        // Left half: no ink at all (white); right half: full cyan ink (stored inverted).
        cmyk[4 * i + 0] = left ? 255 : 0;
        cmyk[4 * i + 1] = 255;
        cmyk[4 * i + 2] = 255;
        cmyk[4 * i + 3] = 255;
    }
    // 4:4:4 keeps the chroma at full resolution, and the colour edge at x = 8 falls on a block
    // boundary, so neither half bleeds into the other. Together with quality 100 this permits the
    // tight bounds below.
    const Bytes jpeg = compressJpeg(cmyk, w, h, TJPF_CMYK, TJSAMP_444, false, 100);
    ASSERT_FALSE(jpeg.empty());
    const Decoded d = decode(jpeg);
    ASSERT_EQ(d.status, JpegStatus::Ok);
    EXPECT_TRUE(d.header.cmyk);
    EXPECT_TRUE(d.header.invertedCmyk);
    // Both samples are in row 3, at x = 2 and x = 13, well inside their halves. The factor is 3
    // because the output is RGB although the file has four components.
    const unsigned char* white = &d.pixels[(3 * w + 2) * 3];
    const unsigned char* cyan = &d.pixels[(3 * w + 13) * 3];
    EXPECT_GE(std::min({ white[0], white[1], white[2] }), 250);
    EXPECT_LE(cyan[0], 5);
    EXPECT_GE(std::min(cyan[1], cyan[2]), 250);
}

TEST(JpegDecoder, WarningRule)
{
    struct Case {
        const char* message;
        bool tolerable;
    };
    // The rule goes by the message text alone. The tolerable messages report damaged or missing
    // coded data, after which a picture can still be shown; the others report bad headers, lack of
    // memory or a request that cannot be met.
    const Case cases[] = {
        { "Premature end of JPEG file", true },
        { "Corrupt JPEG data: 2634 extraneous bytes before marker 0xd2", true },
        { "Corrupt JPEG data: premature end of data segment", true },
        { "Corrupt JPEG data: bad Huffman code", true },
        { "Inconsistent progression sequence for component 0 coefficient 0", true },
        { "Unsupported color conversion request", false },
        { "Insufficient memory (case 4)", false },
        { "Bogus DHT index 99", false },
        { "Bogus marker length", false },
        { "tjDecompress2(): Could not scale down to desired image dimensions", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isTolerableJpegWarning(c.message), c.tolerable) << c.message;
    EXPECT_FALSE(isTolerableJpegWarning(nullptr));
}

// A truncated file shows what decoded; the rest is the zero the buffer held, the same on
// every decode.
TEST(JpegDecoder, TruncatedFileDecodesPartlyAndDeterministically)
{
    Bytes jpeg = makeJpeg(64, 256, false, false, 95);
    // The third that is kept must still hold the complete headers and the start of the coded data,
    // or the helper would return no pixels. A tall, narrow picture has 16 MCU rows of only 4 MCUs
    // each, so the cut leaves whole rows undone.
    jpeg.resize(jpeg.size() / 3);
    const Decoded first = decode(jpeg);
    const Decoded second = decode(jpeg);
    ASSERT_EQ(first.status, JpegStatus::Partial);
    EXPECT_EQ(first.pixels, second.pixels);
    const std::size_t row = 64 * 3;
    // The first row has a red ramp from 0 to 255, so it can be all zero only if nothing was
    // written to it.
    const Bytes top(first.pixels.begin(), first.pixels.begin() + row);
    EXPECT_NE(top, Bytes(row, 0)) << "nothing decoded";
}

struct LimitCase {
    const char* name;
    std::function<Bytes()> make;
    // Passed to inspect as the memory limit. The memory case gives 256 * 256 * 3 = 196608, exactly
    // the size of the RGB output, and that is already expected to be too little.
    std::uint64_t available;
    JpegStatus expected;
};

TEST(JpegDecoder, LimitsAreCheckedBeforeDecoding)
{
    // The last two entries differ only in the number of copied scans, 150 against 20, and so test
    // both sides of the scan limit.
    const std::vector<LimitCase> cases = {
        { "empty", [] { return Bytes(); }, plenty, JpegStatus::NotJpeg },
        { "a PNG signature",
            [] {
                return Bytes { 0x89, 'P', 'N', 'G', 13, 10, 26, 10 };
            },
            plenty, JpegStatus::NotJpeg },
        { "a BMP",
            [] {
                return Bytes { 'B', 'M', 0, 0, 0, 0 };
            },
            plenty, JpegStatus::NotJpeg },
        { "SOI and EOI only",
            [] {
                // The start marker makes this a JPEG, but no frame header follows, hence Corrupt
                // and not NotJpeg.
                return Bytes { 0xFF, 0xD8, 0xFF, 0xD9 };
            },
            plenty, JpegStatus::Corrupt },
        { "over the available memory", [] { return makeJpeg(256, 256); }, 256 * 256 * 3,
            JpegStatus::TooLarge },
        { "patched to 65500 x 65500",
            [] {
                Bytes j = makeJpeg(64, 64);
                patchFrameSize(j, 65500, 65500);
                return j;
            },
            plenty, JpegStatus::TooLarge },
        { "patched to 16000 x 16000, within the pixel limit but far too short",
            [] {
                Bytes j = makeJpeg(64, 64);
                // Only the declared size changes. The coded data still covers the 16 MCUs of a 64
                // x 64 picture, while 16000 x 16000 would need a million.
                patchFrameSize(j, 16000, 16000);
                return j;
            },
            plenty, JpegStatus::Truncated },
        { "progressive bomb declaring 30000 x 30000",
            [] {
                Bytes j = makeJpeg(32, 32, true, true);
                patchFrameSize(j, 30000, 30000);
                return j;
            },
            plenty, JpegStatus::TooLarge },
        { "progressive with 150 duplicated scans",
            [] { return withDuplicatedLastScan(makeJpeg(64, 64, true, true), 150); }, plenty,
            JpegStatus::TooManyScans },
        { "progressive with a few duplicated scans decodes",
            [] { return withDuplicatedLastScan(makeJpeg(64, 64, true, true), 20); }, plenty, JpegStatus::Ok },
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = c.make();
        JpegDecoder decoder;
        JpegHeader header;
        // Only inspection runs, so no output buffer is allocated, however large the declared size
        // is.
        EXPECT_EQ(decoder.inspect(jpeg.data(), jpeg.size(), c.available, 3, header), c.expected);
    }
}

TEST(JpegDecoder, UnsupportedFramesAreNamed)
{
    struct Case {
        unsigned char marker;
        unsigned char precision;
        JpegUnsupported kind;
    };
    // The first case is told by its 12-bit precision; the other two keep 8 bits, so the marker
    // alone has to decide.
    const Case cases[] = {
        { 0xC1, 12, JpegUnsupported::Precision },
        { 0xC3, 8, JpegUnsupported::Lossless },
        { 0xC5, 8, JpegUnsupported::Hierarchical },
    };
    for (const Case& c : cases) {
        Bytes jpeg = makeJpeg(16, 16);
        // A baseline file has its frame header at FF C0, followed by two length bytes and then the
        // precision at offset 4. The bound i + 4 keeps that last write inside the buffer.
        for (std::size_t i = 2; i + 4 < jpeg.size(); ++i) {
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
                jpeg[i + 1] = c.marker;
                jpeg[i + 4] = c.precision;
                break;
            }
        }
        JpegDecoder decoder;
        JpegHeader header;
        EXPECT_EQ(decoder.inspect(jpeg.data(), jpeg.size(), plenty, 3, header), JpegStatus::Unsupported);
        EXPECT_EQ(header.unsupported, c.kind);
    }
}

// The marker walk on hand-made streams: entropy data with stuffing and restarts, junk
// between markers, the Adobe segment, scan counting and the blocks each scan visits.
TEST(JpegMarkers, WalkCountsScansAndBlocks)
{
    // Height and width are 16, and the sampling bytes 0x22, 0x11, 0x11 make it 4:2:0. The length
    // 17 counts its own two bytes, 6 fixed bytes and 3 for each component.
    const Bytes frame420 { 0xFF, 0xC2, 0, 17, 8, 0, 16, 0, 16, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1 };
    const Bytes adobe { 0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2 };
    const Bytes scanAll { 0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0, 3, 0, 0, 0, 0 };
    const Bytes scanY { 0xFF, 0xDA, 0, 8, 1, 1, 0, 1, 5, 0 };
    // None of these FF bytes may end the scan: FF 00 is a stuffed data byte, FF D0 a restart
    // marker, and FF FF 00 a run of FF that leads to no marker.
    const Bytes entropy { 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xFF, 0x00 };
    const Bytes junk { 'j', 'u', 'n', 'k' }; // skipped between markers, as the decoder does
    Bytes stream { 0xFF, 0xD8 };
    for (const Bytes* part : { &adobe, &junk, &frame420, &scanAll, &entropy, &scanY, &entropy, &scanY })
        stream.insert(stream.end(), part->begin(), part->end());
    stream.insert(stream.end(), { 0xFF, 0xD9, 0xFF, 0xDA }); // nothing after EOI counts

    JpegLayout layout;
    scanJpegMarkers(stream.data(), stream.size(), layout, 100);
    EXPECT_TRUE(layout.soi);
    EXPECT_EQ(layout.frameMarker, 0xC2);
    EXPECT_TRUE(layout.progressive());
    EXPECT_EQ(layout.precision, 8);
    EXPECT_EQ(layout.width, 16u);
    EXPECT_EQ(layout.height, 16u);
    EXPECT_EQ(layout.componentCount, 3);
    EXPECT_TRUE(layout.adobe);
    EXPECT_EQ(layout.adobeTransform, 2);
    EXPECT_EQ(layout.scans, 3u);
    // 16 x 16 at 4:2:0 is one MCU: 4 luma blocks and one of each chroma.
    EXPECT_EQ(layout.scanBlocks, 6u + 4u + 4u);
    EXPECT_TRUE(layout.multiScan);
    // Each block counts once here, however many scans visit it: 6 blocks of 64 two-byte
    // coefficients are 768 bytes.
    EXPECT_EQ(jpegCoefficientBytes(layout, 16, 16), 6u * 128);

    // The walk stops counting once past its limit, and at the end of a cut stream.
    scanJpegMarkers(stream.data(), stream.size(), layout, 1);
    // The walk stops one past the limit, which lets a caller see that it was exceeded. The layout
    // held 3 scans from the first walk, so this also shows that the counts start afresh.
    EXPECT_EQ(layout.scans, 2u);
    // These cuts end the stream inside every segment and length field in turn, from an empty
    // stream up to one byte short. There is no expected value; the walk only has to return.
    for (std::size_t cut = 0; cut < stream.size(); ++cut)
        scanJpegMarkers(stream.data(), cut, layout, 100);
}

TEST(JpegMarkers, EstimatesOfARealProgressiveFile)
{
    const Bytes jpeg = makeJpeg(640, 480, false, true);
    JpegLayout layout;
    scanJpegMarkers(jpeg.data(), jpeg.size(), layout, 100);
    EXPECT_EQ(layout.scans, 10u); // TurboJPEG's progression for colour
    EXPECT_TRUE(layout.multiScan);
    // 640 x 480 at 4:2:0: 4800 luma blocks and 1200 of each chroma; the standard script
    // visits luma 6 times and each chroma 4 times.
    EXPECT_EQ(jpegCoefficientBytes(layout, 640, 480), (4800u + 2400u) * 128);
    // This counts visits instead of blocks: 28800 for luma and 9600 for chroma, 38400 in all,
    // against 7200 distinct blocks.
    EXPECT_EQ(layout.scanBlocks, 4800u * 6 + 1200u * 4 * 2);
}

// The offset of the first marker m (its FF byte) before the first scan; 0 when there is none.
std::size_t markerAt(const Bytes& jpeg, unsigned char m)
{
    // The search tests each byte pair without following segment lengths. It starts after the SOI
    // marker, which is why 0 is free to mean that nothing was found.
    for (std::size_t i = 2; i + 3 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == m)
            return i;
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            break;
    }
    return 0;
}

// A header that TurboJPEG refuses must not spoil the thread's decoder for the next file: the
// library keeps the failure in its handle, and a good file decoded on the same handle would
// fail with the old message.
TEST(JpegDecoder, AFileRefusedInItsHeadersLeavesNothingForTheNextDecodeOnTheThread)
{
    const Bytes good = makeJpeg(40, 24);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
    };
    // The offsets count from the marker's FF byte: 2 and 3 hold the length, 4 the table class and
    // index, and in a DHT 5 to 20 the sixteen code counts. Setting those to 0xFF declares 16 * 255
    // = 4080 codes.
    const Case cases[] = {
        { "DQT with table index 9", [](Bytes& j) { j[markerAt(j, 0xDB) + 4] = 0x09; } },
        { "DHT with counts over 256",
            [](Bytes& j) { std::fill_n(j.begin() + std::ptrdiff_t(markerAt(j, 0xC4) + 5), 16, 0xFF); } },
        { "DHT with class 7", [](Bytes& j) { j[markerAt(j, 0xC4) + 4] = 0x70; } },
        { "marker length 1",
            [](Bytes& j) {
                const std::size_t at = markerAt(j, 0xDB);
                // A segment length includes its own two bytes, so 1 is impossible.
                j[at + 2] = 0;
                j[at + 3] = 1;
            } },
        { "cut inside the Huffman tables", [](Bytes& j) { j.resize(markerAt(j, 0xC4) + 9); } },
        { "cut inside the frame header", [](Bytes& j) { j.resize(markerAt(j, 0xC0) + 6); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A thread of its own for each case, so that each starts from a fresh decoder.
        std::thread([&] {
            // Both files must go through this one decoder, since a new one for the good file would
            // have no earlier failure to carry over.
            JpegDecoder& decoder = threadJpegDecoder();
            Bytes bad = good;
            c.spoil(bad);
            JpegHeader header;
            EXPECT_EQ(decoder.inspect(bad.data(), bad.size(), plenty, 3, header), JpegStatus::Corrupt);
            // A failed ASSERT leaves only this lambda, so the thread still ends normally, is
            // joined, and the next case runs. Inspecting the good file also refills the header
            // that the decode below relies on.
            ASSERT_EQ(decoder.inspect(good.data(), good.size(), plenty, 3, header), JpegStatus::Ok)
                << decoder.message();
            Bytes out(std::size_t(header.width) * header.height * 3, 0);
            EXPECT_EQ(decoder.decode(good.data(), good.size(), header, JpegPixels::RGB, false, out.data(),
                          std::size_t(header.width) * 3),
                JpegStatus::Ok)
                << decoder.message();
        }).join();
    }
}

} // namespace
