// The camera's record: the input as a whole file, for every container exiv2 recognises. The
// read must return (no crash, no hang past the fuzzer's time-out) with fields of one line.
#include "FuzzSupport.h"

#include "codecs/PhotoRecord.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TPhotoRecord record = readPhotoRecord(data, size);
    for (const QString* field : { &record.dateTaken, &record.make, &record.model, &record.lens,
             &record.exposureTime, &record.aperture, &record.iso, &record.focalLength, &record.focalLength35,
             &record.flash, &record.position }) {
        if (field->contains(QLatin1Char('\n')) || field->size() > 200)
            __builtin_trap();
    }
    if (record.orientation < 0 || record.orientation > 8)
        __builtin_trap();
    return 0;
}
