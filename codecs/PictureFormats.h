#pragma once

// The picture formats the viewer opens, one row each, and the rules that read them. Whatever
// depends on the kind of file reads this table: the extensions and the image test (below),
// the folder listing that takes only images into the ring, the Open dialog's filter, the
// messages that name the kinds of file, the choice of reader in the decode and the thread it
// may run on, and the start's early decode. A new format is a new row and its reader's file;
// another spelling of a format's extension is one more entry of its row.
//
// The JPEG and BMP rows are on by default; the user turns the others on by their extensions
// ([Option] Formats, a PictureFormatChoice below). The decode takes a file's row whether or not
// it is on: what is on decides only what is listed and opened.
//
// The table is constant data, so it may be read from any thread and during static
// initialisation.

#include "codecs/PicturePreview.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// Reads path into a picture, measured against availableBytes; throws Exception on failure.
using PictureReader = QImage (*)(const QString& path, quint64 availableBytes);

// Reads path at a reduced scale for the first paint (codecs/PicturePreview.h).
using PreviewReader = std::optional<PicturePreview> (*)(const QString& path, quint64 availableBytes,
    QSize cover, int threads, const std::atomic<bool>* cancelled);

inline constexpr int kMostPictureExtensions = 4;

struct PictureFormat {
    // Lower-case, with the dot: a path is of this format when its lower-cased extension is
    // exactly one of these. The first is the format's own; unused places stay null.
    const char* extensions[kMostPictureExtensions];
    const char* kind; // the format's name in messages
    const char* filterName; // the Open dialog's description, before its pattern: Japanese, UTF-8,
    // shown translated in the context "Formats"
    PictureReader read;
    // The reader runs on the user-interface thread only: the loader thread hands it over.
    bool userInterfaceThread;
    // The image plug-in is tried first; the reader decodes when no plug-in loads.
    bool plugin;
    // Listed and opened unless the user chose otherwise: the formats of the viewer's own ring.
    bool onByDefault;
    // The first picture's preview, where the format has one (null where not).
    PreviewReader preview = nullptr;
};

std::span<const PictureFormat> pictureFormats();

// The row of a lower-cased extension (dot included); null when no format has it.
const PictureFormat* pictureFormatOfExtension(const QString& extension);

// Which extensions of the table are on: those of the rows on by default, and those the user
// named in the settings ([Option] Formats). A plain value, cheap to copy; any thread.
class PictureFormatChoice {
public:
    // The default rows' extensions only.
    PictureFormatChoice();
    // The default ones and the extensions named in text: entries separated by spaces, commas
    // or semicolons, each an extension with or without its dot or "*." ("png", ".PNG",
    // "*.png"), in any case. An empty entry, or one that no row has, is ignored.
    static PictureFormatChoice fromSetting(const QString& text);

    // Whether a lower-cased extension (dot included) is on.
    bool takes(const QString& extension) const;
    // The image test: a path is an image, listed in the ring and opened, when its lower-cased
    // extension is on.
    bool takesPath(const QString& path) const;
    // Whether any extension of the row is on.
    bool takesAny(const PictureFormat& format) const;
    // Whether the row's extension in place `slot` is on.
    bool takesSlot(const PictureFormat& format, int slot) const;

    bool operator==(const PictureFormatChoice&) const = default;

private:
    void turnOn(const PictureFormat& format, int slot);
    std::uint64_t m_on = 0; // bit kMostPictureExtensions * row + slot
};

// The path rules by extension, with "/" as the separator.
// The text from the last "." to the end, "." included, when that "." comes after the last
// "/"; otherwise empty.
QString extractFileExt(const QString& path);
// The format of path by its lower-cased extension; null when the table has none.
const PictureFormat* pictureFormatOf(const QString& path);
// The image test with the default formats only (PictureFormatChoice::takesPath).
bool isImagePath(const QString& path);

// A row's extensions that are on, joined by separator: ".jpg", or ".jpg, .jpeg" for two.
QString pictureExtensions(const PictureFormat& format, const QString& separator,
    const PictureFormatChoice& chosen = PictureFormatChoice());

// The row that decodes a file of an extension no row has: the first one. (The listing and the
// opening take only the table's extensions; this is what any other file would be read as.)
const PictureFormat& fallbackPictureFormat();

// The Open dialog's filter: every format that is on together under allPictures, then each
// alone, then every file under allFiles. Entries and their description and pattern are joined
// by "|"; a format's description is its filterName and its pattern (its extensions that are
// on) in brackets.
QString pictureOpenFilter(const QString& allPictures, const QString& allFiles,
    const PictureFormatChoice& chosen = PictureFormatChoice());

// The text of every row that is on, joined as a list: "A", "A or B", "A, B or C" with
// separator ", " and lastSeparator " or ".
QString listPictureFormats(const std::function<QString(const PictureFormat&)>& text, const QString& separator,
    const QString& lastSeparator, const PictureFormatChoice& chosen = PictureFormatChoice());
