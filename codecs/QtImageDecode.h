#pragma once

// The ways of the further formats that Qt's own image readers decode: PNG, GIF, WebP and TIFF
// (WebP and TIFF through Qt's image format plug-ins). Each is the format table's reader of its
// row (codecs/PictureFormats.h). The row forces the format: the reader is Qt's handler of that
// format alone, content detection off, so a file never reaches another image plug-in whatever
// its bytes are, and a file that is not of its extension's format is refused.
//
// The file is opened by codecs/PictureFile.h (no FIFO or device is ever read). The pixel
// budget (codecs/PixelBudget.h) is checked against availableBytes on the size the reader
// announces before it decodes anything, counting all the decode holds at once: the reader's
// picture in the format it announces (16-bit channels take 8 bytes a pixel, float ones up to
// 16), or the most a reader that does not tell takes; the picture it is kept in, at most
// 4 bytes a pixel (8-bit channels, alpha premultiplied: what the display scales without a
// copy of the whole picture); and the upright copy of a turned picture. A picture is turned
// upright by the orientation its file records where the reader gives it (TIFF's orientation
// tag; other readers may give none), after it has come down to its kept format; an
// animation (GIF, WebP) gives its first frame. The picture keeps its alpha channel, which the
// picture control draws over the window's background, and the colour space its file tags (an
// ICC profile), which the decode path converts to the display's.
//
// Threads: any, one decode per call (a QImageReader of its own into a QImage of its own).
// Throws Exception, naming the file, on failure.

#include <QImage>
#include <QString>

QImage decodePngPicture(const QString& path, quint64 availableBytes);
QImage decodeGifPicture(const QString& path, quint64 availableBytes);
QImage decodeWebpPicture(const QString& path, quint64 availableBytes);
QImage decodeTiffPicture(const QString& path, quint64 availableBytes);

// The same from bytes in memory, by the format's Qt name ("png", "gif", "webp", "tiff"); path
// only names the file in messages. For the fuzz targets.
QImage decodeQtImageData(
    const QByteArray& data, const char* format, const QString& path, quint64 availableBytes);

// Qt refuses pictures over its allocation limit (128 MB by default) however much memory there
// is. The limit is process-wide, so it is raised once, to what the pixel budget can ever allow
// (maxPicturePixels at 16 bytes), and never lowered; our own budget check does the refusing.
// Called by every reader of Qt's before it reads.
void raiseImageReaderLimit();
