/*
 * Turns memory figures and cache indices into the text, positions and rectangles of a gauge and a
 * cache strip. Nothing here paints or keeps state, so results depend on the arguments alone. Both
 * pictures scale a ratio onto the span from left to right, with guards for an empty total or
 * count.
 */
#include "view/GaugeGeometry.h"

#include <QPoint>
#include <algorithm>
#include <cmath>

QString memoryText(quint64 availPhys, quint64 totalPhys)
{
    const quint64 a = availPhys / 1024 / 1024;
    const quint64 t = totalPhys / 1024 / 1024;
    return QStringLiteral("FreeMem=") + QString::number(a) + QStringLiteral("MB / ") + QString::number(t)
        + QStringLiteral("MB");
}

GaugeBar gaugeBar(quint64 availPhys, quint64 totalPhys, int left, int right)
{
    GaugeBar bar;
    if (totalPhys == 0) {
        bar.right = left;
        bar.percent = 0;
    } else {
        // The bar covers the free share from the left: 2 of 8 free over 0 to 200 gives f = 0.75
        // and right = 50.
        const long double r = static_cast<long double>(availPhys) / static_cast<long double>(totalPhys);
        const float f = static_cast<float>(1.0L - r);
        const long double w = static_cast<long double>(right) - static_cast<long double>(left);
        const long double x = static_cast<long double>(right) - w * static_cast<long double>(f);
        bar.right = static_cast<int>(std::clamp(
            std::trunc(x), static_cast<long double>(left), static_cast<long double>(std::max(left, right))));
        bar.percent = (availPhys * 100) / totalPhys;
    }
    bar.text = QString::number(bar.percent) + QStringLiteral("% available");
    return bar;
}

QPoint gaugeTextPos(int left, int top, int right, int bottom, int tw, int th)
{
    return QPoint(left + ((right - left) - tw) / 2, top + ((bottom - top) - th) / 2);
}

CacheMap cacheMap(
    int left, int top, int right, int bottom, int count, int cacheStart, int cacheEnd, int current)
{
    CacheMap map;
    map.background = rectLTRB(left, top, right, bottom);
    // Only the background is set; the clamp below needs count - 1 to be at least 0.
    if (count <= 0)
        return map;
    const auto clampIndex = [count](int i) { return std::clamp(i, 0, count - 1); };
    cacheStart = clampIndex(cacheStart);
    cacheEnd = clampIndex(cacheEnd);
    current = clampIndex(current);
    // Products first, then the division; 64 bits so no product can overflow.
    const qint64 w = qint64(right) - left;
    const int xs = int(left + w * cacheStart / count);
    const int xe = int(left + w * (qint64(cacheEnd) + 1) / count);
    if (cacheEnd >= cacheStart) {
        map.run = rectLTRB(xs, top, xe, bottom);
    } else {
        // The cached range wraps past the last index: count 10, start 8, end 1 over 0 to 100 gives
        // 0-20 and 80-100.
        map.run = rectLTRB(left, top, xe, bottom);
        map.wrapRun = rectLTRB(xs, top, right, bottom);
    }
    const int xc = int(left + w * current / count);
    // The extra 1 keeps the marker visible when count exceeds the width and w / count is 0.
    map.marker = rectLTRB(xc, top, int(xc + w / count + 1), bottom);
    return map;
}
