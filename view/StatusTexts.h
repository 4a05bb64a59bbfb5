#pragma once

// The texts that showing an image writes: the file's time stamp and size for status panel 3,
// the dimensions for panel 4 and the status bar's four-line hint. Pure functions.

#include <QLocale>
#include <QString>

// The size in kB: FileSize / 1024 + 0.5, truncated (the kilobyte count rounded half up).
qint64 kiloBytes(qint32 fileSize);

// The locale's long time format, always with seconds and without a time zone: the short
// format with the seconds added where it has none ("H:mm" becomes "H:mm:ss").
QString longTimeFormat(const QLocale& locale);

// A date-time value (days since 1899-12-30, time of day as the fraction) as text:
// below 1.0 the time alone, a whole number the date alone (short date format), otherwise
// the date, one blank and the time.
QString timeStampText(double fileTime, const QLocale& locale);

// Panel 3: time stamp, two blanks, the size in kB, "kB".
QString fileFactsText(double fileTime, qint32 fileSize, const QLocale& locale);
// Panel 4: "W x H".
QString dimensionsText(qint32 width, qint32 height);
// The hint: path, time stamp, size in kB and dimensions, one per line ("\n", no "\r").
QString hintText(const QString& fileName, double fileTime, qint32 fileSize, qint32 width, qint32 height,
    const QLocale& locale);

// The place panel's text: the entry's place in the ring ("4 / 19", index counted from 0),
// then while zoomed the zoom in percent ("156 %"), and while turned the clockwise turn in
// degrees ("90°"). Empty for an index outside the ring.
QString placeText(qint32 index, qint32 count, double zoom, int turns);
