#include "platform/Components.h"

#include <QTimer>

TApplicationEvents::TApplicationEvents(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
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
    if (done)
        m_timer->stop();
}
