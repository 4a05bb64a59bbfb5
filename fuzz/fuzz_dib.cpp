// The DIB transfer on a plug-in's output, both forms: from plain pointers and taking over a
// movable block. The input is a BMP file: its info block is the bytes from 14 to bfOffBits,
// its bits the rest, each copied into an allocation of its own so that a read past either one
// is caught.
#include "FuzzSupport.h"

#include "codecs/DibTransfer.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceQt();
    if (size < 18)
        return 0;
    std::size_t offBits = std::size_t(data[10]) | std::size_t(data[11]) << 8 | std::size_t(data[12]) << 16
        | std::size_t(data[13]) << 24;
    if (offBits < 14 || offBits > size)
        offBits = size;
    const std::size_t infoSize = offBits - 14;
    const std::size_t bitsSize = size - offBits;
    std::unique_ptr<std::uint8_t[]> info(new std::uint8_t[infoSize ? infoSize : 1]);
    std::unique_ptr<std::uint8_t[]> bits(new std::uint8_t[bitsSize ? bitsSize : 1]);
    std::memcpy(info.get(), data + 14, infoSize);
    std::memcpy(bits.get(), data + offBits, bitsSize);
    QImage copied;
    DibGeometry geometry;
    const DibStatus status
        = transferDib(info.get(), infoSize, bits.get(), bitsSize, fuzzAvailableBytes, copied, &geometry);

    GlobalBlock block(GlobalAlloc(GMEM_MOVEABLE, bitsSize));
    if (!block)
        return 0;
    std::memcpy(GlobalLock(block.get()), data + offBits, bitsSize);
    GlobalUnlock(block.get());
    QImage adopted;
    // Both forms judge alike and give the same picture.
    if (transferDibBlock(info.get(), infoSize, std::move(block), fuzzAvailableBytes, adopted) != status
        || adopted != copied)
        __builtin_trap();
    return 0;
}
