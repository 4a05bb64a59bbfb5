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
