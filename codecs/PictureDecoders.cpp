#include "codecs/PictureDecoders.h"

#include "codecs/BmpReader.h"
#include "codecs/DibTransfer.h"
#include "codecs/JpegBands.h"
#include "codecs/Orientation.h"
#include "codecs/PageFaultAhead.h"
#include "codecs/TurboJpeg.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// ---- messages: each names the file and says what failed ----

Exception cannotOpen(const QString& path)
{
    return Exception(
        QStringLiteral("%1 を開けません。ファイルがないか、読み取りが許可されていません。").arg(path));
}

Exception cannotRead(const QString& path)
{
    return Exception(QStringLiteral("%1 を読み込めません。ファイルを読み取れませんでした。").arg(path));
}

Exception tooLarge(const QString& path, qint64 width, qint64 height)
{
    return Exception(
        QStringLiteral("%1 は画像が大きすぎて読み込めません（%2 × %3）。").arg(path).arg(width).arg(height));
}

Exception fileTooLarge(const QString& path)
{
    return Exception(QStringLiteral("%1 はファイルが大きすぎて読み込めません。").arg(path));
}

Exception outOfMemory(const QString& path)
{
    return Exception(QStringLiteral("%1 を読み込めません。メモリが足りません。").arg(path));
}

Exception notJpeg(const QString& path, const std::string& detail = std::string())
{
    QString text = QStringLiteral("%1 を読み込めません。JPEG ファイルとして正しくありません").arg(path);
    if (!detail.empty())
        text += QStringLiteral("（%1）").arg(QString::fromStdString(detail));
    return Exception(text + QStringLiteral("。"));
}

Exception unsupportedJpeg(const QString& path, const JpegHeader& header)
{
    QString kind;
    switch (header.unsupported) {
    case JpegUnsupported::Precision:
        kind = QStringLiteral("%1 ビット").arg(header.precision);
        break;
    case JpegUnsupported::Lossless:
        kind = QStringLiteral("ロスレス");
        break;
    case JpegUnsupported::Hierarchical:
    case JpegUnsupported::None:
        kind = QStringLiteral("階層型");
        break;
    }
    return Exception(
        QStringLiteral("%1 を読み込めません。この種類の JPEG（%2）には対応していません。").arg(path, kind));
}

Exception tooManyScans(const QString& path)
{
    return Exception(
        QStringLiteral("%1 を読み込めません。JPEG のスキャンが多すぎて、読み込みに時間がかかりすぎます。")
            .arg(path));
}

Exception truncatedJpeg(const QString& path)
{
    return Exception(QStringLiteral("%1 を読み込めません。JPEG ファイルが途中で切れています。").arg(path));
}

Exception notBmp(const QString& path)
{
    return Exception(QStringLiteral("%1 を読み込めません。BMP ファイルとして正しくありません。").arg(path));
}

Exception truncatedBmp(const QString& path)
{
    return Exception(QStringLiteral("%1 を読み込めません。BMP ファイルが途中で切れています。").arg(path));
}

Exception notRegular(const QString& path)
{
    return Exception(QStringLiteral(
        "%1 を読み込めません。通常のファイルではありません（フォルダーや FIFO、デバイスなど）。")
                         .arg(path));
}

// ---- files ----

// The file opened for reading, or the error that names it.
PictureFile openOrThrow(const QString& path)
{
    PictureFile file = openPictureFile(path);
    switch (file.status()) {
    case PictureFileStatus::Ok:
        return file;
    case PictureFileStatus::NotRegular:
        throw notRegular(path);
    case PictureFileStatus::CannotOpen:
        break;
    }
    throw cannotOpen(path);
}

// A buffer for the file bytes of one decode. The one of the last decode on this thread is kept
// for the next, up to kKeptFileBytes: a fresh buffer costs the kernel a page fault for every
// page before the read can fill it (1 to 3 ms of a step for a 2 MB photo on a virtual
// machine), a kept one none. A decode that finds the kept buffer in use (none does today)
// or needs more than it may keep gets a buffer of its own.
class FileBytes {
public:
    explicit FileBytes(std::size_t bytes)
    {
        Kept& kept = keptOfThread();
        if (!kept.inUse && bytes <= kKeptFileBytes) {
            if (kept.capacity < bytes) {
                kept.buffer.reset();
                kept.capacity = 0;
                kept.buffer = std::make_unique_for_overwrite<unsigned char[]>(bytes);
                kept.capacity = bytes;
            }
            kept.inUse = true;
            m_kept = &kept;
            m_data = kept.buffer.get();
        } else {
            m_own = std::make_unique_for_overwrite<unsigned char[]>(bytes);
            m_data = m_own.get();
        }
    }
    ~FileBytes()
    {
        if (m_kept != nullptr)
            m_kept->inUse = false;
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    unsigned char* data() const { return m_data; }

private:
    static constexpr std::size_t kKeptFileBytes = std::size_t(32) << 20;
    struct Kept {
        std::unique_ptr<unsigned char[]> buffer;
        std::size_t capacity = 0;
        bool inUse = false;
    };
    static Kept& keptOfThread()
    {
        thread_local Kept kept;
        return kept;
    }
    Kept* m_kept = nullptr;
    std::unique_ptr<unsigned char[]> m_own;
    unsigned char* m_data = nullptr;
};

// The whole file in one buffer, read with as few calls as the system allows.
void readWholeFile(
    const QString& path, quint64 availableBytes, std::optional<FileBytes>& buffer, std::size_t& size)
{
    const PictureFile file = openOrThrow(path);
    const quint64 length = file.size();
    // The file itself counts against the budget: it is held while the picture is decoded.
    if (length > availableBytes / 4 * 3 || length > (quint64(1) << 32))
        throw fileTooLarge(path);
    buffer.emplace(std::size_t(length) + 1);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::read(file.descriptor(), buffer->data() + done, std::size_t(length) - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw cannotRead(path);
        if (got == 0)
            break; // the file shrank meanwhile: decode what there is
        done += std::size_t(got);
    }
    size = done;
}

QImage bmpResult(BmpResult result, const QString& path)
{
    switch (result.status) {
    case BmpStatus::Ok:
        return std::move(result.image);
    case BmpStatus::TooLarge:
        throw tooLarge(path, result.declared.width(), result.declared.height());
    case BmpStatus::Truncated:
        throw truncatedBmp(path);
    case BmpStatus::OutOfMemory:
        throw outOfMemory(path);
    case BmpStatus::NotBmp:
        break;
    }
    throw notBmp(path);
}

} // namespace

QByteArray systemFileName(const QString& path)
{
    // The bytes the directory or the command line gave, also where they are not UTF-8.
    return fileNameToBytes(path);
}

PictureFile openPictureFile(const QString& path)
{
    return PictureFile(systemFileName(path).constData());
}

QImage loadBmpPicture(const QString& path, quint64 availableBytes)
{
    const PictureFile file = openOrThrow(path);
    // The reader's device on our descriptor, which stays ours to close.
    QFile device;
    if (!device.open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw cannotRead(path);
    return bmpResult(readBmp(device, availableBytes), path);
}

QImage loadBmpData(const QByteArray& data, const QString& path, quint64 availableBytes)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return bmpResult(readBmp(buffer, availableBytes), path);
}

QImage decodeJpegPicture(const QString& path, quint64 availableBytes)
{
    std::size_t size = 0;
    std::optional<FileBytes> data;
    readWholeFile(path, availableBytes, data, size);
    return decodeJpegData(data->data(), size, path, availableBytes);
}

QImage decodeJpegData(
    const unsigned char* data, std::size_t size, const QString& path, quint64 availableBytes)
{
    JpegDecoder& decoder = threadJpegDecoder();
    JpegHeader header;
    switch (decoder.inspect(data, size, availableBytes, 3, header)) {
    case JpegStatus::Ok:
    case JpegStatus::Partial:
        break;
    case JpegStatus::NotJpeg:
        throw notJpeg(path);
    case JpegStatus::Unsupported:
        throw unsupportedJpeg(path, header);
    case JpegStatus::Corrupt:
        throw notJpeg(path, decoder.message());
    case JpegStatus::TooLarge:
        throw tooLarge(path, header.width, header.height);
    case JpegStatus::TooManyScans:
        throw tooManyScans(path);
    case JpegStatus::Truncated:
        throw truncatedJpeg(path);
    case JpegStatus::OutOfMemory:
        throw outOfMemory(path);
    }
    // A photo with an orientation decodes straight into its upright picture, the turn of
    // each strip overlapping the decode of the next. CMYK files decode as stored and turn
    // after.
    if (header.orientation != 1 && !header.cmyk) {
        const QSize upright = orientedSize(QSize(int(header.width), int(header.height)), header.orientation);
        QImage picture = zeroFilledImage(upright.width(), upright.height(), QImage::Format_RGB888);
        if (picture.isNull())
            throw outOfMemory(path);
        // No pages are mapped ahead here: the turning helpers write the upright picture all
        // over (a quarter turn fills it column band by column band) and fault its pages in
        // themselves, in parallel. Mapped front to back ahead of them, the pages would be
        // zeroed long before their use, which only pushes the decoder's own data out of the
        // cache (measured: a third slower).
        std::string message;
        const JpegStatus status = decodeJpegUpright(data, size, header, picture, message);
        switch (status) {
        case JpegStatus::Ok:
        case JpegStatus::Partial:
            return picture;
        case JpegStatus::OutOfMemory:
            throw outOfMemory(path);
        default:
            throw notJpeg(path, message);
        }
    }
    // Zero-filled, so that whatever a damaged file leaves undecoded is black, the same on
    // every decode.
    QImage picture = zeroFilledImage(int(header.width), int(header.height), QImage::Format_RGB888);
    if (picture.isNull())
        throw outOfMemory(path);
    JpegStatus status;
    std::string message;
    const bool alone = WaitedDecode::alone(std::uint64_t(header.width) * header.height);
    if (const int bands = alone ? 1 : jpegBandCount(header, WaitedDecode::threads()); bands > 1) {
        status = decodeJpegBands(data, size, header, bands, picture, message);
    } else {
        // The decoder writes the rows top to bottom; a helper maps the pages ahead of it.
        std::optional<PageFaultAhead> mapAhead;
        if (!alone)
            mapAhead.emplace(picture.bits(), std::size_t(picture.sizeInBytes()));
        status = decoder.decode(
            data, size, header, JpegPixels::RGB, false, picture.bits(), std::size_t(picture.bytesPerLine()));
        message = decoder.message();
    }
    switch (status) {
    case JpegStatus::Ok:
    case JpegStatus::Partial:
        break;
    case JpegStatus::OutOfMemory:
        throw outOfMemory(path);
    default:
        throw notJpeg(path, message);
    }
    if (header.orientation == 1)
        return picture;
    QImage upright = orientedPicture(picture, header.orientation);
    if (upright.isNull())
        throw outOfMemory(path);
    return upright;
}

PluginOutcome PluginDecode::open(const QStringList& dirs, const QString& path)
{
    if (!m_library.load(dirs))
        return PluginOutcome::NotLoaded;
    const QByteArray name = systemFileName(path);
    m_file.emplace(name.constData());
    // A FIFO or a device would hold the plug-in in its own reads: it never sees the name.
    if (m_file->status() == PictureFileStatus::NotRegular)
        throw notRegular(path);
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
        throw tooLarge(path, geometry.width, geometry.height);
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

namespace {
thread_local int waitedThreads = 1;
thread_local std::uint64_t waitedAlonePixels = 0;
} // namespace

WaitedDecode::WaitedDecode(int threads, std::uint64_t alonePixels)
    : m_outerThreads(waitedThreads)
    , m_outerAlonePixels(waitedAlonePixels)
{
    waitedThreads = std::max(1, threads);
    waitedAlonePixels = alonePixels;
}

WaitedDecode::~WaitedDecode()
{
    waitedThreads = m_outerThreads;
    waitedAlonePixels = m_outerAlonePixels;
}

int WaitedDecode::threads()
{
    return waitedThreads;
}

bool WaitedDecode::alone(std::uint64_t pixels)
{
    return pixels < waitedAlonePixels;
}
