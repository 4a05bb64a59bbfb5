#include "widgets/Timer.h"

#include <QTimer>

TTimer::TTimer(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer();
    });
}

void TTimer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    update();
}

void TTimer::setInterval(quint32 milliseconds)
{
    m_interval = milliseconds;
    update();
}

void TTimer::update()
{
    // QTimer fires continuously at 0 ms; a timer of interval 0 must never fire. Intervals above
    // what QTimer takes are held at its maximum.
    if (m_enabled && m_interval > 0) {
        m_timer->start(int(qMin<quint32>(m_interval, quint32(std::numeric_limits<int>::max()))));
    } else {
        m_timer->stop();
    }
}
