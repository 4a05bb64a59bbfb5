#pragma once

// The picture formats the viewer opens, one row each, and the rules that read them. Whatever
// depends on the kind of file reads this table: the extensions and the image test (below),
// the folder listing that takes only images into the ring, the Open dialog's filter, the
// messages that name the kinds of file, the choice of reader in the decode and the thread it
// may run on, and the start's early decode. A new format is a new row and its reader's file;
// another spelling of a format's extension is one more entry of its row.
//
// The table is constant data, so it may be read from any thread and during static
// initialisation.

#include <QImage>
#include <QString>
#include <functional>
#include <span>

// Reads path into a picture, measured against availableBytes; throws Exception on failure.
using PictureReader = QImage (*)(const QString& path, quint64 availableBytes);

inline constexpr int kMostPictureExtensions = 4;

struct PictureFormat {
    // Lower-case, with the dot: a path is of this format when its lower-cased extension is
    // exactly one of these. The first is the format's own; unused places stay null.
    const char* extensions[kMostPictureExtensions];
    const char* kind; // the format's name in messages
    const char* filterName; // UTF-8: the Open dialog's description, before its pattern
    PictureReader read;
    // The reader runs on the user-interface thread only: the loader thread hands it over.
    bool userInterfaceThread;
    // The image plug-in is tried first; the reader decodes when no plug-in loads.
    bool plugin;
};

std::span<const PictureFormat> pictureFormats();

// The row of a lower-cased extension (dot included); null when no format has it.
const PictureFormat* pictureFormatOfExtension(const QString& extension);

// The path rules by extension, with "/" as the separator.
// The text from the last "." to the end, "." included, when that "." comes after the last
// "/"; otherwise empty.
QString extractFileExt(const QString& path);
// The format of path by its lower-cased extension; null when the table has none.
const PictureFormat* pictureFormatOf(const QString& path);
// The image test: a path is an image, listed in the ring and opened, when the table has its
// lower-cased extension.
bool isImagePath(const QString& path);

// A row's extensions, joined by separator: ".jpg", or ".jpg, .jpeg" for a row of two.
QString pictureExtensions(const PictureFormat& format, const QString& separator);

// The row that decodes a file of an extension no row has: the first one. (The listing and the
// opening take only the table's extensions; this is what any other file would be read as.)
const PictureFormat& fallbackPictureFormat();

// The Open dialog's filter: every format together under allPictures, then each format alone,
// then every file under allFiles. Entries and their description and pattern are joined by
// "|"; a format's description is its filterName and its pattern in brackets.
QString pictureOpenFilter(const QString& allPictures, const QString& allFiles);

// The text of every row, joined as a list: "A", "A or B", "A, B or C" with separator ", " and
// lastSeparator " or ".
QString listPictureFormats(const std::function<QString(const PictureFormat&)>& text, const QString& separator,
    const QString& lastSeparator);
