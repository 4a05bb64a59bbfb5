/*
 * Pins down the arithmetic behind the status bar: the memory text, the free-memory bar, the place
 * of its text and the map of cached entries. The functions take plain numbers and return text,
 * points and rectangles, so no widget is needed. Rectangles are given with exclusive right and
 * bottom edges, and fractions are cut off.
 */
#include "view/GaugeGeometry.h"

#include <gtest/gtest.h>

namespace {

// quint64 is needed: 4096 * MB is 4294967296, one more than the largest unsigned 32-bit number.
constexpr quint64 MB = 1024 * 1024;

TEST(GaugeGeometry, MemoryText)
{
    EXPECT_EQ(memoryText(1024 * MB, 4096 * MB), QStringLiteral("FreeMem=1024MB / 4096MB"));
    EXPECT_EQ(memoryText(MB - 1, 2 * MB - 1), QStringLiteral("FreeMem=0MB / 1MB"));
    EXPECT_EQ(memoryText(0, 0), QStringLiteral("FreeMem=0MB / 0MB"));
}

TEST(GaugeGeometry, GaugeBarTable)
{
    // barRight is a column, not a width: a quarter free in 262..362 ends at 262 + 25 = 287. The
    // bar is held within the panel but the percentage is not, so 2000 of 1000 gives 100 and 200. A
    // total of 0 must give 0 for both.
    const struct {
        quint64 avail;
        quint64 total;
        int left;
        int right;
        int barRight;
        quint64 percent;
    } cases[] = {
        { 1024 * MB, 4096 * MB, 0, 100, 25, 25 },
        { 1024 * MB, 3072 * MB, 0, 100, 33, 33 }, // f is the float nearest 2/3
        { 996 * MB, 1000 * MB, 0, 100, 99, 99 }, // 99.6 truncates; neither becomes 100
        { 0, 1000 * MB, 0, 100, 0, 0 }, // nothing free: empty bar
        { 1000 * MB, 1000 * MB, 0, 100, 100, 100 }, { 1024 * MB, 4096 * MB, 262, 362, 287, 25 },
        { 500, 1000, 10, 10, 10, 50 }, // an empty panel
        { 2000, 1000, 0, 100, 100, 200 }, // an inconsistent probe stays within the panel
        { 5, 0, 0, 100, 0, 0 }, // no probe yet
    };
    for (const auto& c : cases) {
        const GaugeBar bar = gaugeBar(c.avail, c.total, c.left, c.right);
        EXPECT_EQ(bar.right, c.barRight) << c.avail << "/" << c.total;
        EXPECT_EQ(bar.percent, c.percent) << c.avail << "/" << c.total;
        EXPECT_EQ(bar.text, QString::number(c.percent) + QStringLiteral("% available"));
    }
}

TEST(GaugeGeometry, GaugeTextIsCentred)
{
    EXPECT_EQ(gaugeTextPos(0, 0, 100, 15, 60, 12), QPoint(20, 1));
    EXPECT_EQ(gaugeTextPos(0, 0, 100, 15, 61, 13), QPoint(19, 1));
    EXPECT_EQ(gaugeTextPos(10, 3, 20, 18, 30, 20), QPoint(0, 1)); // larger than the panel: -5 / 2 is -2
}

TEST(GaugeGeometry, CacheMapTable)
{
    // Not the same as a run of no width: a default QRect differs from rectLTRB(0, 0, 0, 15),
    // though both are empty.
    const QRect none;
    // With 10 entries on 150 columns a slot is 15 wide: the run 2..5 includes both ends and covers
    // 30 to 90, and the marker for 3 goes from 45 to 61, one column beyond its slot. A run 8..1
    // wraps and splits in two. With 300 entries, 10..20 goes from 10 * 150 / 300 = 5 to 21 * 150 /
    // 300 = 10.
    const struct {
        int count, start, end, current;
        QRect run, wrapRun, marker;
    } cases[] = {
        { 10, 2, 5, 3, rectLTRB(30, 0, 90, 15), none, rectLTRB(45, 0, 61, 15) },
        { 10, 8, 1, 9, rectLTRB(0, 0, 30, 15), rectLTRB(120, 0, 150, 15), rectLTRB(135, 0, 151, 15) },
        { 300, 0, 0, 299, rectLTRB(0, 0, 0, 15), none, rectLTRB(149, 0, 150, 15) }, // slot width 0: one pixel
        { 300, 10, 20, 150, rectLTRB(5, 0, 10, 15), none, rectLTRB(75, 0, 76, 15) },
        { 1, 0, 0, 0, rectLTRB(0, 0, 150, 15), none, rectLTRB(0, 0, 151, 15) }, // one entry covers the strip
        // Indices outside the list are held within it.
        { 10, -3, 12, 10, rectLTRB(0, 0, 150, 15), none, rectLTRB(135, 0, 151, 15) },
    };
    for (const auto& c : cases) {
        const CacheMap map = cacheMap(0, 0, 150, 15, c.count, c.start, c.end, c.current);
        SCOPED_TRACE(testing::Message()
            << c.count << " entries, run " << c.start << ".." << c.end << ", current " << c.current);
        EXPECT_EQ(map.background, rectLTRB(0, 0, 150, 15));
        EXPECT_EQ(map.run, c.run);
        EXPECT_EQ(map.wrapRun, c.wrapRun);
        EXPECT_EQ(map.marker, c.marker);
    }
}

TEST(GaugeGeometry, FillsExcludeTheirRightEdge)
{
    const QRect r = rectLTRB(30, 0, 90, 15);
    EXPECT_EQ(r.left(), 30);
    EXPECT_EQ(r.right(), 89); // Qt's right() is the last column filled
    EXPECT_TRUE(rectLTRB(5, 0, 5, 15).isEmpty());
}

} // namespace
