/*
 * Scans the text of /proc/meminfo for one figure in KiB, and gives UINT64_MAX whenever a step
 * fails.
 */
#include "codecs/PixelBudget.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::uint64_t systemAvailableBytes()
{
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return UINT64_MAX;
    char text[4096];
    ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0)
        return UINT64_MAX;
    text[length] = '\0';
    const char* line = std::strstr(text, "MemAvailable:");
    if (line == nullptr)
        return UINT64_MAX;
    line += std::strlen("MemAvailable:");
    while (*line == ' ' || *line == '\t')
        ++line;
    std::uint64_t kib = 0;
    bool any = false;
    while (*line >= '0' && *line <= '9') {
        // Past this test kib is below 2^50, so kib * 10 + 9 stays below 2^54 and the final * 1024
        // below 2^64.
        if (kib > (UINT64_MAX >> 14))
            return UINT64_MAX;
        kib = kib * 10 + std::uint64_t(*line - '0');
        ++line;
        any = true;
    }
    return any ? kib * 1024 : UINT64_MAX;
}
