/*
 * Gives a direct libjpeg decode its error handling, start and verdict. useJpegErrors and the
 * caller's setjmp must come before startRgbDecode, whose libjpeg calls can already fail. The
 * handlers leave their texts in the shared JpegErrors, from which libJpegOutcome derives the
 * status.
 */
#include "codecs/LibJpeg.h"

namespace {

[[noreturn]] void jpegFatal(j_common_ptr info)
{
    // The cast holds because manager is the first member of JpegErrors and info.err points to it.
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
    // Fills in every default handler, so the two replacements must follow it.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFatal;
    errors.manager.emit_message = jpegMessage;
}

bool startRgbDecode(jpeg_decompress_struct& info, JpegErrors& errors, const unsigned char* data,
    std::size_t size, std::uint32_t width, std::uint32_t height, int scaleDenom)
{
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // These settings must stand between the two calls: reading the header resets them to defaults,
    // and starting fixes the output size from them.
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(scaleDenom);
    info.out_color_space = JCS_EXT_RGB;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);
    if (info.output_width != width || info.output_height != height || info.output_components != 3) {
        std::snprintf(errors.error, sizeof errors.error, "the frame differs from its header");
        return false;
    }
    return true;
}

std::uint32_t scaledJpegSide(std::uint32_t side, int scaleDenom)
{
    const auto denom = std::uint32_t(scaleDenom);
    // Rounds up as libjpeg does: 4001 at 1/8 gives 4008 / 8 = 501.
    return (side + denom - 1) / denom;
}

JpegStatus libJpegOutcome(bool decoded, const JpegErrors& errors, std::string& message)
{
    if (!decoded) {
        message = errors.error;
        // Only the message text tells the two apart here.
        return message.find("Insufficient memory") != std::string::npos ? JpegStatus::OutOfMemory
                                                                        : JpegStatus::Corrupt;
    }
    if (errors.manager.num_warnings == 0)
        return JpegStatus::Ok;
    message = errors.warning;
    return isTolerableJpegWarning(errors.warning) ? JpegStatus::Partial : JpegStatus::Corrupt;
}
