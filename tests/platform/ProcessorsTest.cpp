/*
 * Checks how many processors a process may use, from three sides: the count derived from one quota
 * text, the count reported for the running process held against its affinity mask, and the
 * tightest quota found through control-group files. Tables pair each input with a count, where 0
 * means that no quota applies. The last test builds a small folder tree for each case and hands
 * the function the paths of its own cgroup and mountinfo files, so the machine's real control
 * groups play no part.
 */
#include "platform/Processors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

TEST(Processors, TheQuotaOfACpuMaxText)
{
    struct Case {
        const char* text;
        int processors;
    };
    // The count is quota over period, rounded up: 150000 / 100000 gives 2, 50000 / 100000 gives 1.
    // Zero, negative, malformed and overflowing numbers give 0, the same as "max".
    const Case cases[] = {
        { "max 100000\n", 0 },
        { "150000 100000\n", 2 }, // a part of a processor counts as one
        { "50000 100000", 1 },
        { "400000 100000", 4 },
        { "0 100000", 0 },
        { "100000 0", 0 },
        { "-1 100000", 0 },
        { "", 0 },
        { "garbage", 0 },
        { "12x 100000", 0 },
        { "99999999999999999999 1", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(processorsOfCpuMax(c.text), c.processors) << '"' << c.text << '"';
}

TEST(Processors, NoMoreThanTheAffinityMaskAllowsAndAtLeastOne)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 asks for the calling thread's own mask. It is only an upper limit, as a quota may push
    // the count lower, hence a range and no exact figure.
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_GE(usableProcessors(), 1);
    EXPECT_LE(usableProcessors(), CPU_COUNT(&set));
    EXPECT_EQ(usableProcessors(), usableProcessors());
}

TEST(Processors, TheTightestQuotaOfTheControlGroupsAndTheirAncestors)
{
    // A fake kernel tree: a v2 hierarchy mounted at <tree>/v2, a v1 one holding the processor
    // controller (with its usual partner) at <tree>/v1.
    struct File {
        const char* path;
        const char* text;
    };
    struct Case {
        const char* name;
        // Lines of hierarchy number, controllers and path. "0::" marks the v2 hierarchy, and the
        // path is looked up below the mount point of the hierarchy it belongs to.
        const char* selfCgroup;
        std::vector<File> files;
        int processors;
    };
    const Case cases[] = {
        { "no quota files at all", "0::/app\n", {}, 0 },
        { "v2 without a quota", "0::/app\n", { { "v2/app/cpu.max", "max 100000\n" } }, 0 },
        { "v2 quota", "0::/app\n", { { "v2/app/cpu.max", "250000 100000\n" } }, 3 },
        { "v2 a tighter ancestor", "0::/a.slice/app\n",
            { { "v2/a.slice/app/cpu.max", "400000 100000\n" }, { "v2/a.slice/cpu.max", "200000 100000\n" } },
            2 },
        { "v2 a looser ancestor", "0::/a.slice/app\n",
            { { "v2/a.slice/app/cpu.max", "100000 100000\n" }, { "v2/a.slice/cpu.max", "800000 100000\n" } },
            1 },
        { "v2 an ancestor with a quota below one without", "0::/a.slice/app\n",
            { { "v2/a.slice/app/cpu.max", "max 100000\n" }, { "v2/a.slice/cpu.max", "300000 100000\n" } },
            3 },
        { "v1 quota over its period", "4:cpu,cpuacct:/app\n",
            { { "v1/app/cpu.cfs_quota_us", "150000\n" }, { "v1/app/cpu.cfs_period_us", "50000\n" } }, 3 },
        { "v1 without a quota writes -1", "4:cpu,cpuacct:/app\n",
            { { "v1/app/cpu.cfs_quota_us", "-1\n" }, { "v1/app/cpu.cfs_period_us", "100000\n" } }, 0 },
        { "v1 a tighter ancestor", "4:cpu,cpuacct:/a/app\n",
            { { "v1/a/app/cpu.cfs_quota_us", "-1\n" }, { "v1/a/app/cpu.cfs_period_us", "100000\n" },
                { "v1/a/cpu.cfs_quota_us", "100000\n" }, { "v1/a/cpu.cfs_period_us", "100000\n" } },
            1 },
        { "v1 a quota without its period", "4:cpu,cpuacct:/app\n",
            { { "v1/app/cpu.cfs_quota_us", "150000\n" } }, 0 },
        { "v2 and v1 both: the tighter", "4:cpu,cpuacct:/app\n0::/app\n",
            { { "v2/app/cpu.max", "600000 100000\n" }, { "v1/app/cpu.cfs_quota_us", "200000\n" },
                { "v1/app/cpu.cfs_period_us", "100000\n" } },
            2 },
        { "a quota in a hierarchy of another controller", "4:memory:/app\n",
            { { "v1/app/cpu.cfs_quota_us", "100000\n" }, { "v1/app/cpu.cfs_period_us", "100000\n" } }, 0 },
        { "garbage in the files", "0::/app\n", { { "v2/app/cpu.max", "12abc 100000\n" } }, 0 },
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string tree = QDir(dir.path()).absolutePath().toStdString();
        // ASSERT_TRUE leaves by a plain return, so a failed open ends this lambda and not the
        // test.
        const auto put = [&tree](const std::string& relative, const std::string& text) {
            const QString path = QString::fromStdString(tree + '/' + relative);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.data(), qint64(text.size()));
        };
        // The fifth field is the mount point, the type follows the lone dash, and a v1 line names
        // its controllers in the last field. No line offers a memory controller, so that case
        // finds no quota.
        put("mountinfo",
            "22 1 0:20 / /proc rw - proc proc rw\n30 22 0:26 / " + tree + "/v2 rw - cgroup2 cgroup2 rw\n"
                + "31 22 0:27 / " + tree + "/v1 rw - cgroup cgroup rw,cpu,cpuacct\n");
        put("cgroup", c.selfCgroup);
        for (const File& f : c.files)
            put(f.path, f.text);
        EXPECT_EQ(quotaProcessors(tree + "/cgroup", tree + "/mountinfo"), c.processors) << c.name;
    }
}
