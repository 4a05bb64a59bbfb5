#pragma once

// libjpeg's error handling for the decodes that call libjpeg itself (the upright decode, the
// banded decode): a fatal error jumps back to the decode; warnings are counted and the first
// one kept, as the JPEG class keeps it. The jump skips no C++ object only where the code
// between setjmp and the libjpeg calls holds none with a destructor.

#include <csetjmp>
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
