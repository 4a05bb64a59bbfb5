#include "cache/Walks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "x" marks a cached entry, "." an uncached one.
std::vector<bool> ring(const std::string& marks)
{
    std::vector<bool> c;
    for (char m : marks)
        c.push_back(m == 'x');
    return c;
}

struct WalkCase {
    const char* what;
    const char* marks;
    int current;
    int expected;
};

} // namespace

TEST(Walks, ReadAheadTargetIsTheFirstUncachedEntryFromTheCurrentOne)
{
    // In the wrapping row the walk from 6 passes 6, 7, 0 and 1, all cached, and stops at 2. With
    // no gap it comes back to where it started.
    const std::vector<WalkCase> cases = {
        { "the run from before the current entry ends ahead of it", "xxxxx...", 2, 5 },
        { "the run starts at the current entry", "..xxxx..", 2, 6 },
        { "the run wraps past the last entry", "xx..xxxx", 6, 2 },
        { "ahead of the last entry wraps to 0", ".x.x", 3, 0 },
        { "every entry cached", "xxxx", 1, 1 },
        { "the current entry itself uncached", "xx.x", 2, 2 },
        { "one image", "x", 0, 0 },
    };
    for (const WalkCase& c : cases)
        EXPECT_EQ(firstUncachedAhead(ring(c.marks), c.current), c.expected) << c.what;
}

TEST(Walks, ReleaseBehindTakesTheFarEndOfTheRunBehind)
{
    // For "xx..xxxx" at 6, entries 5 and 4 are cached and 3 is not, so 4 is the far end.
    const std::vector<WalkCase> cases = {
        { "the run behind starts at 0", "xxxxxx..", 2, 0 },
        { "the run behind starts at 1", ".xxxxx..", 2, 1 },
        { "nothing behind: the run starts at the current entry", "..xxxx..", 2, 2 },
        { "the run wraps past the last entry", "xx..xxxx", 6, 4 },
        { "gap after the wrap, victim below the current entry", "...xxxxx", 6, 3 },
        { "the current entry ends the run", "..xxxx..", 5, 2 },
        { "only the current entry cached", ".....x..", 5, 5 },
        { "no gap: every entry cached", "xxxxxxxx", 3, 3 },
        { "the current entry itself uncached", "xx.xx", 2, 2 },
        { "one image", "x", 0, 0 },
        { "two images, the other one cached behind", "xx", 0, 0 },
        { "current at 0, run behind wraps to the end", "x.xx", 0, 2 },
    };
    for (const WalkCase& c : cases)
        EXPECT_EQ(releaseBehindVictim(ring(c.marks), c.current), c.expected) << c.what;
}

TEST(Walks, ReleaseAheadTakesTheFarEndOfTheRunAhead)
{
    // In "xx...xx." at 1 the next entry is uncached, yet 6 is expected: going back from 1 passes
    // 0, meets the gap at 7 and then reaches 6. A gap right ahead does not by itself mean "none".
    const std::vector<WalkCase> cases = {
        { "the run ahead ends at 6", "..xxxxx.", 3, 6 },
        { "the run ahead ends at 5", "..xxxx..", 3, 5 },
        { "the run ahead ends at 4", "..xxx...", 3, 4 },
        { "nothing ahead: the run ends at the current entry", "..xx....", 3, 3 },
        { "gap found after the wrap", "xx...xx.", 1, 6 },
        { "current at 0", "xxx.", 0, 2 },
        { "no gap: every entry cached", "xxxx", 2, 2 },
        { "one image", "x", 0, 0 },
        { "nothing cached at all", "....", 2, 2 },
        { "the current entry itself uncached, nothing else", "...", 0, 0 },
    };
    for (const WalkCase& c : cases)
        EXPECT_EQ(releaseAheadVictim(ring(c.marks), c.current), c.expected) << c.what;
}

TEST(Walks, NoWalkEverLeavesTheRing)
{
    // Every cache state of rings up to 6 entries, every current index.
    for (int n = 1; n <= 6; ++n) {
        // Bit i stands for entry i, so with three entries the value 5 is the ring "x.x".
        for (int bits = 0; bits < (1 << n); ++bits) {
            std::vector<bool> c(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                c[size_t(i)] = (bits >> i) & 1;
            for (int cur = 0; cur < n; ++cur) {
                const int results[]
                    = { firstUncachedAhead(c, cur), releaseBehindVictim(c, cur), releaseAheadVictim(c, cur) };
                // These assertions end the test on a bad index, before the loop below uses it to
                // read the vector.
                for (int r : results) {
                    ASSERT_GE(r, 0);
                    ASSERT_LT(r, n);
                }
                // A victim is a cached entry other than the current one, or the current one for "none".
                for (int v : { results[1], results[2] })
                    EXPECT_TRUE(v == cur || c[size_t(v)]) << n << " " << bits << " " << cur;
            }
        }
    }
}

// The cached run kept in step with entries taken out of the ring and put back.
TEST(Walks, RunAfterRemovalAndInsertion)
{
    const struct {
        int start, end, at, n; // n: the ring's size after a removal, before an insertion
        bool insert;
        int newStart, newEnd;
    } cases[] = {
        { 0, 4, 1, 4, false, 0, 3 }, // inside
        { 1, 3, 1, 4, false, 1, 2 }, // the start: the next starts it
        { 1, 3, 3, 4, false, 1, 2 }, // the end
        { 2, 2, 2, 4, false, 2, 2 }, // the run alone: the one in its place
        { 4, 4, 4, 4, false, 0, 0 }, // ... which wraps to the first
        { 3, 1, 0, 4, false, 2, 0 }, // a wrapped run
        { 3, 0, 0, 4, false, 2, 3 }, // whose end was the first
        { 0, 0, 0, 0, false, 0, 0 }, // the ring empty
        { 0, 3, 1, 4, true, 0, 4 }, // inside
        { 1, 3, 1, 4, true, 1, 4 }, // just before: starts it
        { 0, 2, 3, 3, true, 0, 3 }, // just after: ends it
        { 0, 2, 2, 4, true, 0, 3 }, // at its last index: the last moves up, still in it
        { 2, 2, 2, 4, true, 2, 3 }, // ... of a run of one
        { 3, 1, 1, 5, true, 4, 2 }, // ... of a wrapped run
        { 3, 1, 0, 5, true, 4, 2 }, // a wrapped run
        { 0, 0, 0, 0, true, 0, 0 }, // into an empty ring
    };
    for (const auto& c : cases) {
        int start = c.start;
        int end = c.end;
        if (c.insert)
            runAfterInsertion(start, end, c.at, c.n);
        else
            runAfterRemoval(start, end, c.at, c.n);
        EXPECT_EQ(start, c.newStart) << c.start << ".." << c.end << (c.insert ? " + " : " - ") << c.at;
        EXPECT_EQ(end, c.newEnd) << c.start << ".." << c.end << (c.insert ? " + " : " - ") << c.at;
    }
}
