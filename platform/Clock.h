#pragma once

#include <QtGlobal>

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds of a monotonic clock, cut to unsigned 32 bits (it wraps after 49.7 days).
    virtual quint32 timeGetTime() = 0;
};

class MonotonicClock : public IClock {
public:
    quint32 timeGetTime() override;
};
