/*
 * Checks the processor count derived from a quota text with a fixed table, and the usable count
 * against the affinity mask of the running test.
 */
#include "platform/Processors.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <thread>

TEST(Processors, TheQuotaOfACpuMaxText)
{
    struct Case {
        const char* text;
        int processors;
    };
    // Quota over period, rounded up; 0 means no usable quota, whether unlimited, zero, negative,
    // garbled or overflowing.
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
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_GE(usableProcessors(), 1);
    EXPECT_LE(usableProcessors(), CPU_COUNT(&set));
    // Two calls in a row must agree.
    EXPECT_EQ(usableProcessors(), usableProcessors());
}
