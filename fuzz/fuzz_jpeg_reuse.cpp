// The JPEG reader's decoder after hostile input: the input is decoded, then a good file on the
// same thread, and so with the same TurboJPEG decoder; the good file must decode. Catches any
// state a failed decode leaves behind for the next file.
#include "FuzzSupport.h"

#include "codecs/JpegDecode.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <turbojpeg.h>
#include <vector>

namespace {

// A small colour picture, compressed once.
const std::vector<unsigned char>& goodJpeg()
{
    static const std::vector<unsigned char> jpeg = [] {
        const int width = 24;
        const int height = 16;
        std::vector<unsigned char> pixels(std::size_t(width) * height * 3);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 7);
        tjhandle handle = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        if (tjCompress2(handle, pixels.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0)
            != 0)
            __builtin_trap();
        std::vector<unsigned char> bytes(out, out + size);
        tjFree(out);
        tjDestroy(handle);
        return bytes;
    }();
    return jpeg;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    silenceQt();
    const std::vector<unsigned char>& good = goodJpeg();
    try {
        decodeJpegData(data, size, QStringLiteral("fuzz.jpg"), fuzzAvailableBytes);
    } catch (const Exception&) {
    }
    try {
        const QImage picture
            = decodeJpegData(good.data(), good.size(), QStringLiteral("good.jpg"), fuzzAvailableBytes);
        if (picture.width() != 24 || picture.height() != 16)
            __builtin_trap();
    } catch (const Exception&) {
        __builtin_trap(); // the first input spoiled the decoder
    }
    return 0;
}
