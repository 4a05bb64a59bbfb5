#include "platform/Synchronize.h"

#include <QCoreApplication>
#include <QThread>

#include <deque>
#include <exception>

namespace {

struct Request {
    const std::function<void()>* call;
    std::exception_ptr error;
    bool done = false;
};

// The queue of calls waiting for the user-interface thread. Each Request lives on the stack
// of the thread that queued it, which blocks until done is set.
struct Queue {
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<Request*> pending;
};

Queue& queue()
{
    static Queue q;
    return q;
}

bool onUserInterfaceThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void WakeSignal::notify()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = true;
    }
    m_condition.notify_all();
}

void WakeSignal::waitFor(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_condition.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_pending; });
    m_pending = false;
}

void Synchronize(const std::function<void()>& call, WakeSignal* wake)
{
    if (onUserInterfaceThread()) {
        call();
        return;
    }
    Queue& q = queue();
    Request request { &call, nullptr, false };
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.pending.push_back(&request);
    }
    if (wake)
        wake->notify();
    // Ask the user-interface thread's event loop to serve the queue, so the call runs soon
    // even while nothing else on that thread is paced (an idle driver at rest, a dialog).
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    {
        std::unique_lock<std::mutex> lock(q.mutex);
        q.finished.wait(lock, [&] { return request.done; });
    }
    if (request.error)
        std::rethrow_exception(request.error);
}

int CheckSynchronize()
{
    if (!onUserInterfaceThread())
        return 0;
    Queue& q = queue();
    int ran = 0;
    for (;;) {
        Request* request;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.pending.empty())
                break;
            request = q.pending.front();
            q.pending.pop_front();
        }
        std::exception_ptr error;
        try {
            (*request->call)();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            request->error = error;
            request->done = true;
        }
        q.finished.notify_all();
        ++ran;
    }
    return ran;
}
