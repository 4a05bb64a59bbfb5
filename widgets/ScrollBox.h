#pragma once

#include <QEvent>
#include <QObject>
#include <QScrollArea>
#include <functional>

// The scroll box (widgets/ScrollBox.cpp): black, borderless, scroll bars when its content is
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
