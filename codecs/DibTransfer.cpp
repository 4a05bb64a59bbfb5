/*
 * Turns a Windows DIB held in memory, header and pixel bits, into a QImage, either by converting a
 * copy or by letting the picture take over the memory block that holds the bits. Both routes first
 * go through checkDib, which parses the header into a Layout and tests it against the block sizes
 * and the pixel budget. The row loops rely on those tests and do no bounds checks of their own,
 * except for RLE, whose length no header gives. 24-bit input gives Format_BGR888, other depths
 * give opaque Format_RGB32, and the caller's picture is assigned only on success. Zero-filled
 * pictures for decoders that may leave pixels unwritten are made here too.
 */
#include "codecs/DibTransfer.h"

#include "codecs/LittleEndian.h"
#include "codecs/PixelBudget.h"
#include "codecs/SusiePlugin.h"

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr QRgb black = 0xFF000000u;

// One colour channel of a BI_BITFIELDS (or 16/32-bit BI_RGB) pixel, widened to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;

    explicit Channel(std::uint32_t m = 0)
        : mask(m)
    {
        if (mask != 0) {
            shift = std::countr_zero(mask);
            max = mask >> shift;
        }
    }
    std::uint32_t operator()(std::uint32_t pixel) const
    {
        // An empty mask has max 0, so this return also keeps the division below from dividing by
        // zero.
        if (max == 0)
            return 0;
        // 64 bits wide because a channel of up to 32 bits times 255 would overflow 32. Adding max
        // / 2 rounds to nearest: with mask 0x7C00 max is 31, and the value 16 gives (4080 + 15) /
        // 31 = 132.
        const std::uint64_t v = (pixel & mask) >> shift;
        return std::uint32_t((v * 255 + max / 2) / max);
    }
};

// The header in checked form, filled by readLayout; the transfers use its fields without testing
// them again.
struct Layout {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // absolute
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = 0;
    // Red, green, blue, in that order; set for 16- and 32-bit pixels and left zero otherwise.
    std::uint32_t masks[3] = { 0, 0, 0 };
    QRgb palette[256];
    std::uint64_t stride = 0;
};

// Fills layout from the header, its masks and its colour table, reading nothing at or past
// infoSize. After false the layout may be partly filled and must not be used.
bool readLayout(const unsigned char* info, std::size_t infoSize, Layout& layout)
{
    if (info == nullptr || infoSize < 40)
        return false;
    layout.headerSize = readU32(info);
    const std::uint32_t h = layout.headerSize;
    if (h != 40 && h != 52 && h != 56 && h != 108 && h != 124)
        return false;
    if (h > infoSize)
        return false;
    const std::int32_t width = std::int32_t(readU32(info + 4));
    const std::int32_t height = std::int32_t(readU32(info + 8));
    const std::uint16_t planes = readU16(info + 12);
    layout.bitCount = readU16(info + 14);
    layout.compression = readU32(info + 16);
    const std::uint32_t colorsUsed = readU32(info + 32);

    // INT_MIN is refused because its absolute value, 2147483648, would not survive the later casts
    // of the height to int.
    if (planes != 1 || width <= 0 || height == 0 || height == INT_MIN)
        return false;
    layout.width = width;
    layout.height = height < 0 ? -std::int64_t(height) : height;
    layout.topDown = height < 0;

    const int bpp = layout.bitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    switch (layout.compression) {
    case BI_RGB:
        break;
    case BI_RLE8:
        // transferRle counts its rows from the bottom, so a top-down RLE picture has to be refused
        // here.
        if (bpp != 8 || layout.topDown)
            return false;
        break;
    case BI_RLE4:
        if (bpp != 4 || layout.topDown)
            return false;
        break;
    case BI_BITFIELDS:
        if (bpp != 16 && bpp != 32)
            return false;
        break;
    default:
        return false;
    }

    std::uint64_t tableOffset = h;
    if (layout.compression == BI_BITFIELDS) {
        // A 40-byte header is followed by the three masks; the longer headers hold them.
        const std::uint64_t masksAt = 40;
        if (h == 40)
            tableOffset += 12;
        // A bare 40-byte header passes the size checks above without having its masks, so the 52
        // bytes they reach to are checked separately.
        if (masksAt + 12 > infoSize)
            return false;
        for (int i = 0; i < 3; ++i)
            layout.masks[i] = readU32(info + masksAt + 4 * i);
    } else if (bpp == 16) {
        layout.masks[0] = 0x7C00;
        layout.masks[1] = 0x03E0;
        layout.masks[2] = 0x001F;
    } else if (bpp == 32) {
        layout.masks[0] = 0x00FF0000;
        layout.masks[1] = 0x0000FF00;
        layout.masks[2] = 0x000000FF;
    }

    // A table may be shorter than the pixel depth allows; presetting all 256 entries makes an
    // index beyond it black instead of undefined.
    for (QRgb& entry : layout.palette)
        entry = black;
    if (bpp <= 8) {
        const std::uint32_t capacity = 1u << bpp;
        // Zero colours used means a full table: at 4 bits that is 16 entries, 64 bytes after the
        // header.
        const std::uint32_t count = colorsUsed == 0 ? capacity : colorsUsed;
        // A larger count would write past the palette at 8 bits, so it is refused rather than cut
        // down.
        if (count > capacity)
            return false;
        if (tableOffset + std::uint64_t(count) * 4 > infoSize)
            return false;
        const unsigned char* table = info + tableOffset;
        // Table entries are stored blue, green, red, unused.
        for (std::uint32_t i = 0; i < count; ++i)
            layout.palette[i] = qRgb(table[4 * i + 2], table[4 * i + 1], table[4 * i]);
    }
    // Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, 16 bytes.
    layout.stride = ((std::uint64_t(layout.width) * std::uint64_t(bpp) + 31) / 32) * 4;
    return true;
}

// Row r of the DIB (in storage order) is picture row rowOf(r).
std::int64_t pictureRow(const Layout& layout, std::int64_t storageRow)
{
    // Bottom-up with height 3, storage row 0 is picture row 2 and storage row 2 is picture row 0.
    return layout.topDown ? storageRow : layout.height - 1 - storageRow;
}

void transferIndexed(const Layout& layout, const unsigned char* bits, QImage& out)
{
    const int bpp = layout.bitCount;
    const int perByte = 8 / bpp;
    const unsigned valueMask = (1u << bpp) - 1;
    for (std::int64_t r = 0; r < layout.height; ++r) {
        const unsigned char* src = bits + std::uint64_t(r) * layout.stride;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(int(pictureRow(layout, r))));
        if (bpp == 8) {
            for (std::int64_t x = 0; x < layout.width; ++x)
                dst[x] = layout.palette[src[x]];
            continue;
        }
        for (std::int64_t x = 0; x < layout.width; ++x) {
            const unsigned byte = src[x / perByte];
            // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 is in byte 1 at
            // position 2, so the shift is 8 - 3 = 5; at 4 bits, even x shifts by 4 and odd x by 0.
            const int shift = 8 - bpp * int(x % perByte + 1);
            dst[x] = layout.palette[(byte >> shift) & valueMask];
        }
    }
}

void transferMasked(const Layout& layout, const unsigned char* bits, QImage& out)
{
    const Channel red(layout.masks[0]);
    const Channel green(layout.masks[1]);
    const Channel blue(layout.masks[2]);
    // With these masks the pixels already lie as Format_RGB32 wants them, so a row copy replaces
    // the per-channel arithmetic.
    const bool plain32 = layout.bitCount == 32 && layout.masks[0] == 0x00FF0000
        && layout.masks[1] == 0x0000FF00 && layout.masks[2] == 0x000000FF;
    for (std::int64_t r = 0; r < layout.height; ++r) {
        const unsigned char* src = bits + std::uint64_t(r) * layout.stride;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(int(pictureRow(layout, r))));
        if (plain32) {
            // B, G, R, X in memory is 0xXXRRGGBB little-endian: only the unused byte changes.
            std::memcpy(dst, src, std::size_t(layout.width) * 4);
            for (std::int64_t x = 0; x < layout.width; ++x)
                dst[x] |= black;
            continue;
        }
        for (std::int64_t x = 0; x < layout.width; ++x) {
            const std::uint32_t pixel = layout.bitCount == 16 ? readU16(src + 2 * x) : readU32(src + 4 * x);
            dst[x] = qRgb(int(red(pixel)), int(green(pixel)), int(blue(pixel)));
        }
    }
}

void transferRgb24(const Layout& layout, const unsigned char* bits, QImage& out)
{
    // The picture's rows have the DIB's stride (both round 3 * width up to 4 bytes).
    const std::size_t stride = std::size_t(layout.stride);
    // One copy needs the rows in picture order as well as equal strides; a bottom-up DIB goes row
    // by row.
    if (layout.topDown && std::size_t(out.bytesPerLine()) == stride) {
        std::memcpy(out.bits(), bits, stride * std::size_t(layout.height));
        return;
    }
    const std::size_t rowBytes = std::size_t(layout.width) * 3;
    for (std::int64_t r = 0; r < layout.height; ++r)
        std::memcpy(out.scanLine(int(pictureRow(layout, r))), bits + std::uint64_t(r) * stride, rowBytes);
}

// RLE8 and RLE4 (bottom-up only). The stream is read up to its end or EOBMP; pixels past the
// right edge are dropped, and nothing moves past the top row.
void transferRle(const Layout& layout, const unsigned char* bits, std::size_t size, QImage& out)
{
    const bool four = layout.compression == BI_RLE4;
    std::int64_t x = 0;
    std::int64_t y = 0; // storage row, 0 at the bottom
    std::size_t p = 0;
    // x advances even when the pixel is dropped; the bounds test protects the scan line after a
    // delta has moved x past the right edge.
    auto put = [&](unsigned index) {
        if (x < layout.width && y < layout.height)
            reinterpret_cast<QRgb*>(out.scanLine(int(layout.height - 1 - y)))[x]
                = layout.palette[index & 0xFF];
        ++x;
    };
    // Each step needs a two-byte code. A stream that ends early is no error: the pixels not
    // reached keep the colour that copyDib filled in.
    while (p + 2 <= size && y < layout.height) {
        const unsigned count = bits[p];
        const unsigned value = bits[p + 1];
        p += 2;
        if (count > 0) {
            // In RLE4 the value holds two colours used in turn, high half first: count 3 with
            // value 0x12 gives 1, 2, 1.
            for (unsigned i = 0; i < count && x < layout.width; ++i)
                put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            if (p + 2 > size)
                break;
            // Both moves are unsigned, so a delta goes only right and up; when y passes the top
            // row the loop ends.
            x += bits[p];
            y += bits[p + 1];
            p += 2;
        } else { // absolute run of value pixels, padded to a 16-bit boundary
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            // A run cut off by the end of the data is dropped whole, which keeps the reads inside
            // bits.
            if (p + bytes > size)
                break;
            for (unsigned i = 0; i < value && x < layout.width; ++i)
                put(four ? ((i & 1) ? bits[p + i / 2] & 15 : bits[p + i / 2] >> 4) : bits[p + i]);
            // The full run is skipped even when the right edge cut it short, or the next code
            // would be read from pixel data. Five RLE4 pixels take 3 bytes plus 1 of padding.
            p += bytes + (bytes & 1);
        }
    }
}

// The checks both transfers make before anything is allocated.
DibStatus checkDib(const void* info, std::size_t infoSize, const void* bits, std::size_t bitsSize,
    std::uint64_t availableBytes, Layout& layout, DibGeometry* geometry)
{
    if (!readLayout(static_cast<const unsigned char*>(info), infoSize, layout))
        return DibStatus::Refused;
    const bool rle = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
    // The product cannot overflow: both dimensions are below 2^31 and a pixel has at most 4 bytes,
    // so it stays under 2^64. RLE is exempt since its size is unknown until decoded; transferRle
    // checks as it reads.
    if (bits == nullptr || (!rle && layout.stride * std::uint64_t(layout.height) > bitsSize))
        return DibStatus::Refused;
    // Filled in before the budget check, so the caller knows the dimensions of a picture that is
    // TooLarge; after Refused it is untouched.
    if (geometry != nullptr) {
        geometry->width = qint32(layout.width);
        geometry->height = qint32(layout.height);
        geometry->topDown = layout.topDown;
        geometry->bitCount = layout.bitCount;
    }
    const bool rgb24 = layout.bitCount == 24;
    // Counted by the bytes a pixel takes in the result, not in the DIB: a 1-bit picture becomes
    // RGB32 and counts 4.
    if (!pictureFits(
            std::uint64_t(layout.width), std::uint64_t(layout.height), rgb24 ? 3 : 4, 0, availableBytes))
        return DibStatus::TooLarge;
    return DibStatus::Ok;
}

// Needs a layout that checkDib has accepted for these same bits, since the transfers index them
// unchecked.
DibStatus copyDib(const Layout& layout, const void* bits, std::size_t bitsSize, QImage& out)
{
    const bool rle = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
    const bool rgb24 = layout.bitCount == 24;
    const int width = int(layout.width);
    const int height = int(layout.height);
    const auto* data = static_cast<const unsigned char*>(bits);
    // Every pixel is written below, except those an RLE stream skips: they get entry 0.
    QImage image(width, height, rgb24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
    if (image.isNull())
        return DibStatus::TooLarge;
    if (rle)
        image.fill(layout.palette[0]);

    if (rle)
        transferRle(layout, data, bitsSize, image);
    else if (rgb24)
        transferRgb24(layout, data, image);
    else if (layout.bitCount <= 8)
        transferIndexed(layout, data, image);
    else
        transferMasked(layout, data, image);
    out = std::move(image);
    return DibStatus::Ok;
}

// Swaps rows top for bottom, in place.
void turnUpright(uchar* data, std::size_t stride, std::int64_t height)
{
    std::unique_ptr<uchar[]> spare(new uchar[stride]);
    // With an odd height the middle row is its own mirror and stays: of 3 rows, only 0 and 2
    // change places.
    for (std::int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uchar* a = data + std::size_t(top) * stride;
        uchar* b = data + std::size_t(bottom) * stride;
        std::memcpy(spare.get(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, spare.get(), stride);
    }
}

} // namespace

QImage zeroFilledImage(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return QImage();
    const qsizetype depth = QImage::toPixelFormat(format).bitsPerPixel();
    // The same 32-bit rounding as a DIB row, which lets a BMP reader put file rows straight into
    // the picture.
    const qsizetype bytesPerLine = ((qsizetype(width) * depth + 31) / 32) * 4;
    void* data = std::calloc(std::size_t(bytesPerLine), std::size_t(height));
    if (data == nullptr)
        return QImage();
    QImage image(
        static_cast<uchar*>(data), width, height, bytesPerLine, format, [](void* p) { std::free(p); }, data);
    // A null image has not taken the buffer over, so its cleanup function will not free it.
    if (image.isNull())
        std::free(data);
    return image;
}

DibStatus transferDib(const void* info, std::size_t infoSize, const void* bits, std::size_t bitsSize,
    std::uint64_t availableBytes, QImage& out, DibGeometry* geometry)
{
    Layout layout;
    const DibStatus status = checkDib(info, infoSize, bits, bitsSize, availableBytes, layout, geometry);
    return status == DibStatus::Ok ? copyDib(layout, bits, bitsSize, out) : status;
}

DibStatus transferDibBlock(const void* info, std::size_t infoSize, GlobalBlock bits,
    std::uint64_t availableBytes, QImage& out, DibGeometry* geometry)
{
    const std::size_t bitsSize = GlobalSize(bits.get());
    // A failed lock leaves data null, which checkDib refuses.
    auto* data = static_cast<uchar*>(GlobalLock(bits.get()));
    if (data != nullptr)
        GlobalUnlock(bits.get());
    Layout layout;
    const DibStatus status = checkDib(info, infoSize, data, bitsSize, availableBytes, layout, geometry);
    if (status != DibStatus::Ok)
        return status;
    // Only these rows match a QImage format byte for byte; palettes, masks and RLE need converting
    // into a new picture.
    const bool plain = layout.compression == BI_RGB && (layout.bitCount == 24 || layout.bitCount == 32);
    if (!plain)
        return copyDib(layout, data, bitsSize, out);

    // The block becomes the picture's buffer: the picture frees it, as the block it is.
    const QImage::Format format = layout.bitCount == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32;
    // The cleanup function is given the handle, not the data pointer, because GlobalFree takes the
    // handle.
    HLOCAL block = bits.get();
    QImage image(
        data, int(layout.width), int(layout.height), qsizetype(layout.stride), format,
        [](void* b) { GlobalFree(static_cast<HLOCAL>(b)); }, block);
    // The block still belongs to bits here, so it can serve as the source of a copy.
    if (image.isNull())
        return copyDib(layout, data, bitsSize, out);
    // Ownership is given up only once the picture exists: earlier, a failure would leak the block;
    // without it, the block would be freed twice.
    bits.release();
    if (!layout.topDown)
        turnUpright(data, std::size_t(layout.stride), layout.height);
    // The fourth byte of a BI_RGB pixel is unused and may hold anything, while Format_RGB32
    // expects 0xFF there.
    if (layout.bitCount == 32) {
        for (std::int64_t y = 0; y < layout.height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(data + std::size_t(y) * layout.stride);
            for (std::int64_t x = 0; x < layout.width; ++x)
                row[x] |= black;
        }
    }
    out = std::move(image);
    return DibStatus::Ok;
}
