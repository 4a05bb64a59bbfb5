#include "view/WindowSizing.h"

#include <gtest/gtest.h>

namespace {

// Frame 4, caption and menu bar 19 each, status bar 19; a 1280 x 1024
// screen with a 30-pixel task bar. The frame adds 8 x (8 + 19 + 19) to the client.
WindowSizingInput example(QSize picture)
{
    WindowSizingInput in;
    in.picture = picture;
    in.workArea = QRect(0, 0, 1280, 994);
    in.extraWidth = 8;
    in.extraHeight = 65;
    in.minClientWidth = 200;
    in.statusHeight = 19;
    return in;
}

TEST(WindowSizing, PicturesThatFitAndPicturesLimitedByWidthOrHeight)
{
    const struct {
        QSize picture;
        bool fits;
        int windowWidth;
        int windowHeight;
        QSize client;
    } cases[] = {
        { { 800, 600 }, true, -1, -1, { 800, 619 } }, { { 150, 100 }, true, -1, -1, { 200, 119 } },
        { { 190, 100 }, true, -1, -1, { 200, 119 } }, { { 191, 100 }, true, -1, -1, { 191, 119 } },
        { { 195, 100 }, true, -1, -1, { 195, 119 } },
        { { 1272, 929 }, true, -1, -1, { 1272, 948 } }, // equality fits
        { { 1272, 930 }, false, -1, 994, { 1270, 948 } }, // one too high, relatively taller: height path
        { { 3000, 2000 }, false, 1280, -1, { 1272, 867 } }, { { 2000, 3000 }, false, -1, 994, { 619, 948 } },
        { { 1273, 100 }, false, 1280, -1, { 1272, 118 } },
        { { 0, 0 }, true, -1, -1, { 200, 19 } }, // an empty decode
    };
    for (const auto& c : cases) {
        const WindowSizing out = sizeWindowToPicture(example(c.picture), 8, 46);
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
        EXPECT_EQ(out.fits, c.fits);
        EXPECT_EQ(out.moveToOrigin, !c.fits);
        EXPECT_EQ(out.windowWidth, c.windowWidth);
        EXPECT_EQ(out.windowHeight, c.windowHeight);
        EXPECT_EQ(out.client, c.client);
    }
}

// The window that results, frame included: as large as the work area in a direction where the
// picture fits with nothing to spare, and always on the paths of pictures that do not fit.
TEST(WindowSizing, TheWindowReachesTheWorkAreaOnlyWhereItIsAsLargeInADirection)
{
    const struct {
        QSize picture;
        QSize window;
        bool reaches;
    } cases[] = {
        { { 800, 600 }, { 808, 665 }, false },
        { { 1271, 928 }, { 1279, 993 }, false },
        { { 1272, 100 }, { 1280, 165 }, true },
        { { 100, 929 }, { 208, 994 }, true },
        { { 1272, 929 }, { 1280, 994 }, true }, // equality fits
        { { 3000, 2000 }, { 1280, 913 }, true },
        { { 2000, 3000 }, { 627, 994 }, true },
    };
    for (const auto& c : cases) {
        const WindowSizingInput in = example(c.picture);
        const WindowSizing out = sizeWindowToPicture(in, 8, 46);
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
        EXPECT_EQ(out.window, c.window);
        EXPECT_EQ(out.reachesWorkArea(in.workArea), c.reaches);
    }
}

TEST(WindowSizing, EqualRatiosTakeTheWidthPath)
{
    // availH / availW = 929 / 1272 exactly.
    WindowSizingInput in = example({ 2544, 1858 });
    EXPECT_FALSE(fitsWorkArea(in));
    EXPECT_TRUE(widthLimited(in));
}

TEST(WindowSizing, DegeneratePicturesDoNotDivideByZero)
{
    // A work area smaller than the extras: not even an empty picture fits, and the ratio of
    // 0 / 0 sends it down the height path, whose width is then 0.
    WindowSizingInput in = example({ 0, 0 });
    in.workArea = QRect(0, 0, 7, 64);
    const WindowSizing out = sizeWindowToPicture(in, 8, 46);
    EXPECT_FALSE(out.fits);
    EXPECT_EQ(out.windowHeight, 64);
    EXPECT_EQ(out.client, QSize(0, 18));
    in.picture = QSize(0, 500);
    EXPECT_EQ(clientHeightForWidth(in, 100), 19);
    in.picture = QSize(500, 0);
    EXPECT_EQ(clientWidthForHeight(in, 100), 0);
}

TEST(WindowSizing, HugePicturesDoNotOverflow)
{
    WindowSizingInput in = example({ 60000, 50000 });
    EXPECT_EQ(clientWidthForHeight(in, 948), (948 - 19) * 60000 / 50000);
    in.picture = QSize(50000, 60000);
    EXPECT_EQ(clientHeightForWidth(in, 1272), int(qint64(60000) * 1272 / 50000) + 19);
}

} // namespace

// On a screen of another density the picture is counted in the screen's pixels, rounded up so
// that its own size is never cut; the paths' aspect arithmetic keeps the picture's own figures.
TEST(WindowSizing, ThePictureCountsInTheScreensPixels)
{
    const struct {
        qreal ratio;
        QSize picture;
        bool fits;
        int windowWidth;
        int windowHeight;
        QSize client;
    } cases[] = {
        { 2, { 1000, 800 }, true, -1, -1, { 500, 419 } }, { 2, { 591, 400 }, true, -1, -1, { 296, 219 } },
        { 2, { 380, 100 }, true, -1, -1, { 200, 69 } }, // 190 + 10 is not above the minimum
        { 1.5, { 1000, 800 }, true, -1, -1, { 667, 553 } },
        { 1.5, { 3, 3 }, true, -1, -1, { 200, 21 } }, // 3 / 1.5 is 2, not 3
        { 1.25, { 1590, 1161 }, true, -1, -1,
            { 1272, 948 } }, // 1272 x 928.8, rounded up to 929: equality fits
        { 2, { 2544, 1858 }, true, -1, -1, { 1272, 948 } },
        { 2, { 2544, 1859 }, false, -1, 994, { 1271, 948 } }, // 929.5 rows: too high
        { 2, { 2545, 1858 }, false, 1280, -1, { 1272, 947 } }, // 1272.5 columns: too wide
        { 2, { 4000, 6000 }, false, -1, 994, { 619, 948 } }, // as 2000 x 3000 at 1
    };
    for (const auto& c : cases) {
        WindowSizingInput in = example(c.picture);
        in.ratio = c.ratio;
        const WindowSizing out = sizeWindowToPicture(in, 8, 46);
        SCOPED_TRACE(
            testing::Message() << c.picture.width() << "x" << c.picture.height() << " at " << c.ratio);
        EXPECT_EQ(out.fits, c.fits);
        EXPECT_EQ(out.windowWidth, c.windowWidth);
        EXPECT_EQ(out.windowHeight, c.windowHeight);
        EXPECT_EQ(out.client, c.client);
    }
}

TEST(WindowPlace, TheStoredCornerComesInsideAWorkArea)
{
    const QList<QRect> two = { QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024) };
    const struct {
        QRect frame;
        QList<QRect> areas;
        QPoint placed;
    } cases[] = {
        { { 100, 80, 800, 600 }, two, { 100, 80 } }, // inside: as stored
        { { 2000, 100, 800, 600 }, two, { 2000, 100 } }, // on the second screen
        { { 3000, 900, 800, 600 }, two, { 2400, 424 } }, // reaching out of it: moved back in
        { { 5000, 3000, 800, 600 }, two, { 2400, 424 } }, // a screen no longer there: the nearest
        { { -500, -40, 800, 600 }, two, { 0, 0 } },
        { { 1800, 500, 800, 600 }, two, { 1120, 440 } }, // across the two: inside the corner's
        { { 50, 50, 2500, 1200 }, two, { 0, 0 } }, // larger than the area: its top-left edges
        { { 7, 9, 10, 10 }, {}, { 7, 9 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(placeWithin(c.frame, c.areas), c.placed) << c.frame.x() << "," << c.frame.y();
}
