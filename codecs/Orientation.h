#pragma once

// Turning a decoded picture upright by its orientation (1 to 8, as codecs/JpegMarkers.h
// reads it from a JPEG's Exif segment).
//
// The turn writes a new picture of the upright size: a large picture is turned by several
// threads in tiles (a quarter turn reads the source down its columns, which a tile keeps in
// the cache). The threads inherit the caller's scheduling, so a turn on the loader thread
// stays at idle priority. Safe on any thread; the source is only read.

#include <QImage>
#include <QSize>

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
