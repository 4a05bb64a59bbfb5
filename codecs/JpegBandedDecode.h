#pragma once

// The banded JPEG decode: chosen (codecs/JpegDecode.cpp) for an upright, single-scan,
// not CMYK picture of a megapixel or more when someone waits for it (codecs/WaitedDecode.h
// gives two threads or more). It returns the very pixels and outcome of the plain decode,
// sooner, spread over several threads. Every band makes its own libjpeg decoder: nothing of
// one file reaches the next.
//
// A JPEG's entropy-coded data can only be read front to back, but most of a decode's time
// goes after it: the inverse DCT, the upsampling and the colour conversion. The picture is cut
// into horizontal bands, each decoded by a decoder of its own on a thread of its own: band k
// skips the rows above it (libjpeg's skip reads the coded data but leaves out everything
// after it) and decodes its own rows. Lower bands skip more, so the bands grow smaller
// downwards and end together. The pixels and the outcome are exactly those of one decode of
// the whole picture: every band's decoder reads the same data in the same way, and the last
// band reads it all, to the end marker, with its warnings.
//
// Suited are single-scan colour and grey files (sequential JPEG) whose height gives every
// band a few rows of MCUs. A multi-scan (progressive) file decodes every scan before its
// first row, so a band there would cost a whole decode; those and CMYK files take the plain
// decode (codecs/JpegPlainDecode.h).
//
// Every band gives its rows in order, so a decode that converts colours as it goes
// (codecs/PictureColours.h) hands each band's finished rows to the converter as they come; the
// plain way's TurboJPEG call gives no rows before its end, so such a decode takes this one,
// in one band, instead (the same pixels, and the same time: bench_colour measures it).

#include "codecs/TurboJpeg.h"

#include <QImage>
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

class RowColourConverter;

// At most four bands that skip: a fifth saves little and costs a core.
inline constexpr int kMostJpegBands = 4;

// The threads a decode of header would use with up to `threads` threads: 1 where it is not
// suited or too small to gain, at most kMostSplitBands (codecs/JpegSplitDecode.h); the bands
// that skip take at most kMostJpegBands of them.
int jpegBandCount(const JpegHeader& header, int threads);

// The first row of each band and, last, the height: band k is rows [rows[k], rows[k + 1]).
// Every start is a multiple of mcuRows (the rows of one row of MCUs), and the bands shrink
// downwards so that a band's skip plus its decode takes about as long as the first band's
// decode.
std::vector<int> jpegBandRows(int height, int mcuRows, int bands);

// Decodes data (inspected into header, which must not be CMYK) into picture (Format_RGB888,
// header's size at 1/scaleDenom as scaledJpegSide gives it (codecs/LibJpeg.h), zero-filled)
// on `bands` threads. First the split decode (codecs/JpegSplitDecode.h) is tried: a band for
// each thread, each from its own entry point, without colours. Where it declines, in up to
// kMostJpegBands bands that skip: this thread takes the first, helper threads the others (a helper that
// cannot be started leaves its band to this thread). Returns Ok, Partial under the warning
// rule, OutOfMemory, or Corrupt with message set. A multi-scan file decodes as one band.
// A scaled decode (the first picture's preview, codecs/JpegPreview.h) still reads all the
// coded data: DCT scaling saves the inverse DCT, the upsampling and the colour conversion.
// Once *cancelled (when given) is set, every band stops within a few rows of MCUs, and the
// decode returns Corrupt. With colours, every band hands its finished rows to it, in chunks of
// its chunkRows(), from the band's own thread; the caller finishes it.
JpegStatus decodeJpegBands(const unsigned char* data, std::size_t size, const JpegHeader& header, int bands,
    QImage& picture, std::string& message, int scaleDenom = 1, const std::atomic<bool>* cancelled = nullptr,
    RowColourConverter* colours = nullptr);
