#pragma once

// The upright JPEG decode: chosen (codecs/JpegDecode.cpp) for a photo whose Exif orientation
// is not 1 and which is not CMYK. The picture decodes straight into its upright form: the
// rows decode in strips into a few small buffers (libjpeg's scanline interface, with the
// settings of the plain decode: accurate DCT, smooth upsampling), and helper threads turn
// each finished strip into place (codecs/Orientation.h's geometry) while the next one decodes,
// so the turn costs little more than the decode. Returns the plain decode's statuses under
// the same warning rule (codecs/TurboJpeg.h).
//
// No pages are mapped ahead here: the turning helpers write the upright picture all over (a
// quarter turn fills it column band by column band) and fault its pages in themselves, in
// parallel. Mapped front to back ahead of them, the pages would be zeroed long before their
// use, which only pushes the decoder's own data out of the cache (measured: a third slower).
//
// Every call makes its own libjpeg decoder: nothing of one file reaches the next.

#include "codecs/TurboJpeg.h"

#include <QImage>
#include <cstddef>
#include <string>

// Decodes data (inspected into header by JpegDecoder::inspect; orientation 2 to 8, not CMYK)
// into upright, which must be RGB888 of the upright size and zero-filled. Statuses and
// messages as JpegDecoder::decode.
JpegStatus decodeJpegUpright(const unsigned char* data, std::size_t size, const JpegHeader& header,
    QImage& upright, std::string& message);
