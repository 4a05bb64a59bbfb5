#pragma once

// The directory search: a folder's entries with name, size, kind and last-write time.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

struct DirectoryEntry {
    QString name; // decoded with the locale's file-name encoding
    QByteArray rawName; // the bytes the file system holds
    qint64 size = 0; // bytes
    bool directory = false;
    qint64 lastWriteTime = 0; // seconds since 1970-01-01 UTC
};

// Lists every entry of folder (hidden files, sub-folders and the "." and ".." entries
// included) whose decoded name passes accept, in natural name order (naturalLess). Only
// accepted names are looked at further (stat), so a large folder costs one read of its
// entries plus one stat per accepted name. A symbolic link reports its target; a dangling
// one reports the link itself. A folder that cannot be read lists nothing.
std::vector<DirectoryEntry> listDirectory(
    const QString& folder, const std::function<bool(const QString&)>& accept);

// Natural name order: letters compared without case, runs of ASCII digits compared as
// numbers ("img2" before "img10", "a01" equal to "a1"). Returns <0, 0 or >0.
int naturalCompare(QStringView a, QStringView b);
// naturalCompare, ties broken by the exact bytes of the names.
bool naturalLess(const DirectoryEntry& a, const DirectoryEntry& b);

// A file time as the viewer's date-time value: days since 1899-12-30 in local time, the
// time of day as the fraction (a day before that date is negative and its time of day is
// subtracted). Within the years 1980 to 2107 the seconds are rounded down to an even number,
// as the packed two-second form of the directory search holds them; outside those years
// that form cannot hold the time and the exact local time to the second is kept.
double fileDateTime(qint64 secondsSinceEpoch);
