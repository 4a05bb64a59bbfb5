#include "widgets/ScrollBox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {
constexpr int kWheelDelta = 120; // one notch
}

TScrollBox::TScrollBox(QWidget* parent)
    : QScrollArea(parent)
{
    WindowProc = [this](QEvent* e) { DefaultWindowProc(e); };
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::Base, Qt::black);
    setPalette(pal);
    setBackgroundRole(QPalette::Window);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

TScrollBox::~TScrollBox()
{
    // Events of the teardown get the box's own handling only.
    WindowProc = nullptr;
    OnMouseMove = nullptr;
    OnMouseWheelDown = nullptr;
    OnMouseWheelUp = nullptr;
}

bool TScrollBox::route(Target target, QObject* receiver, QEvent* event)
{
    const Routing outer = m_routing; // an event may arrive while another one is handled
    m_routing = Routing { target, receiver, false, false };
    if (WindowProc)
        WindowProc(event);
    else
        DefaultWindowProc(event);
    const Routing done = m_routing;
    m_routing = outer;
    // An event that no procedure passed on is swallowed. One of the picture control that was
    // passed on has been delivered already.
    if (!done.passedOn || target == Target::Picture)
        return true;
    return done.result;
}

void TScrollBox::DefaultWindowProc(QEvent* event)
{
    m_routing.passedOn = true;
    switch (m_routing.target) {
    case Target::Box:
        m_routing.result = QScrollArea::event(event);
        break;
    case Target::Viewport:
        m_routing.result = QScrollArea::viewportEvent(event);
        break;
    case Target::Picture:
        m_routing.result = m_routing.receiver->event(event);
        break;
    }
}

bool TScrollBox::event(QEvent* event)
{
    return route(Target::Box, this, event);
}

bool TScrollBox::viewportEvent(QEvent* event)
{
    return route(Target::Viewport, viewport(), event);
}

bool TScrollBox::eventFilter(QObject* watched, QEvent* event)
{
    // The scroll area watches its content widget to keep the scroll bars in step with it;
    // that comes first, then the event goes through the box's procedure.
    const bool filtered = QScrollArea::eventFilter(watched, event);
    if (watched != widget() || filtered)
        return filtered;
    return route(Target::Picture, watched, event);
}

bool TScrollBox::wheel(int delta)
{
    m_wheelAccumulator += delta;
    bool fired = false;
    bool handled = false;
    while (qAbs(m_wheelAccumulator) >= kWheelDelta) {
        const bool towardsUser = m_wheelAccumulator < 0;
        m_wheelAccumulator += towardsUser ? kWheelDelta : -kWheelDelta;
        fired = true;
        const std::function<bool()>& step = towardsUser ? OnMouseWheelDown : OnMouseWheelUp;
        m_lastWheelHandled = step && step();
        handled = handled || m_lastWheelHandled;
    }
    return fired ? handled : m_lastWheelHandled;
}

void TScrollBox::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta != 0 && wheel(delta)) {
        event->accept();
        return;
    }
    QScrollArea::wheelEvent(event);
}

// Presses end at the box (the viewport's included): its procedure has seen them, and must
// not see them again from a parent.
void TScrollBox::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void TScrollBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void TScrollBox::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (OnMouseMove)
        OnMouseMove();
}

void TScrollBox::keyPressEvent(QKeyEvent* event)
{
    // The box does not scroll by keys: they belong to the window's key handling.
    event->ignore();
}
