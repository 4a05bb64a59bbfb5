// The banded decode against one decode of the whole picture: the same pixels and the same
// outcome for every JPEG of the public corpus and for pictures made here in every sampling,
// with restart markers, progressive, and damaged in the ways FINDINGS.md lists.

#include "JpegFixtures.h"
#include "TestSupport.h"
#include "codecs/DibTransfer.h"
#include "codecs/JpegBandedDecode.h"
#include "codecs/JpegDecode.h"
#include "codecs/LibJpeg.h"
#include "codecs/TurboJpeg.h"
#include "codecs/WaitedDecode.h"
#include "platform/Exceptions.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <string>
#include <thread>

namespace {

constexpr std::uint64_t kPlenty = std::uint64_t(1) << 30;

// Fine detail everywhere, so that the smooth upsampling at a band's first rows would show any
// row it took from the wrong place.
Bytes busyPixels(int width, int height, int channels)
{
    Bytes pixels(std::size_t(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(std::size_t(y) * width + x) * channels + c]
                    = (unsigned char)((x * (c + 3) ^ y * (7 - c)) + ((x / 7 + y / 5) & 1) * 90);
    return pixels;
}

// libjpeg itself, for what TurboJPEG's compressor cannot set: a restart interval (in MCUs).
Bytes compressWithRestarts(int width, int height, int restartInterval)
{
    const Bytes pixels = busyPixels(width, height, 3);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    info.restart_interval = unsigned(restartInterval);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&pixels[std::size_t(info.next_scanline) * width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes jpeg(out, out + size);
    std::free(out);
    return jpeg;
}

enum class Outcome { Decoded, Partial, Failed, NotDecoded };

const char* nameOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Decoded:
        return "decoded";
    case Outcome::Partial:
        return "partial";
    case Outcome::Failed:
        return "failed";
    case Outcome::NotDecoded:
        break;
    }
    return "not decoded";
}

Outcome outcomeOf(JpegStatus status)
{
    return status == JpegStatus::Ok     ? Outcome::Decoded
        : status == JpegStatus::Partial ? Outcome::Partial
                                        : Outcome::Failed;
}

// One decode with the JPEG class's decoder, then the banded decode in 2, 3 and 4 bands; each
// compared with the one decode. Files the header check refuses, and CMYK, never get to the
// bands: they are skipped.
void expectBandsMatchOneDecode(const Bytes& jpeg, const std::string& name)
{
    SCOPED_TRACE(name);
    JpegDecoder decoder;
    JpegHeader header;
    const JpegStatus inspected = decoder.inspect(jpeg.data(), jpeg.size(), kPlenty, 3, header);
    if ((inspected != JpegStatus::Ok && inspected != JpegStatus::Partial) || header.cmyk)
        return;
    QImage one = zeroFilledImage(int(header.width), int(header.height), QImage::Format_RGB888);
    ASSERT_FALSE(one.isNull());
    const Outcome expected = outcomeOf(decoder.decode(jpeg.data(), jpeg.size(), header, JpegPixels::RGB,
        false, one.bits(), std::size_t(one.bytesPerLine())));
    for (const int bands : { 2, 3, 4 }) {
        QImage banded = zeroFilledImage(int(header.width), int(header.height), QImage::Format_RGB888);
        std::string message;
        const Outcome got
            = outcomeOf(decodeJpegBands(jpeg.data(), jpeg.size(), header, bands, banded, message));
        EXPECT_STREQ(nameOf(got), nameOf(expected)) << bands << " bands: " << message;
        if (expected != Outcome::Failed && got == expected) {
            EXPECT_TRUE(banded == one) << bands << " bands: the pixels differ";
        }
    }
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

TEST(JpegBands, MadePicturesDecodeInBandsAsInOneDecode)
{
    struct Case {
        const char* name;
        int width, height, subsampling;
        bool progressive;
    };
    // Heights that are no multiple of the MCU, and a picture only a few MCU rows high.
    const Case cases[] = {
        { "4:2:0", 1203, 1001, TJSAMP_420, false },
        { "4:2:2", 1000, 999, TJSAMP_422, false },
        { "4:4:4", 777, 1333, TJSAMP_444, false },
        { "4:4:0", 1024, 1010, TJSAMP_440, false },
        { "grey", 1111, 1005, TJSAMP_GRAY, false },
        { "4:2:0, five MCU rows", 3000, 80, TJSAMP_420, false },
        { "progressive", 1000, 900, TJSAMP_420, true },
    };
    for (const Case& c : cases) {
        const bool grey = c.subsampling == TJSAMP_GRAY;
        const Bytes jpeg = compressJpeg(busyPixels(c.width, c.height, grey ? 1 : 3), c.width, c.height,
            grey ? TJPF_GRAY : TJPF_RGB, c.subsampling, c.progressive);
        ASSERT_FALSE(jpeg.empty()) << c.name;
        expectBandsMatchOneDecode(jpeg, c.name);
    }
    expectBandsMatchOneDecode(compressWithRestarts(1200, 1000, 7), "restart markers");
}

TEST(JpegBands, DamagedPicturesDecodeInBandsAsInOneDecode)
{
    const Bytes good = compressJpeg(busyPixels(1400, 1100, 3), 1400, 1100, TJPF_RGB, TJSAMP_420, false);
    ASSERT_FALSE(good.empty());
    // Cut at several places: the rows after the cut come out as the decoder fills them.
    for (const double share : { 0.2, 0.55, 0.9 }) {
        const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(double(good.size()) * share));
        expectBandsMatchOneDecode(cut, "cut at " + std::to_string(share));
    }
    // Junk in the coded data: a marker that is none, and bytes flipped.
    Bytes marker = good;
    marker[marker.size() / 2] = 0xFF;
    marker[marker.size() / 2 + 1] = 0xD9;
    expectBandsMatchOneDecode(marker, "an end marker in the middle");
    Bytes flipped = good;
    for (std::size_t i = flipped.size() / 3; i < flipped.size() / 3 + 64; ++i)
        flipped[i] ^= 0x5A;
    expectBandsMatchOneDecode(flipped, "flipped bytes");
    Bytes trailing = good;
    trailing.insert(trailing.end() - 2, { 0x12, 0x34, 0x56 });
    expectBandsMatchOneDecode(trailing, "junk before the end marker");
}

TEST(JpegBands, CorpusFilesDecodeInBandsAsInOneDecode)
{
    int files = 0;
    QDirIterator it(QStringLiteral(VANTIRO_CORPUS_DIR "/jpeg"),
        { QStringLiteral("*.jpg"), QStringLiteral("*.jpeg") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const Bytes jpeg = readAll(path);
        if (jpeg.empty())
            continue;
        ++files;
        expectBandsMatchOneDecode(jpeg, path.toStdString());
    }
    EXPECT_GT(files, 0) << "no corpus files found";
}

// Within a waited-for decode the JPEG class takes the bands, outside it one decoder: the same
// picture either way, and the same error for a broken file.
TEST(JpegBands, TheJpegClassDecodesInBandsOnlyForAWaitedDecode)
{
    const Bytes jpeg = compressJpeg(busyPixels(1500, 1200, 3), 1500, 1200, TJPF_RGB, TJSAMP_420, false);
    JpegHeader header;
    JpegDecoder decoder;
    ASSERT_EQ(decoder.inspect(jpeg.data(), jpeg.size(), kPlenty, 3, header), JpegStatus::Ok);
    EXPECT_EQ(WaitedDecode::threads(), 1);
    EXPECT_EQ(jpegBandCount(header, WaitedDecode::threads()), 1);
    const QImage one = decodeJpegData(jpeg.data(), jpeg.size(), QStringLiteral("a.jpg"), kPlenty);
    QImage banded;
    {
        const WaitedDecode waited(4);
        {
            const WaitedDecode nested(2);
            EXPECT_EQ(WaitedDecode::threads(), 2);
        }
        EXPECT_EQ(WaitedDecode::threads(), 4);
        banded = decodeJpegData(jpeg.data(), jpeg.size(), QStringLiteral("a.jpg"), kPlenty);
    }
    EXPECT_EQ(WaitedDecode::threads(), 1) << "the scope outlived itself";
    EXPECT_TRUE(banded == one);

    Bytes broken = jpeg;
    for (std::size_t i = broken.size() / 2; i < broken.size() - 2; ++i)
        broken[i] = 0xFF; // fill bytes to the end: no tolerable warning
    QString oneError, bandedError;
    try {
        decodeJpegData(broken.data(), broken.size(), QStringLiteral("b.jpg"), kPlenty);
    } catch (const Exception& e) {
        oneError = e.Message();
    }
    try {
        const WaitedDecode waited(4);
        decodeJpegData(broken.data(), broken.size(), QStringLiteral("b.jpg"), kPlenty);
    } catch (const Exception& e) {
        bandedError = e.Message();
    }
    EXPECT_EQ(bandedError, oneError);
}

// How many more threads than before the process had at most while `work` ran, as a thread of
// its own saw it (not counting itself).
int extraThreadsDuring(const std::function<void()>& work)
{
    std::atomic<bool> started { false };
    std::atomic<bool> done { false };
    int before = 0;
    int most = 0;
    std::thread watcher([&] {
        before = processThreadCount();
        most = before;
        started = true;
        while (!done)
            most = std::max(most, processThreadCount());
    });
    while (!started)
        std::this_thread::yield();
    work();
    done = true;
    watcher.join();
    return most - before;
}

// A waiter with work of its own to do first (the start, beside Qt's own start) has small
// pictures decoded without helper threads, and the same picture; the rule is the innermost
// scope's and ends with it.
TEST(JpegBands, AWaiterBusyFirstHasSmallPicturesDecodedWithoutHelpers)
{
    const Bytes jpeg = compressJpeg(busyPixels(1500, 1200, 3), 1500, 1200, TJPF_RGB, TJSAMP_420, false);
    const QImage one = decodeJpegData(jpeg.data(), jpeg.size(), QStringLiteral("a.jpg"), kPlenty);
    const std::uint64_t pixels = 1500 * 1200;
    const auto decode
        = [&] { return decodeJpegData(jpeg.data(), jpeg.size(), QStringLiteral("a.jpg"), kPlenty); };

    QImage alone;
    EXPECT_EQ(extraThreadsDuring([&] {
        const WaitedDecode busyFirst(4, pixels + 1);
        alone = decode();
    }),
        0)
        << "a helper thread started for a picture below the size";
    EXPECT_TRUE(alone == one);
    // The watcher sees the helpers of the same decode without the rule: bands and the page
    // mapping (tried a few times, in case the watcher did not run while they lived).
    bool helpersSeen = false;
    for (int attempt = 0; attempt < 20 && !helpersSeen; ++attempt)
        helpersSeen = extraThreadsDuring([&] {
            const WaitedDecode busyFirst(4, pixels);
            (void)decode();
        }) > 0;
    EXPECT_TRUE(helpersSeen) << "the watcher never saw the helpers of a decode at the size";

    {
        const WaitedDecode busyFirst(4, pixels + 1);
        EXPECT_TRUE(WaitedDecode::alone(pixels));
        {
            const WaitedDecode step(4);
            EXPECT_FALSE(WaitedDecode::alone(pixels)) << "an inner scope sets its own rule";
        }
        EXPECT_TRUE(WaitedDecode::alone(pixels));
    }
    EXPECT_FALSE(WaitedDecode::alone(pixels)) << "the scope outlived itself";
}

TEST(JpegBands, BandsStartOnMcuRowsAndShrinkDownwards)
{
    struct Case {
        int height, mcuRows, bands, expectedBands;
    };
    const Case cases[] = {
        { 2448, 16, 4, 4 },
        { 6000, 8, 3, 3 },
        { 1001, 16, 4, 4 },
        { 64, 16, 4, 2 }, // two MCU rows a band at the least
        { 31, 16, 4, 1 },
        { 5000, 16, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const std::vector<int> rows = jpegBandRows(c.height, c.mcuRows, c.bands);
        ASSERT_EQ(int(rows.size()) - 1, c.expectedBands);
        EXPECT_EQ(rows.front(), 0);
        EXPECT_EQ(rows.back(), c.height);
        for (std::size_t k = 1; k + 1 < rows.size(); ++k) {
            EXPECT_EQ(rows[k] % c.mcuRows, 0);
            EXPECT_LE(rows[k + 1] - rows[k], rows[k] - rows[k - 1] + c.mcuRows);
        }
    }
}

// The file bytes of a decode are read into a buffer kept for the next decode of the thread: a
// shorter file read after a longer one decodes as it would on a fresh thread (the longer
// file's bytes past its end are never seen).
TEST(JpegFileRead, AShorterFileAfterALongerOneDecodesAsOnAFreshThread)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Bytes whole = compressJpeg(busyPixels(900, 700, 3), 900, 700, TJPF_RGB, TJSAMP_420, false);
    const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 6 / 10));
    const auto write = [&](const char* name, const Bytes& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    };
    const QString wholePath = write("whole.jpg", whole);
    const QString cutPath = write("cut.jpg", cut);
    QImage fresh;
    std::thread([&] { fresh = decodeJpegPicture(cutPath, kPlenty); }).join();
    const QImage first = decodeJpegPicture(wholePath, kPlenty);
    const QImage after = decodeJpegPicture(cutPath, kPlenty);
    EXPECT_FALSE(first == fresh) << "the cut file decoded whole";
    EXPECT_TRUE(after == fresh);
}

// The preview's decode at 1/2, 1/4 and 1/8: in bands exactly as in one scaled decode, and that
// one exactly as TurboJPEG's own scaled decode of the file.
TEST(JpegBands, ScaledDecodesInBandsAsInOneScaledDecode)
{
    struct Case {
        const char* name;
        int width, height, subsampling;
    };
    const Case cases[] = {
        { "4:2:0", 2003, 1601, TJSAMP_420 },
        { "4:2:2", 1600, 1599, TJSAMP_422 },
        { "4:4:4", 1211, 1533, TJSAMP_444 },
        { "grey", 1511, 1205, TJSAMP_GRAY },
    };
    for (const Case& c : cases) {
        const bool grey = c.subsampling == TJSAMP_GRAY;
        const Bytes jpeg = compressJpeg(busyPixels(c.width, c.height, grey ? 1 : 3), c.width, c.height,
            grey ? TJPF_GRAY : TJPF_RGB, c.subsampling);
        ASSERT_FALSE(jpeg.empty()) << c.name;
        JpegDecoder decoder;
        JpegHeader header;
        ASSERT_EQ(decoder.inspect(jpeg.data(), jpeg.size(), kPlenty, 3, header), JpegStatus::Ok) << c.name;
        for (const int denom : { 2, 4, 8 }) {
            SCOPED_TRACE(std::string(c.name) + ", 1/" + std::to_string(denom));
            const int width = int(scaledJpegSide(header.width, denom));
            const int height = int(scaledJpegSide(header.height, denom));
            QImage reference(width, height, QImage::Format_RGB888);
            tjhandle handle = tjInitDecompress();
            ASSERT_EQ(
                tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), reference.bits(),
                    width, int(reference.bytesPerLine()), height, TJPF_RGB, TJFLAG_ACCURATEDCT),
                0);
            tjDestroy(handle);
            for (const int bands : { 1, 2, 4 }) {
                QImage scaled = zeroFilledImage(width, height, QImage::Format_RGB888);
                std::string message;
                // A decode that may be called off skips in steps: the same pixels.
                const std::atomic<bool> never { false };
                ASSERT_EQ(decodeJpegBands(jpeg.data(), jpeg.size(), header, bands, scaled, message, denom,
                              bands == 4 ? &never : nullptr),
                    JpegStatus::Ok)
                    << bands << " bands: " << message;
                EXPECT_TRUE(scaled == reference) << bands << " bands: the pixels differ";
            }
        }
    }
}
