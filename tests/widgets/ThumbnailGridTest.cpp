// The thumbnail grid alone: where its cells go, the moves of its keys, and what it asks for
// and holds on a ring far larger than a screen.

#include "widgets/ThumbnailGrid.h"

#include <QApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Checks the grid's cell arithmetic on plain numbers, then drives a real widget through its key
// moves, thumbnail requests and size changes. The widget tests share a fixture that plays the
// thumbnail supplier: a spy records what the grid asks for, and serve() answers the latest
// request. What the grid holds therefore depends on serve() being called after the step that made
// it ask.
TEST(GridGeometry, CellsFillRowsOfWholeColumns)
{
    const GridGeometry grid = GridGeometry::of(1000, 128, 14);
    EXPECT_EQ(grid.columns, 1000 / (128 + 12));
    EXPECT_EQ(grid.cellRect(0), QRect(0, 0, 140, 128 + 14 + 18));
    // 1000 / 140 gives 7 columns, so entry 8 is row 1, column 1: x = 140, y = 160.
    EXPECT_EQ(grid.cellRect(8), QRect(140, 160, 140, 160));
    EXPECT_EQ(grid.rows(14), 2);
    EXPECT_EQ(grid.rows(15), 3);
    // Seven columns cover x from 0 to 979, so 990 falls in the leftover strip on the right. Three
    // rows of 160 end at y = 479, so 480 is the first miss below.
    const struct {
        QPoint at;
        int index;
    } hits[] = { { { 0, 0 }, 0 }, { { 139, 159 }, 0 }, { { 140, 0 }, 1 }, { { 141, 161 }, 8 },
        { { 990, 5 }, -1 }, { { 5, 3 * 160 }, -1 }, { { -1, 5 }, -1 } };
    for (const auto& hit : hits)
        EXPECT_EQ(grid.indexAt(hit.at, 15), hit.index) << hit.at.x() << "," << hit.at.y();
    // Narrower than a cell: still one column.
    EXPECT_EQ(GridGeometry::of(50, 128, 14).columns, 1);
}

class Grid : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.nameOf = [](int i) { return QStringLiteral("%1.jpg").arg(i); };
        grid.pathOf = [](int i) { return QStringLiteral("/p/%1.jpg").arg(i); };
        grid.cachedOf = [](int) { return false; };
        grid.resize(900, 600);
        grid.setCellSize(128);
        grid.show();
        // Delivers the pending show and resize events, so the tests start from a laid-out
        // viewport.
        QApplication::processEvents();
    }
    // Brings every thumbnail the grid asked for last.
    void serve()
    {
        // Each signal carries the paths first and the pixel size second. Only the newest request
        // is answered; with none recorded, nothing is served.
        const QStringList paths = wanted.isEmpty() ? QStringList() : wanted.last().at(0).toStringList();
        for (const QString& path : paths)
            grid.setThumbnail(path, grid.thumbnailSize(), QImage(128, 96, QImage::Format_RGB32), false);
    }
    TThumbnailGrid grid;
    // Declared after the grid because it is built from the grid's address.
    QSignalSpy wanted { &grid, &TThumbnailGrid::thumbnailsWanted };
};

TEST_F(Grid, KeysMoveTheSelectionWithinTheRing)
{
    grid.setEntries(50, 10);
    const int columns = grid.geometryNow().columns;
    // Up from 1 must start in the first row, and the moves by one column must differ from Left and
    // Right.
    ASSERT_GT(columns, 2);
    const struct {
        int from;
        GridMove move;
        int to;
    } cases[] = {
        { 10, GridMove::Right, 11 },
        { 10, GridMove::Left, 9 },
        { 0, GridMove::Left, 0 },
        { 49, GridMove::Right, 49 },
        { 10, GridMove::Down, 10 + columns },
        { 10, GridMove::Up, 10 - columns },
        { 1, GridMove::Up, 1 },
        { 49 - columns + 1, GridMove::Down, 49 }, // a short last row: its last cell
        { 49, GridMove::Down, 49 },
        { 10, GridMove::Home, 0 },
        { 10, GridMove::End, 49 },
        { 1, GridMove::PageUp, 1 },
        { 45, GridMove::PageDown, 49 },
    };
    // Selecting the start anew keeps the cases independent of each other.
    for (const auto& c : cases) {
        grid.select(c.from);
        grid.move(c.move);
        EXPECT_EQ(grid.selected(), c.to) << "from " << c.from << " move " << int(c.move);
    }
    // The selection is always in view.
    grid.move(GridMove::End);
    const auto [first, last] = grid.visibleEntries();
    EXPECT_LE(first, 49);
    EXPECT_GE(last, 49);
}

TEST_F(Grid, HugeRingAsksAndHoldsOnlyTheRowsOnScreenAndTheMargin)
{
    constexpr int kEntries = 100000;
    grid.setEntries(kEntries, 0);
    const GridGeometry geometry = grid.geometryNow();
    // The two extra rows allow for ones cut off at the top and bottom edges.
    const int screenRows = grid.viewport()->height() / geometry.rowHeight + 2;
    // The margin counts twice, once above the screen and once below.
    const int most = (screenRows + 2 * TThumbnailGrid::kMarginRows) * geometry.columns;
    ASSERT_FALSE(wanted.isEmpty());
    // The cells on screen first, in ring order.
    QStringList asked = wanted.last().at(0).toStringList();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.front(), QStringLiteral("/p/0.jpg"));
    EXPECT_LE(asked.size(), most);
    serve();
    for (int step = 0; step < 40; ++step) {
        grid.move(GridMove::PageDown);
        serve();
        EXPECT_LE(grid.heldThumbnails().size(), most) << step;
    }
    grid.move(GridMove::End);
    asked = wanted.last().at(0).toStringList();
    EXPECT_TRUE(asked.contains(QStringLiteral("/p/99999.jpg")));
    EXPECT_LE(asked.size(), most);
    serve();
    EXPECT_LE(grid.heldThumbnails().size(), most);
    // Cutting "/p/" and ".jpg" leaves the index, 99999 from "/p/99999.jpg"; anything held from
    // further up the ring fails here.
    for (const QString& held : grid.heldThumbnails())
        EXPECT_GE(held.mid(3).chopped(4).toInt(), kEntries - most) << held.toStdString();
    // A thumbnail that comes for a cell scrolled away is not kept.
    grid.setThumbnail(
        QStringLiteral("/p/5.jpg"), grid.thumbnailSize(), QImage(8, 8, QImage::Format_RGB32), false);
    EXPECT_FALSE(grid.heldThumbnails().contains(QStringLiteral("/p/5.jpg")));
}

TEST_F(Grid, LargerCellsAskForLargerThumbnails)
{
    grid.setEntries(20, 0);
    // Fills the cells at the old size first, so the later request for 0.jpg comes from the size
    // change.
    serve();
    const int before = grid.thumbnailSize();
    EXPECT_EQ(wanted.last().at(1).toInt(), before);
    grid.changeCellSize(+3);
    EXPECT_GT(grid.cellSize(), 128);
    EXPECT_GT(grid.thumbnailSize(), before);
    // The smaller ones are asked for again at the new size.
    EXPECT_EQ(wanted.last().at(1).toInt(), grid.thumbnailSize());
    EXPECT_TRUE(wanted.last().at(0).toStringList().contains(QStringLiteral("/p/0.jpg")));
    // Far more steps than there are sizes: the change stops at the smallest.
    grid.changeCellSize(-100);
    EXPECT_EQ(grid.cellSize(), TThumbnailGrid::cellSizes().front());
}

} // namespace
