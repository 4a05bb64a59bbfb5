#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QSizeGrip;
class QTimer;

// Draws text as a text panel does: one line, left-aligned in rect and centred vertically, in the
// canvas's font and pen (the pixels of drawText(rect, AlignVCenter | AlignLeft |
// TextSingleLine, text)).
void drawPanelText(QPainter& canvas, const QRect& rect, const QString& text);

enum TStatusPanelStyle { psText, psOwnerDraw };

struct TStatusPanel {
    int Width = 50;
    TStatusPanelStyle Style = psText;
    QString Text;
};

struct THintInfo {
    QPoint HintPos; // screen position of the hint window's top-left corner
};

// The status bar (widgets/StatusBar.cpp): fixed-width panels, text or owner-drawn, a size
// grip, the system's hint font in the button-text colour, and a hint shown as its tooltip.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    ~TStatusBar() override;

    QList<TStatusPanel> Panels;
    // Sets a panel's text; the inside of its border repaints with the next paint.
    void setPanelText(int index, const QString& text);
    QString panelText(int index) const;
    // The drawing rectangle of a panel, in the bar's coordinates: inside the panel's
    // sunken border. The last panel reaches to the size grip.
    QRect panelRect(int index) const;
    // Where a panel's text goes: a text panel's drawing rectangle less its indent; an
    // owner-drawn panel's whole drawing rectangle.
    QRect panelTextRect(int index) const;
    // Whether the panel, border and all, can be seen: the bar is not hidden in its window and
    // the panel ends left of the size grip (of the bar's right end where the grip is hidden).
    // A panel past that end is cut off, or not drawn at all.
    bool panelWhole(int index) const;
    // Widens the panel, never narrows it, until its text rectangle holds text in the bar's
    // font.
    void fitPanelToText(int index, const QString& text);

    QString Hint() const { return m_hint; }
    // The hint shown from now on; a hint on screen shows the new text, or goes when it is empty.
    void setHint(const QString& hint);

    // Owner draw: canvas arrives with the bar's font and a solid brush.
    std::function<void(TStatusBar* bar, int panel, const QRect& rect, QPainter& canvas)> OnDrawPanel;
    // Before the hint shows: may change the text, forbid it or move it. HintPos arrives as
    // the position the hint would take by default (below and right of the pointer).
    std::function<void(QString& hint, bool& canShow, THintInfo& info)> OnShowHint;

    // Repaints the whole bar at once (synchronously).
    void repaintNow();
    // Counts the bar's paints, so a caller can tell whether anything was painted since.
    quint64 paintCount() const { return m_paintCount; }

    // The hint window, while it is shown (null otherwise).
    QWidget* hintWindow() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showHintAt(const QString& text, QPoint position);
    void hideHint();

    QString m_hint;
    quint64 m_paintCount = 0;
    QSizeGrip* m_grip;
    std::unique_ptr<QLabel> m_hintWindow;
    QTimer* m_hintTimer;
};
