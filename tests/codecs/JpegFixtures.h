#pragma once

// JPEG and BMP streams made at run time for the decoding tests: plain and progressive JPEGs
// from TurboJPEG, CMYK ones, and the hostile variants of FINDINGS.md (frame sizes patched to
// huge values, the last scan of a progressive file duplicated many times).

#include "codecs/JpegDecode.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstring>
#include <turbojpeg.h>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A smooth picture: the first channel ramps with x, the second with y, the others mix both.
inline Bytes testPixels(int width, int height, int channels)
{
    Bytes pixels(std::size_t(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(std::size_t(y) * width + x) * channels];
            for (int c = 0; c < channels; ++c) {
                const int v = c == 0 ? x * 255 / std::max(1, width - 1)
                    : c == 1         ? y * 255 / std::max(1, height - 1)
                                     : (x + y) * 255 / std::max(1, width + height - 2);
                p[c] = (unsigned char)(c == 3 ? 255 - v / 2 : v);
            }
        }
    }
    return pixels;
}

// Compresses pixels (TJPF_RGB, TJPF_GRAY or TJPF_CMYK) with TurboJPEG; empty on failure.
inline Bytes compressJpeg(const Bytes& pixels, int width, int height, int pixelFormat, int subsampling,
    bool progressive = false, int quality = 90)
{
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int flags = progressive ? TJFLAG_PROGRESSIVE : 0;
    const int result = tjCompress2(
        handle, pixels.data(), width, 0, height, pixelFormat, &out, &size, subsampling, quality, flags);
    Bytes jpeg;
    if (result == 0)
        jpeg.assign(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

inline Bytes makeJpeg(int width, int height, bool grey = false, bool progressive = false, int quality = 90)
{
    if (grey)
        return compressJpeg(
            testPixels(width, height, 1), width, height, TJPF_GRAY, TJSAMP_GRAY, progressive, quality);
    return compressJpeg(
        testPixels(width, height, 3), width, height, TJPF_RGB, TJSAMP_420, progressive, quality);
}

// Patches the first frame header's size; false when there is none.
inline bool patchFrameSize(Bytes& jpeg, int width, int height)
{
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const unsigned char m = jpeg[i + 1];
        if (jpeg[i] == 0xFF && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            jpeg[i + 5] = (unsigned char)(height >> 8);
            jpeg[i + 6] = (unsigned char)height;
            jpeg[i + 7] = (unsigned char)(width >> 8);
            jpeg[i + 8] = (unsigned char)width;
            return true;
        }
    }
    return false;
}

// The file with copies more duplicates of its last scan (its SOS segment and entropy data)
// before the EOI marker. Entropy data never holds FF DA, so the last FF DA starts that scan.
inline Bytes withDuplicatedLastScan(const Bytes& jpeg, int copies)
{
    std::size_t last = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            last = i;
    const std::size_t eoi = jpeg.size() - 2;
    Bytes out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(eoi));
    for (int c = 0; c < copies; ++c)
        out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(last), jpeg.begin() + std::ptrdiff_t(eoi));
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(eoi), jpeg.end());
    return out;
}

inline bool writeBytes(const QString& path, const Bytes& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()))
        == qint64(bytes.size());
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline Bytes readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Bytes();
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

// Little-endian field writers for hand-made BMP and DIB headers.
inline void putU16(QByteArray& b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

inline void putU32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A BMP file header and 40-byte info header (no colour table) for an uncompressed picture;
// the rows are left to the caller.
inline QByteArray bmpHeader(
    qint32 width, qint32 height, int bitCount, quint32 compression = 0, quint32 extraBeforeBits = 0)
{
    QByteArray b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    const quint32 offBits = 54 + extraBeforeBits;
    putU32(b, 10, offBits);
    putU32(b, 14, 40);
    putU32(b, 18, quint32(width));
    putU32(b, 22, quint32(height));
    putU16(b, 26, 1);
    putU16(b, 28, quint16(bitCount));
    putU32(b, 30, compression);
    return b;
}

// The payload of an APP1 "Exif" segment (what follows its length field): a TIFF header in the
// given byte order and a first directory of the given entries (tag, type, count, value; a
// SHORT value sits in the first two bytes of the value field) at the offset directory.
// nextDirectory is the directory's link to the next one.
struct TiffEntry {
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 value;
};
inline Bytes exifPayload(const std::vector<TiffEntry>& entries, bool bigEndian = false, quint32 directory = 8,
    quint32 nextDirectory = 0)
{
    Bytes b { 'E', 'x', 'i', 'f', 0, 0 };
    const auto put = [&](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
            b.push_back((unsigned char)(v >> shift));
        }
    };
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    put(42, 2);
    put(directory, 4);
    // The directory sits where the header says when that is a plausible offset, else right
    // after the header (an offset pointing elsewhere).
    while (directory < 4096 && b.size() < 6 + std::size_t(directory))
        b.push_back(0);
    put(quint32(entries.size()), 2);
    for (const TiffEntry& e : entries) {
        put(e.tag, 2);
        put(e.type, 2);
        put(e.count, 4);
        if (e.type == 3) {
            put(e.value, 2);
            put(0, 2);
        } else {
            put(e.value, 4);
        }
    }
    put(nextDirectory, 4);
    return b;
}

inline Bytes orientationPayload(int orientation, bool bigEndian = false)
{
    return exifPayload({ { 0x010F, 2, 1, 0 }, { 0x0112, 3, 1, quint32(orientation) } }, bigEndian);
}

// The JPEG with an APP1 segment of the given payload right after its SOI marker.
inline Bytes withApp1(const Bytes& jpeg, const Bytes& payload)
{
    const std::size_t length = payload.size() + 2;
    Bytes out;
    out.reserve(jpeg.size() + 4 + payload.size());
    out.push_back(jpeg.at(0));
    out.push_back(jpeg.at(1));
    for (const unsigned char byte : { 0xFF, 0xE1, int(length >> 8), int(length & 0xFF) })
        out.push_back(byte);
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

inline Bytes withOrientation(const Bytes& jpeg, int orientation, bool bigEndian = false)
{
    return withApp1(jpeg, orientationPayload(orientation, bigEndian));
}

// A width x height grey picture whose corner block (blockSize square) at the given corner is
// pure red: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
inline Bytes cornerPixels(int width, int height, int corner, int blockSize = 8)
{
    Bytes pixels(std::size_t(width) * height * 3, 128);
    const int left = corner == 1 || corner == 2 ? width - blockSize : 0;
    const int top = corner == 2 || corner == 3 ? height - blockSize : 0;
    for (int y = top; y < top + blockSize; ++y) {
        for (int x = left; x < left + blockSize; ++x) {
            unsigned char* p = &pixels[(std::size_t(y) * width + x) * 3];
            p[0] = 255;
            p[1] = 0;
            p[2] = 0;
        }
    }
    return pixels;
}
