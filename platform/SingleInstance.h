#pragma once

// One running viewer per user, and the hand-off of a second start's argument to it.
//
// The lock "UniqueName" is an exclusive flock on a file of that name in a directory private to
// the user; the process that holds it is the running instance, and the end of the process
// releases it. Next to it, the running instance listens on the local socket "TMainForm" once
// its main window exists. A second start connects, sends one request and blocks until the
// receiver has handled it (opened the file) and answered.
//
// The request, in host byte order (both ends run on this machine):
//
//     offset  size  field
//     0       4     magic "VTRO"
//     4       4     version, 1
//     8       8     dwData: the kind; 998877 carries a file to open
//     16      4     cbData: the data's length, 1 to HandOffMaxData
//     20      4     the activation token's length, 0 to HandOffMaxToken
//     24      ...   cbData data bytes; the last one is a zero byte
//     ...     ...   the activation token: "XDG_ACTIVATION_TOKEN=<value>" or
//                   "DESKTOP_STARTUP_ID=<value>", printable ASCII; or nothing
//
// The answer is one zero byte. The receiver ignores a request that is malformed (wrong magic or
// version, sizes out of range, data without its closing zero, bytes beyond the stated length,
// a connection that closes or stalls before the end) by closing the connection unanswered; a
// well-formed request of another kind is answered and otherwise ignored; a token of another
// form is dropped from an otherwise valid request. A peer of another user id is refused, in
// both directions.

#include <QByteArray>
#include <QObject>
#include <functional>
#include <sys/types.h>

class QSocketNotifier;
class QWidget;

constexpr quint64 HandOffKind = 998877;
constexpr quint32 HandOffMaxData = 64 * 1024;
constexpr quint32 HandOffMaxToken = 1024;
constexpr qsizetype HandOffHeaderSize = 24;

struct HandOffMessage {
    quint64 dwData = 0;
    QByteArray data; // cbData bytes, the closing zero included
    QByteArray token; // "NAME=value", or empty
};

// The hand-off record of a second start as the main window receives it (WMCopyData): the
// request's dwData and its data bytes.
struct COPYDATASTRUCT {
    quint64 dwData = 0;
    quint32 cbData = 0;
    const void* lpData = nullptr;
};

QByteArray encodeHandOff(const HandOffMessage& message);

enum class HandOffParse { Incomplete, Complete, Malformed };
// Looks at the bytes received so far on one connection.
HandOffParse parseHandOff(const QByteArray& received, HandOffMessage& message);

// The activation token that the desktop gave this process: XDG_ACTIVATION_TOKEN, else
// DESKTOP_STARTUP_ID, as "NAME=value"; empty when there is none or it is not printable ASCII.
QByteArray activationTokenFromEnvironment();

// True when path is a directory (not a symbolic link) owned by uid with mode 0700.
bool isPrivateDirectory(const QByteArray& path, uid_t uid);
// The user's private directory: runtimeDir when it is private, else tempRoot/vantiro-<uid>
// (created 0700 when missing). Empty when neither can be trusted.
QByteArray privateDirectory(const QByteArray& runtimeDir, const QByteArray& tempRoot, uid_t uid);
// The same for this process: $XDG_RUNTIME_DIR, /tmp, the effective user id.
QByteArray privateDirectory();

class SingleInstance {
public:
    enum State {
        First, // this process holds the lock: start normally and serve hand-offs
        Running, // the lock is held elsewhere (or could not be taken): hand off and end
        Unguarded, // no private directory can be trusted: run alone, with no lock and no socket
    };

    // Takes the lock in directory (empty: Unguarded).
    explicit SingleInstance(const QByteArray& directory);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    State state() const { return m_state; }
    // directory + "/TMainForm"; empty when Unguarded.
    QByteArray socketPath() const;
    // Gives the lock up (idempotent).
    void release();

private:
    QByteArray m_directory;
    int m_fd = -1;
    State m_state = Unguarded;
};

// The second start's side, in plain POSIX calls (no application object needed): connects,
// checks that the listener runs as the same user, sends message and waits for the answer, as
// long as the receiver takes. False when nobody listens, the listener is another user, or the
// connection ends unanswered.
bool sendHandOff(const QByteArray& socketPath, const HandOffMessage& message);

// The running instance's side, in plain POSIX calls driven by the event loop: the socket file
// is open to this user only, several connections are served at once, and none of them can block
// the user-interface thread. User-interface thread only. Every complete request is noted in
// the file named by $VANTIRO_HANDOFF_LOG when that is set (a test aid: "listening" once
// listening, then one line per request: "kind=<dwData> data=<hex> token=<token>").
class HandOffServer : public QObject {
    Q_OBJECT
public:
    // handler runs for each valid request of kind HandOffKind, before the answer is sent; it
    // must not throw (run its body through the error guard).
    using Handler = std::function<void(const HandOffMessage& message)>;

    HandOffServer(QByteArray socketPath, Handler handler, QObject* parent = nullptr);
    ~HandOffServer() override;

    // Removes a socket file left by an instance that ended without cleaning up (the caller
    // holds the lock, so nobody listens there) and listens. False when listening fails.
    bool listen();
    // Stops listening and removes the socket file.
    void close();

private:
    void acceptPending();

    QByteArray m_path;
    Handler m_handler;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

// Brings window to the front and activates it, with the activation token of a hand-off
// request when it has one for this window system.
void activateWithToken(QWidget* window, const QByteArray& token);

// Appends one line to $VANTIRO_HANDOFF_LOG when it is set.
void noteHandOff(const QByteArray& line);
