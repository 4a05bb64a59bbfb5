/*
 * Gives libjpeg two handlers that write into the caller's JpegErrors: a fatal error stores its
 * message and jumps, a warning is counted.
 */
#include "codecs/LibJpegErrors.h"

namespace {

[[noreturn]] void jpegFatal(j_common_ptr info)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->error);
    std::longjmp(errors->jump, 1);
}

void jpegMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace messages
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (info->err->num_warnings++ == 0)
        (*info->err->format_message)(info, errors->warning);
}

} // namespace

void useJpegErrors(jpeg_decompress_struct& info, JpegErrors& errors)
{
    // jpeg_std_error fills in all the handlers, so the two replacements must come after it.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFatal;
    errors.manager.emit_message = jpegMessage;
}
