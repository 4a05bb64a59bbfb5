#pragma once

#include <QString>

struct PictureFormat;

// The path rules of the folder listing, with "/" as the separator.

// The text from the last "." to the end, "." included, when that "." comes after the last
// "/"; otherwise empty.
QString extractFileExt(const QString& path);
// The format of path by its lower-cased extension (codecs/PictureFormats.h); null when the
// table has none.
const PictureFormat* pictureFormatOf(const QString& path);
// A path is an image when the format table has its lower-cased extension.
bool isImagePath(const QString& path);
// The folder part: "/photos/a.jpg" gives "/photos", "/a.jpg" gives "/", "a.jpg" gives "".
QString folderPart(const QString& path);
// Folder and name joined with one "/" (none added when the folder already ends with one).
QString joinPath(const QString& folder, const QString& name);
// An absolute path made against the current working directory; empty stays empty.
QString absolutePath(const QString& path);
