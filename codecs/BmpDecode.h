#pragma once

// The BMP way: the format table's reader for .bmp files (codecs/PictureFormats.h), chosen
// for every file of that extension, on the user-interface thread (the bitmap class's own
// loading belongs there). The file is read as BMP only, by codecs/BmpReader.h, and comes back
// in the reader's format (RGB32, Indexed8, Mono, ARGB32, BGR888). Throws Exception, naming
// the file, on failure; the pixel budget is checked against availableBytes first.

#include "codecs/PixelBudget.h"

#include <QByteArray>
#include <QImage>
#include <QString>

QImage loadBmpPicture(const QString& path, quint64 availableBytes);
// The same from bytes in memory; path only names the file in messages.
QImage loadBmpData(const QByteArray& data, const QString& path, quint64 availableBytes);
