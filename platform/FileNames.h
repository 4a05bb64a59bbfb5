#pragma once

// File names are bytes. A directory may hold names that are not valid UTF-8 (an archive
// unpacked from another system, Shift_JIS being the common case); such a file must still open.
// The viewer keeps every path as a QString in which each byte that is not part of a valid
// UTF-8 sequence stands as the lone surrogate U+DC80 + byte, so that turning the text back into
// bytes gives exactly the bytes the directory or the command line gave. Every file operation
// goes through fileNameToBytes; everything shown to the user goes through shownFileName, which
// puts the replacement character in place of each such byte.
//
// Pure functions; any thread.

#include <QByteArray>
#include <QString>

// The bytes of a name as the system gave them, as text: valid UTF-8 decoded, every other byte
// kept as U+DC80 + byte. Overlong forms, encoded surrogates and code points above U+10FFFF are
// not valid UTF-8 and are kept byte by byte.
QString fileNameFromBytes(const QByteArray& bytes);
QString fileNameFromBytes(const char* bytes);

// The bytes back: U+DC80 to U+DCFF become their byte, everything else UTF-8. For any bytes b,
// fileNameToBytes(fileNameFromBytes(b)) == b.
QByteArray fileNameToBytes(const QString& name);

// The name for the user's eyes: each kept byte shows as U+FFFD.
QString shownFileName(const QString& name);
