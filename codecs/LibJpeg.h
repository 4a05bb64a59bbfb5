#pragma once

// libjpeg for the decodes that call it themselves (the upright decode, the banded decode): its
// error handling, where a fatal error jumps back to the decode and warnings are counted and the
// first one kept, as the JPEG class keeps it; and the start of a decode as the JPEG class
// decodes. The jump skips no C++ object only where the code between setjmp and the libjpeg
// calls holds none with a destructor.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char warning[JMSG_LENGTH_MAX];
    char error[JMSG_LENGTH_MAX];
};

// Sets up errors as info's error manager (before jpeg_create_decompress).
void useJpegErrors(jpeg_decompress_struct& info, JpegErrors& errors);

// Creates info's decoder on data and starts it for 3-byte RGB rows, as the JPEG class decodes
// (accurate DCT, smooth upsampling). False, with errors.error set, when the frame is not
// width x height; libjpeg's fatal errors jump to the caller's setjmp.
bool startRgbDecode(jpeg_decompress_struct& info, JpegErrors& errors, const unsigned char* data,
    std::size_t size, std::uint32_t width, std::uint32_t height);
