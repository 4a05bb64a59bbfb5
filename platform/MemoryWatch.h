#pragma once

// Free memory watched on a thread of its own, so that the user-interface thread can sleep
// while memory moves in ways the window would not show or act on.
//
// The window arms the watch with the figures it last showed and a rule that says whether new
// figures differ from them in a way that matters (another memory text, another gauge pixel,
// the threshold crossed). The watch then polls its own memory status; the first poll whose
// figures matter calls changed once, on the watch's thread, and the watch idles (no poll, no
// wake-up) until it is armed again. While it is not armed its thread sleeps on a condition.

#include "platform/MemoryStatus.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class MemoryWatch {
public:
    using Matters = std::function<bool(const MEMORYSTATUSEX& shown, const MEMORYSTATUSEX& now)>;

    // memory is queried on the watch's thread only, every pollMs milliseconds while armed.
    // changed must be safe to call from that thread (a WakeSignal's notify, for one).
    MemoryWatch(std::shared_ptr<IMemoryStatus> memory, int pollMs, std::function<void()> changed);
    // Stops the thread and waits for it; changed is not called after this returns.
    ~MemoryWatch();
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    // Watches for figures that matters() tells apart from shown; replaces an earlier arming.
    // The rule runs on the watch's thread: it may hold only values, never the window.
    void arm(const MEMORYSTATUSEX& shown, Matters matters);

private:
    void run();

    std::shared_ptr<IMemoryStatus> m_memory;
    const int m_pollMs;
    std::function<void()> m_changed;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_armed = false;
    bool m_stopping = false;
    quint64 m_arming = 0; // counts the armings, so a poll of an earlier one is not acted on
    MEMORYSTATUSEX m_shown;
    Matters m_matters;
    std::thread m_thread;
};
