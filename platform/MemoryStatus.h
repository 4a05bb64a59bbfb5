#pragma once

#include <QtGlobal>
#include <string>
#include <string_view>
#include <vector>

// The system's physical memory figures, in the layout of the record the viewer keeps.
struct MEMORYSTATUSEX {
    quint32 dwLength = 0;
    quint32 dwMemoryLoad = 0;
    quint64 ullTotalPhys = 0;
    quint64 ullAvailPhys = 0;
    quint64 ullTotalPageFile = 0;
    quint64 ullAvailPageFile = 0;
    quint64 ullTotalVirtual = 0;
    quint64 ullAvailVirtual = 0;
    quint64 ullAvailExtendedVirtual = 0;
};
static_assert(sizeof(MEMORYSTATUSEX) == 64);

class IMemoryStatus {
public:
    virtual ~IMemoryStatus() = default;
    // Fills ullTotalPhys and ullAvailPhys (bytes). Called about a thousand times a second by
    // the idle pass, so it must be cheap.
    virtual void GlobalMemoryStatusEx(MEMORYSTATUSEX& status) = 0;
};

// The available physical memory as the status reports it (the tighter of the machine's and
// the control group's), which every decode's pixel budget measures against. A status
// without figures (total 0: the probe failed) counts as no limit, so only the pixel limit
// applies; an available 0 beside a total is real (a control group at its limit).
quint64 availableBytesOf(IMemoryStatus& memory);
quint64 availableBytesOf(const MEMORYSTATUSEX& status);

// Where the memory figures come from. The defaults are the kernel's own files; tests point
// them at a fake tree.
struct MemoryStatusFiles {
    std::string meminfo = "/proc/meminfo";
    std::string selfCgroup = "/proc/self/cgroup"; // names the process's control groups
    std::string mountInfo = "/proc/self/mountinfo"; // where their hierarchies are mounted
    // The limits change rarely (a container's or a slice's settings): they are read again at
    // most this often, the usage on every query.
    int limitRefreshMs = 1000;
};

// The memory that really applies to the process: the tighter of the machine's figures
// (MemTotal and MemAvailable of /proc/meminfo) and those of the process's memory control
// group and its ancestors (total = the group's limit, available = limit - usage; cgroup v2
// memory.max and memory.current, v1 memory.limit_in_bytes and memory.usage_in_bytes).
// "Tighter" is the one with fewer bytes available: that is how much the viewer can still
// take before the kernel reclaims or kills. The groups are found once, at construction; the
// files stay open. A query reads /proc/meminfo and the usage of each group that has a limit,
// one pread each; the limits themselves are read again once a second, and while a group is
// far tighter than the machine, /proc/meminfo only on every tenth query.
class ProcMemoryStatus : public IMemoryStatus {
public:
    ProcMemoryStatus();
    explicit ProcMemoryStatus(const MemoryStatusFiles& files);
    ~ProcMemoryStatus() override;
    ProcMemoryStatus(const ProcMemoryStatus&) = delete;
    ProcMemoryStatus& operator=(const ProcMemoryStatus&) = delete;
    void GlobalMemoryStatusEx(MEMORYSTATUSEX& status) override;

    // The number of control groups with a limit file found at construction.
    int groupCount() const { return int(m_groups.size()); }

private:
    struct Group {
        int limitFd = -1;
        int usageFd = -1;
        quint64 limit = 0; // 0: none, or its file does not read
    };
    void machineStatus(MEMORYSTATUSEX& status) const;
    void refreshLimits();
    static constexpr int kMachineEvery = 10;
    int m_fd = -1;
    int m_machineReuse = 0; // queries left that reuse the machine's last figures
    quint64 m_machineTotal = 0;
    quint64 m_machineAvail = 0;
    qint64 m_limitRefreshNs = 0;
    qint64 m_limitsReadAt = 0;
    bool m_limitsRead = false;
    std::vector<Group> m_groups; // the process's own groups first, then their ancestors
};

// Parses the text of /proc/meminfo; returns false when either figure is missing.
bool parseMeminfo(const char* text, qsizetype length, quint64& totalBytes, quint64& availBytes);

// The directories of the control groups that apply to the process for a controller, its own
// group first, then each ancestor up to the top of the mounted hierarchy, from the texts of
// /proc/self/cgroup and /proc/self/mountinfo: those of cgroup v2, then those of the v1
// hierarchy that holds v1Controller ("memory", "cpu"). A group the mounts do not show is left
// out. The directories are not checked for existence here.
struct ControlGroupDirectory {
    std::string path;
    bool v2 = false;
};
std::vector<ControlGroupDirectory> controlGroupDirectories(
    const std::string& selfCgroup, const std::string& mountInfo, std::string_view v1Controller);
