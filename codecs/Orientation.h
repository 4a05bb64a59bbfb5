#pragma once

// Turning a decoded picture upright by its orientation (1 to 8, as codecs/JpegMarkers.h
// reads it from a JPEG's Exif segment).
//
// The turn writes a new picture of the upright size: a large picture is turned by several
// threads in tiles (a quarter turn reads the source down its columns, which a tile keeps in
// the cache). The threads inherit the caller's scheduling, so a turn on the loader thread
// stays at idle priority. Safe on any thread; the source is only read.

#include "codecs/TurboJpeg.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <cstddef>
#include <string>

// Whether an orientation swaps width and height (5 to 8).
inline bool orientationSwaps(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The upright size of a picture stored at size.
inline QSize orientedSize(QSize stored, int orientation)
{
    return orientationSwaps(orientation) ? stored.transposed() : stored;
}

// The picture turned upright, in the same format (colour table, colour space and resolution
// kept); a picture of fewer than 8 bits a pixel comes back in 32 bits. An orientation
// outside 2..8 or a null picture returns the picture itself, sharing its pixels. A null
// image when the memory for the new picture cannot be had.
QImage orientedPicture(const QImage& stored, int orientation);
// The same into target, which must already have the upright size, the stored picture's
// format and at least 8 bits a pixel (a decoder makes it ahead, so that its pages are mapped
// while the picture decodes). False, writing nothing, when it does not fit.
bool orientPictureInto(const QImage& stored, int orientation, QImage& target);

// The orientation of the picture file at path, from its first bytes (the markers of a JPEG
// before its first scan); 1 when the file cannot be read, is not a regular file or is no
// JPEG. The orientation is the file's, whichever way decodes it. The file is opened through
// openPictureFile (codecs/PictureDecoders.h), so this never blocks.
int pictureFileOrientation(const QString& path);

// The JPEG class's decode of a picture whose orientation is not 1 (header from
// JpegDecoder::inspect, not CMYK), written straight into upright, which must be RGB888 of
// the upright size and zero-filled: the rows decode in strips into a few small buffers
// (libjpeg's scanline interface, with the JPEG class's settings: accurate DCT, smooth
// upsampling), and helper threads turn each finished strip into place while the next one
// decodes, so the turn costs little more than the decode. Statuses and messages as
// JpegDecoder::decode (the same warning rule).
JpegStatus decodeJpegUpright(const unsigned char* data, std::size_t size, const JpegHeader& header,
    QImage& upright, std::string& message);
