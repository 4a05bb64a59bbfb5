#pragma once

// Faulting in a fresh buffer ahead of its writer. A picture buffer comes from calloc as
// untouched zero pages; a decoder writing it front to back would stop at every new page for
// the kernel to map it (about a third of a 24-megapixel decode on a virtual machine). A
// PageFaultAhead maps the pages on a helper thread meanwhile, front to back, so the writer
// mostly finds them mapped. It never writes the buffer: the kernel maps the pages as if
// written (MADV_POPULATE_WRITE), which leaves whatever the writer has put there, so the two
// threads need no coordination. Where the kernel cannot do that, the helper stops and the
// writer faults the pages in itself as before.
//
// The helper inherits the scheduling of the thread that made the object (the loader's idle
// priority stays idle). Use on the writing thread; destroy before the buffer is freed.
//
// While the program starts with more than two processors, the helpers are held back
// (holdBack, app/main.cpp): mapping pages holds the kernel's lock on the process's memory map,
// which every library Qt loads meanwhile must take to map itself, and makes the kernel
// interrupt every processor the decode runs on at each of those mappings. A 24-megapixel
// decode begun beside Qt's start held the application object's construction up from about 20
// to 50 ms. A held helper waits, the writer faulting its pages in itself meanwhile, and maps
// the rest once the hold is lifted.

#include <atomic>
#include <cstddef>
#include <thread>

class PageFaultAhead {
public:
    // Below this a helper thread costs more than it saves.
    static constexpr std::size_t minimumBytes = std::size_t(4) << 20;

    PageFaultAhead(void* data, std::size_t size);
    // Stops the helper (where it has got to) and waits for it.
    ~PageFaultAhead();
    PageFaultAhead(const PageFaultAhead&) = delete;
    PageFaultAhead& operator=(const PageFaultAhead&) = delete;

    // While held back, helpers wait before they map anything (their writers map their pages
    // themselves); helpers at work go on. Any thread.
    static void holdBack(bool held);

private:
    std::atomic<bool> m_stop { false };
    std::thread m_helper;
};
