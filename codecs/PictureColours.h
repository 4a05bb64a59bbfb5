#pragma once

// A decoded picture in the display's colours. A picture file may embed an ICC profile (a
// camera's Adobe RGB, a phone's Display P3, a raw converter's ProPhoto): its pixel values mean
// colours of that space, and shown as they are on an sRGB screen they look dull. Such a
// picture is converted once, where it is decoded, from its profile to the display's; the
// cache then holds the converted bitmap.
//
// Untagged pictures are left as they are, and so is a picture whose profile is the display's
// own (an sRGB-tagged photo on an sRGB screen): neither costs more than finding that out,
// a read of the file's head.
//
// The transform is Qt's (QColorSpace, QColorTransform): it reads matrix and tone-curve
// profiles, versions 2 and 4, which is what cameras, phones and editors embed (sRGB, Adobe RGB,
// Display P3, ProPhoto). A profile Qt cannot use (a table-based one, a grey or CMYK one, a
// damaged one) counts as no profile: the picture keeps its values.
//
// Threads: any thread; the functions share nothing but Qt's colour tables, which Qt guards.

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QString>
#include <cstddef>

// The ICC profile a JPEG stream embeds before its first scan: the payloads of its APP2
// "ICC_PROFILE" segments joined in the order of their sequence numbers (1 to the count each
// one gives). Empty when there is none, or when the chunks make no whole profile (a number
// missing, given twice or beyond the count, counts that differ): libjpeg's rule.
// needMore is set when the data ends before the first scan, with chunks still to come.
QByteArray jpegIccProfile(const unsigned char* data, std::size_t size, bool* needMore = nullptr);

// The colour space the picture file at path embeds: a JPEG's ICC profile, read from the head
// of the file, or the profile a BMP's version 5 header points to. The file is opened through
// openPictureFile (codecs/PictureFile.h), so this never blocks. Invalid when the file has
// none that Qt can use, cannot be read, or is neither.
QColorSpace pictureFileColourSpace(const QString& path);

// Whether a picture in source must be converted to be shown on display: source is valid and
// is not the display's own space.
bool needsColourConversion(const QColorSpace& source, const QColorSpace& display);

// Converts picture's pixels in place from source to display (nothing when
// needsColourConversion says no), on up to `threads` threads (the calling one and helpers,
// each taking a band of rows), and tags it with display. 24-bit (R, G, B or B, G, R) and
// 32-bit pictures keep their buffer, so no memory of the picture's size is needed; other
// formats go through Qt's own conversion of the whole picture.
void convertToDisplayColours(
    QImage& picture, const QColorSpace& source, const QColorSpace& display, int threads = 1);
