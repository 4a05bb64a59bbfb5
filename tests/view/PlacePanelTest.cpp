// Where the view is: the place panel after the designed six shows the entry's place in the
// ring, and the zoom and the turn while there are any; in full screen the same shows in a
// corner for a while after each change. Driven through the keys, as the user does.

#include "ViewFixture.h"

#include "view/StatusTexts.h"

#include <QKeyEvent>
#include <QLabel>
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
    listPictures(3, 2);
    EXPECT_TRUE(!form->PlaceInfo || !form->PlaceInfo->isVisible()) << "not in a window";
    form->Pop_FullScreenClick(form.get());
    ASSERT_TRUE(form->FFullScreen);
    key(Qt::Key_Right); // the wrap from the last to the first
    ASSERT_NE(form->PlaceInfo, nullptr);
    EXPECT_TRUE(form->PlaceInfo->isVisible());
    EXPECT_EQ(form->PlaceInfo->text(), QStringLiteral("1 / 3"));
    EXPECT_TRUE(form->ScrollBox1->rect().contains(form->PlaceInfo->geometry()));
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
