/*
 * Turns a marked Enter press into one enterReleased() call once the key is really let go.
 */
#include "dialogs/EnterKey.h"

#include <QKeyEvent>

bool isEnterKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void TEnterOnReleaseDialog::keyReleaseEvent(QKeyEvent* event)
{
    if (!isEnterKey(event) || event->isAutoRepeat()) {
        QDialog::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (!m_enterDown)
        return;
    // Cleared first, since enterReleased() may open a modal dialog.
    m_enterDown = false;
    enterReleased();
}
