#pragma once

// Pictures in real colour spaces for the colour tests: an sRGB original of a few saturated
// and everyday patches, and JPEGs that ImageMagick converted from it to a wider space with the
// profile embedded, as a camera or an editor writes them. The profiles are Debian's
// (icc-profiles-free, colord-data).

#include "JpegFixtures.h"
#include "TestSupport.h"
#include "TestXServer.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

inline const char* const kSrgbProfile = "/usr/share/color/icc/sRGB.icc";
inline const char* const kAdobeRgbProfile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
inline const char* const kProPhotoProfile = "/usr/share/color/icc/colord/ProPhotoRGB.icc";

inline QByteArray iccProfile(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << path << " is missing (scripts/setup.sh installs the profiles)";
    return file.readAll();
}

// The original's patches, in sRGB: the primaries and secondaries short of the gamut's edge,
// a skin tone, a sky, foliage, a grey and a dark brown.
inline const QRgb kPatches[] = { qRgb(200, 40, 30), qRgb(40, 170, 60), qRgb(40, 60, 190), qRgb(220, 200, 40),
    qRgb(50, 180, 200), qRgb(190, 60, 170), qRgb(225, 180, 150), qRgb(110, 160, 220), qRgb(90, 110, 50),
    qRgb(128, 128, 128), qRgb(60, 40, 30), qRgb(240, 240, 235) };
inline constexpr int kPatchCount = int(sizeof kPatches / sizeof kPatches[0]);
inline constexpr int kPatchSide = 16;
inline constexpr int kPatchColumns = 4;

inline QImage patchesOriginal()
{
    QImage picture(
        kPatchColumns * kPatchSide, (kPatchCount / kPatchColumns) * kPatchSide, QImage::Format_RGB888);
    for (int k = 0; k < kPatchCount; ++k)
        for (int y = 0; y < kPatchSide; ++y)
            for (int x = 0; x < kPatchSide; ++x)
                picture.setPixel(
                    (k % kPatchColumns) * kPatchSide + x, (k / kPatchColumns) * kPatchSide + y, kPatches[k]);
    return picture;
}

// The mean colour of the 8 x 8 pixels at the middle of patch k (its edges blur in the JPEG),
// in a picture of the original's patches scaled to `side` pixels.
inline QRgb patchColour(const QImage& picture, int k, int side = kPatchSide)
{
    const int x0 = (k % kPatchColumns) * side + side / 2 - 4;
    const int y0 = (k / kPatchColumns) * side + side / 2 - 4;
    int sum[3] = {};
    for (int y = y0; y < y0 + 8; ++y)
        for (int x = x0; x < x0 + 8; ++x) {
            const QRgb c = picture.pixel(x, y);
            sum[0] += qRed(c);
            sum[1] += qGreen(c);
            sum[2] += qBlue(c);
        }
    return qRgb((sum[0] + 32) / 64, (sum[1] + 32) / 64, (sum[2] + 32) / 64);
}

inline int colourDistance(QRgb a, QRgb b)
{
    return std::max(
        { std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
}

// How many pixels differ between two pictures of the same size, whatever their formats and
// colour-space tags; -1 when the sizes differ.
inline qsizetype differentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qsizetype count = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            count += p[column] != q[column] ? 1 : 0;
    }
    return count;
}

// The original written as PNG and converted by ImageMagick from sRGB to the profile at
// `profile`, which the JPEG embeds (quality 100, no chroma subsampling; `more` are further
// options, such as a scale). False, with a test failure, when ImageMagick fails.
inline bool writeConvertedJpeg(
    const QString& png, const char* profile, const QString& jpeg, const QStringList& more = {})
{
    if (!QFile::exists(png) && !patchesOriginal().save(png, "PNG")) {
        ADD_FAILURE() << "cannot write " << png.toStdString();
        return false;
    }
    const QStringList arguments
        = QStringList { png, QStringLiteral("-profile"), QString::fromLatin1(kSrgbProfile),
              QStringLiteral("-profile"), QString::fromLatin1(profile), QStringLiteral("-quality"),
              QStringLiteral("100"), QStringLiteral("-sampling-factor"), QStringLiteral("1x1") }
        + more + QStringList { jpeg };
    QByteArray errors;
    if (!runTool(testTool("convert"), arguments, &errors)) {
        ADD_FAILURE() << "ImageMagick's convert failed: " << errors.toStdString();
        return false;
    }
    return true;
}

// The JPEG with the profile in APP2 "ICC_PROFILE" segments of at most chunkBytes each right
// after its SOI marker.
inline Bytes withIccProfile(const Bytes& jpeg, const QByteArray& profile, int chunkBytes = 65519)
{
    const int count = std::max(1, int((profile.size() + chunkBytes - 1) / chunkBytes));
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (int k = 0; k < count; ++k) {
        const QByteArray part = profile.mid(qsizetype(k) * chunkBytes, chunkBytes);
        const std::size_t length = 2 + 12 + 2 + std::size_t(part.size());
        for (const int byte : { 0xFF, 0xE2, int(length >> 8), int(length & 0xFF) })
            out.push_back(static_cast<unsigned char>(byte));
        const char signature[] = "ICC_PROFILE";
        out.insert(out.end(), signature, signature + sizeof signature);
        out.push_back(static_cast<unsigned char>(k + 1));
        out.push_back(static_cast<unsigned char>(count));
        out.insert(out.end(), part.begin(), part.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The JPEG without its APP2 "ICC_PROFILE" segments: the same coded picture, untagged.
inline Bytes withoutIccProfile(const Bytes& jpeg)
{
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    std::size_t p = 2;
    while (p + 4 <= jpeg.size() && jpeg[p] == 0xFF && jpeg[p + 1] != 0xDA) {
        const std::size_t length = std::size_t(jpeg[p + 2]) << 8 | jpeg[p + 3];
        const bool icc
            = jpeg[p + 1] == 0xE2 && length >= 14 && std::memcmp(&jpeg[p + 4], "ICC_PROFILE", 12) == 0;
        if (!icc)
            out.insert(
                out.end(), jpeg.begin() + std::ptrdiff_t(p), jpeg.begin() + std::ptrdiff_t(p + 2 + length));
        p += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(p), jpeg.end());
    return out;
}

// A 24-bit BMP of the picture with a version 5 header. With csType 'MBED' (PROFILE_EMBEDDED)
// the header points to the profile, written after the rows; profileAt moves the place it
// names (relative to the info header) for damaged files.
inline QByteArray bmpV5(
    const QImage& picture, const QByteArray& profile, quint32 csType = 0x4D424544, qint64 profileAt = -1)
{
    const int width = picture.width();
    const int height = picture.height();
    const int stride = (width * 3 + 3) & ~3;
    const quint32 offBits = 14 + 124;
    const quint32 rowsBytes = quint32(stride * height);
    QByteArray b(int(offBits + rowsBytes), '\0');
    b[0] = 'B';
    b[1] = 'M';
    putU32(b, 2, quint32(b.size() + profile.size()));
    putU32(b, 10, offBits);
    putU32(b, 14, 124);
    putU32(b, 18, quint32(width));
    putU32(b, 22, quint32(height));
    putU16(b, 26, 1);
    putU16(b, 28, 24);
    putU32(b, 34, rowsBytes);
    putU32(b, 14 + 56, csType);
    putU32(b, 14 + 108, 4); // LCS_GM_IMAGES
    putU32(b, 14 + 112, quint32(profileAt >= 0 ? profileAt : qint64(124 + rowsBytes)));
    putU32(b, 14 + 116, quint32(profile.size()));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb c = picture.pixel(x, height - 1 - y);
            char* p = b.data() + offBits + y * stride + 3 * x;
            p[0] = char(qBlue(c));
            p[1] = char(qGreen(c));
            p[2] = char(qRed(c));
        }
    return b + profile;
}
