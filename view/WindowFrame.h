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

// The frame to count around a top-level window: the extents the window manager reports once the
// window is shown; `assumed` while it is hidden (what the window system announced before any
// window was mapped; a hidden window has no frame yet); `awaited` while a shown window has no
// extents yet because its native window was re-created (a change of border): the frame it had
// before. A window that never had one (no window manager) awaits none.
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
