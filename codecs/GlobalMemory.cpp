#include "codecs/GlobalMemory.h"

#include <cstdlib>
#include <cstring>

static_assert(sizeof(SpiMemoryHeader) == SPI_MEMORY_HEADER_SIZE);

namespace {
// A handle passed to us must at least carry the magic of a live block. This catches a
// double free or a stray pointer of another kind before it reaches free().
bool isLive(HLOCAL block)
{
    return block != nullptr && block->magic == SPI_MEMORY_MAGIC;
}

unsigned char* dataOf(HLOCAL block)
{
    return reinterpret_cast<unsigned char*>(block) + SPI_MEMORY_HEADER_SIZE;
}
} // namespace

extern "C" HLOCAL GlobalAlloc(uint32_t flags, size_t bytes)
{
    // No block is larger than the address space can describe with its header; anything near
    // that is a corrupt size, not a request.
    if (bytes > (SIZE_MAX >> 2))
        return nullptr;
    const size_t total = bytes + SPI_MEMORY_HEADER_SIZE;
    // calloc of a large block maps fresh zero pages without writing them, so zero-filling a
    // picture costs nothing until the decoder writes it.
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
    if (raw == nullptr)
        return nullptr;
    auto* block = static_cast<HLOCAL>(raw);
    block->magic = SPI_MEMORY_MAGIC;
    block->locks = 0;
    block->size = bytes;
    return block;
}

extern "C" void* GlobalLock(HLOCAL block)
{
    if (!isLive(block))
        return nullptr;
    ++block->locks;
    return dataOf(block);
}

extern "C" int GlobalUnlock(HLOCAL block)
{
    if (!isLive(block) || block->locks == 0)
        return 0;
    --block->locks;
    return block->locks != 0;
}

extern "C" HLOCAL GlobalFree(HLOCAL block)
{
    if (block == nullptr)
        return nullptr;
    if (!isLive(block))
        return block;
    block->magic = 0;
    std::free(block);
    return nullptr;
}

extern "C" size_t GlobalSize(HLOCAL block)
{
    return isLive(block) ? static_cast<size_t>(block->size) : 0;
}
