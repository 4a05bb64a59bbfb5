#include "widgets/IdleDriver.h"

#include "platform/Synchronize.h"

#include <QTimer>

TApplicationEvents::TApplicationEvents(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // A 1 ms precise timer: Qt runs timers only when the queue has nothing more urgent, and the
    // user-interface thread never sleeps in the pass itself.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(1);
    connect(m_timer, &QTimer::timeout, this, &TApplicationEvents::pass);
}

void TApplicationEvents::wake()
{
    if (!m_timer->isActive())
        m_timer->start();
}

bool TApplicationEvents::armed() const
{
    return m_timer->isActive();
}

void TApplicationEvents::pass()
{
    bool done = true;
    if (OnIdle)
        OnIdle(done);
    // At the end of every idle call, run the calls a loader thread has queued for this
    // thread. While a loader runs the list is not empty, so the driver
    // stays armed and a loader never waits longer than about a millisecond.
    CheckSynchronize();
    if (done)
        m_timer->stop();
}
