// The viewer's side of codecs/PictureFile.h: program paths, the errors of an open, and the
// bytes of a whole file.

#include "codecs/PictureFile.h"

#include "codecs/DecodeErrors.h"
#include "platform/FileNames.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

// The only call in this file that turns a program path into system bytes. openPictureFile goes
// through it, and with it every read made by PictureBytes.
QByteArray systemFileName(const QString& path)
{
    return fileNameToBytes(path);
}

PictureFile openPictureFile(const QString& path)
{
    // The temporary byte array lives until the end of the full expression, so the pointer from
    // constData stays valid while the constructor opens the file.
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

// One buffer per thread, lent to one PictureBytes at a time. inUse marks the loan; without it a
// second read on the thread would overwrite bytes that the first still shows.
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

PictureBytes::PictureBytes(const QString& path, std::uint64_t availableBytes, PictureHeadRule rule)
{
    try {
        read(path, availableBytes, rule);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the loan ends
        // here. Otherwise the thread's kept buffer would stay taken for all later reads.
        if (m_kept != nullptr)
            m_kept->inUse = false;
        throw;
    }
}

void PictureBytes::read(const QString& path, std::uint64_t availableBytes, PictureHeadRule rule)
{
    const PictureFile file = openPictureOrThrow(path);
    const std::uint64_t length = file.size();
    // The head first: most files are judged on it alone.
    std::uint64_t want = std::min<std::uint64_t>(length, kPictureHeadBytes);
    std::uint64_t answer = 0;
    for (;;) {
        // The extra byte keeps the request above zero, so even an empty file gives the rule a
        // buffer that is not null.
        reserve(std::size_t(want) + 1);
        if (!readTo(file.descriptor(), want))
            throw cannotReadError(path);
        answer = rule(m_data, m_size, length);
        if (answer != kPictureHeadMore)
            break;
        if (m_size < want || m_size >= length || m_size >= kMostPictureHeadBytes) {
            answer = m_size; // nothing more to see, or too much: the decoder judges what there is
            break;
        }
        // The head grows 64 KiB, 256 KiB, 1 MiB, 4 MiB, 16 MiB, cut at the file's length. readTo
        // continues where the last round stopped, so no byte is read twice.
        want = std::min<std::uint64_t>({ length, std::uint64_t(m_size) * 4, kMostPictureHeadBytes });
    }
    // An answer below what is already read, or beyond the file's end, is pulled into range.
    want = std::clamp<std::uint64_t>(answer, m_size, std::max<std::uint64_t>(length, m_size));
    // What is read counts against the budget: it is held while the picture is decoded.
    if (want > availableBytes / 4 * 3 || want > (std::uint64_t(1) << 32))
        throw fileTooLargeError(path);
    reserve(std::size_t(want) + 1);
    if (!readTo(file.descriptor(), want))
        throw cannotReadError(path);
}

void PictureBytes::reserve(std::size_t bytes)
{
    // Later calls return here while the buffer is large enough; m_data then keeps its address.
    if (m_data != nullptr && (m_kept != nullptr ? m_kept->capacity : m_ownCapacity) >= bytes)
        return;
    Kept& kept = Kept::ofThread();
    if (m_kept == nullptr && m_own == nullptr && !kept.inUse && bytes <= kKeptFileBytes) {
        if (kept.capacity < bytes) {
            // Nothing has been read yet, so the old block is freed before the new one is
            // allocated. The capacity is zeroed first, so that a failing allocation leaves a
            // consistent empty buffer.
            kept.buffer.reset();
            kept.capacity = 0;
            kept.buffer = std::make_unique_for_overwrite<unsigned char[]>(bytes);
            kept.capacity = bytes;
        }
        kept.inUse = true;
        m_kept = &kept;
        m_data = kept.buffer.get();
        return;
    }
    if (m_kept != nullptr && bytes <= kKeptFileBytes) {
        // The kept buffer grows, with what it holds.
        auto grown = std::make_unique_for_overwrite<unsigned char[]>(bytes);
        std::memcpy(grown.get(), m_data, m_size);
        m_kept->buffer = std::move(grown);
        m_kept->capacity = bytes;
        m_data = m_kept->buffer.get();
        return;
    }
    // Reached when the kept buffer is lent out or the request exceeds its limit. A file of exactly
    // 32 MiB lands here, because its request is one byte more.
    auto own = std::make_unique_for_overwrite<unsigned char[]>(bytes);
    if (m_size > 0)
        std::memcpy(own.get(), m_data, m_size);
    m_own = std::move(own);
    m_ownCapacity = bytes;
    m_data = m_own.get();
    if (m_kept != nullptr) {
        // Given back only after the copy above, which reads from it. Clearing m_kept stops the
        // destructor from ending a loan that another read has taken since.
        m_kept->inUse = false;
        m_kept = nullptr;
    }
}

bool PictureBytes::readTo(int descriptor, std::uint64_t end)
{
    // A read may return fewer bytes than asked, hence the loop. The caller must have reserved room
    // for end bytes.
    while (m_size < end) {
        const ssize_t got = ::read(descriptor, m_data + m_size, std::size_t(end) - m_size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break; // the file shrank meanwhile: decode what there is
        m_size += std::size_t(got);
    }
    return true;
}

PictureBytes::~PictureBytes()
{
    if (m_kept != nullptr)
        m_kept->inUse = false;
}
