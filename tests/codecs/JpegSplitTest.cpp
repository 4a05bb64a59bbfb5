// The split decode against TurboJPEG's one-call decode with the same flags: the same bytes for
// every file it decodes, in every sampling, with and without restart markers, with the
// encoder's standard and its optimised Huffman tables, at every DCT scale; and the entry-point
// finder on many threads against a walk on one.

#include "JpegFixtures.h"
#include "TestSupport.h"
#include "codecs/DibTransfer.h"
#include "codecs/JpegBandedDecode.h"
#include "codecs/JpegEntryPoints.h"
#include "codecs/JpegSplitDecode.h"
#include "codecs/LibJpeg.h"
#include "codecs/TurboJpeg.h"
#include "codecs/WaitedDecode.h"

#include <QDirIterator>
#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>

namespace {

constexpr std::uint64_t kPlenty = std::uint64_t(1) << 30;

// Detail everywhere (so that a row taken from the wrong place shows), on a bright ground or a
// dark one (large DC values, which optimised tables may have no code for as differences).
Bytes detailedPixels(int width, int height, int channels, int ground)
{
    Bytes pixels(std::size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(std::size_t(y) * width + x) * channels + c] = (unsigned char)std::clamp(
                    ground + ((x * (c + 3) ^ y * (7 - c)) & 31) - 16 + ((x / 9 + y / 7) & 1) * 12, 0, 255);
    return pixels;
}

struct Encoding {
    int h = 2, v = 2; // the first component's sampling; the others 1x1
    bool grey = false;
    int restartInterval = 0; // in MCUs
    bool optimised = false;
    int ground = 128;
};

// libjpeg's encoder, for what TurboJPEG's cannot set: restart intervals, optimised tables.
Bytes encode(int width, int height, const Encoding& e)
{
    const Bytes pixels = detailedPixels(width, height, e.grey ? 1 : 3, e.ground);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = e.grey ? 1 : 3;
    info.in_color_space = e.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    info.comp_info[0].h_samp_factor = e.h;
    info.comp_info[0].v_samp_factor = e.v;
    info.restart_interval = unsigned(e.restartInterval);
    info.optimize_coding = e.optimised ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    const int channels = e.grey ? 1 : 3;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row
            = const_cast<unsigned char*>(&pixels[std::size_t(info.next_scanline) * width * channels]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

// TurboJPEG's one-call decode at 1/denom with the flags of the JPEG class; null where it
// fails or warns.
QImage turboJpegDecode(const Bytes& jpeg, std::uint32_t width, std::uint32_t height, int denom)
{
    QImage picture = zeroFilledImage(
        int(scaledJpegSide(width, denom)), int(scaledJpegSide(height, denom)), QImage::Format_RGB888);
    tjhandle handle = tjInitDecompress();
    const int result
        = tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), picture.bits(),
            picture.width(), int(picture.bytesPerLine()), picture.height(), TJPF_RGB, TJFLAG_ACCURATEDCT);
    tjDestroy(handle);
    return result == 0 ? picture : QImage();
}

struct Tally {
    int split = 0, declined = 0;
};

// The split decode of jpeg at every scale on `threads` threads: where it decodes, TurboJPEG's
// bytes. Returns whether it decoded at every scale.
bool expectSplitGivesTurboJpegsBytes(
    const Bytes& jpeg, const std::string& name, int threads, Tally* tally = nullptr)
{
    SCOPED_TRACE(name + ", " + std::to_string(threads) + " threads");
    JpegDecoder decoder;
    JpegHeader header;
    const JpegStatus inspected = decoder.inspect(jpeg.data(), jpeg.size(), kPlenty, 3, header);
    if ((inspected != JpegStatus::Ok && inspected != JpegStatus::Partial) || header.cmyk || header.scans != 1)
        return false;
    bool all = true;
    for (const int denom : { 1, 2, 4, 8 }) {
        SCOPED_TRACE("1/" + std::to_string(denom));
        const QImage reference = turboJpegDecode(jpeg, header.width, header.height, denom);
        QImage split = zeroFilledImage(int(scaledJpegSide(header.width, denom)),
            int(scaledJpegSide(header.height, denom)), QImage::Format_RGB888);
        JpegStatus status = JpegStatus::Corrupt;
        std::string message;
        JpegSplitReport report;
        const JpegSplit outcome = decodeJpegSplit(
            jpeg.data(), jpeg.size(), header, threads, split, status, message, denom, nullptr, &report);
        if (outcome == JpegSplit::Declined) {
            all = false;
            if (tally != nullptr)
                ++tally->declined;
            EXPECT_TRUE(split == zeroFilledImage(split.width(), split.height(), QImage::Format_RGB888))
                << "a declined decode left pixels behind (" << report.declined << ")";
            continue;
        }
        if (tally != nullptr)
            ++tally->split;
        EXPECT_EQ(status, JpegStatus::Ok) << message;
        if (reference.isNull()) {
            ADD_FAILURE() << "split a file that TurboJPEG does not decode cleanly";
            continue;
        }
        EXPECT_TRUE(split == reference) << "the pixels differ (" << report.bands << " bands)";
    }
    return all;
}

Bytes readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

} // namespace

TEST(JpegSplit, MadePicturesSplitToTurboJpegsBytes)
{
    struct Case {
        const char* name;
        int width, height;
        Encoding encoding;
        bool splits; // whether the split decode takes it
    };
    // Sides that are no multiple of the MCU; intervals that start rows of MCUs and one that
    // starts a row only every seventh row; optimised tables on bright and dark grounds.
    const Case cases[] = {
        { "4:2:0", 1203, 1001, { 2, 2 }, true },
        { "4:2:2", 1000, 999, { 2, 1 }, true },
        { "4:4:4", 777, 1333, { 1, 1 }, true },
        { "4:4:0", 1024, 1010, { 1, 2 }, true },
        { "grey", 1111, 1005, { 1, 1, true }, true },
        { "4:2:0, optimised, bright", 1500, 900, { 2, 2, false, 0, true, 235 }, true },
        { "4:2:0, optimised, dark", 900, 1500, { 2, 2, false, 0, true, 12 }, true },
        { "grey, optimised, bright", 1200, 800, { 1, 1, true, 0, true, 250 }, true },
        { "4:2:0, a restart every row", 1203, 1001, { 2, 2, false, 76 }, true },
        { "4:4:4, restarts every 7 MCUs", 1200, 1000, { 1, 1, false, 7, true }, true },
        { "4:2:2, a restart every 2 rows", 999, 1001, { 2, 1, false, 2 * 63 }, true },
        { "4:2:0, three rows of MCUs", 3001, 48, { 2, 2 }, true },
        { "4:2:0, one row of MCUs", 3000, 16, { 2, 2 }, false },
        { "grey, one restart interval", 800, 600, { 1, 1, true, 60000 }, false },
    };
    for (const Case& c : cases) {
        const Bytes jpeg = encode(c.width, c.height, c.encoding);
        ASSERT_FALSE(jpeg.empty()) << c.name;
        for (const int threads : { 2, 3, 8 })
            EXPECT_EQ(expectSplitGivesTurboJpegsBytes(jpeg, c.name, threads), c.splits) << c.name;
    }
    // TurboJPEG's own encoder, as most of the program's tests make their files.
    const Bytes made = compressJpeg(detailedPixels(1601, 1203, 3, 100), 1601, 1203, TJPF_RGB, TJSAMP_420);
    EXPECT_TRUE(expectSplitGivesTurboJpegsBytes(made, "TurboJPEG 4:2:0", 15));
}

// Damage the split cannot be sure of makes it decline; the banded decode then gives what one
// decode gives. Damage that still decodes without a warning is split to the same bytes.
TEST(JpegSplit, DamagedPicturesDeclineOrGiveTheSameBytes)
{
    const Bytes good = encode(1400, 1100, { 2, 2 });
    const std::size_t middle = good.size() / 2;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        { "cut in the middle", [](Bytes& b) { b.resize(b.size() / 2); } },
        { "cut before the end marker", [](Bytes& b) { b.resize(b.size() - 2); } },
        { "an end marker in the middle", [&](Bytes& b) { b[middle] = 0xFF, b[middle + 1] = 0xD9; } },
        { "a restart marker without restarts", [&](Bytes& b) { b[middle] = 0xFF, b[middle + 1] = 0xD3; } },
        { "junk before the end marker",
            [](Bytes& b) {
                b.insert(b.end() - 2, { 0x12, 0x34, 0x56 });
            } },
        { "one junk byte before the end marker", [](Bytes& b) { b.insert(b.end() - 2, 0x00); } },
        { "bytes flipped",
            [&](Bytes& b) {
                for (std::size_t i = middle; i < middle + 64; ++i)
                    b[i] = b[i] == 0xFF || b[i - 1] == 0xFF ? b[i] : (unsigned char)(b[i] ^ 0x5A);
            } },
        { "fill bytes to the end",
            [&](Bytes& b) { std::fill(b.begin() + std::ptrdiff_t(middle), b.end() - 2, 0xFF); } },
        { "a picture appended", [&](Bytes& b) { b.insert(b.end(), good.begin(), good.end()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes jpeg = good;
        c.damage(jpeg);
        JpegDecoder decoder;
        JpegHeader header;
        ASSERT_EQ(decoder.inspect(jpeg.data(), jpeg.size(), kPlenty, 3, header), JpegStatus::Ok);
        QImage one = zeroFilledImage(int(header.width), int(header.height), QImage::Format_RGB888);
        const JpegStatus expected = decoder.decode(jpeg.data(), jpeg.size(), header, JpegPixels::RGB, false,
            one.bits(), std::size_t(one.bytesPerLine()));
        for (const int threads : { 2, 6 }) {
            QImage split = zeroFilledImage(int(header.width), int(header.height), QImage::Format_RGB888);
            JpegStatus status = JpegStatus::Corrupt;
            std::string message;
            if (decodeJpegSplit(jpeg.data(), jpeg.size(), header, threads, split, status, message)
                == JpegSplit::Decoded) {
                EXPECT_EQ(expected, JpegStatus::Ok) << "split a file one decode warns about";
                EXPECT_TRUE(split == one) << "split to other pixels";
            }
            QImage banded = zeroFilledImage(int(header.width), int(header.height), QImage::Format_RGB888);
            const JpegStatus got
                = decodeJpegBands(jpeg.data(), jpeg.size(), header, threads, banded, message);
            EXPECT_EQ(int(got), int(expected)) << message;
            if (expected == JpegStatus::Ok || expected == JpegStatus::Partial) {
                EXPECT_TRUE(banded == one) << "the banded decode gave other pixels";
            }
        }
    }
}

// Every file of the public corpus and of the tests' own data: where the split decodes, the
// bytes of TurboJPEG's one-call decode.
TEST(JpegSplit, CorpusFilesSplitToTurboJpegsBytes)
{
    Tally tally;
    int files = 0;
    for (const char* root : { VANTIRO_CORPUS_DIR "/jpeg" }) {
        QDirIterator it(QString::fromUtf8(root), { QStringLiteral("*.jpg"), QStringLiteral("*.jpeg") },
            QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const Bytes jpeg = readAll(path);
            if (jpeg.empty())
                continue;
            ++files;
            expectSplitGivesTurboJpegsBytes(jpeg, path.toStdString(), 4, &tally);
        }
    }
    EXPECT_GT(files, 0) << "no corpus files found";
    std::printf("split %d decodes, declined %d, over %d files\n", tally.split, tally.declined, files);
}

// The entry points found on many threads, from chunks small enough that most walks start
// inside a code word, are those a walk on one thread finds.
TEST(JpegEntryPoints, ManyThreadsFindWhatOneWalkFinds)
{
    struct Case {
        const char* name;
        int width, height;
        Encoding encoding;
    };
    const Case cases[] = {
        { "4:2:0", 2000, 1500, { 2, 2 } },
        { "4:4:4, optimised", 1300, 1700, { 1, 1, false, 0, true } },
        { "grey", 1500, 1000, { 1, 1, true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = encode(c.width, c.height, c.encoding);
        JpegScanLayout layout;
        ASSERT_TRUE(readJpegScanLayout(jpeg.data(), jpeg.size(), layout));
        std::vector<int> rows;
        for (int r = 1; r < layout.mcuRows; r += 3)
            rows.push_back(r);
        JpegEntryPoints one;
        ASSERT_TRUE(findJpegEntryPoints(jpeg.data(), layout, rows, 1, one));
        ASSERT_EQ(one.entries.size(), rows.size());
        for (const int threads : { 2, 7, 64 }) {
            JpegEntryPoints many;
            ASSERT_TRUE(findJpegEntryPoints(jpeg.data(), layout, rows, threads, many)) << threads;
            EXPECT_EQ(many.endBit, one.endBit);
            ASSERT_EQ(many.entries.size(), one.entries.size());
            for (std::size_t k = 0; k < one.entries.size(); ++k) {
                EXPECT_EQ(many.entries[k].bit, one.entries[k].bit) << threads << " threads, row " << rows[k];
                EXPECT_EQ(many.entries[k].predictors, one.entries[k].predictors) << threads << " threads";
            }
        }
    }
}

// The read-ahead decodes at idle priority: the split decode's helpers, started from such a
// thread, must run at idle priority too, or they would take the processors a step needs.
TEST(JpegEntryPoints, HelpersKeepTheIdlePriorityOfTheThreadThatStartsThem)
{
    std::vector<int> policies(6, -1);
    std::thread idle([&] {
        sched_param none {};
        ASSERT_EQ(pthread_setschedparam(pthread_self(), SCHED_IDLE, &none), 0);
        runJpegWork(int(policies.size()), [&](int k) { policies[std::size_t(k)] = sched_getscheduler(0); });
    });
    idle.join();
    for (const int policy : policies)
        EXPECT_EQ(policy, SCHED_IDLE);
    EXPECT_EQ(readAheadDecodeThreads(15), 13);
    EXPECT_EQ(readAheadDecodeThreads(3), 1) << "one processor beside the window's is none to spare";
}

// Table segments the decoder refuses are refused before any table is built from them: more
// codes than their lengths allow (a code of all ones included), more than 256 symbols, a DC
// symbol above 15. The file is otherwise good.
TEST(JpegEntryPoints, BadHuffmanTablesAreRefused)
{
    const Bytes good = encode(64, 64, { 1, 1, true });
    JpegScanLayout layout;
    ASSERT_TRUE(readJpegScanLayout(good.data(), good.size(), layout));
    // The first table segment's place: its class and id byte, then 16 counts.
    std::size_t dht = 2;
    while (!(good[dht] == 0xFF && good[dht + 1] == 0xC4))
        dht += 2 + (std::size_t(good[dht + 2]) << 8 | good[dht + 3]);
    const std::size_t counts = dht + 5;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
    };
    const Case cases[] = {
        { "three codes of one bit", [&](Bytes& b) { b[counts] = 3, b[counts + 1] = 0, b[counts + 2] = 3; } },
        { "two codes of one bit", [&](Bytes& b) { b[counts] = 2, b[counts + 1] = 0, b[counts + 2] = 4; } },
        { "a DC symbol of 16", [&](Bytes& b) { b[counts + 16] = 16; } },
    };
    for (const Case& c : cases) {
        Bytes jpeg = good;
        c.spoil(jpeg);
        EXPECT_FALSE(readJpegScanLayout(jpeg.data(), jpeg.size(), layout)) << c.name;
    }
}

// A predictor the decoder could not hold (the DC differences of a tall grey picture adding up
// past an int) gives no entry point, whatever a walk of the codes sums up.
TEST(JpegEntryPoints, PredictorsBeyondAnIntGiveNoEntryPoint)
{
    const Bytes small = compressJpeg(Bytes(64, 128), 8, 8, TJPF_GRAY, TJSAMP_GRAY);
    std::size_t sos = 2;
    while (!(small[sos] == 0xFF && small[sos + 1] == 0xDA))
        sos += 2 + (std::size_t(small[sos + 2]) << 8 | small[sos + 3]);
    Bytes jpeg(
        small.begin(), small.begin() + std::ptrdiff_t(sos + 2 + (small[sos + 2] << 8 | small[sos + 3])));
    std::size_t sof = 2;
    while (!(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
        sof += 2 + (std::size_t(jpeg[sof + 2]) << 8 | jpeg[sof + 3]);
    const int width = 8192, height = 8208;
    jpeg[sof + 5] = height >> 8, jpeg[sof + 6] = height & 0xFF, jpeg[sof + 7] = width >> 8, jpeg[sof + 8] = 0;
    // Every block: the standard table's code for a difference of 11 bits, +2047, and the end
    // of the block (111111110 11111111111 1010), its 0xFF stuffed.
    const std::size_t blocks = std::size_t(width / 8) * (height / 8);
    jpeg.reserve(jpeg.size() + blocks * 4 + 2);
    for (std::size_t b = 0; b < blocks; ++b)
        jpeg.insert(jpeg.end(), { 0xFF, 0x00, 0x7F, 0xFA });
    jpeg.insert(jpeg.end(), { 0xFF, 0xD9 });
    JpegScanLayout layout;
    ASSERT_TRUE(readJpegScanLayout(jpeg.data(), jpeg.size(), layout));
    JpegEntryPoints points;
    // Row 512: about half an int; the last row: past it.
    EXPECT_TRUE(findJpegEntryPoints(jpeg.data(), layout, { 512 }, 4, points));
    EXPECT_FALSE(findJpegEntryPoints(jpeg.data(), layout, { 512, layout.mcuRows - 1 }, 4, points));
}
