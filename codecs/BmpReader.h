#pragma once

// BMP loading: the bitmap class's own file loading. Qt's BMP reader does the work, with the
// format forced to "bmp" and content detection off, so a .bmp never reaches another image
// plug-in whatever its bytes are. Plain uncompressed 24- and 32-bit files, the common kind
// for photos, are read directly (Qt's reader costs several times a row copy on them).
//
// Before anything is allocated the header is checked: the pixel budget (PixelBudget.h), and
// for uncompressed files that the file holds every row it declares (Qt would otherwise
// return the missing rows as success). The picture is allocated zero-filled and Qt decodes
// into it, so pixels that a damaged RLE stream leaves out are colour-table entry 0, the same
// on every decode.
//
// Thread: any, one device per call. Result formats: whatever Qt's reader produces
// (RGB32, Indexed8, Mono, ARGB32), or Format_BGR888 / Format_RGB32 for the direct path.

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

class QIODevice;

enum class BmpStatus {
    Ok,
    NotBmp, // no BMP header, or one the reader does not understand, or undecodable data
    Truncated, // an uncompressed file shorter than its rows
    TooLarge, // over the pixel budget
    OutOfMemory,
};

struct BmpResult {
    BmpStatus status = BmpStatus::NotBmp;
    QImage image;
    QSize declared; // the header's width and rows, once known (for messages)
    QString detail; // the reader's message, if any
};

// Reads a BMP from device, which must be open for reading, seekable and at position 0.
BmpResult readBmp(QIODevice& device, std::uint64_t availableBytes);
