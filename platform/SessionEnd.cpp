#include "platform/SessionEnd.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = { SIGTERM, SIGHUP, SIGINT };

// The write end of the live object's pipe, for the handler; -1 while there is none.
volatile sig_atomic_t g_pipe = -1;

extern "C" void onSignal(int signal)
{
    // Only async-signal-safe calls here; errno is the interrupted code's.
    const int saved = errno;
    const int fd = g_pipe;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // A full pipe already holds enough wake-ups: a lost byte changes nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

SessionEnd::SessionEnd(std::function<void(int)> onEnd, QObject* parent)
    : QObject(parent)
    , m_onEnd(std::move(onEnd))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_read = fds[0];
    m_write = fds[1];
    g_pipe = m_write;
    m_notifier = new QSocketNotifier(m_read, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionEnd::readPending);

    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

SessionEnd::~SessionEnd()
{
    if (m_read < 0)
        return;
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
    g_pipe = -1;
    delete m_notifier;
    ::close(m_read);
    ::close(m_write);
}

void SessionEnd::readPending()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(m_read, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            if (m_onEnd)
                m_onEnd(bytes[i]);
    }
}
