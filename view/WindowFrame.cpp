#include "view/WindowFrame.h"

#include <QLayout>
#include <QWidget>

QMargins frameMargins(const QWidget* window)
{
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom());
}

void setFrameWidth(QWidget* window, int width)
{
    const QMargins frame = frameMargins(window);
    window->resize(width - frame.left() - frame.right(), window->height());
}

void setFrameHeight(QWidget* window, int height)
{
    const QMargins frame = frameMargins(window);
    window->resize(window->width(), height - frame.top() - frame.bottom());
}

void setFrameBounds(QWidget* window, const QRect& bounds, const QMargins& frame)
{
    window->move(bounds.topLeft()); // a window's position is its frame's
    window->resize(
        bounds.width() - frame.left() - frame.right(), bounds.height() - frame.top() - frame.bottom());
}

QMargins countedFrame(const QWidget* window, const QMargins& assumed, const QMargins& awaited)
{
    const QMargins reported = window->isVisible() ? frameMargins(window) : QMargins();
    if (!reported.isNull())
        return reported;
    return awaited.isNull() ? assumed : awaited;
}

void moveFrameTo(QWidget* window, const QPoint& corner, const QMargins& frame)
{
    // Qt places a shown window's frame by the extents it knows; where it knows none yet, it
    // places the client there, so the client is named at its place inside the counted frame.
    const QMargins known = window->isVisible() ? frameMargins(window) : frame;
    window->move(corner + QPoint(frame.left() - known.left(), frame.top() - known.top()));
}

void resizeInPlace(QWidget* window, const QSize& size, const QMargins& frame)
{
    if (!window->isVisible()) {
        window->resize(size);
        return;
    }
    // NOTE: on X11 a plain resize (or a resize and a move to the frame's corner) of a window
    // that the window manager placed itself moved it up and left by the frame's extents. Named
    // with the position inside the frame, the new size leaves the frame where it is. Where Qt
    // knows no extents yet, its frame corner is the client's: the counted frame places it.
    const QMargins known = frameMargins(window);
    window->setGeometry(QRect(
        window->geometry().topLeft() + QPoint(frame.left() - known.left(), frame.top() - known.top()), size));
}

namespace {
void activateDown(QWidget* widget)
{
    if (QLayout* layout = widget->layout())
        layout->activate();
}
} // namespace

void layoutNow(QWidget* window)
{
    activateDown(window);
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        activateDown(child);
}
