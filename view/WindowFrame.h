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

// Redoes a pending layout of the window now, so sizes read next are current.
void layoutNow(QWidget* window);
