// A plug-in module whose answers the test writes into the "picture" file itself, so a test
// can hand the host any result a hostile or broken plug-in might produce:
//
//   "SPIT", int32 result, uint32 info size, the info block, the bits block (the rest)
//
// IsSupported accepts exactly the files that start with "SPIT". GetPicture returns the two
// blocks (also when the scripted result is a failure, which the host must free all the same).
#include "codecs/GlobalMemory.h"
#include "codecs/SusiePlugin.h"

#include <cstdio>
#include <cstring>
#include <vector>

#define SPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::vector<unsigned char> readAll(const char* name)
{
    std::vector<unsigned char> bytes;
    if (std::FILE* f = std::fopen(name, "rb")) {
        unsigned char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(f);
    }
    return bytes;
}

uint32_t u32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

HLOCAL blockOf(const unsigned char* data, std::size_t size)
{
    HLOCAL block = GlobalAlloc(GHND, size);
    if (block != nullptr && size != 0) {
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
    }
    return block;
}
} // namespace

SPI_EXPORT int32_t IsSupported(const char* fileName, int32_t)
{
    const std::vector<unsigned char> bytes = readAll(fileName);
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "SPIT", 4) == 0;
}

SPI_EXPORT int32_t GetPictureInfo(const char*, int32_t, uint32_t, PictureInfo*)
{
    return SPI_NOT_IMPLEMENTED;
}

SPI_EXPORT int32_t GetPicture(
    const char* buf, int32_t, uint32_t, HLOCAL* infoHandle, HLOCAL* bitsHandle, SPI_PROGRESS, int32_t)
{
    const std::vector<unsigned char> bytes = readAll(buf);
    if (bytes.size() < 12)
        return SPI_BROKEN_DATA;
    const int32_t result = int32_t(u32(&bytes[4]));
    const std::size_t infoSize = u32(&bytes[8]);
    if (infoSize > bytes.size() - 12)
        return SPI_BROKEN_DATA;
    *infoHandle = blockOf(&bytes[12], infoSize);
    *bitsHandle = blockOf(bytes.data() + 12 + infoSize, bytes.size() - 12 - infoSize);
    return result;
}

SPI_EXPORT int32_t GetPreview(const char*, int32_t, uint32_t, HLOCAL*, HLOCAL*, SPI_PROGRESS, int32_t)
{
    return SPI_NOT_IMPLEMENTED;
}

SPI_EXPORT int32_t GetArchiveInfo(const char*, int32_t, uint32_t, HLOCAL*)
{
    return SPI_NOT_IMPLEMENTED;
}

SPI_EXPORT int32_t GetFile(const char*, int32_t, char*, uint32_t, SPI_PROGRESS, int32_t)
{
    return SPI_NOT_IMPLEMENTED;
}
