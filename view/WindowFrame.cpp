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
