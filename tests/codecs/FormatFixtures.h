#pragma once

// Small pictures of the further formats, made by the test: a picture drawn with Qt, saved as
// PNG and converted by ImageMagick to the format of the file's extension (PNG, GIF, WebP, TIFF,
// HEIC and AVIF alike), with options of the caller's (an orientation, a profile, frames).

#include "TestSupport.h"
#include "TestXServer.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <cstring>
#include <gtest/gtest.h>
#include <libheif/heif.h>

// 24 x 16: the left half red, the right half blue, a green 6 x 4 mark in the top-left corner.
// With alpha, the right half is transparent instead of blue.
inline QImage formatsOriginal(bool alpha = false)
{
    QImage picture(24, 16, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    picture.fill(alpha ? QColor(0, 0, 0, 0) : QColor(0, 0, 255));
    QPainter painter(&picture);
    painter.fillRect(0, 0, 12, 16, QColor(255, 0, 0));
    painter.fillRect(0, 0, 6, 4, QColor(0, 255, 0));
    return picture;
}

// ImageMagick's convert with these arguments; false, with a test failure, when it fails.
inline bool runConvert(const QStringList& arguments)
{
    QByteArray errors;
    if (!runTool(testTool("convert"), arguments, &errors)) {
        ADD_FAILURE() << "ImageMagick's convert failed: " << arguments.join(QLatin1Char(' ')).toStdString()
                      << ": " << errors.toStdString();
        return false;
    }
    return true;
}

// The pictures as the file `file`, in the format of its extension (ImageMagick's name of it
// first when given, as in "tiff:"); several pictures make the frames of an animation. `more`
// are ImageMagick's options before the output. Lossy formats at their best quality.
inline bool writeFormatFile(const QString& file, const QList<QImage>& pictures, const QStringList& more = {},
    const QString& magickFormat = QString())
{
    QStringList arguments;
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QString png = file + QStringLiteral(".%1.source.png").arg(i);
        if (!pictures[i].save(png, "PNG")) {
            ADD_FAILURE() << "cannot write " << png.toStdString();
            return false;
        }
        arguments << png;
    }
    if (pictures.size() > 1)
        arguments = QStringList { QStringLiteral("-delay"), QStringLiteral("10") } + arguments;
    // ImageMagick knows no ".heif": named HEIC explicitly.
    const QString format = magickFormat.isEmpty() && file.endsWith(QLatin1String(".heif"))
        ? QStringLiteral("heic:")
        : magickFormat;
    arguments << QStringLiteral("-quality") << QStringLiteral("100") << more << format + file;
    const bool made = runConvert(arguments);
    for (qsizetype i = 0; i < pictures.size(); ++i)
        QFile::remove(file + QStringLiteral(".%1.source.png").arg(i));
    return made;
}

inline bool writeFormatFile(const QString& file, const QImage& picture, const QStringList& more = {})
{
    return writeFormatFile(file, QList<QImage> { picture }, more);
}

// A HEIF file (HEVC, or AV1 for AVIF) that libheif's own encoder makes from picture, with its
// alpha channel and, when given, the ICC profile `profile`: ImageMagick's HEIC and AVIF writer
// keeps neither. Empty, with a test failure, when libheif has no encoder for the format.
inline QByteArray encodeHeif(
    const QImage& picture, heif_compression_format compression, const QByteArray& profile = {})
{
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    heif_image_handle* handle = nullptr;
    QByteArray out;
    const auto ok = [](heif_error e) { return e.code == heif_error_Ok; };
    if (ok(heif_context_get_encoder_for_format(context, compression, &encoder))
        && ok(heif_encoder_set_lossy_quality(encoder, 100))
        && ok(heif_image_create(
            rgba.width(), rgba.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &image))
        && ok(heif_image_add_plane(image, heif_channel_interleaved, rgba.width(), rgba.height(), 8))) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < rgba.height(); ++y)
            std::memcpy(plane + std::size_t(y) * std::size_t(stride), rgba.constScanLine(y),
                std::size_t(rgba.width()) * 4);
        if (!profile.isEmpty())
            heif_image_set_raw_color_profile(image, "prof", profile.constData(), std::size_t(profile.size()));
        heif_writer writer;
        writer.writer_api_version = 1;
        writer.write = [](heif_context*, const void* data, size_t size, void* into) {
            static_cast<QByteArray*>(into)->append(static_cast<const char*>(data), qsizetype(size));
            return heif_error { heif_error_Ok, heif_suberror_Unspecified, "" };
        };
        if (!ok(heif_context_encode_image(context, image, encoder, nullptr, &handle))
            || !ok(heif_context_write(context, &writer, &out)))
            out.clear();
    }
    if (handle != nullptr)
        heif_image_handle_release(handle);
    if (image != nullptr)
        heif_image_release(image);
    if (encoder != nullptr)
        heif_encoder_release(encoder);
    heif_context_free(context);
    if (out.isEmpty())
        ADD_FAILURE() << "libheif could not encode the picture";
    return out;
}
