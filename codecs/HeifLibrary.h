#pragma once

// libheif, loaded on the first HEIC, HEIF or AVIF decode rather than with the program. It
// brings the HEVC and AV1 codecs with it (a dozen libraries), and linked to the program they
// would add about 5 ms to every start, for formats that are off by default.
//
// Threads: any; the library is loaded once, on the first call, and stays.

#include <libheif/heif.h>

// Each libheif function the HEIF reader calls, under its own name.
#define VANTIRO_HEIF_FUNCTIONS(X)                                                                            \
    X(heif_context_alloc)                                                                                    \
    X(heif_context_free)                                                                                     \
    X(heif_context_read_from_memory_without_copy)                                                            \
    X(heif_context_get_primary_image_handle)                                                                 \
    X(heif_context_set_maximum_image_size_limit)                                                             \
    X(heif_image_handle_release)                                                                             \
    X(heif_image_handle_get_width)                                                                           \
    X(heif_image_handle_get_height)                                                                          \
    X(heif_image_handle_has_alpha_channel)                                                                   \
    X(heif_image_handle_get_color_profile_type)                                                              \
    X(heif_image_handle_get_raw_color_profile_size)                                                          \
    X(heif_image_handle_get_raw_color_profile)                                                               \
    X(heif_decoding_options_alloc)                                                                           \
    X(heif_decoding_options_free)                                                                            \
    X(heif_decode_image)                                                                                     \
    X(heif_image_release)                                                                                    \
    X(heif_image_get_plane)                                                                                  \
    X(heif_image_get_width)                                                                                  \
    X(heif_image_get_height)

struct HeifLibrary {
#define VANTIRO_HEIF_MEMBER(name) decltype(&::name) name = nullptr;
    VANTIRO_HEIF_FUNCTIONS(VANTIRO_HEIF_MEMBER)
#undef VANTIRO_HEIF_MEMBER
};

// The loaded library; null when it cannot be loaded or lacks a function (the reader then says
// there is no reader for the format).
const HeifLibrary* heifLibrary();
