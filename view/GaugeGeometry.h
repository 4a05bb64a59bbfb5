#pragma once

// Geometry and texts of the status bar's memory text, free-memory gauge and cache map.
// Pure functions over plain values; rectangles are given by their edges, and a fill covers
// the columns from its left edge up to, not including, its right edge.

#include <QColor>
#include <QRect>
#include <QString>

inline const QColor clSkyBlue { 166, 202, 240 };
inline const QColor clMoneyGreen { 192, 220, 192 };
inline const QColor clTeal { 0, 128, 128 };
inline const QColor clRed { 255, 0, 0 };

// The rectangle from left to right (exclusive) and top to bottom (exclusive); empty when
// right <= left or bottom <= top.
inline QRect rectLTRB(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// Panel 0: "FreeMem=" A "MB / " T "MB", both in whole megabytes (two integer divisions).
QString memoryText(quint64 availPhys, quint64 totalPhys);

struct GaugeBar {
    int right = 0; // the bar's right edge (exclusive); the bar starts at rect.left()
    quint64 percent = 0; // (avail * 100) / total
    QString text; // percent followed by "% available"
    bool operator==(const GaugeBar&) const = default;
};

// The free-memory gauge in the panel rectangle: r = avail / total in extended precision,
// f = 1 - r as a single-precision float, right edge = trunc(rect.right - W * f).
// total == 0 (no probe yet) counts as nothing free. The right edge is held within the panel
// so an inconsistent probe (avail above total) cannot paint over the next panel.
GaugeBar gaugeBar(quint64 availPhys, quint64 totalPhys, int left, int right);

// Where the gauge text of size tw x th goes: centred, both halvings truncating.
QPoint gaugeTextPos(int left, int top, int right, int bottom, int tw, int th);

struct CacheMap {
    QRect background; // clMoneyGreen
    QRect run; // clTeal: the cached run, or its part from the left edge when it wraps
    QRect wrapRun; // clTeal: the part up to the right edge when the run wraps, else empty
    QRect marker; // clRed: the current entry, one slot plus one pixel wide
    bool operator==(const CacheMap&) const = default;
};

// The cache map of `count` entries (count >= 1) with the cached run start..end in ring order
// and the current entry. Indices outside 0..count-1 are clamped into it.
CacheMap cacheMap(
    int left, int top, int right, int bottom, int count, int cacheStart, int cacheEnd, int current);
