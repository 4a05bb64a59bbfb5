#pragma once

// The drawing rule of the picture control: where a picture of a given size is drawn in a
// control of a given client size. Pure function.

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
