#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>
#include <memory>

// One image file of the listed folder (platform/PathRules.h has the path rules).
struct ImageEntry {
    QString FileName; // full path: the chosen path's folder part joined to the name
    std::unique_ptr<QImage> Bitmap; // the decoded picture; null while not cached
    qint32 FileSize = 0; // size in bytes, low 32 bits
    qint32 Height = 0; // of the decoded picture
    qint32 Width = 0;
    double FileTime = 0; // local last-write time: days since 1899-12-30, fraction = time of day
    // The loader's decode of the file failed. The entry holds no bitmap, so a step onto it
    // decodes it on the spot and shows the error; but it keeps its place in the cached run, so
    // the read-ahead moves on past it and the releases count it. A decode or a release of the
    // entry clears it.
    bool DecodeFailed = false;
    // Quarter turns clockwise (0 to 3) the view shows the picture with, for as long as the
    // folder is listed (view/ViewTools.cpp); the bitmap stays as decoded.
    int Turns = 0;

    // Frees the bitmap and forgets a failure: the entry leaves the cached run.
    void release()
    {
        Bitmap.reset();
        DecodeFailed = false;
    }
};
