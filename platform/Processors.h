#pragma once

// How many processors this process may keep busy at once, for work spread over threads.
//
// std::thread::hardware_concurrency() counts the machine's online processors. A process may
// be held to fewer: by its affinity mask (taskset, a container's cpuset) and by its control
// group's processor quota (cgroup v2 "cpu.max", a container's --cpus). More threads than that
// only queue behind one another.

#include <string>
#include <string_view>

// The processors of the affinity mask, fewer where the quota of the process's control group or
// of one above it allows less. Decided once, on first use; at least 1. Any thread.
int usableProcessors();

// The tightest processor quota of the control groups that the file selfCgroup names, their
// own and every ancestor, in the hierarchies where the file mountInfo shows them mounted
// (cgroup v2 "cpu.max", v1 "cpu.cfs_quota_us" over "cpu.cfs_period_us"), rounded up; 0 where
// none is set. The defaults are the kernel's own files; tests point them at a fake tree.
int quotaProcessors(const std::string& selfCgroup = "/proc/self/cgroup",
    const std::string& mountInfo = "/proc/self/mountinfo");

// The text of a "cpu.max" file ("max 100000", "150000 100000"): the processors its quota keeps
// busy, rounded up; 0 for no limit or a text that does not read as one.
int processorsOfCpuMax(std::string_view text);
