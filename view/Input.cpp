/*
 * Turns keys, mouse buttons, drags and double clicks into calls on the main window by way of two
 * tables of rows. The event handlers work out which input happened, and runInput picks the table
 * for the picture or for the grid and runs the rows that match. The mouse handlers also keep the
 * pointer's place and the current drag in m_view: ScrollBoxWndProc starts a drag on a press, and
 * trackPointer turns later moves into drag steps and ends it.
 */
#include "view/Input.h"

#include "app/MainUnit.h"
#include "platform/ErrorGuard.h"
#include "view/ViewState.h"
#include "widgets/ThumbnailGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <iterator>
#include <span>

namespace {

// Every step (keys, buttons, wheel) calls the window's wheel handlers with no modifier, the
// pointer at 0,0 and a handled flag that only the wheel's rows report.
void previousStep(TInputCall& call)
{
    call.form.ScrollBox1MouseWheelUp(call.sender, Qt::NoModifier, QPoint(0, 0), call.handled);
}

void nextStep(TInputCall& call)
{
    call.form.ScrollBox1MouseWheelDown(call.sender, Qt::NoModifier, QPoint(0, 0), call.handled);
}

void toggleFullScreen(TInputCall& call)
{
    call.form.Pop_FullScreenClick(&call.form);
}

void leaveFullScreenIfOn(TInputCall& call)
{
    // In a plain window this row does nothing, and Esc goes on to the closeWindow row. In full
    // screen both rows run, this one first.
    if (call.form.FFullScreen)
        call.form.LeaveFullScreen();
}

void closeWindow(TInputCall& call)
{
    call.form.close();
}

void zoomIn(TInputCall& call)
{
    call.form.ZoomStep(+1);
}

void zoomOut(TInputCall& call)
{
    call.form.ZoomStep(-1);
}

void endZoom(TInputCall& call)
{
    call.form.EndZoom();
}

void turnClockwise(TInputCall& call)
{
    call.form.TurnBy(+1);
}

void turnCounterClockwise(TInputCall& call)
{
    call.form.TurnBy(-1);
}

void trash(TInputCall& call)
{
    call.form.TrashCurrent();
}

void restoreTrashed(TInputCall& call)
{
    call.form.RestoreTrashed();
}

void copyPicture(TInputCall& call)
{
    call.form.CopyToClipboard();
}

void togglePhotoPanel(TInputCall& call)
{
    call.form.TogglePhotoPanel();
}

void pan(TInputCall& call)
{
    call.form.PanBy(call.drag);
}

void showGrid(TInputCall& call)
{
    call.form.ShowGrid();
}

void leaveGrid(TInputCall& call)
{
    call.form.LeaveGrid();
}

// The move is a template argument because a row's action is a plain function pointer and cannot
// carry data of its own; each GridMove named in kGridInputs gets its own function.
template <GridMove move> void gridMove(TInputCall& call)
{
    call.form.GridMoveBy(move);
}

void gridLarger(TInputCall& call)
{
    call.form.GridCellSize(+1);
}

void gridSmaller(TInputCall& call)
{
    call.form.GridCellSize(-1);
}

void gridTrash(TInputCall& call)
{
    call.form.GridTrash();
}

void gridRestore(TInputCall& call)
{
    call.form.GridRestore();
}

// clang-format off
const TInputBinding kInputs[] = {
    // input                 when                     calls
    { Qt::Key_Escape,        InputWhen::KeyRelease,   leaveFullScreenIfOn }, // before the close below
    { Qt::Key_Return,        InputWhen::KeyRelease,   toggleFullScreen },
    { Qt::Key_Enter,         InputWhen::KeyRelease,   toggleFullScreen }, // the keypad's
    { Qt::Key_Left,          InputWhen::KeyRelease,   previousStep },
    { Qt::Key_Up,            InputWhen::KeyRelease,   previousStep },
    { Qt::Key_PageUp,        InputWhen::KeyRelease,   previousStep },
    { Qt::Key_B,             InputWhen::KeyRelease,   previousStep },
    { Qt::Key_Right,         InputWhen::KeyRelease,   nextStep },
    { Qt::Key_Down,          InputWhen::KeyRelease,   nextStep },
    { Qt::Key_PageDown,      InputWhen::KeyRelease,   nextStep },
    { Qt::Key_Space,         InputWhen::KeyRelease,   nextStep },
    { Qt::Key_N,             InputWhen::KeyRelease,   nextStep },
    { Qt::Key_Escape,        InputWhen::KeyRelease,   closeWindow }, // also after leaving full screen
    { WheelTowardsUser,      InputWhen::WheelNotch,   nextStep },
    { WheelAwayFromUser,     InputWhen::WheelNotch,   previousStep },
    { Qt::XButton1,          InputWhen::ButtonPress,  nextStep }, // decides when both are held
    { Qt::XButton2,          InputWhen::ButtonPress,  previousStep },
    { Qt::LeftButton,        InputWhen::DoubleClick,  toggleFullScreen },
    { Qt::Key_Plus,          InputWhen::KeyPress,     zoomIn }, // the keypad's too
    { Qt::Key_Equal,         InputWhen::KeyPress,     zoomIn }, // + without the shift
    { Qt::Key_Minus,         InputWhen::KeyPress,     zoomOut },
    { Qt::Key_0,             InputWhen::KeyPress,     endZoom },
    { Qt::LeftButton,        InputWhen::ButtonDrag,   pan },
    { Qt::Key_R,             InputWhen::KeyRelease,   turnClockwise },
    { Qt::Key_L,             InputWhen::KeyRelease,   turnCounterClockwise },
    { Qt::Key_Delete,        InputWhen::KeyRelease,   trash },
    { Qt::Key_U,             InputWhen::KeyRelease,   restoreTrashed },
    { Qt::Key_C,             InputWhen::KeyRelease,   copyPicture },
    { Qt::Key_G,             InputWhen::KeyRelease,   showGrid },
    { Qt::Key_I,             InputWhen::KeyRelease,   togglePhotoPanel },
};

// While the thumbnail grid shows, its own rows take the keys in place of the picture's: the
// moves repeat while held, the way back and the trash act once on the release. The wheel and
// the mouse scroll and pick in the grid itself (widgets/ThumbnailGrid.h).
const TInputBinding kGridInputs[] = {
    // input                 when                     calls
    { Qt::Key_G,             InputWhen::KeyRelease,   leaveGrid },
    { Qt::Key_Escape,        InputWhen::KeyRelease,   leaveGrid },
    { Qt::Key_Return,        InputWhen::KeyRelease,   leaveGrid },
    { Qt::Key_Enter,         InputWhen::KeyRelease,   leaveGrid },
    { Qt::Key_Left,          InputWhen::KeyPress,     gridMove<GridMove::Left> },
    { Qt::Key_Right,         InputWhen::KeyPress,     gridMove<GridMove::Right> },
    { Qt::Key_Up,            InputWhen::KeyPress,     gridMove<GridMove::Up> },
    { Qt::Key_Down,          InputWhen::KeyPress,     gridMove<GridMove::Down> },
    { Qt::Key_PageUp,        InputWhen::KeyPress,     gridMove<GridMove::PageUp> },
    { Qt::Key_PageDown,      InputWhen::KeyPress,     gridMove<GridMove::PageDown> },
    { Qt::Key_Home,          InputWhen::KeyPress,     gridMove<GridMove::Home> },
    { Qt::Key_End,           InputWhen::KeyPress,     gridMove<GridMove::End> },
    { Qt::Key_Plus,          InputWhen::KeyPress,     gridLarger },
    { Qt::Key_Equal,         InputWhen::KeyPress,     gridLarger },
    { Qt::Key_Minus,         InputWhen::KeyPress,     gridSmaller },
    { Qt::Key_Delete,        InputWhen::KeyRelease,   gridTrash },
    { Qt::Key_U,             InputWhen::KeyRelease,   gridRestore },
};
// clang-format on

bool hasRow(InputWhen when, int input)
{
    // Only the picture's table is searched, even while the grid shows. A button found here then
    // runs nothing, since runInput looks in kGridInputs, which has no button rows.
    return std::any_of(std::begin(kInputs), std::end(kInputs),
        [&](const TInputBinding& row) { return row.when == when && row.input == input; });
}

// The button whose press rows act on a press of pressed with held down: the first button
// of the table's press rows that is held, when pressed has a row at all; else none.
Qt::MouseButton decidingButton(Qt::MouseButton pressed, Qt::MouseButtons held)
{
    // A button without a press row must not step on behalf of another one: pressing the left
    // button while XButton1 is held returns NoButton.
    if (!hasRow(InputWhen::ButtonPress, pressed))
        return Qt::NoButton;
    // Table order decides, not the order of pressing. With XButton1 held, a press of XButton2
    // still gives XButton1, so the step is nextStep.
    for (const TInputBinding& row : kInputs) {
        if (row.when == InputWhen::ButtonPress && held.testFlag(Qt::MouseButton(row.input)))
            return Qt::MouseButton(row.input);
    }
    return Qt::NoButton;
}

} // namespace

bool TMainForm::runInput(InputWhen When, int Input, QObject* Sender, QPoint Drag)
{
    // One call object serves all matching rows, so a handled flag set by one row is still set for
    // the next and in the result.
    TInputCall call { *this, Sender, false, Drag };
    // The table is chosen once, before any row runs. A G that opens the grid therefore does not
    // also meet the grid's own G row and close it again, and Esc in the grid leaves the grid
    // without reaching closeWindow.
    const std::span<const TInputBinding> rows
        = gridShown() ? std::span<const TInputBinding>(kGridInputs) : std::span<const TInputBinding>(kInputs);
    for (const TInputBinding& row : rows) {
        // Both fields must match because the input numbers overlap between kinds: WheelTowardsUser
        // and Qt::LeftButton are both 1. The loop does not stop at a match, which the two Esc rows
        // depend on.
        if (row.when == When && row.input == Input)
            row.action(call);
    }
    return call.handled;
}

void TMainForm::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    // The order of the tests matters. An auto-repeated release returns before takePress is called,
    // so it cannot use up the press that the real release needs.
    if (m_view->keyPreview.takePreviewed(event) || event->isAutoRepeat()
        || !m_view->keyPreview.takePress(event->key()))
        return;
    // A local copy, because FormKeyUp takes the key by reference. Nothing reads it back
    // afterwards.
    int key = event->key();
    guarded([&] { FormKeyUp(this, key, event->modifiers()); });
}

void TMainForm::FormKeyUp(QObject*, int& Key, Qt::KeyboardModifiers)
{
    runInput(InputWhen::KeyRelease, Key, this);
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    // Unlike the release, a press is not tested for auto-repeat, so holding a key such as Plus or
    // a grid arrow runs its row again and again.
    if (m_view->keyPreview.takePressPreviewed(event))
        return;
    int key = event->key();
    guarded([&] { FormKeyDown(this, key, event->modifiers()); });
}

void TMainForm::FormKeyDown(QObject*, int& Key, Qt::KeyboardModifiers)
{
    runInput(InputWhen::KeyPress, Key, this);
}

void TMainForm::ScrollBox1MouseMove(QObject*)
{
    // The wheel's steps follow the scroll box's focus.
    if (!ScrollBox1->hasFocus())
        ScrollBox1->setFocus(Qt::MouseFocusReason);
}

void TMainForm::ScrollBoxWndProc(QEvent* Message)
{
    // The earlier handler sees each message first, including those for which this function returns
    // early below.
    if (FOldScrollBoxWndProc)
        FOldScrollBoxWndProc(Message);
    const QEvent::Type type = Message->type();
    // Leaving only makes the pointer's place unknown. The drag button stays set, and trackPointer
    // drops it at the next move or release that shows the button no longer held.
    if (type == QEvent::Leave) {
        m_view->pointerKnown = false;
        return;
    }
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
        trackPointer(static_cast<const QMouseEvent*>(Message));
        return;
    }
    // A button pressed. Qt reports a quick second press as a double click; it is a press all
    // the same.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return;
    const auto* mouse = static_cast<const QMouseEvent*>(Message);
    m_view->pointer = mouse->globalPosition().toPoint();
    m_view->pointerKnown = true;
    // The drag start is recorded before the press rows are looked at, because the left button has
    // a drag row but no press row and returns just below.
    if (hasRow(InputWhen::ButtonDrag, mouse->button())) {
        m_view->dragButton = mouse->button();
        m_view->dragFrom = m_view->pointer;
    }
    const Qt::MouseButton button = decidingButton(mouse->button(), mouse->buttons());
    if (button == Qt::NoButton)
        return;
    // The row runs inside an event of Qt's, so its errors stop here.
    guarded([&] { runInput(InputWhen::ButtonPress, button, this); });
}

void TMainForm::trackPointer(const QMouseEvent* mouse)
{
    m_view->pointer = mouse->globalPosition().toPoint();
    m_view->pointerKnown = true;
    if (m_view->dragButton == Qt::NoButton)
        return;
    // The held buttons are tested, not the event type. Qt leaves the released button out of
    // buttons() on its release, so that ends the drag, and so does a later move if the release
    // never arrived here.
    if (!mouse->buttons().testFlag(m_view->dragButton)) {
        m_view->dragButton = Qt::NoButton;
        return;
    }
    // The distance since the last step, not since the press. A press at 100,100 followed by moves
    // to 103,100 and 105,101 gives 3,0 and then 2,1.
    const QPoint move = m_view->pointer - m_view->dragFrom;
    if (move.isNull())
        return;
    // Moved on before the row runs, so that a failing row or an event handled inside it does not
    // count the same distance twice.
    m_view->dragFrom = m_view->pointer;
    guarded([&] { runInput(InputWhen::ButtonDrag, m_view->dragButton, this, move); });
}

void TMainForm::Image1DblClick(QObject*)
{
    // The handler is not told which button was used, so the double click runs as the left
    // button's.
    runInput(InputWhen::DoubleClick, Qt::LeftButton, this);
}
