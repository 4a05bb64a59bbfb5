#pragma once

// The preview of a large JPEG for the window's first paint: the picture decoded at 1/2, 1/4 or
// 1/8 of its size (libjpeg's DCT scaling, in bands on up to `threads` threads), upright by
// its Exif orientation, in 24-bit colour as stored (no colour conversion). The start decodes
// it beside the full picture (cache/EarlyDecode.h) and the window paints it until the full
// decode ends; it never goes into the cache.
//
// A scaled decode still reads all of the coded data, so on one thread it takes about half the
// time of a full one at 1/2 and a little less at 1/8; the split decode (codecs/JpegSplitDecode.h)
// spreads that reading over every thread too, each band reading only its own data. Only a
// picture well above the size that one thread decodes while Qt starts gains from it. No preview (nullopt) for
// a smaller picture, a CMYK one, one whose header is refused or damaged, or where no scale covers `cover`;
// the full decode then reports whatever is wrong with the file.
//
// Threads: any, one decode per call.

#include "codecs/PicturePreview.h"

#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>

// Below this many pixels a picture has no preview.
inline constexpr std::uint64_t kLeastPreviewPixels = std::uint64_t(6) << 20;

// The smallest scale (as its denominator: 8, 4 or 2) at which a picture of `upright` size
// (turned as shown) still covers `cover` in both directions; 2 when cover is empty (not
// known), 0 when even 1/2 does not cover it.
int jpegPreviewScale(QSize upright, QSize cover);

// The preview of the JPEG at path, scaled to cover `cover` (device pixels; empty when not
// known), with availableBytes of free memory; called off (nullopt) once *cancelled is set.
std::optional<PicturePreview> decodeJpegPreview(const QString& path, quint64 availableBytes, QSize cover,
    int threads, const std::atomic<bool>* cancelled = nullptr);
