#include "codecs/BmpReader.h"

#include "codecs/DibTransfer.h"
#include "codecs/LittleEndian.h"
#include "codecs/PixelBudget.h"
#include "codecs/QtImageDecode.h"

#include <QIODevice>
#include <QImageReader>
#include <climits>

namespace {

struct BmpHeader {
    std::uint32_t offBits = 0;
    std::uint32_t infoSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // absolute
    bool topDown = false;
    int planes = 0;
    int bitCount = 0;
    std::uint32_t compression = 0;
};

// The file header and the fields of the info header that the checks need. False when the
// bytes are no BMP header at all.
bool parseHeader(const QByteArray& head, BmpHeader& header)
{
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    if (head.size() < 14 + 12 || p[0] != 'B' || p[1] != 'M')
        return false;
    header.offBits = readU32(p + 10);
    header.infoSize = readU32(p + 14);
    const unsigned char* info = p + 14;
    if (header.infoSize == 12) { // OS/2 1.x: 16-bit sizes
        header.width = readU16(info + 4);
        header.height = readU16(info + 6);
        header.planes = readU16(info + 8);
        header.bitCount = readU16(info + 10);
        return true;
    }
    if (header.infoSize < 16 || head.size() < 14 + 16)
        return false;
    const std::int32_t width = std::int32_t(readU32(info + 4));
    const std::int32_t height = std::int32_t(readU32(info + 8));
    header.width = width;
    header.height = height < 0 ? -std::int64_t(height) : height;
    header.topDown = height < 0;
    header.planes = readU16(info + 12);
    header.bitCount = readU16(info + 14);
    if (header.infoSize >= 20 && head.size() >= 14 + 20)
        header.compression = readU32(info + 16);
    return true;
}

// Uncompressed rows whose size follows from the header: BI_RGB, and BI_BITFIELDS of the
// Windows headers (the OS/2 2.x header uses 3 for Huffman coding).
bool isUncompressed(const BmpHeader& h)
{
    const int b = h.bitCount;
    const bool knownDepth = b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32;
    if (!knownDepth)
        return false;
    if (h.compression == 0)
        return true;
    return h.compression == 3 && h.infoSize >= 40 && h.infoSize != 64 && (b == 16 || b == 32);
}

std::uint64_t strideOf(const BmpHeader& h)
{
    return ((std::uint64_t(h.width) * std::uint64_t(h.bitCount) + 31) / 32) * 4;
}

// Plain 24- and 32-bit BI_RGB rows straight into the picture: the DIB's row stride is the
// picture's, so each row is one read.
BmpResult readDirect(QIODevice& device, const BmpHeader& h)
{
    BmpResult result;
    result.declared = QSize(int(h.width), int(h.height));
    const bool rgb24 = h.bitCount == 24;
    QImage image
        = zeroFilledImage(int(h.width), int(h.height), rgb24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
    if (image.isNull()) {
        result.status = BmpStatus::OutOfMemory;
        return result;
    }
    const qint64 stride = qint64(strideOf(h));
    if (!device.seek(h.offBits)) {
        result.status = BmpStatus::Truncated;
        return result;
    }
    uchar* bits = image.bits();
    if (h.topDown && image.bytesPerLine() == stride) {
        device.read(reinterpret_cast<char*>(bits), stride * h.height);
    } else {
        for (qint64 r = 0; r < h.height; ++r) {
            const qint64 row = h.topDown ? r : h.height - 1 - r;
            if (device.read(reinterpret_cast<char*>(bits + row * image.bytesPerLine()), stride) != stride)
                break; // the file shrank under us: the rest stays black
        }
    }
    if (!rgb24) {
        // B, G, R, X little-endian is 0xXXRRGGBB; the unused byte becomes opaque.
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] |= 0xFF000000u;
        }
    }
    result.status = BmpStatus::Ok;
    result.image = std::move(image);
    return result;
}

} // namespace

BmpResult readBmp(QIODevice& device, std::uint64_t availableBytes)
{
    BmpResult result;
    BmpHeader h;
    if (!parseHeader(device.peek(14 + 40), h))
        return result;
    if (h.width > 0 && h.height > 0)
        result.declared
            = QSize(int(qMin<std::int64_t>(h.width, INT_MAX)), int(qMin<std::int64_t>(h.height, INT_MAX)));
    if (h.width <= 0 || h.height <= 0 || h.planes != 1)
        return result;

    // Counted at 32 bits a pixel whatever the file's depth: a palette picture is converted to
    // 32-bit colour as soon as it is scaled for display.
    if (!pictureFits(std::uint64_t(h.width), std::uint64_t(h.height), 4, 0, availableBytes)) {
        result.status = BmpStatus::TooLarge;
        return result;
    }
    if (isUncompressed(h)) {
        const std::uint64_t start = qMax<std::uint64_t>(h.offBits, 14 + std::uint64_t(h.infoSize));
        if (start + strideOf(h) * std::uint64_t(h.height) > std::uint64_t(device.size())) {
            result.status = BmpStatus::Truncated;
            return result;
        }
        const bool windowsHeader = h.infoSize == 40 || h.infoSize == 108 || h.infoSize == 124;
        if (windowsHeader && h.compression == 0 && (h.bitCount == 24 || h.bitCount == 32)
            && h.offBits >= 14 + h.infoSize)
            return readDirect(device, h);
    }

    raiseImageReaderLimit();
    QImageReader reader(&device, "bmp");
    reader.setAutoDetectImageFormat(false);
    // Qt reports a top-down file's height as negative; the picture has that many rows.
    QSize size = reader.size();
    if (size.height() < 0 && size.height() != INT_MIN)
        size.setHeight(-size.height());
    const QImage::Format format = reader.imageFormat();
    if (!size.isValid() || size.isEmpty() || format == QImage::Format_Invalid) {
        result.detail = reader.errorString();
        return result;
    }
    result.declared = size;
    if (!pictureFits(std::uint64_t(size.width()), std::uint64_t(size.height()), 4, 0, availableBytes)) {
        result.status = BmpStatus::TooLarge;
        return result;
    }
    // Qt decodes into a picture of the right size and format that it is given, so undefined
    // pixels stay zero instead of being whatever the allocator left there.
    QImage image = zeroFilledImage(size.width(), size.height(), format);
    if (image.isNull()) {
        result.status = BmpStatus::OutOfMemory;
        return result;
    }
    if (!reader.read(&image)) {
        result.detail = reader.errorString();
        return result;
    }
    // A colour table shorter than the indices used would make those pixels undefined: the
    // missing entries are black.
    if (image.format() == QImage::Format_Indexed8 && image.colorCount() < 256) {
        QList<QRgb> table = image.colorTable();
        table.resize(256, qRgb(0, 0, 0));
        image.setColorTable(table);
    }
    result.status = BmpStatus::Ok;
    result.image = std::move(image);
    return result;
}
