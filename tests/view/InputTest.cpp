/*
 * Sends keys, wheel turns and mouse events to the form's widgets and checks which entry becomes
 * current and whether full screen or the window ends. The helpers build the Qt events by hand, so
 * a test can choose details such as auto-repeat, the held buttons or a release without its press.
 * Tables run many inputs against one form, and FCurrent is put back before each row so that rows
 * do not build on one another. Tests that rely on the keyboard focus call activate() first.
 */
#include "ViewFixture.h"

#include <QFile>
#include <QKeyEvent>
#include <QWheelEvent>

namespace {

class InputTest : public ViewForm {
protected:
    // One key stroke: the press, then the release that acts.
    void release(
        QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        // With autoRepeat set, both halves are marked as repeats, which is how a key held down
        // arrives before it is finally let go.
        QKeyEvent down(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(target, &down);
        QKeyEvent event(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(target, &event);
    }

    // Leaves out the press, as when another window took it and only the release reaches this one.
    void releaseOnly(QWidget* target, int key)
    {
        QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier, QString(), false);
        QApplication::sendEvent(target, &event);
    }

    // Sends a vertical turn at the middle of the target. The delta is in Qt's angle units, where
    // 120 is one notch and a negative value turns towards the user.
    void wheel(QWidget* target, int delta)
    {
        const QPoint pos(target->width() / 2, target->height() / 2);
        QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        deliver(target, &event);
    }

    // For a press, held must include the button itself, as in a real QMouseEvent; for a release it
    // must leave that button out. The type can also be a release or a double click.
    void press(QWidget* target, Qt::MouseButton button, Qt::MouseButtons held,
        QEvent::Type type = QEvent::MouseButtonPress)
    {
        const QPointF pos(target->width() / 2, target->height() / 2);
        QMouseEvent event(type, pos, target->mapToGlobal(pos), button, held, Qt::NoModifier);
        deliver(target, &event);
    }

    // The window has to be active before the focus is checked, since QApplication::focusWidget()
    // reports nothing for an inactive one. A failed ASSERT ends only this helper; the calling test
    // goes on with the failure recorded.
    void activate()
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->ScrollBox1->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), form->ScrollBox1);
    }
};

TEST_F(InputTest, KeyTable)
{
    // Starting in the middle leaves room on both sides, so 1 means back, 3 means on and 2 means
    // the key was ignored. The rows with modifiers show that Shift, Ctrl or Alt does not change
    // what the letter and space keys do.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int current; // from 2 of 5
    } cases[] = {
        { Qt::Key_Left, Qt::NoModifier, 1 },
        { Qt::Key_Up, Qt::NoModifier, 1 },
        { Qt::Key_PageUp, Qt::NoModifier, 1 },
        { Qt::Key_B, Qt::NoModifier, 1 },
        { Qt::Key_B, Qt::ShiftModifier, 1 },
        { Qt::Key_Right, Qt::NoModifier, 3 },
        { Qt::Key_Down, Qt::NoModifier, 3 },
        { Qt::Key_PageDown, Qt::NoModifier, 3 },
        { Qt::Key_Space, Qt::NoModifier, 3 },
        { Qt::Key_Space, Qt::ShiftModifier, 3 },
        { Qt::Key_N, Qt::NoModifier, 3 },
        { Qt::Key_N, Qt::ControlModifier, 3 },
        { Qt::Key_N, Qt::AltModifier, 3 },
        { Qt::Key_A, Qt::NoModifier, 2 },
        { Qt::Key_Home, Qt::NoModifier, 2 },
        { Qt::Key_Backspace, Qt::NoModifier, 2 },
    };
    listPictures(5, 2);
    activate();
    for (const auto& c : cases) {
        form->FCurrent = 2;
        release(form->ScrollBox1, c.key, c.modifiers);
        EXPECT_EQ(form->FCurrent, c.current) << "key " << c.key << " modifiers " << int(c.modifiers);
    }
    // No key in the table may close the window or switch to full screen, including those that
    // leave the entry alone.
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->FFullScreen);
}

TEST_F(InputTest, EachReleaseStepsOnceWhereverTheFocusIs)
{
    listPictures(5, 0);
    // Focus in the scroll box: the preview and the window's own handler must not both act.
    activate();
    // Qt passes a key event the focused widget ignores up to its parents, so one stroke can meet
    // several handlers; the entry must still move by exactly one.
    release(form->ScrollBox1, Qt::Key_Right);
    EXPECT_EQ(form->FCurrent, 1);
    // Sent to the window itself.
    release(form.get(), Qt::Key_Right);
    EXPECT_EQ(form->FCurrent, 2);
    // Presses do nothing; only the release acts.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(form->ScrollBox1, &press);
    EXPECT_EQ(form->FCurrent, 2);
}

TEST_F(InputTest, HeldKeyStepsOnceWhenReleased)
{
    listPictures(5, 0);
    activate();
    // Six rounds of repeated presses and releases must leave entry 0 current. Only the plain
    // stroke after the loop counts, and it moves to 1.
    for (int i = 0; i < 6; ++i) {
        QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(form->ScrollBox1, &repeatPress);
        release(form->ScrollBox1, Qt::Key_Right, Qt::NoModifier, true);
    }
    EXPECT_EQ(form->FCurrent, 0);
    release(form->ScrollBox1, Qt::Key_Right);
    EXPECT_EQ(form->FCurrent, 1);
}

TEST_F(InputTest, AReleaseWhosePressWentElsewhereDoesNothing)
{
    // Enter or Esc pressed in a dialog that closes on the press leaves its release to the
    // main window; it must neither toggle full screen nor end the program.
    listPictures(5, 2);
    activate();
    for (int key : { int(Qt::Key_Return), int(Qt::Key_Escape), int(Qt::Key_Right) })
        releaseOnly(form->ScrollBox1, key);
    EXPECT_FALSE(form->FFullScreen);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->FCurrent, 2);
}

TEST_F(InputTest, WithNoFolderOnlyEnterAndEscAct)
{
    activate();
    // The list is empty, so there is no entry to step to; these inputs must leave the index at 0
    // and raise no error.
    for (int key : { Qt::Key_Left, Qt::Key_Right, Qt::Key_Space, Qt::Key_N, Qt::Key_B, Qt::Key_PageDown })
        release(form->ScrollBox1, key);
    wheel(form->ScrollBox1->viewport(), -120);
    press(form->ScrollBox1->viewport(), Qt::XButton1, Qt::XButton1);
    EXPECT_TRUE(form->FEntries.empty());
    EXPECT_EQ(form->FCurrent, 0);
    EXPECT_TRUE(errors.messages.isEmpty());

    release(form->ScrollBox1, Qt::Key_Return);
    EXPECT_TRUE(form->FFullScreen);
    // Sent to the form itself, not the scroll box, so this also shows that the window handles the
    // key when it is the direct target.
    release(form.get(), Qt::Key_Enter); // the keypad's Enter
    EXPECT_FALSE(form->FFullScreen);
    release(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(InputTest, EscInFullScreenLeavesItThenCloses)
{
    listPictures(3, 1);
    form->Pop_SlideShowClick(form.get());
    ASSERT_TRUE(form->FFullScreen);
    ASSERT_TRUE(form->Timer1->Enabled());
    // One stroke does everything checked below: it leaves full screen, stops the slide show and
    // closes the window.
    release(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->FFullScreen);
    EXPECT_FALSE(form->stayOnTop());
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_TRUE(form->StatusBar1->isVisibleTo(form.get()));
    EXPECT_FALSE(form->isVisible());
    // The window's end writes the settings: the fit mode, not full screen.
    form.reset();
    // The path comes from the fixture's services, not the form, so it can still be used after the
    // form is gone.
    QFile ini(ts.services.settingsPath);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Fit=0")); // the fixture's mode, fit to window
}

TEST_F(InputTest, EnterDuringASlideShowLeavesFullScreenAndStopsIt)
{
    listPictures(3, 1);
    form->Pop_SlideShowClick(form.get());
    // Unlike Esc, Enter ends the show and leaves full screen but keeps the window open.
    release(form.get(), Qt::Key_Return);
    EXPECT_FALSE(form->FFullScreen);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(InputTest, WheelStepsByWholeNotches)
{
    // Each row lists the deltas of successive messages and the entry they lead to. Parts of a
    // notch add up across messages: six times -100 is -600, five whole notches, so 5 + 5 = 10
    // wraps to entry 0 of 10. In the last row three on and one back give 7.
    const struct {
        std::vector<int> deltas;
        int current; // from 5 of 10
    } cases[] = {
        { { -120 }, 6 }, // towards the user: next
        { { 120 }, 4 }, // away: previous
        { { -240 }, 7 }, // two notches in one message
        { { -60, -60 }, 6 }, // two halves make one
        { { -60 }, 5 }, // half a notch waits
        { { -60, 60 }, 5 },
        { { -100, -100, -100, -100, -100, -100 }, 10 % 10 },
        { { -360, 120 }, 7 },
    };
    listPictures(10, 5);
    for (const auto& c : cases) {
        form->FCurrent = 5;
        const int before = form->ScrollBox1->wheelAccumulator();
        // A remainder from the row before would count towards this one: the lone -60 followed by
        // another -60 would make a step. The loop therefore ends by feeding the opposite amount,
        // and this checks that it worked.
        ASSERT_EQ(before, 0);
        for (int d : c.deltas)
            wheel(form->ScrollBox1->viewport(), d);
        EXPECT_EQ(form->FCurrent, c.current) << c.deltas.size() << " messages from " << c.deltas.front();
        // Settle the remainder for the next case.
        form->ScrollBox1->wheel(-form->ScrollBox1->wheelAccumulator());
    }
}

TEST_F(InputTest, WheelOverThePictureStepsOnce)
{
    listPictures(10, 5);
    form->Pop_FitToWindowClick(form.get());
    // An ignored wheel event travels on from the picture to its parent widgets. However many of
    // them see it, one notch must move the entry once, from 5 to 6.
    wheel(form->Image1, -120);
    EXPECT_EQ(form->FCurrent, 6);
}

TEST_F(InputTest, ExtraButtons)
{
    // XButton1 steps on and XButton2 steps back. With both held the direction is that of XButton1,
    // whichever of the two the event names, and a left or middle press does nothing even while an
    // extra button is down.
    const struct {
        Qt::MouseButton button;
        Qt::MouseButtons held;
        int current; // from 5 of 10
    } cases[] = {
        { Qt::XButton1, Qt::XButton1, 6 },
        { Qt::XButton2, Qt::XButton2, 4 },
        { Qt::XButton2, Qt::XButton1 | Qt::XButton2, 6 }, // the first decides
        { Qt::XButton1, Qt::XButton1 | Qt::XButton2, 6 },
        { Qt::LeftButton, Qt::LeftButton | Qt::XButton1, 5 }, // not an extra button's press
        { Qt::MiddleButton, Qt::MiddleButton, 5 },
    };
    listPictures(10, 5);
    form->Pop_NoFitClick(form.get()); // small picture: the viewport shows around it
    // The cast gives both list elements one type, which the braced list needs. Picture and
    // viewport are separate targets, so the whole table runs on each.
    for (QWidget* target : { static_cast<QWidget*>(form->Image1), form->ScrollBox1->viewport() }) {
        for (const auto& c : cases) {
            form->FCurrent = 5;
            press(target, c.button, c.held);
            EXPECT_EQ(form->FCurrent, c.current)
                << target->objectName().toStdString() << " button " << int(c.button);
        }
        // Releasing does nothing.
        form->FCurrent = 5;
        // The button is no longer among the held ones when its release arrives, hence NoButton.
        press(target, Qt::XButton1, Qt::NoButton, QEvent::MouseButtonRelease);
        EXPECT_EQ(form->FCurrent, 5);
        // A quick second press arrives as a double click: it steps too.
        press(target, Qt::XButton1, Qt::XButton1, QEvent::MouseButtonDblClick);
        EXPECT_EQ(form->FCurrent, 6);
    }
}

TEST_F(InputTest, PointerMoveGivesTheScrollBoxTheFocus)
{
    listPictures(2);
    form->Pop_NoFitClick(form.get());
    for (QWidget* target : { static_cast<QWidget*>(form->Image1), form->ScrollBox1->viewport() }) {
        // The focus is first moved off the scroll box, otherwise the final check would pass
        // without the pointer move having done anything.
        form->StatusBar1->setFocusPolicy(Qt::StrongFocus);
        form->StatusBar1->setFocus();
        // form->focusWidget() is the window's own focus child and is known even when the window is
        // not active, so this test does not need activate().
        ASSERT_NE(form->focusWidget(), form->ScrollBox1);
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        deliver(target, &move);
        EXPECT_EQ(form->focusWidget(), form->ScrollBox1) << target->objectName().toStdString();
    }
}

TEST_F(InputTest, DoubleClickOnThePictureTogglesFullScreen)
{
    listPictures(2);
    form->Pop_FitToWindowClick(form.get());
    // QTest sends the presses and releases of the double click as well, so this also shows that
    // the whole gesture toggles only once.
    QTest::mouseDClick(form->Image1, Qt::LeftButton);
    EXPECT_TRUE(form->FFullScreen);
    QTest::mouseDClick(form->Image1, Qt::LeftButton);
    EXPECT_FALSE(form->FFullScreen);
}

TEST_F(InputTest, RightClickOpensThePopUpMenu)
{
    listPictures(2);
    form->Pop_NoFitClick(form.get());
    // The click is given in window coordinates, so mapTo() turns the point (3, 3) of each target
    // into the form's coordinates. The three targets cover the picture, the area around it and the
    // status bar.
    for (QWidget* target : { static_cast<QWidget*>(form->Image1), form->ScrollBox1->viewport(),
             static_cast<QWidget*>(form->StatusBar1) }) {
        // Through the window, as the window system delivers it: the press makes the
        // context-menu event.
        QTest::mouseClick(
            form->windowHandle(), Qt::RightButton, Qt::NoModifier, target->mapTo(form.get(), QPoint(3, 3)));
        EXPECT_TRUE(form->PopupMenu1->isVisible()) << target->objectName().toStdString();
        // Closed again so that the next target's check cannot succeed on a menu left open by this
        // one.
        form->PopupMenu1->hide();
    }
}

} // namespace
