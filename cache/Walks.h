#pragma once

// The walks of the cache around the current entry, as plain functions over a ring of n
// entries and a predicate cached(i) ("entry i has a bitmap"). Each returns the index it
// found, or c (the current entry) when it found nothing; none ever returns an index outside
// 0 to n - 1, also when the current entry itself is not cached. They follow the index loops
// of the read-ahead and release rules literally, so their edge cases are those rules' own.

#include <cstddef>
#include <vector>

// The first uncached entry walking forward from c, c included: the entry to read ahead,
// and the gap ahead that ReleaseBehind starts from.
template <class Cached> int firstUncachedAhead(int n, int c, Cached&& cached)
{
    int i = c;
    while (i < n && cached(i))
        ++i;
    if (i == n) {
        i = 0;
        while (i < c && cached(i))
            ++i;
    }
    return i;
}

// ReleaseBehind's victim: the first cached entry walking forward from the gap ahead of c,
// which is the far end of the cached run behind c. c when there is no gap or nothing behind.
template <class Cached> int releaseBehindVictim(int n, int c, Cached&& cached)
{
    int i = firstUncachedAhead(n, c, cached);
    if (i == c)
        return c;
    if (c < i) {
        while (i < n && !cached(i))
            ++i;
        if (i == n) {
            i = 0;
            while (i < c && !cached(i))
                ++i;
        }
    } else {
        while (i < n && !cached(i))
            ++i;
    }
    return i < n ? i : c;
}

// The backward step's victim: the first uncached entry walking backward from c - 1 (the
// gap behind), then the first cached entry walking on backward from there, which is the far
// end of the cached run ahead of c. c when there is no gap or nothing ahead.
template <class Cached> int releaseAheadVictim(int n, int c, Cached&& cached)
{
    int i = c - 1;
    while (i >= 0 && cached(i))
        --i;
    if (i == -1) {
        i = n - 1;
        while (i > c && cached(i))
            --i;
    }
    if (i > c) {
        while (i >= 0 && !cached(i))
            --i;
    } else {
        while (i >= 0 && !cached(i))
            --i;
        if (i == -1) {
            i = n - 1;
            while (i >= 0 && !cached(i))
                --i;
        }
    }
    return i >= 0 ? i : c;
}

// The same walks over a plain vector, for callers and tests that hold the cache state so.
inline int firstUncachedAhead(const std::vector<bool>& cached, int c)
{
    return firstUncachedAhead(int(cached.size()), c, [&](int i) { return bool(cached[std::size_t(i)]); });
}
inline int releaseBehindVictim(const std::vector<bool>& cached, int c)
{
    return releaseBehindVictim(int(cached.size()), c, [&](int i) { return bool(cached[std::size_t(i)]); });
}
inline int releaseAheadVictim(const std::vector<bool>& cached, int c)
{
    return releaseAheadVictim(int(cached.size()), c, [&](int i) { return bool(cached[std::size_t(i)]); });
}

// The cached run (start to end in ring order) once entry `removed` left a ring that now has
// n entries: the indices after it move down by one. A run that was that entry alone becomes
// the entry that took its place (shown next, so decoded); an empty ring leaves 0 and 0.
inline void runAfterRemoval(int& start, int& end, int removed, int n)
{
    if (n <= 0) {
        start = end = 0;
        return;
    }
    if (start == removed && end == removed) {
        start = end = removed % n;
        return;
    }
    if (start > removed)
        --start;
    else if (start == removed)
        start = removed % n;
    if (end >= removed)
        end = end == 0 ? n - 1 : end - 1;
}

// The cached run once an entry, cached, is put in at index `inserted` of a ring that had n
// entries: the indices from there on move up by one, and an entry put in just before the run
// starts it, one just after it ends it.
inline void runAfterInsertion(int& start, int& end, int inserted, int n)
{
    if (n <= 0) {
        start = end = 0;
        return;
    }
    if (start > inserted)
        ++start;
    if (end >= inserted)
        ++end;
    else if (inserted == end + 1)
        end = inserted;
}
