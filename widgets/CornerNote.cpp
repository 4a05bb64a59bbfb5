/*
 * Keeps a label at an area's top right corner by filtering that area's move and resize events.
 */
#include "widgets/CornerNote.h"

#include <QEvent>

TCornerNote::TCornerNote(QWidget* parent, QWidget* area, int margin)
    : QLabel(parent)
    , m_area(area)
    , m_margin(margin)
{
    hide();
    m_area->installEventFilter(this);
}

void TCornerNote::showText(const QString& text)
{
    setText(text);
    // The size must be settled before keepToCorner, which reads width().
    adjustSize();
    keepToCorner();
    show();
    raise();
}

bool TCornerNote::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && isVisible()
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        keepToCorner();
    return QLabel::eventFilter(watched, event);
}

void TCornerNote::keepToCorner()
{
    const QRect area(m_area->mapTo(parentWidget(), QPoint(0, 0)), m_area->size());
    // QRect::right() is the last column inside, hence the + 1.
    move(area.right() + 1 - width() - m_margin, area.top() + m_margin);
}
