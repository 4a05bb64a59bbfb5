#pragma once

// The rows of the record panel (widgets/PhotoPanel.h): what the viewer knows of the shown
// file and what the camera recorded in it, as caption and value. The file's rows are always
// there; a camera's row only where the record holds its value.

#include "codecs/PhotoRecord.h"
#include "widgets/PhotoPanel.h"

#include <QList>
#include <QLocale>
#include <QString>

struct TPhotoFileFacts {
    QString fileName; // the full path, as shown
    qint64 fileSize = 0;
    double fileTime = 0; // local last-write time, days since 1899-12-30
    qint32 width = 0; // the picture as shown (turns counted)
    qint32 height = 0;
    int turns = 0; // the view's quarter turns clockwise
};

QList<TPhotoRow> photoRecordRows(
    const TPhotoFileFacts& facts, const TPhotoRecord& record, const QLocale& locale);

// The orientation as it reads: what the file records (1 to 8, 0 for none) and the view's turns.
QString orientationText(int recorded, int turns);
