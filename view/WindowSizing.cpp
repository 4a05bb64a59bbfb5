/*
 * Works out the window size for a picture and the screen place for a stored window frame.
 * sizeWindowToPicture tests the fit first: a picture that fits gives the client size, and the
 * window size follows from it. Otherwise one window side is set to the work area's, and the client
 * is derived back from that. placeWithin stands apart and works on rectangles alone. No state is
 * kept between calls.
 */
#include "view/WindowSizing.h"

#include "widgets/DrawingRule.h"

namespace {

// Product first, then the truncating division; 64 bits so large pictures cannot overflow.
// A zero divisor (a picture without pixels in that dimension) gives 0.
int mulDiv(qint64 a, qint64 b, qint64 c)
{
    return c == 0 ? 0 : int(a * b / c);
}

} // namespace

QSize pictureExtent(const WindowSizingInput& in)
{
    return logicalSizeFor(in.picture, in.ratio);
}

bool fitsWorkArea(const WindowSizingInput& in)
{
    const QSize picture = pictureExtent(in);
    const int availH = in.workArea.height() - in.extraHeight;
    const int availW = in.workArea.width() - in.extraWidth;
    return picture.height() <= availH && picture.width() <= availW;
}

QSize fittingClientSize(const WindowSizingInput& in)
{
    const QSize picture = pictureExtent(in);
    const int w = picture.width();
    // With a minimum of 200, a width of 191 is kept although it is below the minimum, while 190
    // becomes 200.
    const int clientWidth = w + 10 > in.minClientWidth ? w : in.minClientWidth;
    return QSize(clientWidth, picture.height() + in.statusHeight);
}

bool widthLimited(const WindowSizingInput& in)
{
    const double availH = in.workArea.height() - in.extraHeight;
    const double availW = in.workArea.width() - in.extraWidth;
    // For 1900 x 1000 available and a 4000 x 3000 picture, 0.526 is below 0.75, so the height is
    // the limit.
    return availH / availW >= double(in.picture.height()) / double(in.picture.width());
}

int clientHeightForWidth(const WindowSizingInput& in, int clientWidth)
{
    return mulDiv(in.picture.height(), clientWidth, in.picture.width()) + in.statusHeight;
}

int clientWidthForHeight(const WindowSizingInput& in, int clientHeight)
{
    // The status bar comes off before scaling, because only the rest of the height shows the
    // picture.
    return mulDiv(qint64(clientHeight) - in.statusHeight, in.picture.width(), in.picture.height());
}

WindowSizing sizeWindowToPicture(const WindowSizingInput& in, int frameWidth, int frameHeight)
{
    WindowSizing out;
    out.fits = fitsWorkArea(in);
    if (out.fits) {
        out.client = fittingClientSize(in);
        out.window = out.client + QSize(frameWidth, frameHeight);
        return out;
    }
    out.moveToOrigin = true;
    if (widthLimited(in)) {
        out.windowWidth = in.workArea.width();
        // The frame is taken off first, since the picture's proportions apply to the client, not
        // to the window.
        const int cw = out.windowWidth - frameWidth;
        out.client = QSize(cw, clientHeightForWidth(in, cw));
        out.window = QSize(out.windowWidth, out.client.height() + frameHeight);
    } else {
        out.windowHeight = in.workArea.height();
        const int ch = out.windowHeight - frameHeight;
        out.client = QSize(clientWidthForHeight(in, ch), ch);
        out.window = QSize(out.client.width() + frameWidth, out.windowHeight);
    }
    return out;
}

QPoint placeWithin(const QRect& frame, const QList<QRect>& workAreas)
{
    if (workAreas.isEmpty())
        return frame.topLeft();
    const QPoint corner = frame.topLeft();
    const auto distance = [&](const QRect& area) {
        const int dx = qMax(0, qMax(area.left() - corner.x(), corner.x() - area.right()));
        const int dy = qMax(0, qMax(area.top() - corner.y(), corner.y() - area.bottom()));
        return qint64(dx) * dx + qint64(dy) * dy;
    };
    QRect area = workAreas.front();
    for (const QRect& candidate : workAreas) {
        // Strictly nearer, so of two areas at equal distance the earlier one in the list wins.
        if (distance(candidate) < distance(area))
            area = candidate;
    }
    // The inner qMax keeps the upper bound from falling below the lower one when the frame is
    // wider than the area. A frame 800 wide stored at 1500 in an area from 0 to 1919 moves to
    // 1120.
    const int x = qBound(area.left(), corner.x(), qMax(area.left(), area.right() + 1 - frame.width()));
    const int y = qBound(area.top(), corner.y(), qMax(area.top(), area.bottom() + 1 - frame.height()));
    return QPoint(x, y);
}
