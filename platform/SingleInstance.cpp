#include "platform/SingleInstance.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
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

// One connection of the hand-off server, from accept to answer.
class HandOffConnection : public QObject {
public:
    HandOffConnection(QLocalSocket* socket, HandOffServer::Handler handler, QObject* parent)
        : QObject(parent)
        , m_socket(socket)
        , m_handler(std::move(handler))
    {
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, &HandOffConnection::receive);
        connect(socket, &QLocalSocket::disconnected, this, &HandOffConnection::finish);
        m_stall.setSingleShot(true);
        connect(&m_stall, &QTimer::timeout, this, &HandOffConnection::finish);
        m_stall.start(StallMs);
        if (socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, &HandOffConnection::receive, Qt::QueuedConnection);
    }

private:
    void receive()
    {
        if (m_handling || m_done)
            return;
        m_received += m_socket->readAll();
        HandOffMessage message;
        switch (parseHandOff(m_received, message)) {
        case HandOffParse::Incomplete:
            return;
        case HandOffParse::Malformed:
            finish();
            return;
        case HandOffParse::Complete:
            handle(message);
            return;
        }
    }

    void handle(const HandOffMessage& message)
    {
        m_stall.stop();
        m_handling = true;
        noteHandOff("kind=" + QByteArray::number(message.dwData) + " data=" + message.data.toHex()
            + " token=" + message.token);
        // Opening the file may serve events (and so other connections) before it returns.
        if (message.dwData == HandOffKind && m_handler)
            m_handler(message);
        m_handling = false;
        m_done = true;
        if (m_socket->state() == QLocalSocket::ConnectedState) {
            m_socket->write("\0", 1);
            m_socket->disconnectFromServer(); // once the answer is written
        }
        if (m_socket->state() == QLocalSocket::UnconnectedState)
            finish();
    }

    void finish()
    {
        if (m_handling || m_finished)
            return; // handle() ends the connection when the handler returns
        m_finished = true;
        m_stall.stop();
        m_done = true;
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
    }

    QLocalSocket* m_socket;
    HandOffServer::Handler m_handler;
    QByteArray m_received;
    QTimer m_stall;
    bool m_handling = false;
    bool m_done = false;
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
    ::unlink(m_path.constData());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &HandOffServer::acceptPending);
    // A full path: a bare name would land in the shared temporary folder.
    if (!m_server->listen(QFile::decodeName(m_path))) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    noteHandOff("listening");
    return true;
}

void HandOffServer::close()
{
    if (!m_server)
        return;
    m_server->close(); // removes the socket file
    delete m_server;
    m_server = nullptr;
}

void HandOffServer::acceptPending()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!isOwnUser(int(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new HandOffConnection(socket, m_handler, this);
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
