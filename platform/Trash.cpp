#include "platform/Trash.h"

#include "platform/Exceptions.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

QString trashError(const QString& fileName)
{
    return QStringLiteral("ファイル「%1」をごみ箱に移せませんでした。ファイルはそのまま残っています。")
        .arg(shownFileName(fileName));
}

QString restoreError(const QString& fileName, const QString& why)
{
    return QStringLiteral("ファイル「%1」をごみ箱から元に戻せませんでした (%2)。")
        .arg(shownFileName(fileName), why);
}

} // namespace

QString moveFileToTrash(const QString& fileName)
{
    // Qt names the file by the QString; a name whose bytes it would not give back is refused
    // rather than trashed under another name.
    const QByteArray bytes = fileNameToBytes(fileName);
    if (QFile::encodeName(QFile::decodeName(bytes)) != bytes)
        throw Exception(trashError(fileName));
    // The home trash is made first, as a desktop has it: Qt makes only its last folder, and a
    // file it cannot trash there must not go anywhere else.
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!QDir().mkpath(home + QStringLiteral("/Trash/files"))
        || !QDir().mkpath(home + QStringLiteral("/Trash/info")))
        throw Exception(trashError(fileName));
    QString inTrash;
    if (!QFile::moveToTrash(QFile::decodeName(bytes), &inTrash) || inTrash.isEmpty())
        throw Exception(trashError(fileName));
    // NOTE: Qt 6.4, when it cannot make the home trash, moves the file to files/ under the
    // working folder (its record to info/) and reports success with that relative path. Such
    // a file goes straight back.
    if (QFileInfo(inTrash).isRelative()) {
        const QFileInfo stray(inTrash);
        ::renameat2(
            AT_FDCWD, QFile::encodeName(inTrash).constData(), AT_FDCWD, bytes.constData(), RENAME_NOREPLACE);
        QFile::remove(stray.dir().filePath(QStringLiteral("../info/%1.trashinfo").arg(stray.fileName())));
        throw Exception(trashError(fileName));
    }
    return inTrash;
}

void restoreFileFromTrash(const QString& inTrash, const QString& fileName)
{
    const QByteArray from = QFile::encodeName(inTrash);
    const QByteArray to = fileNameToBytes(fileName);
    // Never over a file that took the name meanwhile.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0)
        throw Exception(restoreError(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    // The record beside it: Trash/files/NAME has Trash/info/NAME.trashinfo.
    const QFileInfo trashed(inTrash);
    QFile::remove(
        trashed.dir().absoluteFilePath(QStringLiteral("../info/%1.trashinfo").arg(trashed.fileName())));
}
