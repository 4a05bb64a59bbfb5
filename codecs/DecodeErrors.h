#pragma once

// The errors of the picture readers: each names the file and says, in Japanese, what failed.
// One function a kind, so that every way of decoding words the same failure alike.

#include "platform/Exceptions.h"

#include <QString>
#include <string>

struct JpegHeader;

Exception cannotOpenError(const QString& path);
Exception cannotReadError(const QString& path);
Exception notRegularError(const QString& path);
Exception fileTooLargeError(const QString& path);
// A width x height picture over the pixel budget: EPictureTooLarge, ForMemory unless it is
// over the pixel limit itself.
EPictureTooLarge tooLargeError(const QString& path, qint64 width, qint64 height);
Exception outOfMemoryError(const QString& path);
// detail: the decoder's own message, shown in brackets when there is one.
Exception notJpegError(const QString& path, const std::string& detail = std::string());
Exception unsupportedJpegError(const QString& path, const JpegHeader& header);
Exception tooManyScansError(const QString& path);
Exception truncatedJpegError(const QString& path);
Exception notBmpError(const QString& path);
// A file of one of the further formats (kind: "PNG", "HEIF", ...) that its reader refuses.
Exception notPictureError(const QString& path, const QString& kind, const QString& detail = QString());
// No reader for the format is installed (Qt's image format plug-ins, libheif's decoders).
Exception noReaderError(const QString& path, const QString& kind);
Exception truncatedBmpError(const QString& path);
