#include "widgets/IdleDriver.h"

#include "platform/Synchronize.h"

#include <QTimer>

#include <algorithm>

TApplicationEvents::TApplicationEvents(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // A precise timer: Qt runs timers only when the queue has nothing more urgent, and the
    // user-interface thread never sleeps in the pass itself. Its interval is 1 ms at the full
    // pace, or the length of a sleep.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(1);
    connect(m_timer, &QTimer::timeout, this, &TApplicationEvents::pass);
}

void TApplicationEvents::wake()
{
    m_armed = true;
    if (m_sleeping || !m_timer->isActive()) {
        m_sleeping = false;
        // The first pass is due at once: a 1 ms wait would cost the thread one more sleep and
        // wake-up for each event that ends a rest. The pass itself returns to the 1 ms pace.
        m_timer->start(0);
    }
}

void TApplicationEvents::sleepFor(int milliseconds)
{
    m_armed = true;
    m_sleeping = true;
    m_sleptInPass = true;
    if (milliseconds < 0)
        m_timer->stop();
    else
        m_timer->start(std::max(milliseconds, 1));
}

bool TApplicationEvents::armed() const
{
    return m_armed;
}

bool TApplicationEvents::sleeping() const
{
    return m_armed && m_sleeping;
}

int TApplicationEvents::nextPassIn() const
{
    return m_timer->isActive() ? m_timer->remainingTime() : -1;
}

void TApplicationEvents::pass()
{
    m_sleptInPass = false;
    if (m_timer->interval() == 0)
        m_timer->setInterval(1);
    bool done = true;
    if (OnIdle)
        OnIdle(done);
    // At the end of every idle call, run the calls a loader thread has queued for this
    // thread (while the driver sleeps, the loader's signal has them served).
    CheckSynchronize();
    if (done) {
        m_timer->stop();
        m_armed = false;
        m_sleeping = false;
    } else if (!m_sleptInPass && m_sleeping) {
        // A pass that found work (or stopped short on an error) goes back to the full pace.
        m_sleeping = false;
        m_timer->start(1);
    }
}
