#pragma once

// The plain JPEG decode: chosen (codecs/JpegDecode.cpp) for every JPEG that takes neither the
// upright nor the banded decode: upright pictures nobody waits for (the read-ahead), small
// ones, multi-scan (progressive) ones, and CMYK ones of any orientation. TurboJPEG decodes
// the whole picture in one call on this thread (codecs/TurboJpeg.h, the decoder the plug-in
// shares) into the picture as the file stores it, while a helper maps the picture's pages
// ahead of the decoder (codecs/PageFaultAhead.h) unless the caller says the picture is too
// small for helpers. The caller turns a stored CMYK picture upright.

#include "codecs/TurboJpeg.h"

#include <QImage>
#include <cstddef>
#include <string>

// Decodes data, inspected into header by decoder, into picture (Format_RGB888, the stored
// width x height, zero-filled). Statuses as JpegDecoder::decode, with its message.
JpegStatus decodeJpegPlain(JpegDecoder& decoder, const unsigned char* data, std::size_t size,
    const JpegHeader& header, bool mapAhead, QImage& picture, std::string& message);
