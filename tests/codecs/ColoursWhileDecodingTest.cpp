// Colours converted while a JPEG decodes: the plain and banded ways hand their rows to the
// converter as they come, the upright way and CMYK leave the conversion to after the decode,
// and every way gives the pixels of one conversion after the decode; untagged and sRGB-tagged
// pictures are not touched. A failed decode stops the converter's helpers.

#include "ColourFixtures.h"
#include "TestSupport.h"

#include "codecs/JpegDecode.h"
#include "codecs/PictureColours.h"
#include "codecs/WaitedDecode.h"
#include "platform/Exceptions.h"
#include "platform/HelperTeam.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t kPlenty = std::uint64_t(1) << 30;
// Large enough for bands and for several helpers (one a megapixel).
constexpr int kWidth = 2400;
constexpr int kHeight = 1803;

QColorSpace adobeRgb()
{
    return QColorSpace::fromIccProfile(iccProfile(kAdobeRgbProfile));
}

const QColorSpace& srgb()
{
    static const QColorSpace space(QColorSpace::SRgb);
    return space;
}

QImage decode(const Bytes& jpeg)
{
    return decodeJpegData(jpeg.data(), jpeg.size(), QStringLiteral("tagged.jpg"), kPlenty);
}

// The decode within the scopes the decode path and a waiting step open.
QImage decodeWithin(const Bytes& jpeg, const QColorSpace& source, int colourThreads, int waitedThreads)
{
    const WaitedDecode waited(waitedThreads);
    const ColoursWhileDecoding colours(source, srgb(), colourThreads);
    return decode(jpeg);
}

// Whether every helper of the team is free: a job of as many parts as the team has threads
// gets them all at once (each part waits, up to 30 s, for all to have started). A helper left
// converting for a converter that is gone never comes to it.
bool everyHelperIsFree()
{
    HelperTeam& team = HelperTeam::forCaller();
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool allAtOnce = true;
    team.run(team.size(), [&](int) {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return started == team.size(); }))
            allAtOnce = false;
    });
    return allAtOnce;
}

TEST(ColoursWhileDecoding, EveryWayGivesTheConversionAfterTheDecode)
{
    const QColorSpace adobe = adobeRgb();
    ASSERT_TRUE(adobe.isValid());
    const Bytes plain = makeJpeg(kWidth, kHeight);
    const Bytes progressive = makeJpeg(kWidth, kHeight, false, true);
    const Bytes turned = withOrientation(plain, 6);
    const Bytes cmyk = compressJpeg(testPixels(kWidth, kHeight, 4), kWidth, kHeight, TJPF_CMYK, TJSAMP_444);
    ASSERT_FALSE(cmyk.empty());
    const struct {
        const char* way;
        const Bytes& jpeg;
        int colourThreads;
        int waitedThreads;
        bool whileDecoding; // converted by the decode, and tagged with the display's colours
    } cases[] = {
        { "plain (the read-ahead)", plain, 4, 1, true },
        { "in bands (a waited decode)", plain, 16, 16, true },
        { "waited, too few threads for bands beside the conversion", plain, 3, 16, true },
        { "progressive", progressive, 4, 1, true },
        { "upright", turned, 16, 16, false },
        { "CMYK", cmyk, 16, 16, false },
        { "one colour thread", plain, 1, 16, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        QImage expected = decode(c.jpeg);
        const QImage stored = expected;
        convertToDisplayColours(expected, adobe, srgb(), 1);
        ASSERT_GT(differentPixels(expected, stored), 0) << "the conversion changes nothing here";

        QImage picture = decodeWithin(c.jpeg, adobe, c.colourThreads, c.waitedThreads);
        EXPECT_EQ(picture.colorSpace() == srgb(), c.whileDecoding);
        if (!c.whileDecoding) {
            EXPECT_FALSE(picture.colorSpace().isValid());
            EXPECT_EQ(differentPixels(picture, stored), 0) << "converted in part";
            convertToDisplayColours(picture, adobe, srgb(), 4); // as the decode path does after
        }
        EXPECT_EQ(differentPixels(picture, expected), 0);
    }
}

TEST(ColoursWhileDecoding, UntaggedAndSrgbPicturesAreNotTouched)
{
    const Bytes plain = makeJpeg(kWidth, kHeight);
    const QImage stored = decode(plain);
    for (const QColorSpace& source : { QColorSpace(), srgb() }) {
        {
            const ColoursWhileDecoding colours(source, srgb(), 8);
            EXPECT_EQ(ColoursWhileDecoding::current(), nullptr);
        }
        for (const int waited : { 1, 16 }) {
            const QImage picture = decodeWithin(plain, source, 8, waited);
            EXPECT_FALSE(picture.colorSpace().isValid()) << waited;
            EXPECT_TRUE(picture == stored) << waited;
        }
    }
    // The innermost scope counts, and none outlives itself.
    const QColorSpace adobe = adobeRgb();
    {
        const ColoursWhileDecoding outer(adobe, srgb(), 4);
        {
            const ColoursWhileDecoding inner(srgb(), srgb(), 4);
            EXPECT_EQ(ColoursWhileDecoding::current(), nullptr);
        }
        EXPECT_EQ(ColoursWhileDecoding::current(), &outer);
    }
    EXPECT_EQ(ColoursWhileDecoding::current(), nullptr);
}

// Rows handed over in any order, from several threads, some twice and some never, come out
// converted once each: the pixels of one conversion of the whole picture.
TEST(ColoursWhileDecoding, RowsHandedOverInAnyOrderAreConvertedOnce)
{
    const QColorSpace adobe = adobeRgb();
    QImage source(2048, 1103, QImage::Format_RGB888);
    for (int y = 0; y < source.height(); ++y) {
        uchar* row = source.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            row[3 * x] = uchar(x * 7 + y);
            row[3 * x + 1] = uchar(y * 3 + x / 5);
            row[3 * x + 2] = uchar((x ^ y) * 11);
        }
    }
    for (const QImage::Format format : { QImage::Format_RGB888, QImage::Format_RGB32 }) {
        QImage expected = source.convertToFormat(format);
        convertToDisplayColours(expected, adobe, srgb(), 1);
        QImage picture = source.convertToFormat(format);
        {
            RowColourConverter converter(picture, adobe, srgb(), 3);
            // Ranges of 1 to 60 rows, shuffled; every fifth handed twice, rows 500 to 540 never.
            std::vector<std::pair<int, int>> ranges;
            for (int y = 0; y < picture.height();) {
                const int last = std::min(picture.height(), y + 1 + (y * 13) % 60);
                if (last <= 500 || y >= 540)
                    ranges.emplace_back(y, last);
                y = last;
            }
            for (std::size_t k = 0; k < ranges.size(); k += 5)
                ranges.push_back(ranges[k]);
            std::shuffle(ranges.begin(), ranges.end(), std::mt19937(7));
            std::vector<std::thread> feeders;
            for (int f = 0; f < 3; ++f)
                feeders.emplace_back([&, f] {
                    for (std::size_t k = std::size_t(f); k < ranges.size(); k += 3)
                        converter.rowsDecoded(ranges[k].first, ranges[k].second);
                });
            for (std::thread& feeder : feeders)
                feeder.join();
            converter.finish();
        }
        EXPECT_EQ(picture.colorSpace(), srgb());
        EXPECT_EQ(differentPixels(picture, expected), 0) << int(format);
    }
}

TEST(ColoursWhileDecoding, AFailedDecodeStopsTheHelpers)
{
    const QColorSpace adobe = adobeRgb();
    {
        // Abandoned with rows queued and never finished.
        QImage picture = decode(makeJpeg(kWidth, kHeight));
        RowColourConverter converter(picture, adobe, srgb(), 8);
        converter.rowsDecoded(0, picture.height());
    }
    EXPECT_TRUE(everyHelperIsFree()) << "a helper was left converting";

    // A second frame header after the scan: libjpeg stops with an error once it has given
    // every row, so the helpers have converted while the decode went on.
    Bytes broken = makeJpeg(kWidth, kHeight);
    const Bytes frame = { 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x22, 0x00, 0x02,
        0x11, 0x01, 0x03, 0x11, 0x01 };
    broken.insert(broken.end() - 2, frame.begin(), frame.end());
    EXPECT_THROW(decode(broken), Exception) << "the damage should be fatal";
    for (const int waited : { 1, 16 })
        EXPECT_THROW(decodeWithin(broken, adobe, 16, waited), Exception) << waited;
    EXPECT_TRUE(everyHelperIsFree()) << "a helper was left converting";
}

} // namespace
