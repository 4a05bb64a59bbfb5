#pragma once

// The pixel budget that every decode checks before it allocates anything: a picture is
// refused when it has more than maxPicturePixels pixels, or when the bytes its decode needs
// (the bitmap plus the decoder's own working memory) exceed three quarters of the available
// physical memory. The quarter left over is for the rest of the program and the system; the
// cache releases older pictures when memory runs short, so the current one may take most.
//
// The available bytes come from the caller, which asks the memory status
// (platform/MemoryStatus.h): the tighter of the machine's and the control group's figures.
// Plain C++ (no Qt), so that the plug-in applies the same rule as the host.

#include <cstdint>

// 16384 x 16384, the largest picture the BMP reader accepts; 1 GiB as 32-bit pixels.
inline constexpr std::uint64_t maxPicturePixels = std::uint64_t(1) << 28;

// Whether a width x height picture, bytesPerPixel bytes a pixel, plus extraBytes of working
// memory fits the budget for availableBytes of free memory. Zero sizes never fit.
constexpr bool pictureFits(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel,
    std::uint64_t extraBytes, std::uint64_t availableBytes)
{
    if (width == 0 || height == 0 || width > maxPicturePixels || height > maxPicturePixels)
        return false;
    const std::uint64_t pixels = width * height;
    if (pixels > maxPicturePixels)
        return false;
    const std::uint64_t limit = availableBytes / 4 * 3;
    const std::uint64_t bitmap = pixels * bytesPerPixel; // at most 2^28 * small
    return bitmap <= limit && extraBytes <= limit - bitmap;
}
