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

QMargins countedFrame(const QWidget* window, const QMargins& assumed)
{
    return window->isVisible() ? frameMargins(window) : assumed;
}

void resizeInPlace(QWidget* window, const QSize& size)
{
    if (!window->isVisible()) {
        window->resize(size);
        return;
    }
    // NOTE: on X11 a plain resize (or a resize and a move to the frame's corner) of a window
    // that the window manager placed itself moved it up and left by the frame's extents. Named
    // with the position inside the frame, the new size leaves the frame where it is.
    window->setGeometry(QRect(window->geometry().topLeft(), size));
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
