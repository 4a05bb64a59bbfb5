/*
 * Holds a thread count and a pixel limit per thread; each WaitedDecode saves the outer pair and
 * restores it, so nested scopes must end in reverse order.
 */
#include "codecs/WaitedDecode.h"

#include <algorithm>

namespace {
thread_local int waitedThreads = 1;
thread_local std::uint64_t waitedAlonePixels = 0;
} // namespace

WaitedDecode::WaitedDecode(int threads, std::uint64_t alonePixels)
    : m_outerThreads(waitedThreads)
    , m_outerAlonePixels(waitedAlonePixels)
{
    waitedThreads = std::max(1, threads);
    waitedAlonePixels = alonePixels;
}

WaitedDecode::~WaitedDecode()
{
    waitedThreads = m_outerThreads;
    waitedAlonePixels = m_outerAlonePixels;
}

int WaitedDecode::threads()
{
    return waitedThreads;
}

bool WaitedDecode::alone(std::uint64_t pixels)
{
    return pixels < waitedAlonePixels;
}

int readAheadDecodeThreads(int usable)
{
    // The window's own thread and the paint's second row thread.
    constexpr int windowThreads = 2;
    // With 4 usable, 2 are spare and both are taken; with 3, the result is 1.
    const int spare = usable - windowThreads;
    return spare >= 2 ? spare : 1;
}
