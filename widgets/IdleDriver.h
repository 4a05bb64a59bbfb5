#pragma once

#include <QObject>
#include <functional>

class QTimer;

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
