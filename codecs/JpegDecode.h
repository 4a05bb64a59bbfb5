#pragma once

// The JPEG reader of the format table (codecs/PictureFormats.h): the full-size picture,
// upright by its Exif orientation, in 24-bit colour (QImage::Format_RGB888). The one place
// that chooses among the three JPEG decodes, each in a file of its own:
//   codecs/JpegUprightDecode.h  an orientation other than 1 (not CMYK): decoded upright
//   codecs/JpegBandedDecode.h   someone waits, and the picture suits bands: several threads
//   codecs/JpegPlainDecode.h    everything else: one TurboJPEG call on this thread
// All three give the same pixels for the same file. Within a ColoursWhileDecoding
// (codecs/PictureColours.h) the plain and banded ways convert the rows to the display's
// colours while they decode, the plain one then as one band of the banded decode, and the
// picture comes out tagged with the display's colours; the upright way and CMYK give it
// untagged, for the decode path to convert.
//
// Before any picture memory is allocated the header is inspected (codecs/TurboJpeg.h): the
// pixel budget against availableBytes, the scan limits, the kinds of JPEG refused. The JPEG
// warning rule: a JPEG that decodes with a warning about damaged data (truncated, junk before
// a marker, a bad code) is shown as far as it decoded, the rest black; every other failure is
// an Exception that names the file (codecs/DecodeErrors.h).
//
// Threads: any, one decode per call.

#include "codecs/PixelBudget.h"

#include <QImage>
#include <QString>
#include <cstddef>

// The file at path, read as far as its head says the picture can need (codecs/PictureFile.h,
// jpegBytesNeeded in codecs/TurboJpeg.h), and decoded. A file that does not start as a JPEG
// is refused after its first bytes.
QImage decodeJpegPicture(const QString& path, quint64 availableBytes);
// The same from bytes in memory; path only names the file in messages.
QImage decodeJpegData(
    const unsigned char* data, std::size_t size, const QString& path, quint64 availableBytes);
