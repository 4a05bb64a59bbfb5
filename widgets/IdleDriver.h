#pragma once

#include <QObject>
#include <functional>

class QTimer;

// The application's idle event. While armed, OnIdle runs about once a millisecond when the
// event loop has nothing else to do; a pass that leaves Done true disarms the driver until
// wake() is called. The driver never sleeps on the user-interface thread.
//
// A pass that finds nothing to do says how long nothing can change (sleepFor): the driver
// then stays armed but runs no pass until that time is up or wake() is called, whichever
// comes first. So the event loop sleeps while the viewer is at rest, and the pace returns
// with the first event that can give a pass work.
class TApplicationEvents : public QObject {
    Q_OBJECT
public:
    explicit TApplicationEvents(QObject* parent = nullptr);

    std::function<void(bool& Done)> OnIdle;
    // Arms the driver at its full pace, also out of a sleep. Call on the user-interface
    // thread (another thread's event reaches it through that thread's event loop).
    void wake();
    // No pass until milliseconds have passed, or until wake(); a negative value waits for
    // wake() alone. Called by a pass (or between passes) that found nothing to do.
    void sleepFor(int milliseconds);
    // Whether passes go on (at the full pace or after a sleep).
    bool armed() const;
    // Whether the driver sleeps (armed, but no pass due within the next millisecond).
    bool sleeping() const;
    // Milliseconds until the next pass is due (the rest of a sleep, or about 1 at the full
    // pace); -1 when none is due before wake().
    int nextPassIn() const;

private:
    void pass();

    QTimer* m_timer;
    bool m_armed = false;
    bool m_sleeping = false;
    bool m_sleptInPass = false;
};
