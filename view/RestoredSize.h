#pragma once

// Sizing a window out of the maximized state. Where the compositor grants a window its state
// (Wayland), a window that asked to leave the maximized state stays maximized until the
// compositor has said otherwise, and a size of its own before that breaches the protocol: the
// compositor ends the connection, and the program with it.

class QMargins;
class QSize;
class QWidget;

// Sets the top-level window's state to normal (neither maximized nor minimized) and resizes it
// in place (resizeInPlace, size as geometry()): at once, or where the compositor grants states
// and the window was maximized, once the compositor reports it normal. A later call takes the
// place of a waiting one; asking for the maximized or full-screen state again drops it.
void resizeNormal(QWidget* window, const QSize& size, const QMargins& frame);
