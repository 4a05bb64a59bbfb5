/*
 * Checks ProcMemoryStatus against made-up kernel files: a test fills a FakeKernel folder, hands
 * its paths to a ProcMemoryStatus and compares the total and available bytes from query() with
 * worked-out figures. The first test builds a new tree and a new status object for each table row,
 * so rows cannot influence one another. The second keeps one object alive while the files beneath
 * it change, so its steps build on each other and their order matters. The tree is declared before
 * the status object in both, because its folder disappears with it.
 */
#include "platform/MemoryStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr quint64 MB = 1024 * 1024;
constexpr quint64 GB = 1024 * MB;

// A fake kernel tree: a machine of 16 GB with 8 GB available, a v2 hierarchy mounted at
// <tree>/v2, a v1 memory hierarchy at <tree>/v1, and a container's view of a v1 hierarchy
// (its mount shows only the part under /docker/c1) at <tree>/ct.
class FakeKernel {
public:
    FakeKernel()
    {
        // The figures are in kB: 16777216 kB are 16 GB and 8388608 kB are 8 GB. MemFree is set to
        // a mere 1 kB so that a reader taking it for the available memory would show at once.
        put("meminfo", "MemTotal:       16777216 kB\nMemFree: 1 kB\nMemAvailable:    8388608 kB\n");
        const std::string t = root();
        // The fourth field is the part of the hierarchy a mount shows, the fifth where it is
        // mounted. With /docker/c1 shown at <tree>/ct, that group's files lie directly in ct. The
        // v1 mount before it shows "/" and so covers /docker/c1 as well, but has no files for it.
        put("mountinfo",
            "22 1 0:20 / /proc rw - proc proc rw\n"
            "30 22 0:26 / "
                + t + "/v2 rw,nosuid - cgroup2 cgroup2 rw\n" + "31 22 0:27 / " + t
                + "/v1 rw - cgroup cgroup rw,memory\n" + "32 22 0:28 /docker/c1 " + t
                + "/ct rw - cgroup cgroup rw,memory\n");
    }

    // Both the mount points in mountinfo and the paths from files() are built on this, so they
    // agree.
    std::string root() const { return QDir(m_dir.path()).absolutePath().toStdString(); }

    void put(const std::string& relative, const std::string& text)
    {
        const QString path = QString::fromStdString(root() + '/' + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Truncates the file in place instead of replacing it, so a descriptor already open on it
        // sees the new text. The second test depends on that.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), qint64(text.size()));
    }

    void remove(const std::string& relative)
    {
        QFile::remove(QString::fromStdString(root() + '/' + relative));
    }

    // The constructor writes meminfo and mountinfo but no cgroup file; a test puts that one itself
    // before it builds the status object.
    MemoryStatusFiles files() const
    {
        // Limits read on every query, so that a test sees its changes at once.
        return { root() + "/meminfo", root() + "/cgroup", root() + "/mountinfo", 0 };
    }

private:
    QTemporaryDir m_dir;
};

struct Figures {
    quint64 total;
    quint64 avail;
};

Figures query(ProcMemoryStatus& status)
{
    MEMORYSTATUSEX s;
    status.GlobalMemoryStatusEx(s);
    return { s.ullTotalPhys, s.ullAvailPhys };
}

} // namespace

TEST(MemoryStatus, TheTighterOfTheMachineAndTheControlGroups)
{
    // Expected wherever the group gives no usable limit or a looser one.
    const Figures machine { 16 * GB, 8 * GB };
    struct File {
        const char* path;
        std::string text;
    };
    struct Case {
        const char* name;
        const char* selfCgroup;
        std::vector<File> files;
        Figures expected;
    };
    const auto n = [](quint64 v) { return std::to_string(v) + "\n"; };
    // A group's available bytes are its limit less its usage, but not below zero: 700 MB with 100
    // MB used leaves 600 MB, and 1 GB with 2 GB used leaves 0. With an unlimited child, the
    // parent's 2 GB less 1536 MB gives 512 MB. A limit or usage that cannot be read drops the
    // group altogether, so the total goes back to 16 GB too.
    const Case cases[] = {
        { "no group files at all", "0::/user.slice\n", {}, machine },
        { "v2 without a limit", "0::/app\n",
            { { "v2/app/memory.max", "max\n" }, { "v2/app/memory.current", n(GB) } }, machine },
        { "v2 limit tighter than the machine", "0::/app\n",
            { { "v2/app/memory.max", n(700 * MB) }, { "v2/app/memory.current", n(100 * MB) } },
            { 700 * MB, 600 * MB } },
        { "v2 limit looser than the machine", "0::/app\n",
            { { "v2/app/memory.max", n(32 * GB) }, { "v2/app/memory.current", n(GB) } }, machine },
        { "v2 usage over the limit", "0::/app\n",
            { { "v2/app/memory.max", n(GB) }, { "v2/app/memory.current", n(2 * GB) } }, { GB, 0 } },
        { "v2 the tightest ancestor applies", "0::/a.slice/app\n",
            { { "v2/a.slice/app/memory.max", "max\n" }, { "v2/a.slice/app/memory.current", n(GB) },
                { "v2/a.slice/memory.max", n(2 * GB) }, { "v2/a.slice/memory.current", n(1536 * MB) } },
            { 2 * GB, 512 * MB } },
        { "v1 limit, memory named among other controllers", "5:cpu,memory:/app\n0::/\n",
            { { "v1/app/memory.limit_in_bytes", n(GB) }, { "v1/app/memory.usage_in_bytes", n(200 * MB) } },
            { GB, 824 * MB } },
        { "v1 without a limit writes a huge figure", "4:memory:/app\n",
            { { "v1/app/memory.limit_in_bytes", "9223372036854771712\n" },
                { "v1/app/memory.usage_in_bytes", n(GB) } },
            machine },
        { "v1 inside a container's view of the hierarchy", "4:memory:/docker/c1\n",
            { { "ct/memory.limit_in_bytes", n(3 * GB) }, { "ct/memory.usage_in_bytes", n(GB) } },
            { 3 * GB, 2 * GB } },
        { "a group outside what the mount shows", "4:memory:/elsewhere\n",
            { { "ct/memory.limit_in_bytes", n(3 * GB) }, { "ct/memory.usage_in_bytes", n(GB) } }, machine },
        { "garbage in the files", "0::/app\n",
            { { "v2/app/memory.max", "12abc\n" }, { "v2/app/memory.current", n(GB) } }, machine },
        { "garbage in the usage", "0::/app\n",
            { { "v2/app/memory.max", n(GB) }, { "v2/app/memory.current", "-5\n" } }, machine },
        { "an overflowing figure", "0::/app\n",
            { { "v2/app/memory.max", "99999999999999999999999\n" }, { "v2/app/memory.current", n(1) } },
            machine },
        { "a usage file missing", "0::/app\n", { { "v2/app/memory.max", n(GB) } }, machine },
        { "a garbled cgroup list", "0::app\nnonsense\n4:memory\n", {}, machine },
    };
    for (const Case& c : cases) {
        FakeKernel kernel;
        kernel.put("cgroup", c.selfCgroup);
        for (const File& f : c.files)
            kernel.put(f.path, f.text);
        ProcMemoryStatus status(kernel.files());
        const Figures got = query(status);
        EXPECT_EQ(got.total, c.expected.total) << c.name;
        EXPECT_EQ(got.avail, c.expected.avail) << c.name;
    }
}

TEST(MemoryStatus, FollowsTheFiguresAndSurvivesFilesThatGoAway)
{
    FakeKernel kernel;
    kernel.put("cgroup", "0::/app\n");
    kernel.put("v2/app/memory.max", "1073741824\n");
    kernel.put("v2/app/memory.current", "104857600\n");
    ProcMemoryStatus status(kernel.files());
    // 1073741824 less 104857600 bytes, that is 924 MB.
    EXPECT_EQ(query(status).avail, GB - 100 * MB);

    // Read afresh on each query from the open files.
    kernel.put("v2/app/memory.current", "536870912\n");
    EXPECT_EQ(query(status).avail, GB - 512 * MB);
    kernel.put("v2/app/memory.max", "max\n");
    EXPECT_EQ(query(status).avail, 8 * GB);

    // While the group is far tighter the machine is read less often, but its fall below the
    // group shows within ten queries.
    kernel.put("v2/app/memory.max", "1073741824\n");
    // The usage file still holds the 512 MB written earlier, so restoring the limit is enough.
    EXPECT_EQ(query(status).avail, GB - 512 * MB);
    kernel.put("meminfo", "MemTotal: 16777216 kB\nMemAvailable: 102400 kB\n");
    quint64 last = 0;
    // 102400 kB are 100 MB, less than the 512 MB left in the group. Earlier rounds may still give
    // the old figure, so the last one alone is compared.
    for (int i = 0; i < 10; ++i)
        last = query(status).avail;
    EXPECT_EQ(last, 100 * MB);
    kernel.put("meminfo", "MemTotal: 16777216 kB\nMemAvailable: 8388608 kB\n");
    // Gives the object a chance to take in the restored 8 GB before the group goes away; the
    // result itself is not compared.
    query(status);

    // A removed group's files read as nothing: the machine's figures remain.
    kernel.put("v2/app/memory.max", "1073741824\n");
    kernel.put("v2/app/memory.current", "");
    EXPECT_EQ(query(status).avail, 8 * GB);
    kernel.remove("v2/app/memory.max");
    // The last figures written must still come back once the name is gone. On Linux a descriptor
    // opened earlier can go on reading an unlinked file.
    kernel.remove("meminfo");
    const Figures afterwards = query(status);
    EXPECT_EQ(afterwards.total, 16 * GB);
    EXPECT_EQ(afterwards.avail, 8 * GB);
}
