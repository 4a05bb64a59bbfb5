/*
 * Takes the smaller of two limits on how many threads can run at once: the processors in the
 * affinity mask and the tightest control group quota. Quota text that does not read as a number
 * counts as no limit, so it never lowers the result. usableProcessors() combines the two once and
 * keeps the answer, so a later change of mask or quota goes unnoticed.
 */
#include "platform/Processors.h"

#include "platform/MemoryStatus.h"
#include "platform/SystemFiles.h"

#include <algorithm>
#include <charconv>
#include <sched.h>
#include <string>
#include <thread>

namespace {

bool readNumber(std::string_view text, long long& value)
{
    // The parse must consume the whole text, so a line end left on would make it fail.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

int affinityProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails where the kernel's mask is larger than cpu_set_t; hardware_concurrency() then stands
    // in, and may itself return 0.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The processors a quota of `quota` per `period` allows, rounded up; 0 for no quota.
int processorsOfQuota(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    // Rounds up: 150000 per 100000 gives 249999 / 100000 = 2.
    const long long processors = (quota + period - 1) / period;
    return int(std::min<long long>(processors, 1 << 16));
}

} // namespace

int quotaProcessors(const std::string& selfCgroup, const std::string& mountInfo)
{
    int tightest = 0;
    for (const ControlGroupDirectory& group :
        controlGroupDirectories(readSystemFile(selfCgroup), readSystemFile(mountInfo), "cpu")) {
        int quota = 0;
        if (group.v2) {
            quota = processorsOfCpuMax(readSystemFile(group.path + "/cpu.max"));
        } else {
            long long q = 0;
            long long p = 0;
            if (readNumber(readSystemFile(group.path + "/cpu.cfs_quota_us"), q)
                && readNumber(readSystemFile(group.path + "/cpu.cfs_period_us"), p))
                quota = processorsOfQuota(q, p); // v1 writes -1 for no quota
        }
        // 0 means no quota here and must not win the minimum: 0, 4, 2 gives 2.
        if (quota > 0)
            tightest = tightest == 0 ? quota : std::min(tightest, quota);
    }
    return tightest;
}

int processorsOfCpuMax(std::string_view text)
{
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos)
        return 0;
    long long quota = 0;
    long long period = 0;
    if (!readNumber(text.substr(0, space), quota) || !readNumber(text.substr(space + 1), period))
        return 0; // "max", or garbled
    return processorsOfQuota(quota, period);
}

int usableProcessors()
{
    // Initialised once even when several threads make the first call together.
    static const int processors = [] {
        const int affinity = affinityProcessors();
        const int quota = quotaProcessors();
        return std::max(1, quota > 0 ? std::min(affinity, quota) : affinity);
    }();
    return processors;
}
