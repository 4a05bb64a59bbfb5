#include "platform/Synchronize.h"

#include <QCoreApplication>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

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

WakeSignal::WakeSignal() = default;

WakeSignal::~WakeSignal()
{
    m_notifier.reset();
    if (m_eventFd >= 0)
        ::close(m_eventFd);
}

void WakeSignal::notify()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = true;
    }
    m_condition.notify_all();
    // Set before any notifying thread was started, and never changed after.
    if (m_eventFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_eventFd, &one, sizeof one);
    }
}

void WakeSignal::wakeEventLoop(std::function<void()> call)
{
    m_eventLoopCall = std::move(call);
    if (m_eventFd >= 0)
        return;
    m_eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_eventFd < 0)
        return; // no descriptor: waits still end on the condition, the idle driver's poll remains
    m_notifier = std::make_unique<QSocketNotifier>(m_eventFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { eventLoopWoken(); });
}

void WakeSignal::eventLoopWoken()
{
    quint64 count = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_eventFd, &count, sizeof count);
    if (m_eventLoopCall)
        m_eventLoopCall();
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
