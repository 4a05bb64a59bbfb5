#include "codecs/PageFaultAhead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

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

} // namespace
