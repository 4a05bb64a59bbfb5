#pragma once

#include <QPoint>
#include <QString>

class QWidget;

// The help viewer: a contents view on a start topic, text pop-ups by number, close-all.
class IHelp {
public:
    virtual ~IHelp() = default;
    virtual void displayToc(QWidget* caller, const QString& topic) = 0;
    virtual void displayTextPopup(int id, const QPoint& screenPos) = 0;
    virtual void closeAll() = 0;
};
