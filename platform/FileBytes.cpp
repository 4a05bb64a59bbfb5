/*
 * Repeats POSIX read and write until the whole buffer is moved, as one call may transfer less.
 */
#include "platform/FileBytes.h"

#include <cerrno>
#include <unistd.h>

qsizetype readUpTo(int fd, char* data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data + done, size_t(size - done));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file (0) and an error (-1) look alike to the caller: a short count.
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        // Bytes written before the failure stay written.
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}
