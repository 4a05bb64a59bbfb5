// Where the view is: the place panel after the designed six shows the entry's place in the
// ring, and the zoom and the turn while there are any; wherever the panel cannot be seen (full
// screen, a narrow window) the same shows in a corner for a while after each change. Driven through the keys,
// as the user does.

#include "ViewFixture.h"

#include "view/StatusTexts.h"
#include "widgets/CornerNote.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {

TEST(PlaceText, ThePlaceThenTheZoomAndTheTurnWhileThereAreAny)
{
    struct Case {
        qint32 index;
        qint32 count;
        double zoom;
        int turns;
        const char* text;
    };
    const Case cases[] = {
        { 3, 19, 0, 0, "4 / 19" },
        { 0, 19, 0, 0, "1 / 19" },
        { 18, 19, 0, 0, "19 / 19" },
        { 0, 1, 0, 0, "1 / 1" },
        { 3, 19, 1.5625, 0, "4 / 19  156 %" },
        { 3, 19, 0.0625, 0, "4 / 19  6 %" },
        { 3, 19, 16, 0, "4 / 19  1600 %" },
        { 3, 19, 0, 1, "4 / 19  90°" },
        { 3, 19, 0, 3, "4 / 19  270°" },
        { 3, 19, 0, -1, "4 / 19  270°" },
        { 3, 19, 0, 4, "4 / 19" },
        { 3, 19, 1.25, 2, "4 / 19  125 %  180°" },
        { -1, 19, 0, 0, "" },
        { 19, 19, 0, 0, "" },
        { 0, 0, 0, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(placeText(c.index, c.count, c.zoom, c.turns), QString::fromUtf8(c.text));
    }
}

// The window's width before a picture sizes it: the six panels at their texts' widths fill it.
constexpr int kStartWidth = 952;
// Wide enough for the seven.
constexpr int kWideWidth = 1600;

class PlacePanel : public ViewForm {
protected:
    void key(int code)
    {
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier);
        deliver(form->ScrollBox1, &down);
        QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier);
        deliver(form->ScrollBox1, &up);
        QApplication::processEvents();
    }
    QString place() const { return form->StatusBar1->panelText(6); }
};

TEST_F(PlacePanel, StepsAndTheWrapZoomAndTurnReadInThePanelAndPanelFiveStaysEmpty)
{
    ASSERT_EQ(form->StatusBar1->Panels.size(), 7);
    EXPECT_TRUE(place().isEmpty()) << "nothing before the first picture";
    listPictures(3, 1);
    EXPECT_EQ(place(), QStringLiteral("2 / 3"));
    key(Qt::Key_Right);
    EXPECT_EQ(place(), QStringLiteral("3 / 3"));
    key(Qt::Key_Right); // from the last to the first
    EXPECT_EQ(place(), QStringLiteral("1 / 3"));
    key(Qt::Key_Left); // and back over the wrap
    EXPECT_EQ(place(), QStringLiteral("3 / 3"));
    key(Qt::Key_Plus);
    const QString zoomed = place();
    EXPECT_TRUE(zoomed.startsWith(QStringLiteral("3 / 3  ")) && zoomed.endsWith(QStringLiteral(" %")))
        << zoomed.toStdString();
    EXPECT_EQ(zoomed, placeText(2, 3, form->Image1->zoom(), 0));
    key(Qt::Key_R);
    EXPECT_TRUE(place().endsWith(QStringLiteral("  90°"))) << place().toStdString();
    key(Qt::Key_0);
    EXPECT_EQ(place(), QStringLiteral("3 / 3  90°"));
    key(Qt::Key_L);
    EXPECT_EQ(place(), QStringLiteral("3 / 3"));
    EXPECT_TRUE(form->StatusBar1->panelText(5).isEmpty());
}

TEST_F(PlacePanel, InFullScreenThePlaceShowsInACornerForTwoSecondsAfterEachChange)
{
    form->resize(kWideWidth, 700); // a window that shows the place panel whole
    QApplication::processEvents();
    listPictures(3, 2);
    EXPECT_TRUE(!form->PlaceInfo || !form->PlaceInfo->isVisible()) << "not in a window";
    form->Pop_FullScreenClick(form.get());
    ASSERT_TRUE(form->FFullScreen);
    key(Qt::Key_Right); // the wrap from the last to the first
    ASSERT_NE(form->PlaceInfo, nullptr);
    EXPECT_TRUE(form->PlaceInfo->isVisible());
    EXPECT_EQ(form->PlaceInfo->text(), QStringLiteral("1 / 3"));
    EXPECT_TRUE(form->ScrollBox1->viewport()->geometry().contains(form->PlaceInfo->geometry()));
    EXPECT_TRUE(form->PlaceInfoTimer->isActive());
    EXPECT_EQ(form->PlaceInfoTimer->interval(), 2000);
    // The time over, it goes; the next change brings it back with that change.
    form->PlaceInfoTimer->start(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->PlaceInfo->isVisible(); }, 10000));
    key(Qt::Key_R);
    EXPECT_TRUE(form->PlaceInfo->isVisible());
    EXPECT_EQ(form->PlaceInfo->text(), QStringLiteral("1 / 3  90°"));
    // Back in the window the status bar shows it, and the corner does not.
    form->Pop_FullScreenClick(form.get());
    key(Qt::Key_Right);
    EXPECT_FALSE(form->PlaceInfo->isVisible());
    EXPECT_EQ(place(), QStringLiteral("2 / 3"));
}

// The corner stands in for the place panel wherever the panel is cut off at the bar's right
// end: in a window too narrow for it, the place shows there after each change, as in full
// screen; in a window that shows the panel whole, nothing new shows.
TEST_F(PlacePanel, WhereThePanelIsCutOffTheCornerShowsThePlaceAfterEachChange)
{
    struct Case {
        int width;
        bool corner;
    };
    const Case cases[] = { { kStartWidth, true }, { 600, true }, { kWideWidth, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        form->resize(c.width, 700);
        QApplication::processEvents();
        // Where the panels end, the size grip (some 15 pixels) aside.
        int panelsEnd = 0;
        for (const TStatusPanel& panel : form->StatusBar1->Panels)
            panelsEnd += panel.Width;
        ASSERT_EQ(panelsEnd > c.width - 15, c.corner) << "the panels end at " << panelsEnd;
        listPictures(3, 1);
        const auto corner = [&] { return form->PlaceInfo != nullptr && form->PlaceInfo->isVisible(); };
        for (const char* shown : { "3 / 3", "1 / 3" }) { // the second is the wrap from the last
            key(Qt::Key_Right);
            EXPECT_EQ(place(), QString::fromUtf8(shown));
            ASSERT_EQ(corner(), c.corner) << shown;
            if (!c.corner)
                continue;
            EXPECT_EQ(form->PlaceInfo->text(), QString::fromUtf8(shown));
            EXPECT_TRUE(form->ScrollBox1->viewport()->geometry().contains(form->PlaceInfo->geometry()));
            EXPECT_TRUE(form->PlaceInfoTimer->isActive());
            form->PlaceInfoTimer->start(1);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !corner(); }, 10000));
        }
        // A zoom and a turn bring it back with them.
        key(Qt::Key_Plus);
        EXPECT_EQ(corner(), c.corner);
        key(Qt::Key_R);
        EXPECT_EQ(corner(), c.corner);
        if (c.corner) {
            EXPECT_EQ(form->PlaceInfo->text(), place());
        }
        key(Qt::Key_L);
        key(Qt::Key_0);
    }
}

// Where each picture sizes the window, the panel is seen or cut off by the window the step
// leaves: a step from a wide picture onto a narrow one brings the corner, the way back not.
TEST_F(PlacePanel, ThePictureThatSizesTheWindowDecidesWhetherTheCornerShows)
{
    form->Pop_FitToDesktopClick(form.get());
    listPictures({ { 1260, 400 }, { 150, 100 } }, 0);
    const auto corner = [&] { return form->PlaceInfo != nullptr && form->PlaceInfo->isVisible(); };
    ASSERT_EQ(form->clientWidth(), 1260);
    EXPECT_FALSE(corner());
    key(Qt::Key_Right);
    ASSERT_EQ(form->clientWidth(), 200);
    EXPECT_TRUE(corner());
    EXPECT_EQ(form->PlaceInfo->text(), QStringLiteral("2 / 2"));
    key(Qt::Key_Right);
    ASSERT_EQ(form->clientWidth(), 1260);
    EXPECT_FALSE(corner()) << "the wide window shows the panel";
    EXPECT_EQ(place(), QStringLiteral("1 / 2"));
}

// At the picture's own size a large picture brings scroll bars: the corner is the picture's,
// clear of them, and not the scroll box's.
TEST_F(PlacePanel, TheCornerKeepsClearOfTheScrollBars)
{
    form->resize(kStartWidth, 700);
    form->Pop_NoFitClick(form.get());
    listPictures(std::vector<QSize>(2, QSize(1600, 1200)), 0);
    key(Qt::Key_Right);
    ASSERT_TRUE(form->ScrollBox1->verticalScrollBar()->isVisible());
    ASSERT_TRUE(form->PlaceInfo != nullptr && form->PlaceInfo->isVisible());
    const QRect picture = form->ScrollBox1->viewport()->geometry();
    EXPECT_TRUE(picture.contains(form->PlaceInfo->geometry()))
        << form->PlaceInfo->x() << " + " << form->PlaceInfo->width() << " past " << picture.right();
}

TEST_F(PlacePanel, FullScreenInfoOffKeepsTheCornerEmpty)
{
    form->FFullScreenInfo = false;
    listPictures(3, 0);
    form->Pop_FullScreenClick(form.get());
    key(Qt::Key_Right);
    EXPECT_TRUE(!form->PlaceInfo || !form->PlaceInfo->isVisible());
    EXPECT_EQ(place(), QStringLiteral("2 / 3"));
}

} // namespace
