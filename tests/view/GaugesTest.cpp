/*
 * Checks the status bar by its texts, its pixels, its paint count and the place of its hint. Tests
 * set the memory source and the form's current and cache indices directly, then call
 * UpdateMemoryText() so that the bar follows; changed memory figures go through ProbeMemory()
 * first. Pixels are read from a grabbed image and compared with the edges that gaugeBar() and
 * cacheMap() work out for the same panel rectangles.
 */
#include "ViewFixture.h"

#include "view/GaugeGeometry.h"

#include <QHelpEvent>

namespace {

// The 64-bit type matters: 4096 * MB is 4294967296, one more than 32 unsigned bits can hold.
constexpr quint64 MB = 1024 * 1024;

class GaugesTest : public ViewForm {
protected:
    // RGB32 carries no transparency, so a pixel compares equal to an opaque colour constant. Panel
    // rectangles index this image directly, which fits a device pixel ratio of 1.
    QImage bar() { return form->StatusBar1->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The colour in the middle row of a panel, at a column counted from its left edge.
    QColor at(const QImage& image, int panel, int column)
    {
        const QRect r = form->StatusBar1->panelRect(panel);
        return image.pixelColor(r.left() + column, r.top() + r.height() / 2);
    }
};

TEST_F(GaugesTest, MemoryTextBeforeAnyFolderAndNoGauges)
{
    EXPECT_EQ(form->StatusBar1->panelText(0), memoryText(ts.memory->avail, ts.memory->total));
    const QImage image = bar();
    // One sample from panel 1 serves as the background for both panels, so they must be plain and
    // also match each other.
    const QColor background = at(image, 1, 1);
    for (int panel : { 1, 2 }) {
        const QRect r = form->StatusBar1->panelRect(panel);
        for (int x = 0; x < r.width(); ++x)
            ASSERT_EQ(at(image, panel, x), background) << "panel " << panel << " column " << x;
    }
    EXPECT_EQ(form->StatusBar1->panelText(3), QString());
    EXPECT_EQ(form->StatusBar1->panelText(5), QString());
}

TEST_F(GaugesTest, GaugeAndMapArePaintedByTheirGeometry)
{
    ts.memory->avail = 1024 * MB;
    ts.memory->total = 4096 * MB;
    listPictures(10, 3);
    // The cached run is 2 to 5, both ends included, with entry 3 current inside it, so the marker
    // has run on either side.
    form->FCacheStart = 2;
    form->FCacheEnd = 5;
    form->ProbeMemory();
    form->UpdateMemoryText();
    EXPECT_EQ(form->StatusBar1->panelText(0), QStringLiteral("FreeMem=1024MB / 4096MB"));

    const QImage image = bar();
    const QRect gauge = form->StatusBar1->panelRect(1);
    // The right edge is passed and returned as one past the last pixel, hence left + width and not
    // QRect::right(), which is one less. The bar's last coloured column is therefore barRight - 1.
    const int barRight = gaugeBar(1024 * MB, 4096 * MB, gauge.left(), gauge.left() + gauge.width()).right;
    EXPECT_EQ(at(image, 1, 0), clSkyBlue);
    EXPECT_EQ(image.pixelColor(barRight - 1, gauge.bottom()), clSkyBlue);
    EXPECT_NE(image.pixelColor(barRight, gauge.bottom()), clSkyBlue);

    const QRect mapRect = form->StatusBar1->panelRect(2);
    // Edges are exclusive here too, but run and marker come back with right() as their last
    // painted column, so right() + 1 is the first pixel outside the run.
    const CacheMap map = cacheMap(mapRect.left(), mapRect.top(), mapRect.left() + mapRect.width(),
        mapRect.top() + mapRect.height(), 10, 2, 5, 3);
    const int y = mapRect.top() + mapRect.height() / 2;
    EXPECT_EQ(image.pixelColor(mapRect.left(), y), clMoneyGreen);
    EXPECT_EQ(image.pixelColor(map.run.left(), y), clTeal);
    EXPECT_EQ(image.pixelColor(map.run.right(), y), clTeal);
    EXPECT_EQ(image.pixelColor(map.run.right() + 1, y), clMoneyGreen);
    EXPECT_EQ(image.pixelColor(map.marker.left(), y), clRed);
    EXPECT_EQ(image.pixelColor(map.marker.right(), y), clRed);
    EXPECT_EQ(image.pixelColor(mapRect.right(), y), clMoneyGreen);
}

TEST_F(GaugesTest, OutOfRangeIndicesNeverCrash)
{
    listPictures(3, 0);
    // All three indices lie outside the list of 3: 7 and 40 are past its end and -5 is before its
    // start. Grabbing the bar below makes it paint with them.
    form->FCurrent = 7;
    form->FCacheStart = -5;
    form->FCacheEnd = 40;
    form->UpdateMemoryText();
    EXPECT_FALSE(bar().isNull());
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_F(GaugesTest, RepaintIsSkippedOnlyWhenItWouldDrawTheSame)
{
    listPictures(10, 3);
    form->UpdateMemoryText();
    // Counted after one update, so the paint for the newly listed pictures is not charged to the
    // loop.
    const quint64 painted = form->StatusBar1->paintCount();
    for (int i = 0; i < 100; ++i)
        form->UpdateMemoryText();
    EXPECT_EQ(form->StatusBar1->paintCount(), painted);

    // A change of what the bar shows repaints it at once.
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        { "memory",
            [&] {
                ts.memory->avail = ts.memory->avail / 2;
                form->ProbeMemory();
            } },
        { "current", [&] { form->FCurrent = 4; } },
        { "cached run", [&] { form->FCacheEnd = 8; } },
        { "another paint", [&] { form->StatusBar1->repaint(); } },
    };
    // The changes add up, as the form is not reset between cases; each must differ from the state
    // the one before it left.
    for (const auto& c : changes) {
        c.change();
        // Taken after the change, because repaint() in the last case raises the count itself.
        const quint64 before = form->StatusBar1->paintCount();
        form->UpdateMemoryText();
        EXPECT_EQ(form->StatusBar1->paintCount(), before + 1) << c.what;
        // A second update with nothing new must not paint, which shows that the first one recorded
        // what it drew.
        form->UpdateMemoryText();
        EXPECT_EQ(form->StatusBar1->paintCount(), before + 1) << c.what;
    }
}

TEST_F(GaugesTest, HintOffset)
{
    QString text = QStringLiteral("hint");
    bool canShow = true;
    THintInfo info;
    info.HintPos = QPoint(300, 700);
    form->ApplicationEvents1ShowHint(text, canShow, info);
    // Only the height changes, 700 - 80 = 620; the column, the text and the permission to show
    // pass through untouched.
    EXPECT_EQ(info.HintPos, QPoint(300, 620));
    EXPECT_TRUE(canShow);
    EXPECT_EQ(text, QStringLiteral("hint"));
}

TEST_F(GaugesTest, StatusBarHintShowsEightyPixelsHigher)
{
    listPictures(2);
    TStatusBar* status = form->StatusBar1;
    const QPoint local(status->width() / 2, status->height() / 2);
    const QPoint global = status->mapToGlobal(local);
    QHelpEvent help(QEvent::ToolTip, local, global);
    // sendEvent returns after the event has been handled, so the hint can be looked up at once
    // without waiting for a tool-tip delay.
    QApplication::sendEvent(status, &help);
    QWidget* hint = status->hintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->property("text").toString(), status->Hint());
    // The default place is just below-right of the pointer; the form moves it 80 up.
    EXPECT_EQ(hint->pos(), global + QPoint(2, 16) - QPoint(0, 80));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(status, &leave);
    EXPECT_EQ(status->hintWindow(), nullptr);
}

} // namespace
