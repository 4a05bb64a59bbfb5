#pragma once

// The DIB transfer: a device-independent bitmap (BITMAPINFOHEADER, masks, colour table, and
// the rows or RLE stream) made into a QImage. It stands for SetDIBits onto a fresh bitmap
// followed by setting the pixel format: 24-bit input gives a 24-bit picture
// (QImage::Format_BGR888, the DIB's own byte order, so rows are copied as they are); every
// other bit count gives QImage::Format_RGB32.
//
// Supported: 1, 4, 8, 16, 24 and 32 bits; BI_RGB, BI_RLE8, BI_RLE4 and BI_BITFIELDS (16 and
// 32 bits); header sizes 40, 52, 56, 108 and 124; rows bottom-up (biHeight > 0) and top-down
// (biHeight < 0, not for RLE).
//
// Every size is checked against the two blocks before anything is read or allocated: the
// header, masks and colour table must lie inside the info block, and the rows inside the
// bits block; an RLE stream is read only up to the end of its block. A header that its
// blocks contradict, or that describes something unsupported (planes other than 1, a colour
// table longer than the bit count allows, a width <= 0), is refused. Pixels the data leave
// undefined (RLE skips) take colour-table entry 0; palette indices past the table are black.
//
// Pure function of its inputs, safe on any thread.

#include "codecs/GlobalMemory.h"

#include <QImage>
#include <cstddef>
#include <cstdint>

enum class DibStatus {
    Ok,
    Refused, // contradicted by its blocks, or unsupported
    TooLarge, // consistent, but over the pixel budget (or the allocation failed)
};

struct DibGeometry {
    qint32 width = 0;
    qint32 height = 0; // rows, always positive
    bool topDown = false; // biHeight was negative
    int bitCount = 0;
};

// Transfers the DIB into out. geometry, when given, receives the header's dimensions as soon
// as the header is consistent (also for TooLarge, for the error message).
DibStatus transferDib(const void* info, std::size_t infoSize, const void* bits, std::size_t bitsSize,
    std::uint64_t availableBytes, QImage& out, DibGeometry* geometry = nullptr);

// The same with the bits in a movable block that the transfer takes over (unlocked). Plain
// 24- and 32-bit rows become the picture's own buffer, turned upright in place when they are
// bottom-up, so no second copy of the picture is ever made; any other layout is copied as
// above and the block freed. Either way the block is gone when this returns.
DibStatus transferDibBlock(const void* info, std::size_t infoSize, GlobalBlock bits,
    std::uint64_t availableBytes, QImage& out, DibGeometry* geometry = nullptr);

// A picture whose pixels are zero, from calloc: fresh large blocks are mapped zero pages, so
// this costs nothing until the pixels are written. Null when the memory is not there.
QImage zeroFilledImage(int width, int height, QImage::Format format);
