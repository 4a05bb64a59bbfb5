#include "codecs/PageFaultAhead.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {
// Small enough that a stop request is seen soon, large enough that the calls cost nothing.
constexpr std::size_t kChunk = std::size_t(1) << 20;

struct Hold {
    std::mutex lock;
    std::condition_variable changed; // the hold lifted, or a helper told to stop
    bool held = false;
};

Hold& hold()
{
    static Hold instance;
    return instance;
}
} // namespace

void PageFaultAhead::holdBack(bool held)
{
    Hold& h = hold();
    {
        const std::lock_guard<std::mutex> guard(h.lock);
        h.held = held;
    }
    h.changed.notify_all();
}

PageFaultAhead::PageFaultAhead(void* data, std::size_t size)
{
    if (data == nullptr || size < minimumBytes)
        return;
    // madvise wants whole pages: from the first page boundary inside the buffer to the last
    // one (the partial pages at both ends are left to the writer).
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + size) & ~(page - 1);
    if (end <= begin)
        return;
    try {
        m_helper = std::thread([this, begin, end] {
            {
                Hold& h = hold();
                std::unique_lock<std::mutex> guard(h.lock);
                h.changed.wait(guard, [&] { return !h.held || m_stop.load(std::memory_order_relaxed); });
            }
            // The pages the writer has mapped meanwhile cost the kernel only a look.
            for (std::uintptr_t p = begin; p < end && !m_stop.load(std::memory_order_relaxed); p += kChunk) {
                const std::size_t length = std::size_t(end - p < kChunk ? end - p : kChunk);
                if (::madvise(reinterpret_cast<void*>(p), length, MADV_POPULATE_WRITE) != 0)
                    return; // an older kernel, or no memory now: the writer faults the rest in
            }
        });
    } catch (...) {
        // No thread to be had: the writer faults the pages in itself.
    }
}

PageFaultAhead::~PageFaultAhead()
{
    {
        const std::lock_guard<std::mutex> guard(hold().lock);
        m_stop.store(true, std::memory_order_relaxed);
    }
    hold().changed.notify_all();
    if (m_helper.joinable())
        m_helper.join();
}
