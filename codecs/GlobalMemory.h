#pragma once

// Movable memory blocks, the currency of the plug-in interface (codecs/SusiePlugin.h has
// the block layout). Each block remembers its size, so whoever reads a block can check a size
// that a header claims against what is really there. Thread-safe: a block is used by one
// thread at a time, and the functions touch nothing else.
//
// These are C symbols so that a plug-in can compile this file into itself and hand out blocks
// that the host frees: every copy shares the layout and the process's one malloc.

#include "codecs/SusiePlugin.h"

#ifdef __cplusplus
extern "C" {
#endif

// A block of bytes data bytes; GMEM_ZEROINIT zero-fills it. Null when there is not enough
// memory or the size is absurd.
HLOCAL GlobalAlloc(uint32_t flags, size_t bytes);
// The block's data, and one more lock; null for a null or dead handle.
void* GlobalLock(HLOCAL block);
// One lock less; returns non-zero while the block is still locked.
int GlobalUnlock(HLOCAL block);
// Frees the block; null on success, the handle itself when it was not a live block.
HLOCAL GlobalFree(HLOCAL block);
// The usable size in bytes; 0 for a null or dead handle.
size_t GlobalSize(HLOCAL block);

#ifdef __cplusplus
}

#include <memory>

// Owns a block and frees it at the end of the scope.
struct GlobalFreeDeleter {
    void operator()(SpiMemoryHeader* block) const { GlobalFree(block); }
};
using GlobalBlock = std::unique_ptr<SpiMemoryHeader, GlobalFreeDeleter>;
#endif
