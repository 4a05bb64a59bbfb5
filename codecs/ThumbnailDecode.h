#pragma once

// A picture decoded for its thumbnail: no larger than it must be to fill size x size (the
// thumbnail's box, aspect kept, never scaled up). A JPEG is decoded at the smallest of
// libjpeg's DCT scales (1/8, 1/4, 1/2) whose picture still covers the thumbnail it makes,
// upright by its Exif orientation; every other format, and a JPEG no scale serves, is read by
// its format's reader with the same memory budget and file rules as a full decode, then
// reduced. The result is the thumbnail itself (ThumbnailCache::fitted of what was decoded).
//
// Throws Exception naming the file on failure, as the format's reader does. Any thread; one
// thread per decode.

#include <QImage>
#include <QSize>
#include <QString>

// The DCT scale (8, 4, 2) at which a JPEG of `upright` size still covers its size x size
// thumbnail in both directions; 1 where none does.
int thumbnailJpegScale(QSize upright, int size);

QImage decodeThumbnail(const QString& path, quint64 availableBytes, int size);
