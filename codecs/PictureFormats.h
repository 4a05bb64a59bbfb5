#pragma once

// The picture formats the viewer opens, one row each. Whatever depends on the kind of file
// reads this table: the image test of the folder listing, the Open dialog's filter, the
// messages that name the kinds of file, the choice of reader in the decode, and the start's
// early decode. A new format is a new row and its reader.
//
// The table is constant data, so it may be read from any thread and during static
// initialisation.

#include <QImage>
#include <QString>
#include <functional>
#include <span>

// Reads path into a picture, measured against availableBytes; throws Exception on failure.
using PictureReader = QImage (*)(const QString& path, quint64 availableBytes);

struct PictureFormat {
    const char* extension; // lower-case, with its dot: a path is of this format when its
                           // lower-cased extension is exactly this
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
