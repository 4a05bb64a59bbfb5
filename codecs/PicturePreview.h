#pragma once

// A smaller picture that stands in for a large one on screen until the large one is decoded
// (the window's first paint, cache/EarlyDecode.h): picture, and the size the whole picture
// has, upright as it is shown. A preview reader (codecs/PictureFormats.h, PreviewReader) reads
// a file at a reduced scale that still covers `cover` (device pixels; empty when not known),
// on up to `threads` threads, and never throws: nullopt when the file has none (the format's
// reader reports the file), or when *cancelled was set meanwhile (the decode stops soon after).

#include <QImage>
#include <QSize>

struct PicturePreview {
    QImage picture;
    QSize pictureSize;
};
