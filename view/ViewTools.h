#pragma once

// The view tools' rules, as pure functions (view/ViewTools.cpp defines them beside the
// window's tool commands).

#include <QImage>
#include <QSize>

// The zoom range, in device pixels per picture pixel, and the factor of one step.
inline constexpr double kMinZoom = 1.0 / 16;
inline constexpr double kMaxZoom = 16;
inline constexpr double kZoomStep = 1.25;

// The zoom one step in (direction > 0) or out from zoom: by kZoomStep, kept inside the range,
// and stopping at the picture's own size (1) on the way past it.
double nextZoom(double zoom, int direction);

// The picture turned by turns quarters clockwise (the orientation of codecs/Orientation.h's
// orientationOfTurns), a copy: the picture itself is left alone, and a whole number of full
// turns shares its pixels. A null picture when the memory for the copy cannot be had.
QImage turnedPicture(const QImage& picture, int turns);
