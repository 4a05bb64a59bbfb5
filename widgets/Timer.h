#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>

class QTimer;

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
