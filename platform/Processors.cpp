#include "platform/Processors.h"

#include "platform/SystemFiles.h"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

bool readNumber(std::string_view text, long long& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

int affinityProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The line of /proc/self/cgroup that names a hierarchy: "0::/path" for cgroup v2, or one
// whose controllers include "cpu" for v1 ("4:cpu,cpuacct:/path"); its path, or false.
bool groupPath(const std::string& groups, bool v2, std::string& path)
{
    std::size_t start = 0;
    while (start < groups.size()) {
        std::size_t end = groups.find('\n', start);
        if (end == std::string::npos)
            end = groups.size();
        const std::string_view line(groups.data() + start, end - start);
        start = end + 1;
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        bool cpu = false;
        for (std::size_t at = 0; at <= controllers.size();) {
            std::size_t comma = controllers.find(',', at);
            if (comma == std::string_view::npos)
                comma = controllers.size();
            cpu = cpu || controllers.substr(at, comma - at) == "cpu";
            at = comma + 1;
        }
        if (v2 ? line.substr(0, first) == "0" && controllers.empty() : cpu) {
            path = std::string(line.substr(second + 1));
            return true;
        }
    }
    return false;
}

// The tightest quota from the process's own control group up to the root: cgroup v2's
// "cpu.max", else v1's CFS quota of the process's own group; 0 where none is set.
int quotaProcessors()
{
    const std::string groups = readSystemFile("/proc/self/cgroup");
    std::string group;
    int tightest = 0;
    if (groupPath(groups, false, group)) {
        long long quota = 0;
        long long period = 0;
        std::string q = readSystemFile("/sys/fs/cgroup/cpu" + group + "/cpu.cfs_quota_us");
        std::string p = readSystemFile("/sys/fs/cgroup/cpu" + group + "/cpu.cfs_period_us");
        while (!q.empty() && q.back() == '\n')
            q.pop_back();
        while (!p.empty() && p.back() == '\n')
            p.pop_back();
        if (readNumber(q, quota) && readNumber(p, period))
            tightest = processorsOfCpuMax(q + ' ' + p);
    }
    if (groupPath(groups, true, group)) {
        for (;;) {
            const int quota = processorsOfCpuMax(readSystemFile("/sys/fs/cgroup" + group + "/cpu.max"));
            if (quota > 0)
                tightest = tightest == 0 ? quota : std::min(tightest, quota);
            const std::size_t slash = group.rfind('/');
            if (slash == std::string::npos || group.size() <= 1)
                break;
            group.resize(slash); // "/a/b" to "/a", "/a" to "" (the root, which has no quota)
        }
    }
    return tightest;
}

} // namespace

int processorsOfCpuMax(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos)
        return 0;
    long long quota = 0;
    long long period = 0;
    if (!readNumber(text.substr(0, space), quota) || !readNumber(text.substr(space + 1), period) || quota <= 0
        || period <= 0)
        return 0; // "max", or garbled
    const long long processors = (quota + period - 1) / period;
    return int(std::min<long long>(processors, 1 << 16));
}

int usableProcessors()
{
    static const int processors = [] {
        const int affinity = affinityProcessors();
        const int quota = quotaProcessors();
        return std::max(1, quota > 0 ? std::min(affinity, quota) : affinity);
    }();
    return processors;
}
