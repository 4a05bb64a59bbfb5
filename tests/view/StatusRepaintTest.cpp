#include "ViewFixture.h"

#include <QScreen>

namespace {

constexpr quint64 MB = 1024 * 1024;

// UpdateMemoryText draws again only the panels whose picture changed. What is on screen (the
// window's backing store, which the offscreen screen grabs) must then be exactly what a whole
// repaint of the bar draws, after every kind of change.
class StatusRepaintTest : public ViewForm {
protected:
    QImage onScreen()
    {
        TStatusBar* bar = form->StatusBar1;
        const QPoint at = bar->mapTo(form.get(), QPoint(0, 0));
        return form->screen()
            ->grabWindow(form->winId(), at.x(), at.y(), bar->width(), bar->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage wholeRepaint() { return form->StatusBar1->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(StatusRepaintTest, ScreenMatchesAWholeRepaintAfterEachChange)
{
    ts.memory->total = 4096 * MB;
    ts.memory->avail = 2048 * MB;
    listPictures(10, 3);
    form->ProbeMemory();
    form->UpdateMemoryText();
    QApplication::processEvents();

    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        { "memory text only", [&] { ts.memory->avail += 3 * MB; } },
        { "memory text and gauge", [&] { ts.memory->avail = 1024 * MB; } },
        { "map only", [&] { form->FCacheEnd = 7; } },
        { "marker to the last entry", [&] { form->FCurrent = 9; } },
        { "everything",
            [&] {
                ts.memory->avail = 3500 * MB;
                form->FCacheStart = 8;
                form->FCacheEnd = 2;
                form->FCurrent = 0;
            } },
        { "nothing", [] {} },
    };
    for (const auto& c : changes) {
        // In step with the screen first (taking the whole repaint below paints the bar, so the
        // next call would repaint it all anyway).
        form->UpdateMemoryText();
        c.change();
        form->ProbeMemory();
        const quint64 before = form->StatusBar1->paintCount();
        form->UpdateMemoryText();
        EXPECT_LE(form->StatusBar1->paintCount(), before + 1) << c.what;
        EXPECT_TRUE(onScreen() == wholeRepaint()) << c.what;
    }
}

} // namespace
