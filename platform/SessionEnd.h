#pragma once

// The end of a session as the system announces it: SIGTERM (a logout, a shutdown), SIGHUP (the
// terminal closed) and SIGINT (Ctrl+C). Each is turned into a call on the user-interface
// thread instead of ending the process where it stands, so that the program can close its
// window the way the user would and leave nothing behind.
//
// The handler only writes one byte into a pipe of the object's own (async-signal-safe); a
// socket notifier reads it in the event loop and runs the callback, once per signal
// delivered while the loop runs. Signals that arrive before the loop runs wait in the pipe.
// The handlers stay installed until the object goes; then the default dispositions come back.
// One object at a time per process. Threads: construction, the callback and destruction run
// on the user-interface thread.

#include <QObject>
#include <functional>

class QSocketNotifier;

class SessionEnd : public QObject {
    Q_OBJECT
public:
    // Installs the handlers. When the pipe cannot be made, nothing is installed and the
    // signals keep their default effect.
    explicit SessionEnd(std::function<void(int signal)> onEnd, QObject* parent = nullptr);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    bool installed() const { return m_read >= 0; }

private:
    void readPending();

    std::function<void(int)> m_onEnd;
    int m_read = -1;
    int m_write = -1;
    QSocketNotifier* m_notifier = nullptr;
};
