#pragma once

// What a camera recorded in a picture file: its Exif and XMP metadata, read by exiv2 from the
// file's bytes (JPEG, PNG, WebP, TIFF, HEIF and every other container exiv2 knows).
//
// Reading never throws and never trusts the file: a field the file does not hold, holds in
// a form that does not convert, or holds as a string that is no text comes back empty; a file
// exiv2 cannot walk at all (loops, counts or offsets past its end) gives an empty record.
// Safe on any thread, one read at a time (exiv2's XMP toolkit is set up once, by the first).

#include <QByteArray>
#include <QString>

struct TPhotoRecord {
    QString dateTaken;
    QString make;
    QString model;
    QString lens;
    QString exposureTime;
    QString aperture;
    QString iso;
    QString focalLength;
    QString focalLength35; // the 35 mm film equivalent
    QString flash;
    QString position; // latitude and longitude in degrees, "52.500000, -1.250000"
    int orientation = 0; // 1 to 8 as recorded; 0 when the file records none

    bool empty() const
    {
        return dateTaken.isEmpty() && make.isEmpty() && model.isEmpty() && lens.isEmpty()
            && exposureTime.isEmpty() && aperture.isEmpty() && iso.isEmpty() && focalLength.isEmpty()
            && focalLength35.isEmpty() && flash.isEmpty() && position.isEmpty() && orientation == 0;
    }
};

// The record of a file held in memory.
TPhotoRecord readPhotoRecord(const unsigned char* data, size_t size);

// The record of the file at path (its bytes as listed); empty when it cannot be read.
TPhotoRecord readPhotoRecordFile(const QByteArray& path);
