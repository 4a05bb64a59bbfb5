// IFJPEGX.SPI: a JPEG decoder plug-in of our own, speaking the interface of
// codecs/SusiePlugin.h. It decodes with TurboJPEG into a DIB: 24 bits a pixel, rows
// bottom-up in B, G, R order for colour pictures (CMYK and YCCK converted to RGB), 8 bits
// with a 256-entry grey colour table for grey-scale ones. It applies the host's limits (the
// pixel budget and the scan limits of codecs/TurboJpeg.h) and its warning rule, and
// refuses what does not start with the JPEG SOI marker.
//
// The plug-in keeps no state between calls and may be called from several threads at once:
// every call makes its own decoder. Its memory blocks come from its own copy of
// codecs/GlobalMemory.cpp; the host frees them with its copy.

#include "codecs/GlobalMemory.h"
#include "codecs/PictureFile.h"
#include "codecs/PixelBudget.h"
#include "codecs/SusiePlugin.h"
#include "codecs/TurboJpeg.h"
#include "platform/MemoryStatus.h"

#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

#define SPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The memory available to the process now, by the host's own memory status (the tighter of
// the machine and its control group); no figures mean no limit but the pixel limit. A status
// of its own for each call, since calls may come from several threads at once.
std::uint64_t availableBytesNow()
{
    ProcMemoryStatus memory;
    MEMORYSTATUSEX status;
    memory.GlobalMemoryStatusEx(status);
    return status.ullTotalPhys != 0 ? status.ullAvailPhys : UINT64_MAX;
}

// The picture's bytes, from memory or from the file at the given offset.
struct Input {
    std::unique_ptr<unsigned char[]> storage;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

int32_t readInput(const char* buf, int32_t len, uint32_t flag, std::uint64_t availableBytes, Input& input)
{
    if (buf == nullptr || len < 0)
        return SPI_UNKNOWN_FORMAT;
    if ((flag & 7u) == SPI_INPUT_MEMORY) {
        input.data = reinterpret_cast<const unsigned char*>(buf);
        input.size = std::size_t(len);
        return SPI_OK;
    }
    if ((flag & 7u) != SPI_INPUT_FILE)
        return SPI_UNKNOWN_FORMAT;
    // Opened without blocking, and a regular file only: a FIFO or a device is never read.
    const PictureFile file(buf);
    if (!file.isOpen() || file.size() < std::uint64_t(len))
        return SPI_FILE_READ_ERROR;
    const std::uint64_t length = file.size() - std::uint64_t(len);
    if (length > availableBytes / 4 * 3 || length > (std::uint64_t(1) << 32))
        return SPI_NO_MEMORY;
    input.storage.reset(new (std::nothrow) unsigned char[std::size_t(length) + 1]);
    if (!input.storage)
        return SPI_NO_MEMORY;
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(file.descriptor(), input.storage.get() + done, std::size_t(length) - done,
            off_t(len) + off_t(done));
        if (got < 0)
            return SPI_FILE_READ_ERROR;
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    input.data = input.storage.get();
    input.size = done;
    return SPI_OK;
}

int32_t resultOf(JpegStatus status)
{
    switch (status) {
    case JpegStatus::Ok:
    case JpegStatus::Partial:
        return SPI_OK;
    case JpegStatus::NotJpeg:
    case JpegStatus::Unsupported:
        return SPI_UNKNOWN_FORMAT;
    case JpegStatus::TooLarge:
    case JpegStatus::OutOfMemory:
        return SPI_NO_MEMORY;
    case JpegStatus::Corrupt:
    case JpegStatus::TooManyScans:
    case JpegStatus::Truncated:
        break;
    }
    return SPI_BROKEN_DATA;
}

// Reads the input and inspects its header, both against the memory available now. A
// progress callback that asks to stop after the read gives SPI_CANCELLED.
int32_t readHeader(const char* buf, int32_t len, uint32_t flag, SPI_PROGRESS progress, int32_t data,
    Input& input, JpegDecoder& decoder, JpegHeader& header)
{
    const std::uint64_t available = availableBytesNow();
    if (const int32_t r = readInput(buf, len, flag, available, input); r != SPI_OK)
        return r;
    if (progress != nullptr && progress(0, 1, data) != 0)
        return SPI_CANCELLED;
    return resultOf(decoder.inspect(input.data, input.size, available, 3, header));
}

int32_t copyText(const char* text, char* buf, int32_t bufLength)
{
    if (buf == nullptr || bufLength <= 0)
        return 0;
    const std::size_t length = std::min(std::strlen(text), std::size_t(bufLength - 1));
    std::memcpy(buf, text, length);
    buf[length] = '\0';
    return int32_t(length);
}

} // namespace

SPI_EXPORT int32_t GetPluginInfo(int32_t infoNumber, char* buf, int32_t bufLength)
{
    static const char* const texts[]
        = { "00IN", "IFJPEGX JPEG decoder (TurboJPEG)", "*.jpg;*.jpeg;*.jpe;*.jfif", "JPEG" };
    if (infoNumber < 0 || infoNumber >= 4)
        return 0;
    return copyText(texts[infoNumber], buf, bufLength);
}

SPI_EXPORT int32_t IsSupported(const char* fileName, int32_t fileHandle)
{
    unsigned char head[2] = { 0, 0 };
    ssize_t got = -1;
    if (fileHandle >= 0) {
        got = ::pread(fileHandle, head, sizeof head, 0);
    } else if (fileName != nullptr) {
        const PictureFile file(fileName);
        if (file.isOpen())
            got = ::pread(file.descriptor(), head, sizeof head, 0);
    }
    return got == 2 && head[0] == 0xFF && head[1] == 0xD8 ? 1 : 0;
}

SPI_EXPORT int32_t GetPictureInfo(const char* buf, int32_t len, uint32_t flag, PictureInfo* info)
{
    if (info == nullptr)
        return SPI_INTERNAL_ERROR;
    try {
        Input input;
        JpegDecoder decoder;
        JpegHeader header;
        if (const int32_t r = readHeader(buf, len, flag, nullptr, 0, input, decoder, header); r != SPI_OK)
            return r;
        *info = PictureInfo {};
        info->width = int32_t(header.width);
        info->height = int32_t(header.height);
        info->colorDepth = header.gray ? 8 : 24;
        return SPI_OK;
    } catch (...) {
        return SPI_NO_MEMORY;
    }
}

SPI_EXPORT int32_t GetPicture(const char* buf, int32_t len, uint32_t flag, HLOCAL* infoHandle,
    HLOCAL* bitsHandle, SPI_PROGRESS progress, int32_t data)
{
    if (infoHandle == nullptr || bitsHandle == nullptr)
        return SPI_INTERNAL_ERROR;
    *infoHandle = nullptr;
    *bitsHandle = nullptr;
    try {
        Input input;
        JpegDecoder decoder;
        JpegHeader header;
        if (const int32_t r = readHeader(buf, len, flag, progress, data, input, decoder, header); r != SPI_OK)
            return r;

        const bool gray = header.gray;
        const int bitCount = gray ? 8 : 24;
        const std::size_t stride = ((std::size_t(header.width) * std::size_t(bitCount) + 31) / 32) * 4;
        const std::size_t tableBytes = gray ? 256 * sizeof(RGBQUAD) : 0;
        GlobalBlock info(GlobalAlloc(GHND, sizeof(BITMAPINFOHEADER) + tableBytes));
        GlobalBlock bits(GlobalAlloc(GHND, stride * header.height));
        if (!info || !bits)
            return SPI_NO_MEMORY;

        auto* bitmapInfo = static_cast<BITMAPINFO*>(GlobalLock(info.get()));
        BITMAPINFOHEADER& h = bitmapInfo->bmiHeader;
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = int32_t(header.width);
        h.biHeight = int32_t(header.height); // bottom-up
        h.biPlanes = 1;
        h.biBitCount = uint16_t(bitCount);
        h.biCompression = BI_RGB;
        h.biSizeImage = uint32_t(std::min<std::size_t>(stride * header.height, UINT32_MAX));
        if (gray) {
            h.biClrUsed = 256;
            RGBQUAD* table = bitmapInfo->bmiColors;
            for (int i = 0; i < 256; ++i)
                table[i] = RGBQUAD { uint8_t(i), uint8_t(i), uint8_t(i), 0 };
        }
        GlobalUnlock(info.get());

        auto* pixels = static_cast<unsigned char*>(GlobalLock(bits.get()));
        const JpegStatus status = decoder.decode(
            input.data, input.size, header, gray ? JpegPixels::Gray : JpegPixels::BGR, true, pixels, stride);
        GlobalUnlock(bits.get());
        if (const int32_t r = resultOf(status); r != SPI_OK)
            return r;
        if (progress != nullptr)
            progress(1, 1, data);
        *infoHandle = info.release();
        *bitsHandle = bits.release();
        return SPI_OK;
    } catch (...) {
        return SPI_NO_MEMORY;
    }
}

SPI_EXPORT int32_t GetPreview(
    const char*, int32_t, uint32_t, HLOCAL* infoHandle, HLOCAL* bitsHandle, SPI_PROGRESS, int32_t)
{
    if (infoHandle != nullptr)
        *infoHandle = nullptr;
    if (bitsHandle != nullptr)
        *bitsHandle = nullptr;
    return SPI_NOT_IMPLEMENTED;
}

SPI_EXPORT int32_t GetArchiveInfo(const char*, int32_t, uint32_t, HLOCAL* infoHandle)
{
    if (infoHandle != nullptr)
        *infoHandle = nullptr;
    return SPI_NOT_IMPLEMENTED;
}

SPI_EXPORT int32_t GetFile(const char*, int32_t, char*, uint32_t, SPI_PROGRESS, int32_t)
{
    return SPI_NOT_IMPLEMENTED;
}
