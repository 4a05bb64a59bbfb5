#pragma once

// The desktop's trash (the freedesktop trash, as file managers use it: $XDG_DATA_HOME/Trash
// for the home's file system, a .Trash folder at the top of another), through Qt's own
// implementation. Nothing here deletes a file. User-interface thread.

#include <QString>

// Moves the file to the trash and returns where it lies there now. Throws Exception naming
// the file when it cannot be trashed (a read-only folder, a file system without a trash, a
// name the trash cannot record); the file is then where it was.
QString moveFileToTrash(const QString& fileName);

// Moves a trashed file back to fileName and drops its trash record. Throws Exception naming
// the file when that fails, or when a file of that name is there again (it is not replaced).
void restoreFileFromTrash(const QString& inTrash, const QString& fileName);
