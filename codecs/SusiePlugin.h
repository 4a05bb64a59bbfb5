/*
 * The image plug-in interface: what a decoder library such as "IFJPEGX.SPI" exports and how
 * the viewer calls it. Plain C, so a plug-in may be written in any language that can export
 * C symbols from a shared module.
 *
 * Loading. The host opens the module by its bare name from its plug-in folders, in order
 * (the executable's folder first; never the current directory), with dlopen(RTLD_NOW |
 * RTLD_LOCAL), looks the entry points below up by name, calls them, and closes the module at
 * the end of the same decode. A module lacking IsSupported or GetPicture counts as absent
 * (and ends the search: the folders after it are not tried).
 * Nothing of a plug-in stays loaded between decodes, so a plug-in keeps no state across
 * calls, and it must not leave thread-local objects with destructors behind (they would pin
 * the module in memory until the thread ends). Calls may come from any thread, also from two
 * threads at once (the interface thread and the read-ahead thread).
 *
 * Memory blocks. Results travel as movable memory blocks (HLOCAL). The caller owns a block
 * once a call has returned it, and frees it with GlobalFree (codecs/GlobalMemory.h). A
 * block is one allocation from the C library's malloc/calloc, starting with an
 * SpiMemoryHeader; the handle is the address of that header and the data follow it at
 * SPI_MEMORY_HEADER_SIZE bytes. That layout and the process's one malloc are the whole
 * contract: a plug-in may compile codecs/GlobalMemory.cpp into itself (IFJPEGX does) or
 * build blocks by hand with malloc and this header, and the host frees them either way. The
 * size recorded in the header is the usable data size; the host checks every size a result
 * header claims against it and reads nothing past a block. The host may keep a bits block as
 * the bitmap's own buffer long after the module is unloaded, which is why blocks must come
 * from the C library's allocator and never from memory the module owns.
 *
 * Integers are fixed-width. Results of 0 mean success (SPI_OK), except IsSupported, which
 * returns non-zero when it can decode the file.
 */
#ifndef VANTIRO_SUSIE_PLUGIN_H
#define VANTIRO_SUSIE_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- movable memory ---- */

typedef struct SpiMemoryHeader {
    uint32_t magic; /* SPI_MEMORY_MAGIC while the block is alive */
    uint32_t locks; /* lock count (GlobalLock / GlobalUnlock) */
    uint64_t size; /* usable bytes after the header */
} SpiMemoryHeader;

#define SPI_MEMORY_MAGIC 0x4B4C4256u /* "VBLK" */
#define SPI_MEMORY_HEADER_SIZE 16 /* keeps the data 16-byte aligned */

typedef SpiMemoryHeader* HLOCAL;

/* GlobalAlloc flags */
#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

/* ---- device-independent bitmaps, as the picture result ---- */

typedef struct BITMAPINFOHEADER {
    uint32_t biSize; /* bytes of this header: 40, or 52/56/108/124 for the longer kinds */
    int32_t biWidth; /* pixels, > 0 */
    int32_t biHeight; /* pixels; > 0 rows bottom-up, < 0 rows top-down */
    uint16_t biPlanes; /* 1 */
    uint16_t biBitCount; /* 1, 4, 8, 16, 24 or 32 */
    uint32_t biCompression; /* BI_RGB, BI_RLE8, BI_RLE4 or BI_BITFIELDS */
    uint32_t biSizeImage; /* bytes of the bits; may be 0 for BI_RGB */
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed; /* colour-table entries; 0 means 2^biBitCount for <= 8 bits */
    uint32_t biClrImportant;
} BITMAPINFOHEADER;

typedef struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
} RGBQUAD;

/* The info block: the header, then for BI_BITFIELDS with a 40-byte header three uint32 masks
 * (red, green, blue), then the colour table. Its block holds exactly what the header
 * announces (or more). */
typedef struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO;

#define BI_RGB 0u
#define BI_RLE8 1u
#define BI_RLE4 2u
#define BI_BITFIELDS 3u

/* The bits block: rows of ((biWidth * biBitCount + 31) / 32) * 4 bytes each, in the order
 * biHeight gives, pixels in the BMP byte order (B, G, R for 24 bits); for RLE, the
 * compressed stream. */

/* ---- entry points ---- */

/* Result codes */
#define SPI_NOT_IMPLEMENTED (-1)
#define SPI_OK 0
#define SPI_CANCELLED 1 /* the progress callback asked to stop */
#define SPI_UNKNOWN_FORMAT 2
#define SPI_BROKEN_DATA 3
#define SPI_NO_MEMORY 4 /* the picture is too large for the memory there is */
#define SPI_MEMORY_ERROR 5
#define SPI_FILE_READ_ERROR 6
#define SPI_INTERNAL_ERROR 8

/* Input kinds (the low three bits of the flag argument) */
#define SPI_INPUT_FILE 0u /* buf names a file; len is the offset of the picture in it */
#define SPI_INPUT_MEMORY 1u /* buf points to the picture's bytes; len is their count */

/* Progress callback: return non-zero to cancel. */
typedef int32_t (*SPI_PROGRESS)(int32_t num, int32_t denom, int32_t data);

typedef struct PictureInfo {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    uint16_t x_density;
    uint16_t y_density;
    int16_t colorDepth; /* bits per pixel of the picture GetPicture would return */
    HLOCAL hInfo; /* text about the picture, or null; the caller frees it */
} PictureInfo;

/* IsSupported(fileName, fileHandle): fileName is the zero-terminated path in the locale's
 * encoding; fileHandle is a descriptor the host opened read-only on that file, or -1 when it
 * could not open it (the plug-in may then open the file by name itself). The plug-in reads
 * from the handle with pread, must not move its offset and must not close it. */
typedef int32_t (*SPI_IsSupported)(const char* fileName, int32_t fileHandle);

/* GetPictureInfo(buf, len, flag, info): the picture's size and depth without decoding. */
typedef int32_t (*SPI_GetPictureInfo)(const char* buf, int32_t len, uint32_t flag, PictureInfo* info);

/* GetPicture(buf, len, flag, infoHandle, bitsHandle, progress, data): decodes the picture.
 * On SPI_OK, *infoHandle receives a block with a BITMAPINFO (header plus masks and colour
 * table) and *bitsHandle a block with the bits; the caller owns and frees both. On any other
 * result both stay null. progress may be null; data is handed to it unchanged. */
typedef int32_t (*SPI_GetPicture)(const char* buf, int32_t len, uint32_t flag, HLOCAL* infoHandle,
    HLOCAL* bitsHandle, SPI_PROGRESS progress, int32_t data);

/* GetPreview: as GetPicture, for a reduced picture; SPI_NOT_IMPLEMENTED when there is none. */
typedef int32_t (*SPI_GetPreview)(const char* buf, int32_t len, uint32_t flag, HLOCAL* infoHandle,
    HLOCAL* bitsHandle, SPI_PROGRESS progress, int32_t data);

/* Archive plug-ins only; image plug-ins return SPI_NOT_IMPLEMENTED. */
typedef int32_t (*SPI_GetArchiveInfo)(const char* buf, int32_t len, uint32_t flag, HLOCAL* infoHandle);
typedef int32_t (*SPI_GetFile)(
    const char* src, int32_t len, char* dest, uint32_t flag, SPI_PROGRESS progress, int32_t data);

/* Optional, not looked up by the viewer: describes the plug-in (0: API version "00IN",
 * 1: name, 2n+2: file pattern, 2n+3: format name). Returns the bytes written, 0 past the end. */
typedef int32_t (*SPI_GetPluginInfo)(int32_t infoNumber, char* buf, int32_t bufLength);

#ifdef __cplusplus
}
#endif

#endif
