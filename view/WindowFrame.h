#pragma once

// A top-level window's bounds as the system's "left, top, width, height": the frame's,
// decorations included. Qt's geometry() is the area inside the decorations; the frame's
// extents are what frameGeometry() adds to it (none before the window manager reports them).

#include <QMargins>
#include <QRect>

class QWidget;

QMargins frameMargins(const QWidget* window);

// Frame-based setters. The first two take the frame's current extents; setFrameBounds takes the
// extents to assume (a re-created native window does not know its frame yet).
void setFrameWidth(QWidget* window, int width);
void setFrameHeight(QWidget* window, int height);
void setFrameBounds(QWidget* window, const QRect& bounds, const QMargins& frame);

// The frame to count around a top-level window: the extents the window manager reports once it
// has framed the shown window; `assumed` until then (what the window system announced before any
// window was mapped), whether the window is still hidden or shown and not framed yet, so that
// the window is sized alike either way; `awaited` while a shown window has no extents yet
// because its native window was re-created (a change of border): the frame it had before (none
// for a window that never had one). Where no window manager runs, no extents ever come, and the
// window is counted with `assumed` throughout, as it was before it was shown.
QMargins countedFrame(const QWidget* window, const QMargins& assumed, const QMargins& awaited);

// Moves a top-level window so that its frame's top-left corner is at `corner`, with `frame` the
// extents counted around it (countedFrame): also while Qt knows none of them yet.
void moveFrameTo(QWidget* window, const QPoint& corner, const QMargins& frame);

// Resizes a top-level window (size as geometry(), inside the frame) and keeps the frame's
// top-left corner where it was, with `frame` the extents counted around it (countedFrame). A
// hidden window is only resized: its place is still to come.
void resizeInPlace(QWidget* window, const QSize& size, const QMargins& frame);

// Redoes a pending layout of the window now, so sizes read next are current.
void layoutNow(QWidget* window);
