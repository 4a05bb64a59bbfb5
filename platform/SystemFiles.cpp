/*
 * Reads a file in 4096-byte chunks until end or error.
 */
#include "platform/SystemFiles.h"

#include <fcntl.h>
#include <unistd.h>

std::string readSystemFile(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read error keeps the text gathered so far; past 1 MB the newest chunk is dropped.
        if (n <= 0 || text.size() > (1u << 20))
            break;
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    return text;
}
