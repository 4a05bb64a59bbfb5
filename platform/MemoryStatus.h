#pragma once

#include <QtGlobal>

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

// MemTotal and MemAvailable of /proc/meminfo.
class ProcMemoryStatus : public IMemoryStatus {
public:
    ProcMemoryStatus();
    ~ProcMemoryStatus() override;
    void GlobalMemoryStatusEx(MEMORYSTATUSEX& status) override;

private:
    int m_fd = -1;
};

// Parses the text of /proc/meminfo; returns false when either figure is missing.
bool parseMeminfo(const char* text, qsizetype length, quint64& totalBytes, quint64& availBytes);
