#include "codecs/PageFaultAhead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// The writer's bytes survive the helper whatever the two threads' timing: the helper maps
// pages but never writes them. Each case writes a pattern while a helper runs over the buffer,
// then checks every byte (zero where nothing was written, as calloc promised).
TEST(PageFaultAhead, KeepsWhatTheWriterWrites)
{
    struct Case {
        std::size_t size;
        std::size_t offset; // the buffer starts this far into its allocation (unaligned)
        std::size_t writeEvery;
    };
    const Case cases[] = {
        { PageFaultAhead::minimumBytes - 1, 0, 1 }, // too small: no helper at all
        { PageFaultAhead::minimumBytes, 0, 1 }, // every byte written
        { std::size_t(24) << 20, 3, 4096 * 3 + 7 }, // sparse writes, unaligned start
        { (std::size_t(9) << 20) + 123, 1, 1 }, // partial pages at both ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::unique_ptr<unsigned char[], FreeDeleter> block(
            static_cast<unsigned char*>(std::calloc(1, c.size + c.offset)));
        ASSERT_NE(block, nullptr);
        unsigned char* data = block.get() + c.offset;
        {
            const PageFaultAhead ahead(data, c.size);
            for (std::size_t i = 0; i < c.size; i += c.writeEvery)
                data[i] = static_cast<unsigned char>(i * 131 + 7) | 1;
        }
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < c.size; ++i) {
            const unsigned char expected
                = i % c.writeEvery == 0 ? (static_cast<unsigned char>(i * 131 + 7) | 1) : 0;
            wrong += data[i] != expected;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// How many of the pages of [data, data + size) are mapped.
std::size_t mappedPages(unsigned char* data, std::size_t size)
{
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = std::uintptr_t(data) & ~(page - 1);
    const std::size_t length = std::size_t(std::uintptr_t(data) + size - begin);
    std::vector<unsigned char> in((length + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(begin), length, in.data()) != 0)
        return 0;
    std::size_t mapped = 0;
    for (const unsigned char bits : in)
        mapped += bits & 1;
    return mapped;
}

// A fresh mapping of its own, untouched: none of its pages is mapped yet.
struct FreshMemory {
    explicit FreshMemory(std::size_t bytes)
        : size(bytes)
        , data(static_cast<unsigned char*>(
              ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
    }
    ~FreshMemory()
    {
        if (data != MAP_FAILED)
            ::munmap(data, size);
    }
    std::size_t size;
    unsigned char* data;
};

// While the start holds the helpers back they map nothing; once the hold is lifted they map
// the buffer; and one destroyed while held ends at once.
TEST(PageFaultAhead, AHeldHelperWaitsForTheHoldToBeLifted)
{
    constexpr std::size_t size = std::size_t(16) << 20;
    const std::size_t pages = size / std::size_t(sysconf(_SC_PAGESIZE));
    const FreshMemory first(size);
    ASSERT_NE(first.data, MAP_FAILED);
    PageFaultAhead::holdBack(true);
    {
        const PageFaultAhead ahead(first.data, size);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(mappedPages(first.data, size), 0u) << "mapped while held";
        PageFaultAhead::holdBack(false);
        for (int i = 0; i < 20000 && mappedPages(first.data, size) < pages; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(mappedPages(first.data, size), pages) << "not mapped once the hold was lifted";
    }
    const FreshMemory second(size);
    ASSERT_NE(second.data, MAP_FAILED);
    PageFaultAhead::holdBack(true);
    {
        const PageFaultAhead ahead(second.data, size);
    }
    PageFaultAhead::holdBack(false);
    EXPECT_EQ(mappedPages(second.data, size), 0u);
}

} // namespace
