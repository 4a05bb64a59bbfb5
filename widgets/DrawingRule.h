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
