#pragma once

// The inputs of the main window apart from the menus: every key, mouse button, wheel and
// double-click binding is one row of one table (view/Input.cpp), saying which input, when it
// acts and what it calls. A new binding is a new row.
//
// An input runs every row that matches it, in table order; rows do not exclude one another,
// so where one input has two rows the order says what happens first (Esc in full screen
// leaves full screen, then closes the window). Modifier keys are not looked at.

#include <QObject>
#include <QPoint>

class TMainForm;

// When a row acts, and what its input is.
enum class InputWhen {
    // input: a Qt::Key. The release of a key pressed in this window (the form's key preview,
    // view/ViewState.h); auto-repeated releases do not act, so a held key acts once.
    KeyRelease,
    // input: a Qt::Key. The press of a key in this window, and each auto-repeated press while
    // it is held, so a held key acts again and again.
    KeyPress,
    // input: a Qt::MouseButton. A press (or a quick second press, which Qt reports as a
    // double click) of the button over the picture area. Of the rows of this kind, the
    // buttons held down decide, the first row's before the next: a press acts as the press
    // of the first row's button that is held, provided the pressed button has a row.
    ButtonPress,
    // input: one of WheelNotch. Each full notch of the wheel while the scroll box has the
    // focus (the box accumulates smaller deltas, widgets/ScrollBox.h).
    WheelNotch,
    // input: a Qt::MouseButton. A double click of the button on the picture.
    DoubleClick,
    // input: a Qt::MouseButton. Each move of the pointer over the picture area while the button,
    // pressed there, is held; the call's drag is the move in logical pixels. A press and
    // release without a move (a click, a double click) is no drag.
    ButtonDrag,
};

// The wheel's two directions, as a WheelNotch row's input.
enum WheelNotch : int {
    WheelTowardsUser = 1,
    WheelAwayFromUser = 2,
};

// What a row's action gets: the window, the control the input reached, the handled flag
// that a wheel row reports to the scroll box (not handled: the box scrolls instead), and a
// drag row's move.
struct TInputCall {
    TMainForm& form;
    QObject* sender = nullptr;
    bool handled = false;
    QPoint drag;
};

struct TInputBinding {
    int input;
    InputWhen when;
    void (*action)(TInputCall& call);
};
