#include "platform/HelperTeam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

// Every part runs once and run() returns only after all have, for jobs from several threads
// at once and for a job run inside a part of another.
TEST(HelperTeam, EveryPartRunsOnceBeforeRunReturns)
{
    HelperTeam& team = HelperTeam::forCaller();
    ASSERT_GE(team.size(), 1);
    const auto job = [&team](int parts, bool nested) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(parts));
        team.run(parts, [&](int part) {
            if (nested) {
                std::atomic<int> inner { 0 };
                team.run(5, [&inner](int) { ++inner; });
                EXPECT_EQ(inner.load(), 5);
            }
            ++runs[std::size_t(part)];
        });
        int wrong = 0;
        for (const std::atomic<int>& r : runs)
            wrong += r.load() != 1;
        return wrong;
    };
    std::vector<std::future<int>> callers;
    for (int caller = 0; caller < 4; ++caller)
        callers.push_back(std::async(std::launch::async, [&job, caller] {
            int wrong = 0;
            for (int round = 0; round < 50; ++round)
                wrong += job(1 + (round * 7 + caller) % 23, round % 5 == 0);
            return wrong;
        }));
    for (std::future<int>& caller : callers)
        EXPECT_EQ(caller.get(), 0);
    EXPECT_EQ(job(0, false), 0);
}

// A job finishes while every helper is held by another one: the parts no helper takes run on
// their caller. A started job's parts that no helper took run on the caller's wait().
TEST(HelperTeam, AJobFinishesWhileEveryHelperIsHeld)
{
    HelperTeam& team = HelperTeam::forCaller();
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int holding = 0;
    const int helpers = team.size() - 1;
    HelperTeam::Started held = team.start(helpers + 2, [&](int) {
        std::unique_lock lock(mutex);
        ++holding;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return holding == helpers; }));
    }
    std::atomic<int> runs { 0 };
    team.run(16, [&runs](int) { ++runs; });
    EXPECT_EQ(runs.load(), 16);
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    held.wait();
    EXPECT_EQ(holding, helpers + 2);
}

// A caller at idle priority gets helpers at idle priority, any other caller helpers at the
// normal one, so a read-ahead's work never competes with the shown picture's.
TEST(HelperTeam, HelpersKeepTheCallersSchedulingClass)
{
    const auto policiesOfParts = [] {
        std::mutex mutex;
        std::vector<int> policies;
        HelperTeam::forCaller().run(64, [&](int) {
            const int policy = sched_getscheduler(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // let the helpers take parts
            const std::lock_guard lock(mutex);
            policies.push_back(policy);
        });
        return policies;
    };
    for (const int policy : policiesOfParts())
        EXPECT_EQ(policy, SCHED_OTHER);
    std::thread idle([&] {
        const sched_param param {};
        ASSERT_EQ(pthread_setschedparam(pthread_self(), SCHED_IDLE, &param), 0);
        for (const int policy : policiesOfParts())
            EXPECT_EQ(policy, SCHED_IDLE);
    });
    idle.join();
}

} // namespace
