#pragma once

// libjpeg for the decodes that call it themselves (the upright decode, the banded decode): its
// error handling, where a fatal error jumps back to the decode and warnings are counted and the
// first one kept, as the JPEG class keeps it; the start of a decode as the JPEG class decodes;
// and the outcome as the JPEG class judges it. The jump skips no C++ object only where the code between
// setjmp and the libjpeg calls holds none with a destructor.

#include "codecs/TurboJpeg.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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
// (accurate DCT, smooth upsampling), at 1/scaleDenom of the picture's size (1, 2, 4 or 8:
// libjpeg's DCT scaling). False, with errors.error set, when the output is not width x height;
// libjpeg's fatal errors jump to the caller's setjmp.
bool startRgbDecode(jpeg_decompress_struct& info, JpegErrors& errors, const unsigned char* data,
    std::size_t size, std::uint32_t width, std::uint32_t height, int scaleDenom = 1);

// The size of a picture of width x height decoded at 1/scaleDenom: each side rounded up.
std::uint32_t scaledJpegSide(std::uint32_t side, int scaleDenom);

// The outcome of a decode through errors, as the JPEG class judges its own: after a fatal
// error (decoded false) OutOfMemory where libjpeg ran out of memory, else Corrupt, with the
// error as message; after a whole decode Ok without warnings, else Partial or Corrupt under
// the warning rule, with the first warning as message (left as it is for Ok).
JpegStatus libJpegOutcome(bool decoded, const JpegErrors& errors, std::string& message);
