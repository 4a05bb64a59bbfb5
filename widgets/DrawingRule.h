#pragma once

// The drawing rule of the picture control: where a picture of a given size is drawn in a
// control of a given client size. Pure function.

#include <QPointF>
#include <QRect>
#include <QSize>

// stretchProportional: Stretch and Proportional both on (the fit operations always set them
// together). On: the picture is scaled, keeping its aspect ratio, to the largest size that
// fits the client area (small pictures are enlarged). Off: drawn at its own size. Either
// way the result is centred ((client - drawn) / 2, truncating toward zero, so a picture
// larger than the client starts left of / above the corner). A picture without pixels
// gives an empty rectangle.
QRect drawnRectFor(QSize picture, QSize client, bool stretchProportional, bool center = true);

// Screens of another density than one device pixel per logical pixel (a device pixel ratio
// of 2, or 1.25 and 1.5): the program lays out in logical pixels and draws pictures in device
// pixels. The logical size that holds so many device pixels, rounded up so that a picture at
// its own size is never cut (291 x 200 at 2 needs 146 x 100); at 1 the size itself.
QSize logicalSizeFor(QSize devicePixels, qreal ratio);
// The device pixels of a logical size, rounded to the nearest; at 1 the size itself.
QSize deviceSizeFor(QSize logical, qreal ratio);

// A zoomed picture: zoom device pixels per picture pixel, the picture's point centre
// (fractions of its width and height) under the middle of the client area. Along a side where
// the scaled picture is larger than the client it goes no further than its edge (no margin
// appears there); where it is smaller it is centred. A picture without pixels, or zoom <= 0,
// gives an empty rectangle.
QRect zoomedRectFor(QSize picture, QSize client, double zoom, QPointF centre);

// The part of a picture drawn at drawn that lies inside the client area: the picture's pixels
// that cover it (part, rounded outwards to whole pixels) and where they land (target, inside
// drawn, in the client's pixels). With the whole picture inside, the whole picture and drawn.
struct PicturePart {
    QRect part;
    QRect target;
};
PicturePart visiblePartOf(QSize picture, const QRect& drawn, QSize client);
