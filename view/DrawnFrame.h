#pragma once

// The frame of a window whose decorations Qt draws itself (Wayland): nothing tells their
// extents before the window is shown, so the start-up's frame, caption and extra sizes are
// the style's guess. Once the window is shown they are Qt's own decorations (or none where the
// compositor draws the decorations and says so).

class TMainForm;

// Call right after the main window's first show. Where Qt draws the decorations, takes the
// frame figures (FFrameX, FFrameY, FCaptionHeight and the extras made of them) from the
// decorations around the shown window, and when they differ from those the window was sized
// with, sizes it again to the picture on show (the desktop mode, outside full screen), so the
// first window of a large picture fits the screen with its status bar. Elsewhere it does
// nothing.
void takeDrawnFrame(TMainForm& form);
