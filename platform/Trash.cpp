#include "platform/Trash.h"

#include "platform/Exceptions.h"
#include "platform/FileBytes.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names tried for one file: NAME, then NAME with .2, .3, ... before its extension. Every one
// taken (by records or files of other programs) refuses the file rather than trying on.
constexpr int kNamesTried = 1000;

QString trashError(const QString& fileName)
{
    return QCoreApplication::translate(
        "Errors", "ファイル「%1」をごみ箱に移せませんでした。ファイルはそのまま残っています。")
        .arg(shownFileName(fileName));
}

QString restoreError(const QString& fileName, const QString& why)
{
    return QCoreApplication::translate("Errors", "ファイル「%1」をごみ箱から元に戻せませんでした (%2)。")
        .arg(shownFileName(fileName), why);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// A folder there (made with mode when missing) that is a folder, not a link to one.
bool haveFolder(const QByteArray& path, mode_t mode)
{
    if (::mkdir(path.constData(), mode) != 0 && errno != EEXIST)
        return false;
    struct stat st { };
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct TrashFolder {
    QByteArray dir; // holds files/ and info/
    QByteArray top; // where a relative Path starts; empty: Path is written absolute
};

bool haveTrashFolders(const QByteArray& dir)
{
    return haveFolder(joined(dir, "files"), 0700) && haveFolder(joined(dir, "info"), 0700);
}

// The home trash, made when missing, as a desktop makes it.
std::optional<TrashFolder> homeTrash()
{
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    if (!dataHome.startsWith('/')) {
        const QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/'))
            return std::nullopt;
        dataHome = joined(home, ".local/share");
    }
    if (!QDir().mkpath(QFile::decodeName(dataHome)))
        return std::nullopt;
    const QByteArray dir = joined(dataHome, "Trash");
    if (!haveFolder(dir, 0700) || !haveTrashFolders(dir))
        return std::nullopt;
    return TrashFolder { dir, {} };
}

// The top of the file system that holds folder (of device dev): the last folder walking up
// that is still on it.
QByteArray mountTop(const QByteArray& folder, dev_t dev)
{
    char real[PATH_MAX];
    if (!::realpath(folder.constData(), real))
        return {};
    QByteArray top(real);
    while (top != "/") {
        const QByteArray parent = folderOf(top);
        struct stat st { };
        if (::stat(parent.constData(), &st) != 0 || st.st_dev != dev)
            break;
        top = parent;
    }
    return top;
}

bool ownFolder(const QByteArray& path, uid_t uid)
{
    struct stat st { };
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

// The trash at the top of another file system: $top/.Trash/$uid where the administrator made
// .Trash (a folder with the sticky bit, not a link), else $top/.Trash-$uid of the user's own.
std::optional<TrashFolder> topTrash(const QByteArray& top)
{
    const uid_t uid = ::getuid();
    const QByteArray id = QByteArray::number(qulonglong(uid));
    const QByteArray shared = joined(top, ".Trash");
    struct stat st { };
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray dir = joined(shared, id);
        if (haveFolder(dir, 0700) && ownFolder(dir, uid) && haveTrashFolders(dir))
            return TrashFolder { dir, top };
    }
    const QByteArray dir = joined(top, ".Trash-" + id);
    if (haveFolder(dir, 0700) && ownFolder(dir, uid) && haveTrashFolders(dir))
        return TrashFolder { dir, top };
    return std::nullopt;
}

// NAME for the first try, then NAME.2.jpg, NAME.3.jpg, ...: the extension stays last.
QByteArray trashName(const QByteArray& base, int attempt)
{
    if (attempt == 0)
        return base;
    const QByteArray tag = '.' + QByteArray::number(attempt + 1);
    const qsizetype dot = base.lastIndexOf('.');
    return dot > 0 ? base.left(dot) + tag + base.mid(dot) : base + tag;
}

QByteArray deletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    char text[32];
    if (!::localtime_r(&now, &local) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return "1970-01-01T00:00:00";
    return text;
}

qint64 modifiedNs(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

QByteArray trashInfoPath(const QByteArray& path)
{
    // Left as they are: RFC 2396's unreserved characters (letters, digits and "-_.!~*'()"),
    // and the separator.
    return path.toPercentEncoding("/!*'()");
}

std::optional<TrashedFile> moveFileToTrash(const QString& fileName)
{
    QByteArray bytes = fileNameToBytes(fileName);
    if (!bytes.startsWith('/')) {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            throw Exception(trashError(fileName));
        bytes = joined(cwd, bytes);
    }
    struct stat file { };
    if (::lstat(bytes.constData(), &file) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw Exception(trashError(fileName));
    }
    const QByteArray folder = folderOf(bytes);
    struct stat folderStat { };
    if (::stat(folder.constData(), &folderStat) != 0)
        throw Exception(trashError(fileName));

    // The home trash is made first, as a desktop has it; a file on another file system goes to
    // the trash at that one's top, and where there is none it stays (a copy across file systems
    // would be a delete of the original).
    std::optional<TrashFolder> trash = homeTrash();
    struct stat trashStat { };
    if (!trash || ::stat(trash->dir.constData(), &trashStat) != 0)
        throw Exception(trashError(fileName));
    const QByteArray base = bytes.mid(bytes.lastIndexOf('/') + 1);
    QByteArray path = bytes;
    if (trashStat.st_dev != folderStat.st_dev) {
        const QByteArray top = mountTop(folder, folderStat.st_dev);
        trash = top.isEmpty() ? std::nullopt : topTrash(top);
        if (!trash)
            throw Exception(trashError(fileName));
        // The record there names the file from the top: the file system may be mounted
        // elsewhere when the file goes back.
        char real[PATH_MAX];
        if (!::realpath(folder.constData(), real))
            throw Exception(trashError(fileName));
        const QByteArray inside = joined(real, base);
        path = top == "/" ? inside.mid(1) : inside.mid(top.size() + 1);
    }

    const QByteArray record
        = "[Trash Info]\nPath=" + trashInfoPath(path) + "\nDeletionDate=" + deletionDate() + '\n';
    for (int attempt = 0; attempt < kNamesTried; ++attempt) {
        const QByteArray name = trashName(base, attempt);
        const QByteArray info = joined(trash->dir, "info/" + name + ".trashinfo");
        // The record first, made only if no other has its name: it claims the name.
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw Exception(trashError(fileName));
        }
        const bool written = writeAll(fd, record);
        if (::close(fd) != 0 || !written) {
            ::unlink(info.constData());
            throw Exception(trashError(fileName));
        }
        const QByteArray inTrash = joined(trash->dir, "files/" + name);
        if (::renameat2(AT_FDCWD, bytes.constData(), AT_FDCWD, inTrash.constData(), RENAME_NOREPLACE) != 0) {
            const int error = errno;
            ::unlink(info.constData());
            if (error == EEXIST)
                continue;
            if (error == ENOENT)
                return std::nullopt;
            throw Exception(trashError(fileName));
        }
        TrashedFile trashed { inTrash, info, trash->top, record, qint64(file.st_size), modifiedNs(file) };
        struct stat moved { };
        if (::lstat(inTrash.constData(), &moved) == 0) {
            trashed.size = qint64(moved.st_size);
            trashed.modifiedNs = modifiedNs(moved);
        }
        return trashed;
    }
    throw Exception(trashError(fileName));
}

QString trashedFrom(const TrashedFile& trashed)
{
    const qsizetype at = trashed.record.indexOf("\nPath=");
    if (at < 0)
        return {};
    const qsizetype start = at + 6;
    const qsizetype end = trashed.record.indexOf('\n', start);
    const QByteArray path = QByteArray::fromPercentEncoding(trashed.record.mid(start, end - start));
    return fileNameFromBytes(path.startsWith('/') ? path : joined(trashed.topDir, path));
}

bool restoreFileFromTrash(const TrashedFile& trashed)
{
    const QString fileName = trashedFrom(trashed);
    // The record must be the one written for this file, byte for byte (the path and the
    // deletion date): a name freed by emptying the trash may hold another program's record.
    const int fd = ::open(trashed.info.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            return false;
        throw Exception(restoreError(fileName, errnoText(errno)));
    }
    QByteArray found(trashed.record.size() + 1, Qt::Uninitialized);
    const qsizetype got = readUpTo(fd, found.data(), found.size());
    ::close(fd);
    found.truncate(got);
    if (found != trashed.record)
        return false;
    // And the file the file trashed then: its size and modification time.
    struct stat st { };
    if (::lstat(trashed.inTrash.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        throw Exception(restoreError(fileName, errnoText(errno)));
    }
    if (qint64(st.st_size) != trashed.size || modifiedNs(st) != trashed.modifiedNs)
        return false;

    const QByteArray to = fileNameToBytes(fileName);
    // Never over a file that took the name meanwhile.
    if (::renameat2(AT_FDCWD, trashed.inTrash.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0)
        throw Exception(restoreError(fileName, errnoText(errno)));
    ::unlink(trashed.info.constData());
    return true;
}
