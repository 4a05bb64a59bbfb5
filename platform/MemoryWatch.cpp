/*
 * A thread of its own polls the memory figures and calls back once the caller's rule finds they
 * differ from those last given to arm. It then sleeps until armed again.
 */
#include "platform/MemoryWatch.h"

#include <chrono>

MemoryWatch::MemoryWatch(std::shared_ptr<IMemoryStatus> memory, int pollMs, std::function<void()> changed)
    : m_memory(std::move(memory))
    , m_pollMs(pollMs)
    , m_changed(std::move(changed))
{
    m_thread = std::thread([this] { run(); });
}

MemoryWatch::~MemoryWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so the thread cannot miss the wake between testing the flag and
        // waiting.
        m_stopping = true;
    }
    m_condition.notify_all();
    m_thread.join();
}

void MemoryWatch::arm(const MEMORYSTATUSEX& shown, Matters matters)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shown = shown;
        m_matters = std::move(matters);
        m_armed = m_matters != nullptr;
        ++m_arming;
    }
    m_condition.notify_all();
}

void MemoryWatch::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (!m_armed) {
            m_condition.wait(lock);
            continue;
        }
        // The predicate tests only m_stopping, so arming again does not cut the pause short and
        // cannot speed up the polling.
        m_condition.wait_for(lock, std::chrono::milliseconds(m_pollMs), [this] { return m_stopping; });
        if (m_stopping || !m_armed)
            continue;
        // The query and the rule run unlocked, so an arming never waits for a poll.
        const quint64 arming = m_arming;
        const MEMORYSTATUSEX shown = m_shown;
        const Matters matters = m_matters;
        lock.unlock();
        MEMORYSTATUSEX now;
        now.dwLength = sizeof now;
        m_memory->GlobalMemoryStatusEx(now);
        const bool differs = matters(shown, now);
        lock.lock();
        // Armed again meanwhile: the figures shown since are compared at the next poll.
        if (!differs || !m_armed || m_arming != arming)
            continue;
        // Cleared before the callback, so each arming reports at most once; the callback runs
        // unlocked and may call arm itself.
        m_armed = false;
        lock.unlock();
        m_changed();
        lock.lock();
    }
}
