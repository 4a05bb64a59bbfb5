#include "platform/Shell.h"

#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kPollMs = 200; // only where the system cannot signal a child's end

// An address with a scheme ("file:", "https:") as it stands; anything else is a path. An
// address is read as QUrl writes it (QUrl::toString()), blanks and other characters left
// decoded, so the address the About box shows is the one it opens.
QUrl documentUrl(const QString& pathOrUrl)
{
    if (!pathOrUrl.startsWith(QLatin1Char('/'))) {
        const QUrl url(pathOrUrl, QUrl::TolerantMode);
        if (url.isValid() && url.scheme().size() > 1)
            return url;
    }
    return QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
}

// Starts program with its arguments, all as the bytes the system takes, no shell; the process
// id, or -1.
pid_t spawn(const QByteArray& file, const QList<QByteArray>& arguments)
{
    std::vector<char*> argv { const_cast<char*>(file.constData()) };
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with no signal blocked and SIGPIPE at its default, whatever this
    // thread has.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, file.constData(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

// Reaps the child when it has ended; true then, with opened set from its exit status.
bool reaped(pid_t pid, bool& opened)
{
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == 0)
        return false;
    opened = r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return true;
}

// Watches the child on the user-interface thread: through a process descriptor, which turns
// readable when the child ends, or else by polling. The watch belongs to the application
// object, so it ends with it and leaves the child running.
void watch(pid_t pid, IShell::OpenDone done)
{
    QObject* app = QCoreApplication::instance();
#ifdef SYS_pidfd_open
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
#else
    const int fd = -1;
#endif
    if (fd >= 0) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd, pid, done] {
            bool opened = false;
            if (!reaped(pid, opened))
                return;
            notifier->setEnabled(false);
            notifier->deleteLater();
            ::close(fd);
            if (done)
                done(opened);
        });
        return;
    }
    auto* timer = new QTimer(app);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, done] {
        bool opened = false;
        if (!reaped(pid, opened))
            return;
        timer->stop();
        timer->deleteLater();
        if (done)
            done(opened);
    });
    timer->start(kPollMs);
}

} // namespace

QByteArray openerArgument(const QString& pathOrUrl)
{
    if (pathOrUrl.isEmpty())
        return QByteArray();
    const QUrl url = documentUrl(pathOrUrl);
    if (!url.isLocalFile())
        return url.toString(QUrl::FullyEncoded).toUtf8();
    // A path goes as its bytes: a URL would lose those of a name that is not UTF-8.
    return fileNameToBytes(pathOrUrl.startsWith(QLatin1Char('/')) ? pathOrUrl : url.toLocalFile());
}

bool DesktopShell::openDocument(const QString& pathOrUrl, OpenDone done)
{
    const QByteArray argument = openerArgument(pathOrUrl);
    if (argument.isEmpty())
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    const pid_t pid = spawn(fileNameToBytes(opener), { argument });
    if (pid < 0)
        return false;
    watch(pid, std::move(done));
    return true;
}

bool DesktopShell::startProgram(const QString& program, const QStringList& arguments)
{
    // Started directly with the arguments as their bytes (an image's name may not be UTF-8),
    // and left to run; false when it could not be started at all. Its end is only reaped.
    if (program.isEmpty())
        return false;
    QList<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes << fileNameToBytes(argument);
    const pid_t pid = spawn(fileNameToBytes(program), bytes);
    if (pid < 0)
        return false;
    watch(pid, nullptr);
    return true;
}
