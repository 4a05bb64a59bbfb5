#include "codecs/PluginDecode.h"

#include "codecs/DecodeErrors.h"
#include "codecs/DibTransfer.h"
#include "codecs/JpegMarkers.h"

#include <QByteArray>
#include <cerrno>
#include <memory>
#include <unistd.h>

PluginOutcome PluginDecode::open(const QStringList& dirs, const QString& path)
{
    if (!m_library.load(dirs))
        return PluginOutcome::NotLoaded;
    const QByteArray name = systemFileName(path);
    m_file.emplace(name.constData());
    // A FIFO or a device would hold the plug-in in its own reads: it never sees the name.
    if (m_file->status() == PictureFileStatus::NotRegular)
        throw notRegularError(path);
    // Handed to IsSupported as it is, also -1 when the file would not open.
    if (m_library.IsSupported(name.constData(), m_file->descriptor()) == 0)
        return PluginOutcome::Refused;
    HLOCAL info = nullptr;
    HLOCAL bits = nullptr;
    const int32_t result
        = m_library.GetPicture(name.constData(), 0, SPI_INPUT_FILE, &info, &bits, nullptr, 0);
    // Whatever came back is ours to free, also on failure.
    m_infoHandle = info;
    m_bitsHandle = bits;
    if (result != SPI_OK || info == nullptr || bits == nullptr)
        return PluginOutcome::Refused;
    m_bits = GlobalLock(m_bitsHandle);
    m_info = GlobalLock(m_infoHandle);
    if (m_bits == nullptr || m_info == nullptr)
        return PluginOutcome::Refused;
    m_bitsSize = GlobalSize(m_bitsHandle);
    m_infoSize = GlobalSize(m_infoHandle);
    return PluginOutcome::Picture;
}

int PluginDecode::fileOrientation() const
{
    // The Exif segment comes first in a camera's file, right after SOI (or a JFIF segment),
    // and a segment holds at most 64 KiB: a few segments' worth of the head is plenty. Read
    // at offsets, so the plug-in's use of the descriptor does not matter.
    constexpr std::size_t headBytes = 256 * 1024;
    if (!m_file || !m_file->isOpen())
        return 1;
    const auto head = std::make_unique_for_overwrite<unsigned char[]>(headBytes);
    std::size_t done = 0;
    while (done < headBytes) {
        const ssize_t got = ::pread(m_file->descriptor(), head.get() + done, headBytes - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return jpegOrientation(head.get(), done);
}

GlobalBlock PluginDecode::takeBits()
{
    if (m_bits != nullptr)
        GlobalUnlock(m_bitsHandle);
    GlobalBlock block(m_bitsHandle);
    m_bitsHandle = nullptr;
    m_bits = nullptr;
    m_bitsSize = 0;
    return block;
}

PluginDecode::~PluginDecode()
{
    if (m_bits != nullptr)
        GlobalUnlock(m_bitsHandle);
    if (m_info != nullptr)
        GlobalUnlock(m_infoHandle);
    if (m_bitsHandle != nullptr)
        GlobalFree(m_bitsHandle);
    if (m_infoHandle != nullptr)
        GlobalFree(m_infoHandle);
    m_file.reset();
    // m_library, the first member, is destroyed last: the library goes after everything else.
}

namespace {
// The end of both DIB transfers: the picture, or the refusal, or the error.
std::optional<QImage> dibResult(
    DibStatus status, QImage&& picture, const DibGeometry& geometry, const QString& path)
{
    switch (status) {
    case DibStatus::Refused:
        return std::nullopt;
    case DibStatus::TooLarge:
        throw tooLargeError(path, geometry.width, geometry.height);
    case DibStatus::Ok:
        break;
    }
    return std::move(picture);
}
} // namespace

std::optional<QImage> dibPicture(const BITMAPINFO* info, std::size_t infoSize, const void* bits,
    std::size_t bitsSize, const QString& path, quint64 availableBytes)
{
    QImage picture;
    DibGeometry geometry;
    const DibStatus status = transferDib(info, infoSize, bits, bitsSize, availableBytes, picture, &geometry);
    return dibResult(status, std::move(picture), geometry, path);
}

std::optional<QImage> dibPicture(PluginDecode& decode, const QString& path, quint64 availableBytes)
{
    QImage picture;
    DibGeometry geometry;
    const DibStatus status = transferDibBlock(
        decode.info(), decode.infoSize(), decode.takeBits(), availableBytes, picture, &geometry);
    return dibResult(status, std::move(picture), geometry, path);
}
