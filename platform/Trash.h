#pragma once

// The desktop's trash, written as the freedesktop trash has it and file managers read it: for a
// file on the home's file system $XDG_DATA_HOME/Trash, for one on another file system the
// trash at the top of that one ($topdir/.Trash/$uid where the administrator made .Trash, else
// $topdir/.Trash-$uid); the file goes to files/NAME and its record to info/NAME.trashinfo.
// Nothing here deletes a file. Any thread; blocking file calls only, none that can loop for
// ever.

#include <QByteArray>
#include <QString>

#include <optional>

// A file this viewer moved to the trash, and what it wrote there: before the file goes back,
// the trash must still hold this file under this record.
struct TrashedFile {
    QByteArray inTrash; // TRASH/files/NAME
    QByteArray info; // TRASH/info/NAME.trashinfo
    QByteArray topDir; // the folder a relative Path of the record starts from
    QByteArray record; // the record's text as written
    qint64 size = 0; // the trashed file's size and modification time (ns since the epoch)
    qint64 modifiedNs = 0;
};

// The record's Path for a file's bytes: RFC 2396 escaping, every byte outside the unreserved
// characters as %XX, "/" kept. A path read from a record goes back with
// QByteArray::fromPercentEncoding.
QByteArray trashInfoPath(const QByteArray& path);

// Moves the file to the trash and returns what it wrote. Nothing when the file is not there
// (removed meanwhile): there is nothing to trash. Throws Exception naming the file when it
// cannot be trashed (a trash that cannot be made or written, a file system without one, every
// name of the few tried taken); the file is then where it was and the trash as it was.
std::optional<TrashedFile> moveFileToTrash(const QString& fileName);

// Moves a trashed file back to where its record says it came from and removes the record.
// False, with nothing touched, when the trash no longer holds this file under this record
// (emptied, or the name taken by another file since): there is nothing of ours to put back.
// Throws Exception naming the file when it cannot go back, or when a file of that name is
// there again (it is not replaced); the file and its record stay in the trash.
bool restoreFileFromTrash(const TrashedFile& trashed);

// Where restoreFileFromTrash puts the file back: the record's Path, decoded.
QString trashedFrom(const TrashedFile& trashed);
