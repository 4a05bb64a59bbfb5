#pragma once

// The split JPEG decode: one picture on every thread it is given, each band of whole rows of
// MCUs decoded by libjpeg from its own entry point (codecs/JpegEntryPoints.h), so that no band
// reads the coded data above it. The inverse DCT, the upsampling and the colour conversion
// stay libjpeg's, with the settings of the other decodes (codecs/LibJpeg.h): the pixels are
// the bytes of one decode of the whole picture.
//
// Band 0 decodes the file itself. Every later band decodes a stream made for it as it reads:
// the file's head with the frame's height cut to the rows from the band's data on, then the
// coded data from its entry point and the rest of the file. One row of MCUs above the band is
// decoded with it and dropped, for the smooth upsampling, which reads the row above. Where
// the band starts at a restart interval, the data is the file's from there, its restart
// markers renumbered from zero. Otherwise the band's data starts with a row of MCUs made up
// here, whose blocks hold only DC differences that bring the predictors to their values at
// the entry point (also dropped), and goes on with the file's coded data re-aligned from the
// entry bit on, to the bit after the last MCU.
//
// The decode declines (and the caller decodes another way) wherever it is not sure to give
// the same outcome: a file the entry-point finder declines, a stream the made-up row cannot
// be written for, a decode that warns or fails in any band (the picture is zero-filled again
// then), a decode that converts colours as it goes. Calling off works as in the banded decode.

#include "codecs/TurboJpeg.h"

#include <QImage>
#include <atomic>
#include <cstddef>
#include <string>

// At most this many bands.
inline constexpr int kMostSplitBands = 32;

enum class JpegSplit { Decoded, Declined };

// What a split decode did, for the benchmarks and tests.
struct JpegSplitReport {
    int bands = 0;
    bool restartSplit = false;
    const char* declined = nullptr; // why, when it declined
    double walkMs = 0, syncMs = 0, fixupMs = 0, bandsMs = 0;
};

// Decodes data (inspected into header; not CMYK, one scan) into picture (Format_RGB888,
// header's size at 1/scaleDenom, zero-filled) on up to `threads` threads. Decoded: status is
// Ok (a decode that warns declines), or Corrupt with message set once *cancelled was set.
// Declined: picture is zero-filled as it came.
JpegSplit decodeJpegSplit(const unsigned char* data, std::size_t size, const JpegHeader& header, int threads,
    QImage& picture, JpegStatus& status, std::string& message, int scaleDenom = 1,
    const std::atomic<bool>* cancelled = nullptr, JpegSplitReport* report = nullptr);
