#pragma once

// The HEIF way: the format table's reader for HEIC/HEIF and AVIF files (codecs/PictureFormats.h),
// decoded by libheif (HEVC through libde265, AV1 through its AV1 decoder). The primary image of
// the file is decoded; libheif applies the file's own transforms (rotation, mirroring, crop),
// so the picture comes out upright. Its ICC profile, when the file carries one, tags the
// picture, which the decode path converts to the display's colours. A picture with alpha
// keeps it (Format_RGBA8888), which the picture control draws over the window's background;
// others are Format_RGB888. The picture's pixels are libheif's own buffer, not copied.
//
// The file's bytes come through codecs/PictureFile.h, judged on their head: a file without
// an "ftyp" box at its start is refused after its first bytes. The pixel budget is checked on
// the primary image's size before anything is decoded, with the decoder's own planes counted.
//
// Threads: any, one libheif context a decode. Throws Exception, naming the file, on failure.

#include <QImage>
#include <QString>
#include <cstddef>

QImage decodeHeifPicture(const QString& path, quint64 availableBytes);
QImage decodeAvifPicture(const QString& path, quint64 availableBytes);

// The same from bytes in memory; kind ("HEIF", "AVIF") and path only name the file in messages.
QImage decodeHeifData(const unsigned char* data, std::size_t size, const QString& kind, const QString& path,
    quint64 availableBytes);
