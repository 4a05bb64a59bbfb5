#pragma once

#include <QString>

// The path rules of the folder listing and the Open dialog, with "/" as the separator. The
// rules by extension (which path is an image, of which format) are the format table's
// (codecs/PictureFormats.h).

// The folder part: "/photos/a.jpg" gives "/photos", "/a.jpg" gives "/", "a.jpg" gives "".
QString folderPart(const QString& path);
// Folder and name joined with one "/" (none added when the folder already ends with one).
QString joinPath(const QString& folder, const QString& name);
// An absolute path made against the current working directory; empty stays empty.
QString absolutePath(const QString& path);
// An absolute path cleaned by its text alone: no ".", no ".." (none climbs above the root), no
// doubled or trailing "/" ("/a/./b/../c/" gives "/a/c", "/.." gives "/").
QString cleanAbsolutePath(const QString& path);
