#include "platform/MemoryStatus.h"

#include <cstring>
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

bool startsWith(const char* p, const char* end, const char* prefix, size_t prefixLength)
{
    return size_t(end - p) >= prefixLength && std::memcmp(p, prefix, prefixLength) == 0;
}

// "   16318844 kB" -> bytes. A figure without a unit counts as bytes.
bool parseFigure(const char* p, const char* end, quint64& bytes)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    quint64 value = 0;
    int digits = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (__builtin_mul_overflow(value, 10u, &value)
            || __builtin_add_overflow(value, quint64(*p - '0'), &value))
            return false;
    }
    if (digits == 0)
        return false;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (startsWith(p, end, "kB", 2) && __builtin_mul_overflow(value, 1024u, &value))
        return false;
    bytes = value;
    return true;
}

} // namespace

bool parseMeminfo(const char* text, qsizetype length, quint64& totalBytes, quint64& availBytes)
{
    bool haveTotal = false;
    bool haveAvail = false;
    const char* p = text;
    const char* const end = text + length;
    while (p < end && !(haveTotal && haveAvail)) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!eol)
            eol = end;
        if (!haveTotal && startsWith(p, eol, "MemTotal:", 9))
            haveTotal = parseFigure(p + 9, eol, totalBytes);
        else if (!haveAvail && startsWith(p, eol, "MemAvailable:", 13))
            haveAvail = parseFigure(p + 13, eol, availBytes);
        p = eol < end ? eol + 1 : end; // never a pointer past the end of the text
    }
    return haveTotal && haveAvail;
}

ProcMemoryStatus::ProcMemoryStatus()
    : m_fd(::open("/proc/meminfo", O_RDONLY | O_CLOEXEC))
{
}

ProcMemoryStatus::~ProcMemoryStatus()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ProcMemoryStatus::GlobalMemoryStatusEx(MEMORYSTATUSEX& status)
{
    // One pread from the start of the file per query: the kernel renders the figures afresh
    // on each read, and the two lines needed come first.
    char buffer[4096];
    if (m_fd >= 0) {
        const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, 0);
        quint64 total = 0;
        quint64 avail = 0;
        if (n > 0 && parseMeminfo(buffer, n, total, avail)) {
            status.ullTotalPhys = total;
            status.ullAvailPhys = avail;
            return;
        }
    }
    // No /proc, or a kernel without MemAvailable: the nearest figures the kernel gives.
    struct sysinfo info { };
    if (::sysinfo(&info) == 0) {
        const quint64 unit = info.mem_unit ? info.mem_unit : 1;
        status.ullTotalPhys = quint64(info.totalram) * unit;
        status.ullAvailPhys = (quint64(info.freeram) + quint64(info.bufferram)) * unit;
    }
}
