#pragma once

// Display-size copies of a picture for the picture control. Pure functions, safe to call on
// any thread (they only read the source).
//
// Both produce Format_RGB32 for opaque pictures (24-bit, 32-bit, grey-scale, indexed) and
// Format_ARGB32_Premultiplied for pictures with an alpha channel; other formats go through
// Qt's own scaling, except in a smooth reduction, which converts them a band of rows at a
// time: no copy of the whole picture is made for a display copy.

#include <QImage>
#include <QRegion>
#include <QSize>
#include <functional>

// Nearest-neighbour scale, sampling the source at the centre of each target pixel. Costs a
// few milliseconds for a screen-size target whatever the source size: made for the first
// paint after a picture is shown.
QImage scaleFast(const QImage& source, QSize size);

// A smooth scale: area averaging (every source pixel counts once, alpha premultiplied) when
// reducing, bilinear when enlarging. `cancelled` is polled every few rows; when it returns true the result is
// a null image.
QImage scaleSmooth(const QImage& source, QSize size, const std::function<bool()>& cancelled = {});

// Paints straight into a window's pixels: inside the rectangles of `clip` (target
// coordinates) only, the picture at `drawn` and black around it. The picture comes from
// `display` (Format_RGB32, drawn's size) when that is not null, else it is sampled
// nearest-neighbour from `source` on the fly (at its own size when drawn has it). The
// threads of the fast scale share the rows, so a full-screen paint costs a fraction of a
// single-threaded blit, the first touch of fresh window memory included. Returns false, having
// written nothing, when the target is not Format_RGB32 or Format_ARGB32_Premultiplied, or the
// picture is not one of the opaque layouts that scaleFast samples itself.
bool paintOpaqueInto(
    QImage& target, const QRegion& clip, const QRect& drawn, const QImage& display, const QImage& source);

// Starts the helper team (platform/HelperTeam.h) that shares the rows of the fast scale and of
// the direct paint; otherwise the first such job starts it. The start-up calls it while the window system
// maps the new window, so that the first paint does not wait for their creation.
void startRowThreads();
