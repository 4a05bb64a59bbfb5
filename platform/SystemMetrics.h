#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

// Window-system sizes that the window sizing rules need. The screens' figures are those of the
// screen a window is on (the primary screen for no window).
class ISystemMetrics {
public:
    virtual ~ISystemMetrics() = default;
    virtual int frameX() = 0; // SM_CXFRAME: width of one side frame
    virtual int frameY() = 0; // SM_CYFRAME: height of the bottom frame
    virtual int menuHeight() = 0; // SM_CYMENU
    virtual int captionHeight() = 0; // SM_CYCAPTION: the rest of the top decoration
    virtual QRect workArea(const QWidget* window) = 0; // the screen's available geometry
    virtual QRect screenGeometry(const QWidget* window) = 0; // the screen's whole area
};

// Whether Qt draws the decorations of a top-level window itself, inside the window (Wayland,
// unless the compositor draws them): their extents are then known once the window is shown,
// and none can be asked for before.
bool qtDrawsWindowDecorations();
// Whether a client can learn and set where its top-level windows are (X11). Where it cannot
// (Wayland: the compositor places every window), nothing may be assumed about a window's
// position, and moving one does nothing.
bool windowPositionsKnown();
// Whether a screen's available geometry leaves out the desktop's panels and docks (X11: the
// window manager's work area). Where it does not (Wayland: the compositor tells a client no
// panel), the available geometry is the whole output, and a window sized to it would lie
// under the panels: such a window is maximized instead, which the compositor keeps inside the
// area its panels leave.
bool workAreaKnown();
// Whether the compositor grants a top-level window its state (maximized, full screen) and keeps
// it at the size of that state until it has taken the window out of it again (Wayland).
bool compositorGrantsWindowStates();

// Starts asking the window manager for the frame it will put around a new window, on a thread
// and an X connection of its own, so that the main window's constructor finds the answer
// instead of waiting for it. Call at the start of main, before any other thread of the program
// and the application object exist: where XAUTHORITY is unset, it sets it to the file the X
// libraries would read anyway. Does nothing unless Qt will run on X11 (QT_QPA_PLATFORM names
// xcb first; or it is unset, DISPLAY is set and no Wayland session is announced), and when a
// probe was started already. The thread touches nothing of Qt's; QtSystemMetrics joins it.
void startFrameProbe();

// Frame and caption from the window manager: the decorations of a shown window where there is
// one, else on X11 the frame the manager announces for a new window before it is mapped
// (asked once: the answer of startFrameProbe where it ran, else asked on Qt's connection),
// else from the style. Screens: the one Qt keeps for the window (on X11 the one its centre is
// on; on Wayland the output the compositor shows it on).
class QtSystemMetrics : public ISystemMetrics {
public:
    // The window manager's frame as above; nullopt where it tells none.
    std::optional<QMargins> frame();
    int frameX() override;
    int frameY() override;
    int menuHeight() override;
    int captionHeight() override;
    QRect workArea(const QWidget* window) override;
    QRect screenGeometry(const QWidget* window) override;

private:
    bool m_probed = false;
    std::optional<QMargins> m_probedFrame;
};
