#pragma once

// Little-endian fields of the BMP and DIB headers, read from bytes the caller has checked to
// be there.

#include <cstdint>

inline std::uint16_t readU16(const unsigned char* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

inline std::uint32_t readU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
        | std::uint32_t(p[3]) << 24;
}
