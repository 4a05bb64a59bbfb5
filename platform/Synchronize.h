#pragma once

// The thread class's synchronous call, and the signal that lets the user-interface thread
// sleep in a wait for the loader yet wake as soon as the loader needs it or has finished.
//
// Synchronize queues a call for the user-interface thread and blocks the calling thread
// until the call has run there. The user-interface thread runs the queued calls in
// CheckSynchronize, which each queued call asks of that thread's event loop, the idle driver
// calls after every pass and every wait for the loader calls on each round. So the
// user-interface thread must never block on a loader (QThread::wait) while that loader
// may still be inside Synchronize: it waits by serving instead.
//
// Everything here uses standard mutexes and condition variables, so thread checkers see
// every hand-over between the two threads.

#include <condition_variable>
#include <functional>
#include <mutex>

// A wake-up for one waiting thread. A notification that arrives while nobody waits is kept
// and ends the next wait at once; spurious early ends are harmless to callers that loop.
class WakeSignal {
public:
    void notify();
    // Sleeps until notified or until the time is up, and consumes the notification.
    void waitFor(int milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_pending = false;
};

// Runs call on the user-interface thread and returns when it has run there; an error that
// call raises is raised again here. wake, when set, is notified once the call is queued, so
// a waiting user-interface thread wakes to serve it. Called on the user-interface thread
// itself, it runs call directly.
void Synchronize(const std::function<void()>& call, WakeSignal* wake);

// Runs every queued call, each on this thread. Does nothing on any thread but the
// user-interface thread. Returns the number of calls it ran.
int CheckSynchronize();
