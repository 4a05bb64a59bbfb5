/*
 * Calls the form's own handlers for full screen, the menu bar, the slide show and the double
 * click, and checks the window state they leave behind. One handler both enters and leaves full
 * screen, so tests call it in pairs and the number of earlier calls decides what the next one
 * does. Flags, captions, timer state and geometry are then read back from the form. Where bounds
 * matter, the frame is recorded before entering and later compared with the saved fields or with
 * the restored window.
 */
#include "ViewFixture.h"

#include "app/Commands.h"

#include <QTimer>

namespace {

class FullScreenTest : public ViewForm {
protected:
    QString popupCaption() const { return form->Pop_FullScreen->text(); }
    // Not the opposite of menusHidden(): both want the three menus and the bar to agree, so a
    // half-switched menu bar fails either check. isVisibleTo(form) asks about the bar relative to
    // the form and does not depend on the form being on screen.
    bool menusShown() const
    {
        return form->Menu_File->menuAction()->isVisible() && form->Menu_View->menuAction()->isVisible()
            && form->Menu_Help->menuAction()->isVisible() && form->MainMenu1->isVisibleTo(form.get());
    }
    bool menusHidden() const
    {
        return !form->Menu_File->menuAction()->isVisible() && !form->Menu_View->menuAction()->isVisible()
            && !form->Menu_Help->menuAction()->isVisible() && !form->MainMenu1->isVisibleTo(form.get());
    }
};

TEST_F(FullScreenTest, CoversTheScreenAndComesBackWhereItWas)
{
    listPictures(3);
    form->setGeometry(60, 50, 500, 400);
    // Lets the new geometry take effect before the frame is read; a stale frame would make the
    // later comparisons meaningless.
    QApplication::processEvents();
    const QRect before = form->frameGeometry();

    form->Pop_FullScreenClick(form.get());
    EXPECT_TRUE(form->FFullScreen);
    EXPECT_TRUE(form->stayOnTop());
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form->isVisible());
    // Without decorations the window's area is its frame.
    EXPECT_EQ(form->geometry(), QRect(QPoint(0, 0), ts.metrics->screen));
    EXPECT_FALSE(form->StatusBar1->isVisibleTo(form.get()));
    EXPECT_TRUE(menusHidden());
    // The saved bounds are those of the frame, decorations included, not of the client area that
    // geometry() returns.
    EXPECT_EQ(QRect(form->FSavedLeft, form->FSavedTop, form->FSavedWidth, form->FSavedHeight), before);
    EXPECT_EQ(form->Image1->Align(), alClient);

    form->Pop_FullScreenClick(form.get());
    EXPECT_FALSE(form->FFullScreen);
    EXPECT_FALSE(form->stayOnTop());
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->frameGeometry().size(), before.size());
    EXPECT_TRUE(form->StatusBar1->isVisibleTo(form.get()));
    EXPECT_TRUE(menusShown());
}

TEST_F(FullScreenTest, CaptionSequence)
{
    EXPECT_EQ(popupCaption(), QStringLiteral("フルスクリーン表示(&F)"));
    // The caption starts with a mnemonic, but after the first return it is the plain text without
    // (&F). The second round shows that it then alternates between the same two texts.
    for (int round = 0; round < 2; ++round) {
        form->Pop_FullScreenClick(form.get());
        EXPECT_EQ(popupCaption(), QStringLiteral("ウィンドウを元のサイズに戻す"));
        form->Pop_FullScreenClick(form.get());
        EXPECT_EQ(popupCaption(), QStringLiteral("フルスクリーン表示"));
    }
    // The main menu's item is separate from the pop-up's and keeps its mnemonic through all the
    // switching.
    EXPECT_EQ(form->Menu_FullScreen->text(), QStringLiteral("フルスクリーン表示(&F)"));
    EXPECT_EQ(form->Pop_SlideShow->text(), QStringLiteral("スライドショー(&S)"));
}

TEST_F(FullScreenTest, MenuBarHiddenThenFullScreenStaysHidden)
{
    form->Pop_ShowMenuClick(form.get());
    EXPECT_TRUE(menusHidden());
    EXPECT_EQ(form->Pop_ShowMenu->text(), Caption::ShowMenu());
    EXPECT_EQ(form->Menu_ShowMenu->text(), Caption::ShowMenu());
    // In and out again: entering must not lose the hidden state, and leaving must not bring the
    // menus back.
    form->Pop_FullScreenClick(form.get());
    form->Pop_FullScreenClick(form.get());
    EXPECT_TRUE(menusHidden());
    EXPECT_EQ(form->Pop_ShowMenu->text(), QStringLiteral("メニューの表示(&M)"));
    EXPECT_EQ(form->Menu_ShowMenu->text(), QStringLiteral("メニューの表示(&M)"));
    form->Pop_ShowMenuClick(form.get());
    EXPECT_TRUE(menusShown());
}

TEST_F(FullScreenTest, MenuBarShownInFullScreenStaysAfterwards)
{
    form->Pop_ShowMenuClick(form.get()); // preference: hidden
    form->Pop_FullScreenClick(form.get());
    form->Pop_ShowMenuClick(form.get()); // shown on the full-screen window
    EXPECT_TRUE(menusShown());
    EXPECT_EQ(form->Pop_ShowMenu->text(), QStringLiteral("メニューの非表示(&M)"));
    EXPECT_EQ(form->Menu_ShowMenu->text(), QStringLiteral("メニューの非表示(&M)"));
    // The toggle made in full screen replaces the earlier choice, so leaving does not go back to
    // the hidden menus from before entering.
    form->Pop_FullScreenClick(form.get());
    EXPECT_TRUE(menusShown());
}

TEST_F(FullScreenTest, SlideShowStates)
{
    listPictures(4, 0);
    form->setGeometry(60, 50, 500, 400);
    QApplication::processEvents();
    const QRect before = form->frameGeometry();

    form->Pop_SlideShowClick(form.get()); // windowed -> slide show
    EXPECT_TRUE(form->FFullScreen);
    EXPECT_TRUE(form->Timer1->Enabled());
    form->Pop_SlideShowClick(form.get()); // -> full screen
    EXPECT_TRUE(form->FFullScreen);
    EXPECT_FALSE(form->Timer1->Enabled());
    // This start comes from a window that already covers the screen. Saving the bounds again here
    // would replace the windowed frame with the screen's rectangle, and leaving could not restore
    // it.
    form->Pop_SlideShowClick(form.get()); // again: bounds saved on entering stay
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(QRect(form->FSavedLeft, form->FSavedTop, form->FSavedWidth, form->FSavedHeight), before);

    // Calling the handler directly stands for one tick without waiting, and moves the list from
    // entry 0 to 1.
    form->Timer1Timer(form->Timer1);
    EXPECT_EQ(form->FCurrent, 1);

    form->Image1DblClick(form->Image1); // any way out stops the show
    EXPECT_FALSE(form->FFullScreen);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->frameGeometry().size(), before.size());
}

TEST_F(FullScreenTest, SlideShowIntervalZeroNeverRuns)
{
    listPictures(4, 0);
    // A bare QTimer with interval 0 fires whenever the event loop is idle. Here zero means no
    // ticks at all, although Enabled() still reports true.
    form->Timer1->setInterval(0);
    form->Pop_SlideShowClick(form.get());
    EXPECT_TRUE(form->Timer1->Enabled());
    // The QTimer is a child object of Timer1, so findChild can reach it and show whether it really
    // runs, apart from what Enabled() says.
    auto* timer = form->Timer1->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    // A positive interval on an enabled timer starts it at once, with no second click.
    form->Timer1->setInterval(3000);
    EXPECT_TRUE(timer->isActive());
}

TEST_F(FullScreenTest, LeavingWithNoFolderShowsNothing)
{
    form->Pop_FullScreenClick(form.get());
    form->Pop_FullScreenClick(form.get());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vtro"));
    EXPECT_TRUE(form->Image1->Picture().isNull());
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_F(FullScreenTest, SmallPicturesSitInTheMiddleOfTheScreen)
{
    listPictures({ { 100, 80 } });
    form->Pop_FullScreenClick(form.get());
    EXPECT_EQ(form->Image1->size(), form->ScrollBox1->viewport()->size());
    const QSize area = form->Image1->size();
    // The picture keeps its own size and the spare space is halved on both axes: in an area 800
    // wide, for example, the left edge is (800 - 100) / 2 = 350.
    EXPECT_EQ(form->Image1->drawnRect(), QRect((area.width() - 100) / 2, (area.height() - 80) / 2, 100, 80));
    // The screen-sized window has the menu bar's height too.
    EXPECT_EQ(form->Panel1->height(), ts.metrics->screen.height());
}

TEST_F(FullScreenTest, AMaximizedWindowComesBackMaximized)
{
    listPictures(2);
    form->Pop_FitToWindowClick(form.get());
    form->showMaximized();
    QApplication::processEvents();
    // Without a window that is really maximized the rest would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(form->isMaximized());
    form->Pop_FullScreenClick(form.get());
    EXPECT_FALSE(form->isMaximized());
    EXPECT_EQ(form->geometry(), QRect(QPoint(0, 0), ts.metrics->screen));
    form->Pop_FullScreenClick(form.get());
    // The return to the maximized state may need events to be handled before isMaximized() reports
    // it.
    QApplication::processEvents();
    EXPECT_TRUE(form->isMaximized());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->stayOnTop());
}

} // namespace
