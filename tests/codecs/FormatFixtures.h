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
#include <gtest/gtest.h>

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
