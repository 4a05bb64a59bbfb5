#pragma once

// The thread class's synchronous call, and the signal that lets the user-interface thread
// sleep in a wait for the loader yet wake as soon as the loader needs it or has finished.
//
// Synchronize queues a call for the user-interface thread and blocks the calling thread
// until the call has run there. The user-interface thread runs the queued calls in
// CheckSynchronize, which the idle driver calls after every pass, every wait for the loader
// calls on each round, and a wake signal's event-loop call can make. So the
// user-interface thread must never block on a loader (QThread::wait) while that loader
// may still be inside Synchronize: it waits by serving instead.
//
// Everything here uses standard mutexes and condition variables, so thread checkers see
// every hand-over between the two threads.

#include <QSocketNotifier>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// A wake-up for one waiting thread. A notification that arrives while nobody waits is kept
// and ends the next wait at once; spurious early ends are harmless to callers that loop.
//
// It can also wake the user-interface thread's event loop: after wakeEventLoop(call), every
// notification also makes that loop run call soon (several may fold into one call). The
// notifying thread only writes to an event file descriptor; it touches no Qt object, so the
// hand-over stays one that thread checkers see.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void notify();
    // Sleeps until notified or until the time is up, and consumes the notification.
    void waitFor(int milliseconds);
    // Called on the user-interface thread before any thread may notify: from now on each
    // notification runs call there, through that thread's event loop.
    void wakeEventLoop(std::function<void()> call);

private:
    void eventLoopWoken();

    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_pending = false;
    int m_eventFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_eventLoopCall;
};

// Runs call on the user-interface thread and returns when it has run there; an error that
// call raises is raised again here. wake, when set, is notified once the call is queued, so
// a waiting user-interface thread wakes to serve it. Called on the user-interface thread
// itself, it runs call directly.
void Synchronize(const std::function<void()>& call, WakeSignal* wake);

// Runs every queued call, each on this thread. Does nothing on any thread but the
// user-interface thread. Returns the number of calls it ran.
int CheckSynchronize();
