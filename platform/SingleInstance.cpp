#include "platform/SingleInstance.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char Magic[4] = { 'V', 'T', 'R', 'O' };
constexpr quint32 Version = 1;

template <class T> T readField(const QByteArray& bytes, qsizetype offset)
{
    T value;
    std::memcpy(&value, bytes.constData() + offset, sizeof value);
    return value;
}

template <class T> void appendField(QByteArray& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

bool isTokenValid(const QByteArray& token)
{
    const qsizetype eq = token.indexOf('=');
    if (eq < 0 || eq + 1 == token.size())
        return false;
    const QByteArray name = token.left(eq);
    if (name != "XDG_ACTIVATION_TOKEN" && name != "DESKTOP_STARTUP_ID")
        return false;
    for (qsizetype i = eq + 1; i < token.size(); ++i)
        if (token[i] < 0x21 || token[i] > 0x7e)
            return false;
    return true;
}

uid_t peerUid(int fd, bool& ok)
{
    ucred cred {};
    socklen_t length = sizeof cred;
    ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred;
    return cred.uid;
}

bool isOwnUser(int fd)
{
    bool ok = false;
    const uid_t uid = peerUid(fd, ok);
    return ok && uid == ::geteuid();
}

} // namespace

// ---- the message ----

QByteArray encodeHandOff(const HandOffMessage& message)
{
    QByteArray bytes;
    bytes.reserve(HandOffHeaderSize + message.data.size() + message.token.size());
    bytes.append(Magic, sizeof Magic);
    appendField<quint32>(bytes, Version);
    appendField<quint64>(bytes, message.dwData);
    appendField<quint32>(bytes, quint32(message.data.size()));
    appendField<quint32>(bytes, quint32(message.token.size()));
    bytes.append(message.data);
    bytes.append(message.token);
    return bytes;
}

HandOffParse parseHandOff(const QByteArray& received, HandOffMessage& message)
{
    // Reject a stranger as soon as its first bytes show it.
    const qsizetype magicSeen = qMin<qsizetype>(received.size(), sizeof Magic);
    if (std::memcmp(received.constData(), Magic, size_t(magicSeen)) != 0)
        return HandOffParse::Malformed;
    if (received.size() < HandOffHeaderSize)
        return HandOffParse::Incomplete;
    const auto version = readField<quint32>(received, 4);
    const auto dwData = readField<quint64>(received, 8);
    const auto cbData = readField<quint32>(received, 16);
    const auto tokenSize = readField<quint32>(received, 20);
    if (version != Version || cbData < 1 || cbData > HandOffMaxData || tokenSize > HandOffMaxToken)
        return HandOffParse::Malformed;
    const qsizetype total = HandOffHeaderSize + qsizetype(cbData) + qsizetype(tokenSize);
    if (received.size() < total)
        return HandOffParse::Incomplete;
    if (received.size() > total)
        return HandOffParse::Malformed;
    if (received.at(HandOffHeaderSize + cbData - 1) != '\0')
        return HandOffParse::Malformed;
    message.dwData = dwData;
    message.data = received.mid(HandOffHeaderSize, cbData);
    message.token = received.mid(HandOffHeaderSize + cbData, tokenSize);
    if (!isTokenValid(message.token))
        message.token.clear();
    return HandOffParse::Complete;
}

QByteArray activationTokenFromEnvironment()
{
    for (const char* name : { "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID" }) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty())
            continue;
        const QByteArray token = QByteArray(name) + '=' + value;
        return token.size() <= qsizetype(HandOffMaxToken) && isTokenValid(token) ? token : QByteArray();
    }
    return QByteArray();
}

// ---- the private directory and the lock ----

bool isPrivateDirectory(const QByteArray& path, uid_t uid)
{
    struct stat st { };
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 07777) == 0700;
}

QByteArray privateDirectory(const QByteArray& runtimeDir, const QByteArray& tempRoot, uid_t uid)
{
    QByteArray runtime = runtimeDir;
    while (runtime.size() > 1 && runtime.endsWith('/'))
        runtime.chop(1);
    if (runtime.startsWith('/') && isPrivateDirectory(runtime, uid))
        return runtime;
    const QByteArray own = tempRoot + "/vantiro-" + QByteArray::number(uint(uid));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return QByteArray();
    // Whoever made it: it must be a directory of ours that nobody else can enter.
    return isPrivateDirectory(own, uid) ? own : QByteArray();
}

QByteArray privateDirectory()
{
    return privateDirectory(qgetenv("XDG_RUNTIME_DIR"), QByteArrayLiteral("/tmp"), ::geteuid());
}

SingleInstance::SingleInstance(const QByteArray& directory)
    : m_directory(directory)
{
    if (directory.isEmpty()) {
        m_state = Unguarded;
        return;
    }
    // Close-on-exec: a program started from the viewer must not keep the lock after us.
    const QByteArray lockPath = directory + "/UniqueName";
    m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_state = First;
        return;
    }
    // Held by another instance, or the lock could not be taken at all: either way this start
    // hands off, as a failed creation of the named mutex does.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_state = Running;
}

SingleInstance::~SingleInstance()
{
    release();
}

QByteArray SingleInstance::socketPath() const
{
    return m_directory.isEmpty() ? QByteArray() : m_directory + "/TMainForm";
}

void SingleInstance::release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}

// ---- the sender ----

bool sendHandOff(const QByteArray& socketPath, const HandOffMessage& message)
{
    sockaddr_un address {};
    if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int rc;
    do
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (rc != 0 && errno == EINTR);
    bool answered = false;
    if (rc == 0 && isOwnUser(fd)) {
        const QByteArray bytes = encodeHandOff(message);
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sent += n;
        }
        if (sent == bytes.size()) {
            // No time limit: the receiver answers once it has opened the file. A receiver
            // that dies closes the connection, which ends the wait at once.
            char answer = 0;
            ssize_t n;
            do
                n = ::recv(fd, &answer, 1, 0);
            while (n < 0 && errno == EINTR);
            answered = n == 1;
        }
    }
    ::close(fd);
    return answered;
}

// ---- the receiver ----

namespace {

// A connection that sends nothing useful for this long is dropped, so a stray client cannot
// hold resources; a real sender writes its whole request at once.
constexpr int StallMs = 10000;
// Connections waiting to be accepted before the system refuses new ones.
constexpr int Backlog = 50;
// When the process is out of descriptors a pending connection cannot be taken; accepting pauses
// this long instead of spinning on a listening socket that stays readable.
constexpr int AcceptPauseMs = 100;

// The socket file's mode: connecting needs write permission, and only this user has any.
constexpr mode_t SocketMode = 0700;

// One connection of the hand-off server, from accept to answer. It owns its descriptor, which
// is non-blocking, and reads or writes only when the event loop says it can.
class HandOffConnection : public QObject {
public:
    HandOffConnection(int fd, HandOffServer::Handler handler, QObject* parent)
        : QObject(parent)
        , m_fd(fd)
        , m_handler(std::move(handler))
        , m_read(fd, QSocketNotifier::Read)
        , m_write(fd, QSocketNotifier::Write)
    {
        m_write.setEnabled(false);
        connect(&m_read, &QSocketNotifier::activated, this, &HandOffConnection::receive);
        connect(&m_write, &QSocketNotifier::activated, this, &HandOffConnection::answer);
        m_stall.setSingleShot(true);
        connect(&m_stall, &QTimer::timeout, this, &HandOffConnection::finish);
        m_stall.start(StallMs);
        // The request may be there already: look at once rather than wait for a notification.
        QMetaObject::invokeMethod(this, &HandOffConnection::receive, Qt::QueuedConnection);
    }

    ~HandOffConnection() override
    {
        m_read.setEnabled(false);
        m_write.setEnabled(false);
        ::close(m_fd);
    }

private:
    void receive()
    {
        if (m_handling || m_finished)
            return;
        HandOffParse parse = HandOffParse::Incomplete;
        HandOffMessage message;
        bool ended = false;
        for (;;) {
            char buffer[16 * 1024];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0) {
                ended = true; // closed by the peer, or broken
                break;
            }
            m_received.append(buffer, n);
            // Looked at after every piece: a stranger is turned away on its first bytes, and
            // no request grows beyond its limits.
            parse = parseHandOff(m_received, message);
            if (parse == HandOffParse::Malformed) {
                finish();
                return;
            }
        }
        if (parse == HandOffParse::Complete)
            handle(message);
        else if (ended)
            finish(); // closed before the end of the request
    }

    void handle(const HandOffMessage& message)
    {
        m_stall.stop();
        m_read.setEnabled(false);
        m_handling = true;
        noteHandOff("kind=" + QByteArray::number(message.dwData) + " data=" + message.data.toHex()
            + " token=" + message.token);
        // Opening the file may serve events (and so other connections, or the end of the
        // server and this connection with it) before it returns.
        const QPointer<HandOffConnection> alive(this);
        if (message.dwData == HandOffKind && m_handler) {
            const HandOffServer::Handler handler = m_handler;
            handler(message);
        }
        if (!alive)
            return;
        m_handling = false;
        answer();
    }

    // Writes the one-byte answer, then ends the connection. A peer that does not read cannot
    // hold the user-interface thread: when the byte does not fit, the write waits for the event
    // loop, under the same time limit as the request.
    void answer()
    {
        if (m_finished)
            return;
        const char zero = 0;
        ssize_t n;
        do
            n = ::send(m_fd, &zero, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_write.setEnabled(true);
            if (!m_stall.isActive())
                m_stall.start(StallMs);
            return;
        }
        finish(); // answered, or the peer is gone
    }

    void finish()
    {
        if (m_handling || m_finished)
            return; // handle() ends the connection when the handler returns
        m_finished = true;
        m_stall.stop();
        m_read.setEnabled(false);
        m_write.setEnabled(false);
        deleteLater();
    }

    int m_fd;
    HandOffServer::Handler m_handler;
    QSocketNotifier m_read;
    QSocketNotifier m_write;
    QTimer m_stall;
    QByteArray m_received;
    bool m_handling = false;
    bool m_finished = false;
};

} // namespace

HandOffServer::HandOffServer(QByteArray socketPath, Handler handler, QObject* parent)
    : QObject(parent)
    , m_path(std::move(socketPath))
    , m_handler(std::move(handler))
{
}

HandOffServer::~HandOffServer()
{
    close();
}

bool HandOffServer::listen()
{
    close();
    sockaddr_un address {};
    if (m_path.isEmpty() || size_t(m_path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));

    ::unlink(m_path.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // The mode given to the socket before it is bound is what the file is created with (less
    // the umask), so it is never open to others, not even for a moment; the chmod afterwards
    // makes it exact whatever the umask took away.
    const bool listening = ::fchmod(fd, SocketMode) == 0
        && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::chmod(m_path.constData(), SocketMode) == 0 && ::listen(fd, Backlog) == 0;
    if (!listening) {
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE)
            ::unlink(m_path.constData());
        return false;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HandOffServer::acceptPending);
    noteHandOff("listening");
    return true;
}

void HandOffServer::close()
{
    if (m_fd < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_path.constData());
}

void HandOffServer::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                m_notifier->setEnabled(false);
                QTimer::singleShot(
                    AcceptPauseMs, m_notifier, [notifier = m_notifier] { notifier->setEnabled(true); });
            }
            return; // EAGAIN: nobody else is waiting
        }
        if (!isOwnUser(fd)) {
            ::close(fd);
            continue;
        }
        new HandOffConnection(fd, m_handler, this);
    }
}

void activateWithToken(QWidget* window, const QByteArray& token)
{
    // The window system takes the token from the environment while the activation request is
    // made; it is removed again so that programs started later do not inherit it.
    const qsizetype eq = token.indexOf('=');
    QByteArray name;
    if (eq > 0) {
        const QString platform = QGuiApplication::platformName();
        const QByteArray tokenName = token.left(eq);
        if ((tokenName == "XDG_ACTIVATION_TOKEN" && platform.startsWith(QLatin1String("wayland")))
            || (tokenName == "DESKTOP_STARTUP_ID" && platform == QLatin1String("xcb")))
            name = tokenName;
    }
    if (!name.isEmpty())
        qputenv(name.constData(), token.mid(eq + 1));
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    if (!name.isEmpty())
        qunsetenv(name.constData());
}

void noteHandOff(const QByteArray& line)
{
    const QString path = qEnvironmentVariable("VANTIRO_HANDOFF_LOG");
    if (path.isEmpty())
        return;
    QFile log(path);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(line + '\n');
}
