/*
 * Turns the status reported by readBmp() into a picture or an exception; the two loaders differ
 * only in the device they read from, an opened file or a buffer over bytes in memory.
 */
#include "codecs/BmpDecode.h"

#include "codecs/BmpReader.h"
#include "codecs/DecodeErrors.h"
#include "codecs/PictureFile.h"

#include <QBuffer>
#include <QFile>

namespace {

QImage bmpResult(BmpResult result, const QString& path)
{
    switch (result.status) {
    case BmpStatus::Ok:
        return std::move(result.image);
    case BmpStatus::TooLarge:
        // readBmp() fills in declared before its budget check, so the size is known here although
        // no image was made.
        throw tooLargeError(path, result.declared.width(), result.declared.height());
    case BmpStatus::Truncated:
        throw truncatedBmpError(path);
    case BmpStatus::OutOfMemory:
        throw outOfMemoryError(path);
    // Leaves the switch for the throw below, which also catches a status that has no case.
    case BmpStatus::NotBmp:
        break;
    }
    throw notBmpError(path);
}

} // namespace

QImage loadBmpPicture(const QString& path, quint64 availableBytes)
{
    const PictureFile file = openPictureOrThrow(path);
    // The reader's device on our descriptor, which stays ours to close.
    QFile device;
    if (!device.open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw cannotReadError(path);
    return bmpResult(readBmp(device, availableBytes), path);
}

QImage loadBmpData(const QByteArray& data, const QString& path, quint64 availableBytes)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return bmpResult(readBmp(buffer, availableBytes), path);
}
