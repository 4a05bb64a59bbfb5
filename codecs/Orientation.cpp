#include "codecs/Orientation.h"

#include "platform/HelperTeam.h"

#include <QColorSpace>
#include <algorithm>
#include <cstring>

namespace {

// The stored pixel of upright pixel (u, v), for a stored picture w x h:
//   x = ax * u + bx * v + cx * (w - 1),  y = ay * u + by * v + cy * (h - 1).
struct Map {
    int ax, bx, cx;
    int ay, by, cy;
};

// The inverse of the orientation's place (orientationPlace): upright (u, v) is (x', y') or,
// swapped, (v, u) = (x', y'), and x is x' or w - 1 - x'.
constexpr Map mapOf(int orientation)
{
    const OrientationPlace p = orientationPlace(orientation);
    const int sx = p.mirrorX ? -1 : 1;
    const int sy = p.mirrorY ? -1 : 1;
    return { p.swap ? 0 : sx, p.swap ? sx : 0, p.mirrorX ? 1 : 0, p.swap ? sy : 0, p.swap ? 0 : sy,
        p.mirrorY ? 1 : 0 };
}

// The walk through the stored bytes: where upright row 0 starts, and the steps for one upright
// column and one upright row.
struct Walk {
    const uchar* start;
    qsizetype columnStep;
    qsizetype rowStep;
};

Walk walkOf(const QImage& stored, int orientation, int bpp)
{
    const Map m = mapOf(orientation);
    const qsizetype pitch = stored.bytesPerLine();
    const uchar* bits = stored.constBits();
    return { bits + qsizetype(m.cx) * (stored.width() - 1) * bpp
            + qsizetype(m.cy) * (stored.height() - 1) * pitch,
        qsizetype(m.ax) * bpp + qsizetype(m.ay) * pitch, qsizetype(m.bx) * bpp + qsizetype(m.by) * pitch };
}

// Upright rows [first, last). A quarter turn goes in square tiles: the tile's rows read the
// stored columns side by side, so each cache line of the source serves the whole tile.
template <int Bpp>
void turnRows(const Walk& walk, uchar* target, qsizetype targetPitch, int width, int first, int last)
{
    constexpr int tile = 32;
    const bool rowsStayRows = walk.columnStep == Bpp || walk.columnStep == -Bpp;
    const int tileWidth = rowsStayRows ? width : tile;
    for (int top = first; top < last; top += tile) {
        const int bottom = std::min(top + tile, last);
        for (int left = 0; left < width; left += tileWidth) {
            const int right = std::min(left + tileWidth, width);
            for (int v = top; v < bottom; ++v) {
                const uchar* s = walk.start + qsizetype(v) * walk.rowStep + qsizetype(left) * walk.columnStep;
                uchar* t = target + qsizetype(v) * targetPitch + qsizetype(left) * Bpp;
                for (int u = left; u < right; ++u, s += walk.columnStep, t += Bpp)
                    std::memcpy(t, s, Bpp);
            }
        }
    }
    // Row padding is zeroed, so a turned picture's bytes are the same on every run.
    const qsizetype used = qsizetype(width) * Bpp;
    if (targetPitch > used) {
        for (int v = first; v < last; ++v)
            std::memset(target + qsizetype(v) * targetPitch + used, 0, std::size_t(targetPitch - used));
    }
}

using RowsFunction = void (*)(const Walk&, uchar*, qsizetype, int, int, int);

RowsFunction rowsFunctionFor(int bpp)
{
    switch (bpp) {
    case 1:
        return turnRows<1>;
    case 2:
        return turnRows<2>;
    case 3:
        return turnRows<3>;
    case 4:
        return turnRows<4>;
    case 8:
        return turnRows<8>;
    case 16:
        return turnRows<16>;
    default:
        return nullptr;
    }
}

// Below this many pixels one thread turns the picture faster than several start.
constexpr qint64 threadsFrom = qint64(1) << 20;

} // namespace

QImage orientedPicture(const QImage& stored, int orientation)
{
    if (stored.isNull() || orientation < 2 || orientation > 8)
        return stored;
    const int bpp = stored.depth() / 8;
    const RowsFunction rows = stored.depth() % 8 == 0 ? rowsFunctionFor(bpp) : nullptr;
    if (rows == nullptr) {
        const QImage wide
            = stored.convertToFormat(stored.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        return wide.isNull() ? wide : orientedPicture(wide, orientation);
    }
    QImage upright(orientedSize(stored.size(), orientation), stored.format());
    if (upright.isNull() || !orientPictureInto(stored, orientation, upright))
        return QImage();
    return upright;
}

bool orientPictureInto(const QImage& stored, int orientation, QImage& upright)
{
    const int bpp = stored.depth() / 8;
    const RowsFunction rows = stored.depth() % 8 == 0 ? rowsFunctionFor(bpp) : nullptr;
    if (stored.isNull() || orientation < 1 || orientation > 8 || rows == nullptr
        || upright.size() != orientedSize(stored.size(), orientation) || upright.format() != stored.format())
        return false;
    upright.setColorTable(stored.colorTable());
    upright.setColorSpace(stored.colorSpace());
    const bool swaps = orientationSwaps(orientation);
    upright.setDotsPerMeterX(swaps ? stored.dotsPerMeterY() : stored.dotsPerMeterX());
    upright.setDotsPerMeterY(swaps ? stored.dotsPerMeterX() : stored.dotsPerMeterY());

    const Walk walk = walkOf(stored, orientation, bpp);
    uchar* const target = upright.bits(); // taken here: the threads only write through it
    const qsizetype pitch = upright.bytesPerLine();
    const int width = upright.width();
    const int height = upright.height();
    HelperTeam& team = HelperTeam::forCaller();
    const int parts = qint64(width) * height < threadsFrom ? 1 : std::min(team.size(), 8);
    // Bands of whole tiles, one a part.
    const int band = ((height + parts - 1) / parts + 31) / 32 * 32;
    team.run((height + band - 1) / band, [&](int part) {
        rows(walk, target, pitch, width, part * band, std::min(height, (part + 1) * band));
    });
    return true;
}
