#pragma once

// The geometry of the eight Exif orientations (1 to 8, as codecs/JpegMarkers.h reads them
// from a JPEG's Exif segment) and of the view's quarter turns, which are four of them; and
// turning a decoded picture upright by its orientation. Every turn of the program goes
// through here: the decoders' (codecs/JpegDecode.cpp, the strip turner of
// codecs/JpegUprightDecode.cpp, the plug-in's picture in cache/Decoding.cpp) and the view's
// (view/ViewTools.cpp).
//
// The turn writes a new picture of the upright size: a large picture is turned by several
// threads of the helper team (platform/HelperTeam.h) in tiles (a quarter turn reads the
// source down its columns, which a tile keeps in the cache). The team's helpers keep the
// caller's scheduling, so a turn on the loader thread stays at idle priority. Safe on any
// thread; the source is only read.

#include <QImage>
#include <QSize>

// Where stored pixel (x, y) of a picture w x h goes in the upright one: x' = mirrorX ? w - 1 - x
// : x, y' = mirrorY ? h - 1 - y : y, and the upright pixel is (y', x') where swap is set,
// else (x', y'). An orientation outside 1..8 is 1, the picture as stored.
struct OrientationPlace {
    bool mirrorX = false;
    bool mirrorY = false;
    bool swap = false;
};

constexpr OrientationPlace orientationPlace(int orientation)
{
    constexpr OrientationPlace places[9] = {
        {}, // (none)
        {}, // 1: as stored
        { true, false, false }, // 2: mirrored left to right
        { true, true, false }, // 3: turned 180°
        { false, true, false }, // 4: mirrored top to bottom
        { false, false, true }, // 5: transposed
        { false, true, true }, // 6: turned 90° clockwise
        { true, true, true }, // 7: transposed the other way
        { true, false, true }, // 8: turned 90° anticlockwise
    };
    return orientation >= 1 && orientation <= 8 ? places[orientation] : places[1];
}

// The orientation that turns a picture by quarters clockwise (any whole number, taken
// modulo 4): 1, 6, 3 or 8.
constexpr int orientationOfTurns(int quarters)
{
    constexpr int orientations[4] = { 1, 6, 3, 8 };
    return orientations[((quarters % 4) + 4) % 4];
}

// Whether an orientation swaps width and height (5 to 8).
constexpr bool orientationSwaps(int orientation)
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
