#include "platform/Clock.h"

#include <time.h>

quint32 MonotonicClock::timeGetTime()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const quint64 ms = quint64(now.tv_sec) * 1000u + quint64(now.tv_nsec) / 1000000u;
    return quint32(ms); // wraps, as the system's millisecond clock does
}
