#include "app/MainUnit.h"

#include "app/Commands.h"
#include "platform/SystemMetrics.h"
#include "view/WindowFrame.h"

namespace {
constexpr Qt::WindowFlags kFullScreenFlags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

bool TMainForm::stayOnTop() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TMainForm::Pop_FullScreenClick(QObject*)
{
    if (stayOnTop())
        LeaveFullScreen();
    else
        EnterFullScreen();
}

void TMainForm::EnterFullScreen()
{
    // The bounds as the user sees them, frame included, taken while the frame is still
    // there: the native window loses its decorations, and their extents, with the new style.
    const QRect bounds = frameGeometry();
    // The screen the window is on, asked before the native window is made anew.
    const QRect screen = services().metrics->screenGeometry(this);
    FSavedFrame = frameMargins(this);
    FSavedMaximized = isMaximized();
    FSavedNormalGeometry = normalGeometry();
    const bool shown = isVisible();

    changeCommandState([](TCommandState& state) { state.fullScreen = FullScreenItem::Restore; });
    // No border, stay on top. Qt re-creates the native window for new flags and hides it.
    setWindowFlags(windowFlags() | kFullScreenFlags);
    StatusBar1->hide();
    FSavedLeft = bounds.left();
    FSavedTop = bounds.top();
    FSavedHeight = bounds.height();
    FSavedWidth = bounds.width();
    // A maximized window would be held at the work area by the window manager.
    if (FSavedMaximized)
        setWindowState(windowState() & ~Qt::WindowMaximized);
    setGeometry(screen);
    // Where the compositor places every window, a window of the screen's size is still placed
    // under its panels: the full-screen state is what it puts above them, on the whole output.
    if (!windowPositionsKnown())
        setWindowState(windowState() | Qt::WindowFullScreen);
    if (shown) {
        show();
        raise();
        activateWindow();
    }
    FFullScreen = true;
    placePhotoPanel();
    FitIfLarger(); // against Panel1 as laid out now, before the menu bar goes
    Image1->setAlign(alClient);
    SetMenuBarVisible(false);
}

void TMainForm::LeaveFullScreen()
{
    if (Timer1->Enabled())
        Timer1->setEnabled(false);
    changeCommandState([](TCommandState& state) { state.fullScreen = FullScreenItem::Enter; });
    const bool shown = isVisible();
    setWindowFlags(windowFlags() & ~kFullScreenFlags);
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    StatusBar1->show();
    if (FSavedMaximized) {
        // Back to maximized, over the normal bounds it had, so un-maximizing goes there.
        setGeometry(FSavedNormalGeometry);
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        setFrameBounds(this, QRect(FSavedLeft, FSavedTop, FSavedWidth, FSavedHeight), FSavedFrame);
    }
    if (shown) {
        show();
        activateWindow();
    }
    FFullScreen = false;
    placePhotoPanel();
    SetMenuBarVisible(commandState().menuBarWanted);
    if (!FEntries.empty())
        ShowCurrent();
}

void TMainForm::Pop_ShowMenuClick(QObject*)
{
    const bool wanted = !commandState().menuBarWanted;
    changeCommandState([wanted](TCommandState& state) { state.menuBarWanted = wanted; });
    SetMenuBarVisible(wanted);
}

void TMainForm::SetMenuBarVisible(bool Visible)
{
    for (QMenu* menu : { Menu_File, Menu_View, Menu_Help })
        menu->menuAction()->setVisible(Visible);
    // A bar of hidden menus would still take its height: it goes too, and the client area
    // gains the space.
    const bool any = Menu_File->menuAction()->isVisible() || Menu_View->menuAction()->isVisible()
        || Menu_Help->menuAction()->isVisible();
    MainMenu1->setVisible(any);
    layoutNow(this);
}

void TMainForm::Pop_SlideShowClick(QObject*)
{
    if (Timer1->Enabled()) {
        Timer1->setEnabled(false);
        return;
    }
    if (!stayOnTop())
        EnterFullScreen();
    Timer1->setEnabled(true);
}

void TMainForm::Timer1Timer(QObject*)
{
    bool handled = false;
    ScrollBox1MouseWheelDown(this, Qt::NoModifier, QPoint(0, 0), handled);
}
