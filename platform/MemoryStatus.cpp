#include "platform/MemoryStatus.h"

#include "platform/SystemFiles.h"

#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/sysinfo.h>
#include <time.h>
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

quint64 availableBytesOf(IMemoryStatus& memory)
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    memory.GlobalMemoryStatusEx(status);
    return availableBytesOf(status);
}

quint64 availableBytesOf(const MEMORYSTATUSEX& status)
{
    return status.ullTotalPhys != 0 ? status.ullAvailPhys : UINT64_MAX;
}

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

namespace {

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        lines.push_back(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    }
    return lines;
}

std::vector<std::string_view> splitFields(std::string_view line, char separator)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t at = line.find(separator);
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos)
            return fields;
        line.remove_prefix(at + 1);
    }
}

bool listHas(std::string_view commaList, std::string_view item)
{
    for (std::string_view entry : splitFields(commaList, ','))
        if (entry == item)
            return true;
    return false;
}

// mountinfo writes blanks, tabs, line ends and backslashes in paths as three octal digits.
std::string unescapeMountPath(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3'
            && text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
            out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Mount {
    std::string root; // the part of the hierarchy the mount shows
    std::string point;
};

// The group's directory under the mount: the group path made relative to the mount's root.
bool groupDirectory(const Mount& mount, std::string_view group, std::string& dir)
{
    std::string_view root = mount.root;
    if (root == "/")
        root = {};
    if (group.substr(0, root.size()) != root || (group.size() > root.size() && group[root.size()] != '/'))
        return false;
    group.remove_prefix(root.size());
    if (group.find("/../") != std::string_view::npos || group.ends_with("/.."))
        return false;
    dir = mount.point;
    while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    dir += group;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return true;
}

// A figure of a limit or usage file: decimal digits and a line end. "max" (no limit) and
// anything else give false.
bool parseGroupFigure(const char* p, ssize_t n, quint64& value)
{
    if (n <= 0)
        return false;
    const char* end = p + n;
    if (end[-1] == '\n')
        --end;
    const auto result = std::from_chars(p, end, value);
    return p != end && result.ec == std::errc() && result.ptr == end;
}

constexpr quint64 kNoLimit = quint64(1) << 62;

bool readGroupFigure(int fd, quint64& value)
{
    char buffer[32];
    return fd >= 0 && parseGroupFigure(buffer, ::pread(fd, buffer, sizeof buffer, 0), value);
}

} // namespace

std::vector<ControlGroupDirectory> controlGroupDirectories(
    const std::string& selfCgroup, const std::string& mountInfo, std::string_view v1Controller)
{
    // The process's group in each hierarchy: v2 ("0::/path") and the v1 one holding the
    // controller.
    std::string_view v2Group;
    std::string_view v1Group;
    bool haveV2 = false;
    bool haveV1 = false;
    for (std::string_view line : splitLines(selfCgroup)) {
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (path.empty() || path.front() != '/')
            continue;
        if (id == "0" && controllers.empty() && !haveV2) {
            v2Group = path;
            haveV2 = true;
        } else if (listHas(controllers, v1Controller) && !haveV1) {
            v1Group = path;
            haveV1 = true;
        }
    }

    std::vector<ControlGroupDirectory> directories;
    auto addChain = [&directories](const Mount& mount, std::string_view group, bool v2) {
        std::string dir;
        if (!groupDirectory(mount, group, dir))
            return;
        std::string top = mount.point;
        while (top.size() > 1 && top.back() == '/')
            top.pop_back();
        // From the group up to the top of the mount: the tightest ancestor limit applies too.
        // The root of a whole hierarchy takes no limit, so it is left out; a mount of a part
        // of one (a container's view) starts at a group that may have one.
        const bool wholeHierarchy = mount.root == "/";
        for (int depth = 0; depth < 32; ++depth) {
            const bool atTop = dir.size() <= top.size();
            if (atTop && wholeHierarchy)
                break;
            directories.push_back({ dir, v2 });
            if (atTop)
                break;
            const size_t slash = dir.rfind('/');
            if (slash == std::string::npos || slash < top.size())
                break;
            dir.resize(slash ? slash : 1);
        }
    };

    // Of several mounts of a hierarchy, the one showing the deepest part that holds the group.
    std::optional<Mount> v2Mount;
    std::optional<Mount> v1Mount;
    auto better = [](const std::optional<Mount>& best, const Mount& mount, std::string_view group) {
        std::string dir;
        return groupDirectory(mount, group, dir) && (!best || mount.root.size() > best->root.size());
    };
    for (std::string_view line : splitLines(mountInfo)) {
        const size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        const std::vector<std::string_view> head = splitFields(line.substr(0, dash), ' ');
        const std::vector<std::string_view> tail = splitFields(line.substr(dash + 3), ' ');
        if (head.size() < 5 || tail.size() < 3)
            continue;
        const Mount mount { unescapeMountPath(head[3]), unescapeMountPath(head[4]) };
        if (tail[0] == "cgroup2" && haveV2 && better(v2Mount, mount, v2Group))
            v2Mount = mount;
        else if (tail[0] == "cgroup" && haveV1 && listHas(tail[2], v1Controller)
            && better(v1Mount, mount, v1Group))
            v1Mount = mount;
    }
    if (v2Mount)
        addChain(*v2Mount, v2Group, true);
    if (v1Mount)
        addChain(*v1Mount, v1Group, false);
    return directories;
}

ProcMemoryStatus::ProcMemoryStatus()
    : ProcMemoryStatus(MemoryStatusFiles())
{
}

ProcMemoryStatus::ProcMemoryStatus(const MemoryStatusFiles& files)
    : m_fd(::open(files.meminfo.c_str(), O_RDONLY | O_CLOEXEC))
    , m_limitRefreshNs(qint64(files.limitRefreshMs) * 1000000)
{
    for (const ControlGroupDirectory& group : controlGroupDirectories(
             readSystemFile(files.selfCgroup), readSystemFile(files.mountInfo), "memory")) {
        const std::string limit = group.path + (group.v2 ? "/memory.max" : "/memory.limit_in_bytes");
        const std::string usage = group.path + (group.v2 ? "/memory.current" : "/memory.usage_in_bytes");
        Group g;
        g.limitFd = ::open(limit.c_str(), O_RDONLY | O_CLOEXEC);
        if (g.limitFd < 0)
            continue; // a hierarchy's top group has no limit file
        g.usageFd = ::open(usage.c_str(), O_RDONLY | O_CLOEXEC);
        if (g.usageFd < 0) {
            ::close(g.limitFd);
            continue;
        }
        m_groups.push_back(g);
    }
}

ProcMemoryStatus::~ProcMemoryStatus()
{
    if (m_fd >= 0)
        ::close(m_fd);
    for (const Group& g : m_groups) {
        ::close(g.limitFd);
        ::close(g.usageFd);
    }
}

void ProcMemoryStatus::refreshLimits()
{
    for (Group& g : m_groups) {
        // "max" fails to parse; v1 writes its "no limit" as a figure near 2^63.
        quint64 limit = 0;
        g.limit = readGroupFigure(g.limitFd, limit) && limit < kNoLimit ? limit : 0;
    }
}

void ProcMemoryStatus::GlobalMemoryStatusEx(MEMORYSTATUSEX& status)
{
    const bool reuse = m_machineReuse > 0;
    if (reuse) {
        --m_machineReuse;
        status.ullTotalPhys = m_machineTotal;
        status.ullAvailPhys = m_machineAvail;
    } else {
        machineStatus(status);
        m_machineTotal = status.ullTotalPhys;
        m_machineAvail = status.ullAvailPhys;
    }
    if (m_groups.empty())
        return;
    // The coarse clock costs no system call.
    struct timespec now { };
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (!m_limitsRead || nowNs - m_limitsReadAt >= m_limitRefreshNs) {
        refreshLimits();
        m_limitsRead = true;
        m_limitsReadAt = nowNs;
    }
    // A group whose files no longer read (the group was removed, or a figure is garbled)
    // counts as no limit for this query.
    for (const Group& g : m_groups) {
        quint64 usage = 0;
        if (g.limit == 0 || !readGroupFigure(g.usageFd, usage))
            continue;
        const quint64 avail = g.limit > usage ? g.limit - usage : 0;
        if (avail < status.ullAvailPhys) {
            status.ullTotalPhys = g.limit;
            status.ullAvailPhys = avail;
        }
    }
    // While a group leaves less than half of what the machine has, the machine's figures
    // cannot decide the answer unless they halve: they are read again only every
    // kMachineEvery-th query then, which pays for the groups' reads.
    if (!reuse && status.ullAvailPhys < m_machineAvail / 2)
        m_machineReuse = kMachineEvery - 1;
}

void ProcMemoryStatus::machineStatus(MEMORYSTATUSEX& status) const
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
