#include "widgets/DrawingRule.h"

#include <gtest/gtest.h>

namespace {

TEST(DrawingRule, Table)
{
    const struct {
        QSize picture;
        QSize client;
        bool stretch;
        QRect drawn;
    } cases[] = {
        // Stretched: wide pictures take the width first, then the height limits.
        { { 6000, 4000 }, { 900, 600 }, true, { 0, 0, 900, 600 } },
        { { 6000, 4000 }, { 1000, 600 }, true, { 50, 0, 900, 600 } }, // height limits: width = 600 * 1.5
        { { 6000, 4000 }, { 900, 700 }, true, { 0, 50, 900, 600 } },
        { { 4000, 6000 }, { 900, 600 }, true, { 250, 0, 400, 600 } }, // tall: the height first
        { { 4000, 6000 }, { 300, 600 }, true, { 0, 75, 300, 450 } }, // then the width limits
        { { 100, 100 }, { 300, 200 }, true, { 50, 0, 200, 200 } }, // square counts as tall; enlarged
        { { 3, 1 }, { 100, 100 }, true, { 0, 33, 100, 33 } }, // 100 / 3 truncates to 33
        { { 1, 3 }, { 100, 100 }, true, { 33, 0, 33, 100 } },
        { { 3, 2 }, { 7, 7 }, true, { 0, 1, 7, 4 } }, // 7 / 1.5 = 4.67 truncates
        // Own size, centred; a picture larger than the client starts above and left of it.
        { { 200, 100 }, { 400, 300 }, false, { 100, 100, 200, 100 } },
        { { 201, 101 }, { 400, 300 }, false, { 99, 99, 201, 101 } },
        { { 800, 600 }, { 400, 300 }, false, { -200, -150, 800, 600 } },
        { { 801, 601 }, { 400, 300 }, false, { -200, -150, 801, 601 } }, // -401 / 2 truncates toward zero
        // Nothing to draw.
        { { 0, 0 }, { 400, 300 }, true, {} },
        { { 0, 10 }, { 400, 300 }, false, {} },
        { { 10, 0 }, { 400, 300 }, true, {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drawnRectFor(c.picture, c.client, c.stretch), c.drawn)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.client.width() << "x"
            << c.client.height() << (c.stretch ? " stretched" : "");
    }
}

TEST(DrawingRule, AtTheControlsSizeTheCentringMovesNothing)
{
    // alNone: the control takes the picture's size, so the picture sits at the top-left.
    EXPECT_EQ(drawnRectFor({ 640, 480 }, { 640, 480 }, false), QRect(0, 0, 640, 480));
}

} // namespace

// A zoomed picture keeps its centre point in the middle as far as its edges allow, and is
// centred along a side where it is smaller than the client.
TEST(DrawingRule, ZoomedPictures)
{
    const struct {
        QSize picture;
        QSize client;
        double zoom;
        QPointF centre;
        QRect drawn;
    } cases[] = {
        { { 100, 50 }, { 400, 300 }, 2, { 0.5, 0.5 }, { 100, 100, 200, 100 } }, // smaller: centred
        { { 100, 50 }, { 400, 300 }, 2, { 0, 1 }, { 100, 100, 200, 100 } }, // whatever the centre
        { { 100, 100 }, { 400, 300 }, 8, { 0.5, 0.5 }, { -200, -250, 800, 800 } },
        { { 100, 100 }, { 400, 300 }, 8, { 0.25, 0.75 }, { 0, -450, 800, 800 } },
        { { 100, 100 }, { 400, 300 }, 8, { 0, 1 }, { 0, -500, 800, 800 } }, // no margin at the edges
        { { 100, 100 }, { 400, 300 }, 8, { 1, 0 }, { -400, 0, 800, 800 } },
        { { 1000, 10 }, { 400, 300 }, 1, { 0.9, 0.5 }, { -600, 145, 1000, 10 } }, // wider only
        { { 3, 3 }, { 10, 10 }, 1.0 / 16, { 0.5, 0.5 }, { 4, 4, 1, 1 } }, // never below a pixel
        { { 100, 100 }, { 400, 300 }, 0, { 0.5, 0.5 }, {} },
        { { 0, 100 }, { 400, 300 }, 2, { 0.5, 0.5 }, {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zoomedRectFor(c.picture, c.client, c.zoom, c.centre), c.drawn)
            << c.picture.width() << "x" << c.picture.height() << " at " << c.zoom << " centre "
            << c.centre.x() << "," << c.centre.y();
    }
}

// The part of a zoomed picture in view covers the whole client, no more than a picture pixel
// beyond it on each side, and lands where the picture's own pixels do.
TEST(DrawingRule, VisiblePartCoversTheClient)
{
    const QSize client(400, 300);
    const struct {
        QSize picture;
        QRect drawn;
    } cases[] = {
        { { 100, 100 }, { -200, -250, 800, 800 } }, // 8 screen pixels a picture pixel
        { { 100, 100 }, { -203, -251, 777, 777 } }, // 7.77
        { { 6000, 4000 }, { -1000, -50, 3000, 2000 } }, // half a pixel
        { { 1000, 10 }, { -400, 145, 1000, 10 } }, // inside along one side only
    };
    for (const auto& c : cases) {
        const PicturePart p = visiblePartOf(c.picture, c.drawn, client);
        SCOPED_TRACE(testing::Message() << c.drawn.x() << "," << c.drawn.y() << " " << c.drawn.width());
        EXPECT_TRUE(p.target.contains(c.drawn & QRect(QPoint(0, 0), client)));
        EXPECT_TRUE(c.drawn.contains(p.target));
        EXPECT_TRUE(QRect(QPoint(0, 0), c.picture).contains(p.part));
        const double perPixel = double(c.drawn.width()) / c.picture.width();
        EXPECT_NEAR(p.target.x(), c.drawn.x() + p.part.x() * perPixel, 1);
        EXPECT_NEAR(p.target.width(), p.part.width() * perPixel, 1);
        EXPECT_LE(p.target.width(), client.width() + 2 * perPixel + 1);
    }
    // All in view: the whole picture where it is drawn.
    const PicturePart whole = visiblePartOf({ 100, 50 }, { 10, 20, 200, 100 }, client);
    EXPECT_EQ(whole.part, QRect(0, 0, 100, 50));
    EXPECT_EQ(whole.target, QRect(10, 20, 200, 100));
}
