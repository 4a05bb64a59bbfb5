#include "widgets/DrawingRule.h"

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
