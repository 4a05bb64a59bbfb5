#pragma once

#include <QLabel>

// A short note in the top right corner of an area, clear of the area's edges by a margin, above
// whatever else lies there. While it shows it keeps to that corner as the area moves or changes
// size (a scroll area's viewport narrows when its scroll bars come, after the picture is set).
class TCornerNote : public QLabel {
    Q_OBJECT
public:
    // A child of parent; area is parent itself or a widget inside it. Hidden until showText.
    TCornerNote(QWidget* parent, QWidget* area, int margin);

    // Shows text, sized to it, at the corner.
    void showText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepToCorner();

    QWidget* m_area;
    int m_margin;
};
