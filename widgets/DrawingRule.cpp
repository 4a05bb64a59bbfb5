/*
 * Computes where a picture lands in a client area, and converts sizes between device and logical
 * pixels. drawnRectFor covers a picture at its own size or fitted to the client, zoomedRectFor one
 * at a given zoom. visiblePartOf takes such a rectangle and reduces it to the picture pixels that
 * the client shows. The functions depend on their arguments alone.
 */
#include "widgets/DrawingRule.h"

#include <algorithm>
#include <cmath>

QRect drawnRectFor(QSize picture, QSize client, bool stretchProportional, bool center)
{
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return QRect();
    const int cw = client.width();
    const int ch = client.height();
    int dw = w;
    int dh = h;
    if (stretchProportional) {
        const double a = double(w) / double(h);
        // The longer side is tried first and the other one takes over if the result overflows: 800
        // x 400 in a client of 1000 x 300 gives 1000 x 500, then 600 x 300.
        if (w > h) {
            dw = cw;
            dh = int(cw / a);
            if (dh > ch) {
                dh = ch;
                dw = int(ch * a);
            }
        } else {
            dh = ch;
            dw = int(ch * a);
            if (dw > cw) {
                dw = cw;
                dh = int(cw / a);
            }
        }
    }
    int x = 0;
    int y = 0;
    if (center) {
        // Negative when the picture is larger than the client, which then cuts off both sides
        // about equally.
        x = (cw - dw) / 2;
        y = (ch - dh) / 2;
    }
    return QRect(x, y, dw, dh);
}

namespace {

// Quotients a hair above a whole number are that number: 3 / 1.5 may come out a bit above 2.
int logicalLength(int pixels, qreal ratio)
{
    return int(std::ceil(double(pixels) / double(ratio) - 1e-9));
}

} // namespace

QSize logicalSizeFor(QSize devicePixels, qreal ratio)
{
    if (ratio == 1.0 || ratio <= 0)
        return devicePixels;
    return QSize(logicalLength(devicePixels.width(), ratio), logicalLength(devicePixels.height(), ratio));
}

QSize deviceSizeFor(QSize logical, qreal ratio)
{
    if (ratio == 1.0 || ratio <= 0)
        return logical;
    return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
}

namespace {

// One side of a zoomed picture: where it starts in a client of length client.
int zoomedStart(int length, int client, double centre)
{
    // A side that fits is centred and ignores centre.
    if (length <= client)
        return (client - length) / 2;
    // centre is the fraction of the side to put at the client's middle. The clamp leaves no gap at
    // either edge: with length 2000 and client 800, 0.5 starts at -600, and 0 would give 400 but
    // is held at 0.
    const double start = std::round(client / 2.0 - centre * length);
    return int(std::clamp(start, double(client - length), 0.0));
}

// The picture pixels [first, last) that cover the client's [0, client) of a side drawn from
// start over length, and where they land.
void visibleSpan(int picture, int start, int length, int client, int& first, int& last, int& from, int& to)
{
    const double perPixel = double(picture) / double(length);
    // Rounded outwards so that partly visible pixels count. For 100 pixels drawn 1000 long from
    // -255 in a client of 300, pixels 25 to 55 land on -5 to 305, slightly past both edges.
    first = std::clamp(int(std::floor((0 - start) * perPixel)), 0, picture);
    last = std::clamp(int(std::ceil((client - start) * perPixel)), first, picture);
    from = start + int(std::floor(first / perPixel + 0.5));
    to = start + int(std::floor(last / perPixel + 0.5));
    if (last == picture)
        to = start + length;
    if (first == 0)
        from = start;
}

} // namespace

QRect zoomedRectFor(QSize picture, QSize client, double zoom, QPointF centre)
{
    if (picture.isEmpty() || zoom <= 0)
        return QRect();
    // At least one pixel, as 5 pixels at a zoom of 1/16 would round to 0.
    const int w = qMax(1, int(std::round(picture.width() * zoom)));
    const int h = qMax(1, int(std::round(picture.height() * zoom)));
    return QRect(
        zoomedStart(w, client.width(), centre.x()), zoomedStart(h, client.height(), centre.y()), w, h);
}

PicturePart visiblePartOf(QSize picture, const QRect& drawn, QSize client)
{
    if (picture.isEmpty() || drawn.isEmpty())
        return {};
    if (QRect(QPoint(0, 0), client).contains(drawn))
        return { QRect(QPoint(0, 0), picture), drawn };
    int x0, x1, tx0, tx1, y0, y1, ty0, ty1;
    visibleSpan(picture.width(), drawn.x(), drawn.width(), client.width(), x0, x1, tx0, tx1);
    visibleSpan(picture.height(), drawn.y(), drawn.height(), client.height(), y0, y1, ty0, ty1);
    return { QRect(x0, y0, x1 - x0, y1 - y0), QRect(tx0, ty0, tx1 - tx0, ty1 - ty0) };
}
