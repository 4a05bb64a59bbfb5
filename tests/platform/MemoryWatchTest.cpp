#include "platform/MemoryWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class SteppedMemory : public IMemoryStatus {
public:
    std::atomic<quint64> avail { 1000 };
    std::atomic<int> queries { 0 };
    void GlobalMemoryStatusEx(MEMORYSTATUSEX& status) override
    {
        ++queries;
        status.ullTotalPhys = 4000;
        status.ullAvailPhys = avail;
    }
};

MEMORYSTATUSEX shownAt(quint64 avail)
{
    MEMORYSTATUSEX s;
    s.ullTotalPhys = 4000;
    s.ullAvailPhys = avail;
    return s;
}

// Tells figures apart by their hundreds, as a text in coarse units would.
bool hundredsDiffer(const MEMORYSTATUSEX& shown, const MEMORYSTATUSEX& now)
{
    return shown.ullAvailPhys / 100 != now.ullAvailPhys / 100;
}

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

TEST(MemoryWatch, CallsOnceForFiguresThatMatterAndPollsOnlyWhileArmed)
{
    auto memory = std::make_shared<SteppedMemory>();
    std::atomic<int> changes { 0 };
    MemoryWatch watch(memory, 5, [&] { ++changes; });

    pause(50);
    EXPECT_EQ(memory->queries.load(), 0) << "not armed: no poll";

    watch.arm(shownAt(1000), hundredsDiffer);
    memory->avail = 1099; // moves, but within what is shown
    pause(60);
    EXPECT_EQ(changes.load(), 0);
    EXPECT_GT(memory->queries.load(), 0);

    memory->avail = 1100;
    for (int i = 0; i < 200 && changes.load() == 0; ++i)
        pause(5);
    EXPECT_EQ(changes.load(), 1);
    memory->avail = 2000;
    const int queriesAfterChange = memory->queries.load();
    pause(50);
    EXPECT_EQ(changes.load(), 1) << "one call for one arming";
    EXPECT_EQ(memory->queries.load(), queriesAfterChange) << "idle until armed again";

    // Armed again with the figures now shown: nothing to report, and the destructor ends the
    // thread in the middle of its wait.
    watch.arm(shownAt(2000), hundredsDiffer);
    pause(30);
    EXPECT_EQ(changes.load(), 1);
}
