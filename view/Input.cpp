#include "app/MainUnit.h"

#include "platform/ErrorGuard.h"
#include "view/ViewState.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The step keys; every other key but Enter and Esc does nothing.
struct StepKey {
    int key;
    bool forwards;
};

const StepKey kStepKeys[] = {
    { Qt::Key_Left, false },
    { Qt::Key_Up, false },
    { Qt::Key_PageUp, false },
    { Qt::Key_B, false },
    { Qt::Key_Right, true },
    { Qt::Key_Down, true },
    { Qt::Key_PageDown, true },
    { Qt::Key_Space, true },
    { Qt::Key_N, true },
};

bool isStepKey(int key, bool forwards)
{
    for (const StepKey& k : kStepKeys) {
        if (k.key == key && k.forwards == forwards)
            return true;
    }
    return false;
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter; // the main and the keypad Enter
}

} // namespace

void TMainForm::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    if (m_view->keyPreview.takePreviewed(event) || event->isAutoRepeat()
        || !m_view->keyPreview.takePress(event->key()))
        return;
    int key = event->key();
    guarded([&] { FormKeyUp(this, key, event->modifiers()); });
}

void TMainForm::FormKeyUp(QObject*, int& Key, Qt::KeyboardModifiers)
{
    // Five tests in this order, each reading the key anew.
    if (Key == Qt::Key_Escape && FFullScreen)
        LeaveFullScreen();
    if (isEnter(Key))
        Pop_FullScreenClick(this);
    if (isStepKey(Key, false)) {
        bool handled = false;
        ScrollBox1MouseWheelUp(this, Qt::NoModifier, QPoint(0, 0), handled);
    }
    if (isStepKey(Key, true)) {
        bool handled = false;
        ScrollBox1MouseWheelDown(this, Qt::NoModifier, QPoint(0, 0), handled);
    }
    if (Key == Qt::Key_Escape)
        close();
}

void TMainForm::ScrollBox1MouseMove(QObject*)
{
    // The wheel's steps follow the scroll box's focus.
    if (!ScrollBox1->hasFocus())
        ScrollBox1->setFocus(Qt::MouseFocusReason);
}

void TMainForm::ScrollBoxWndProc(QEvent* Message)
{
    if (FOldScrollBoxWndProc)
        FOldScrollBoxWndProc(Message);
    // An extra button pressed. Qt reports a quick second press as a double click; it is a
    // press all the same and steps too.
    const QEvent::Type type = Message->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return;
    const auto* mouse = static_cast<const QMouseEvent*>(Message);
    if (mouse->button() != Qt::XButton1 && mouse->button() != Qt::XButton2)
        return;
    // The buttons held down now decide, the first extra button before the second. The step
    // runs inside an event of Qt's, so its errors stop here.
    const Qt::MouseButtons buttons = mouse->buttons();
    guarded([&] {
        bool handled = false;
        if (buttons & Qt::XButton1)
            ScrollBox1MouseWheelDown(this, Qt::NoModifier, QPoint(0, 0), handled);
        else if (buttons & Qt::XButton2)
            ScrollBox1MouseWheelUp(this, Qt::NoModifier, QPoint(0, 0), handled);
    });
}
