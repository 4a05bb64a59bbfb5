#include "codecs/HeifDecode.h"

#include "codecs/DecodeErrors.h"
#include "codecs/HeifLibrary.h"
#include "codecs/PictureFile.h"
#include "codecs/PixelBudget.h"

#include <QByteArray>
#include <QColorSpace>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The library, once the reader has checked it is there.
const HeifLibrary& heif()
{
    return *heifLibrary();
}

// A HEIF file (HEIC and AVIF alike) starts with its "ftyp" box; the whole file is needed after
// that, since the boxes that locate the picture's data may come anywhere.
std::uint64_t heifBytesNeeded(const unsigned char* head, std::size_t size, std::uint64_t fileSize)
{
    if (size < 12 || std::memcmp(head + 4, "ftyp", 4) != 0)
        return size;
    return fileSize;
}

struct ContextFree {
    void operator()(heif_context* c) const { heif().heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif().heif_image_handle_release(h); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif().heif_decoding_options_free(o); }
};

QString messageOf(const heif_error& error)
{
    // libheif ends some of its messages in a line break, which would stand alone in ours.
    return error.message != nullptr ? QString::fromUtf8(error.message).trimmed() : QString();
}

void releaseImage(void* image)
{
    heif().heif_image_release(static_cast<heif_image*>(image));
}

// The profile the file embeds for the primary image ("prof" or "rICC"); invalid without.
QColorSpace colourSpaceOf(const heif_image_handle* handle)
{
    const heif_color_profile_type type = heif().heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return QColorSpace();
    const std::size_t size = heif().heif_image_handle_get_raw_color_profile_size(handle);
    if (size == 0 || size > (std::size_t(16) << 20))
        return QColorSpace();
    QByteArray profile(qsizetype(size), Qt::Uninitialized);
    if (heif().heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok)
        return QColorSpace();
    return QColorSpace::fromIccProfile(profile);
}

// The longest side anything libheif decodes for a picture of width x height may have: the
// picture's own, or a tile's up to 4096 pixels (cameras use 512), less where the budget leaves
// no room for a square tile of that side at 16 bytes a pixel (libheif's planes and their
// conversion); and beyond that side, room for the codec's coded size, which libheif checks
// against the same limit: HEVC pads a picture to whole coding blocks of up to 64 pixels a side.
int largestSide(int width, int height, quint64 availableBytes)
{
    constexpr int kLargestTile = 4096;
    constexpr int kLargestPadding = 63;
    const int budgetTile = int(std::min<double>(kLargestTile, std::sqrt(double(availableBytes) / 16.0)));
    return std::max({ width, height, budgetTile }) + kLargestPadding;
}

QImage decodeHeifFile(const QString& path, quint64 availableBytes, const char* kind)
{
    const PictureBytes bytes(path, availableBytes, heifBytesNeeded);
    return decodeHeifData(bytes.data(), bytes.size(), QString::fromLatin1(kind), path, availableBytes);
}

} // namespace

QImage decodeHeifPicture(const QString& path, quint64 availableBytes)
{
    return decodeHeifFile(path, availableBytes, "HEIF");
}

QImage decodeAvifPicture(const QString& path, quint64 availableBytes)
{
    return decodeHeifFile(path, availableBytes, "AVIF");
}

QImage decodeHeifData(const unsigned char* data, std::size_t size, const QString& kind, const QString& path,
    quint64 availableBytes)
{
    if (size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0)
        throw notPictureError(path, kind);
    if (heifLibrary() == nullptr)
        throw noReaderError(path, kind);
    const std::unique_ptr<heif_context, ContextFree> context(heif().heif_context_alloc());
    if (!context)
        throw outOfMemoryError(path);
    heif_error error = heif().heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr);
    if (error.code != heif_error_Ok)
        throw notPictureError(path, kind, messageOf(error));
    heif_image_handle* primary = nullptr;
    error = heif().heif_context_get_primary_image_handle(context.get(), &primary);
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
    if (error.code != heif_error_Ok || !handle)
        throw notPictureError(path, kind, messageOf(error));

    const int width = heif().heif_image_handle_get_width(handle.get());
    const int height = heif().heif_image_handle_get_height(handle.get());
    // The picture at 4 bytes a pixel, and the decoder's planes before their conversion to RGB
    // (up to 3 bytes a pixel, 4:4:4 with alpha counted).
    if (width <= 0 || height <= 0)
        throw notPictureError(path, kind);
    if (!pictureFits(
            quint64(width), quint64(height), 4, quint64(width) * quint64(height) * 4, availableBytes))
        throw tooLargeError(path, width, height);

    // libheif decodes a grid or an overlay at the size the derived image's own box declares,
    // which a damaged file may make far larger than the picture it names: nothing it decodes
    // may be wider or higher than the picture, or than a tile of a size the budget allows,
    // each with the codec's padding.
    heif().heif_context_set_maximum_image_size_limit(
        context.get(), largestSide(width, height, availableBytes));
    const bool alpha = heif().heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif().heif_decoding_options_alloc());
    heif_image* decoded = nullptr;
    error = heif().heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    if (error.code != heif_error_Ok || decoded == nullptr) {
        if (decoded != nullptr)
            heif().heif_image_release(decoded);
        if (error.code == heif_error_Memory_allocation_error
            && error.subcode == heif_suberror_Security_limit_exceeded)
            throw notPictureError(path, kind, messageOf(error));
        if (error.code == heif_error_Memory_allocation_error)
            throw outOfMemoryError(path);
        if (error.code == heif_error_Unsupported_feature && error.subcode == heif_suberror_Unsupported_codec)
            throw noReaderError(path, kind);
        throw notPictureError(path, kind, messageOf(error));
    }
    int stride = 0;
    uchar* plane = heif().heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
    const int w = heif().heif_image_get_width(decoded, heif_channel_interleaved);
    const int h = heif().heif_image_get_height(decoded, heif_channel_interleaved);
    if (plane == nullptr || w <= 0 || h <= 0 || stride < w * (alpha ? 4 : 3)) {
        heif().heif_image_release(decoded);
        throw notPictureError(path, kind);
    }
    // libheif's buffer becomes the picture's, freed with its last copy.
    QImage picture(
        plane, w, h, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888, releaseImage, decoded);
    if (picture.isNull()) {
        heif().heif_image_release(decoded);
        throw outOfMemoryError(path);
    }
    const QColorSpace colours = colourSpaceOf(handle.get());
    if (colours.isValid())
        picture.setColorSpace(colours);
    return picture;
}
