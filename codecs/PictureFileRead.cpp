// The viewer's side of codecs/PictureFile.h: program paths, the errors of an open, and the
// bytes of a whole file.

#include "codecs/PictureFile.h"

#include "codecs/DecodeErrors.h"
#include "platform/FileNames.h"

#include <QByteArray>
#include <QString>
#include <cerrno>
#include <unistd.h>

QByteArray systemFileName(const QString& path)
{
    return fileNameToBytes(path);
}

PictureFile openPictureFile(const QString& path)
{
    return PictureFile(systemFileName(path).constData());
}

PictureFile openPictureOrThrow(const QString& path)
{
    PictureFile file = openPictureFile(path);
    switch (file.status()) {
    case PictureFileStatus::Ok:
        return file;
    case PictureFileStatus::NotRegular:
        throw notRegularError(path);
    case PictureFileStatus::CannotOpen:
        break;
    }
    throw cannotOpenError(path);
}

namespace {
constexpr std::size_t kKeptFileBytes = std::size_t(32) << 20;
} // namespace

struct PictureBytes::Kept {
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t capacity = 0;
    bool inUse = false;

    static Kept& ofThread()
    {
        thread_local Kept kept;
        return kept;
    }
};

PictureBytes::PictureBytes(const QString& path, std::uint64_t availableBytes)
{
    const PictureFile file = openPictureOrThrow(path);
    const std::uint64_t length = file.size();
    // The file itself counts against the budget: it is held while the picture is decoded.
    if (length > availableBytes / 4 * 3 || length > (std::uint64_t(1) << 32))
        throw fileTooLargeError(path);
    const std::size_t bytes = std::size_t(length) + 1;
    Kept& kept = Kept::ofThread();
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
    while (m_size < length) {
        const ssize_t got = ::read(file.descriptor(), m_data + m_size, std::size_t(length) - m_size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            if (m_kept != nullptr)
                m_kept->inUse = false;
            throw cannotReadError(path);
        }
        if (got == 0)
            break; // the file shrank meanwhile: decode what there is
        m_size += std::size_t(got);
    }
}

PictureBytes::~PictureBytes()
{
    if (m_kept != nullptr)
        m_kept->inUse = false;
}
