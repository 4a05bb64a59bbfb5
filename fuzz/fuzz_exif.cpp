// The Exif orientation reader: the input as an APP1 payload, and as a JPEG stream's head
// through the marker walk. Both must stay inside the input and give 1 to 8.
#include "FuzzSupport.h"

#include "codecs/JpegMarkers.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fromPayload = exifOrientation(data, size);
    const int fromStream = jpegOrientation(data, size);
    if (fromPayload < 1 || fromPayload > 8 || fromStream < 1 || fromStream > 8)
        __builtin_trap();
    return 0;
}
