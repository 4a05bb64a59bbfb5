#pragma once

// Our own stand-ins for the class library's controls that the main window is built from.

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <functional>

class QPainter;
class QTimer;

enum TAlign { alNone, alClient };

// The picture control. Draws its picture by the drawing rule (view/DrawingRule.h): with
// Stretch and Proportional on, scaled into the client area keeping the aspect ratio; with
// both off at its own size; centred. With alNone it takes the picture's size (AutoSize);
// with alClient it fills its scroll box.
// The picture is shared with the cached bitmap (implicit sharing): setting it copies no pixels.
// Painting a scaled picture draws from a display-size copy made once per picture and size.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    bool AutoSize = true;
    bool Center = true;

    bool Stretch() const { return m_stretch; }
    void setStretch(bool on);
    bool Proportional() const { return m_proportional; }
    void setProportional(bool on);
    TAlign Align() const { return m_align; }
    void setAlign(TAlign align);

    const QImage& Picture() const { return m_picture; }
    void setPicture(const QImage& picture);

    // The rectangle the picture is drawn into, in this control's coordinates.
    QRect drawnRect() const;

    std::function<void()> OnDblClick;
    std::function<void()> OnMouseMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QImage m_picture;
    QImage m_scaled; // display-size copy of m_picture, or null
    bool m_stretch = true;
    bool m_proportional = true;
    TAlign m_align = alClient;
};

// The scroll box: black, borderless, scroll bars when its content is larger than it.
// Wheel deltas are accumulated; every full notch of 120 fires OnMouseWheelDown (towards
// the user) or OnMouseWheelUp (away from the user).
// WindowProc is the box's event procedure: it starts as DefaultWindowProc and may be
// replaced (the main window's hook passes every event on to the old procedure first).
class TScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* parent = nullptr);

    std::function<void(QEvent* event)> WindowProc;
    void DefaultWindowProc(QEvent* event);

    std::function<void()> OnMouseMove;
    // Each returns true when the step handled the wheel (Handled).
    std::function<bool()> OnMouseWheelDown;
    std::function<bool()> OnMouseWheelUp;

    // Feeds one wheel message's delta (positive: away from the user) to the accumulator.
    void wheel(int delta);
    int wheelAccumulator() const { return m_wheelAccumulator; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool m_inWindowProc = false;
    int m_wheelAccumulator = 0;
};

enum TStatusPanelStyle { psText, psOwnerDraw };

struct TStatusPanel {
    int Width = 50;
    TStatusPanelStyle Style = psText;
    QString Text;
};

struct THintInfo {
    QPoint HintPos; // screen position of the hint window's top-left corner
};

// The status bar: fixed-width panels, text or owner-drawn, a size grip, and a hint that is
// shown as its tooltip.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    QList<TStatusPanel> Panels;
    void setPanelText(int index, const QString& text);
    QString panelText(int index) const;
    // The drawing rectangle of a panel, in the bar's coordinates.
    QRect panelRect(int index) const;

    QString Hint() const { return m_hint; }
    void setHint(const QString& hint);

    // Owner draw: canvas arrives with the bar's font and a solid brush.
    std::function<void(TStatusBar* bar, int panel, const QRect& rect, QPainter& canvas)> OnDrawPanel;
    // Before the hint shows: may change the text, forbid it or move it.
    std::function<void(QString& hint, bool& canShow, THintInfo& info)> OnShowHint;

    // Repaints the whole bar at once (synchronously).
    void repaintNow();

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_hint;
};

// A message timer of the user-interface thread. An interval of 0 never fires.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr);

    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    quint32 Interval() const { return m_interval; }
    // Setting the interval of a running timer restarts its period.
    void setInterval(quint32 milliseconds);

    std::function<void()> OnTimer;

private:
    void update();

    QTimer* m_timer;
    bool m_enabled = false;
    quint32 m_interval = 1000;
};

// The application's idle event. While armed, OnIdle runs about once a millisecond when the
// event loop has nothing else to do; a pass that leaves Done true disarms the driver until
// wake() is called. The driver never sleeps on the user-interface thread.
class TApplicationEvents : public QObject {
    Q_OBJECT
public:
    explicit TApplicationEvents(QObject* parent = nullptr);

    std::function<void(bool& Done)> OnIdle;
    void wake();
    bool armed() const;

private:
    void pass();

    QTimer* m_timer;
};

// The Open dialog: a file name (the chosen path) and a filter. Execute shows the dialog
// modally, starting at FileName; it returns true and sets FileName when the user confirms.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* parent = nullptr);

    QString FileName;
    QString Filter;
    int FilterIndex = 1;
    QString Title;

    bool Execute(QWidget* parent);
    std::function<bool(QString& fileName)> executeOverride;
};
