#pragma once

// Whole reads and writes on an open file descriptor, through interruptions by signals.

#include <QByteArrayView>

// Reads into data until size bytes are read, the file ends or a read fails; returns how many
// bytes were read.
qsizetype readUpTo(int fd, char* data, qsizetype size);

// Writes every byte; false when a write fails or writes nothing.
bool writeAll(int fd, QByteArrayView bytes);
