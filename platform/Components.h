#pragma once

// Our own stand-ins for the class library's controls that the main window is built from.

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QPainter;

class QLabel;
class QPainter;
class QSizeGrip;
class QTimer;

enum TAlign { alNone, alClient };

// The picture control (platform/PictureControl.cpp). Draws its picture by the drawing rule
// (view/DrawingRule.h): with Stretch and Proportional on, scaled into the client area
// keeping the aspect ratio; with both off at its own size; centred. With alNone it takes
// the picture's size (AutoSize) and sits at the top-left of its scroll box's scrollable
// area; with alClient it fills the scroll box.
// The picture is shared with the cached bitmap (implicit sharing): setting it copies no
// pixels. A scaled picture is painted from a smooth display-size copy made once per picture
// and size by a worker thread (or ahead of the show, see prepare); until it is there, paints
// sample the picture nearest-neighbour. Paints into the window's backing store write its
// pixels directly, several threads sharing the rows. Everything else runs on the
// user-interface thread.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    ~TImage() override;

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

    // The display-size copy now painted (null when none is needed or none was made yet),
    // and whether it is the smooth one.
    const QImage& displayCopy() const { return m_display; }
    bool displayCopyIsSmooth() const { return m_displaySmooth; }
    // Makes the display copy the next paint needs and waits for the worker's copies (for
    // tests and benchmarks; the program never waits for them).
    void finishDisplayCopy();

    // Makes a smooth display copy of a picture that may be shown next, in the background, so
    // that showing it costs only the blit. The copy is made for the size the picture would
    // be drawn at, scaled to fit the visible area; a later show at another size ignores it.
    // At most three such copies are kept (the shown picture's smooth copy among them). The
    // picture must not be written to meanwhile.
    void prepare(const QImage& picture);
    bool isPrepared(const QImage& picture) const;

    std::function<void()> OnDblClick;
    std::function<void()> OnMouseMove;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct Copy {
        qint64 key = 0; // cacheKey of the picture it was made from
        QImage image;
    };
    class ScaleWorker; // platform/PictureControl.cpp
    void relayout();
    void dropDisplayCopy();
    // Asks for the smooth display copy of the shown picture at size, unless it is there
    // already or in the making; takes a prepared one when there is one.
    void wantDisplayCopy(QSize size);
    bool paintDirect(QPainter& painter, const QRect& drawn);
    QSize preparedSizeFor(QSize picture) const;
    void keepPrepared(Copy copy);
    // Takes the worker's finished copies (queued to the user-interface thread by the worker).
    Q_INVOKABLE void takeScaled();

    QImage m_picture;
    QImage m_display; // display-size copy of m_picture, or null
    qint64 m_displayKey = 0; // cacheKey of the picture m_display is (being) made from
    QSize m_displaySize; // the size it is (being) made at
    bool m_displaySmooth = false;
    bool m_stretch = true;
    bool m_proportional = true;
    TAlign m_align = alClient;
    QList<Copy> m_prepared; // smooth copies of pictures shown or to be shown, newest last
    QList<qint64> m_preparing; // keys of the pictures the worker prepares now
    // Bumped whenever the display copy in the making goes stale; the worker polls it.
    std::atomic<quint64> m_generation { 0 };
    std::unique_ptr<ScaleWorker> m_worker;
};

// The scroll box (platform/ScrollBox.cpp): black, borderless, scroll bars when its content is
// larger than it; mouse tracking on. Keys are left to the window (they do not scroll).
//
// Wheel deltas are accumulated; every full notch of 120 fires OnMouseWheelDown (turned
// towards the user: negative) or OnMouseWheelUp (away: positive). When the handlers report
// not handled (no folder listed) the wheel scrolls the box as usual.
//
// WindowProc is the box's event procedure. It sees every event of the box, of its viewport
// and of its picture control, and starts as DefaultWindowProc, which gives the event its
// normal handling by whichever of the three it was meant for. A replacement (the main
// window's hook) passes every event on to the old procedure first; an event that no
// procedure passes on is swallowed.
class TScrollBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBox(QWidget* parent = nullptr);
    ~TScrollBox() override;

    std::function<void(QEvent* event)> WindowProc;
    void DefaultWindowProc(QEvent* event);

    std::function<void()> OnMouseMove;
    // Each returns true when the step handled the wheel (Handled).
    std::function<bool()> OnMouseWheelDown;
    std::function<bool()> OnMouseWheelUp;

    // Feeds one wheel message's delta (positive: away from the user) to the accumulator;
    // returns whether the wheel was handled (a remainder below a notch counts as handled
    // when the last notch was).
    bool wheel(int delta);
    int wheelAccumulator() const { return m_wheelAccumulator; }

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class Target { Box, Viewport, Picture };
    struct Routing {
        Target target = Target::Box;
        QObject* receiver = nullptr;
        bool passedOn = false;
        bool result = false;
    };
    bool route(Target target, QObject* receiver, QEvent* event);

    Routing m_routing;
    int m_wheelAccumulator = 0;
    bool m_lastWheelHandled = false;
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

// The status bar (platform/StatusBar.cpp): fixed-width panels, text or owner-drawn, a size
// grip, the system's hint font in the button-text colour, and a hint shown as its tooltip.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    ~TStatusBar() override;

    QList<TStatusPanel> Panels;
    void setPanelText(int index, const QString& text);
    QString panelText(int index) const;
    // The drawing rectangle of a panel, in the bar's coordinates: inside the panel's
    // sunken border. The last panel reaches to the size grip.
    QRect panelRect(int index) const;

    QString Hint() const { return m_hint; }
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
