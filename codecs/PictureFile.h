#pragma once

// Opening a picture file for reading. Every reader of a picture file opens it here: the
// decoders of the viewer, the start's early decode, the plug-in way (before the plug-in sees
// the name) and the plug-in itself; and the viewer's readers take the file's bytes here.
//
// The open never blocks, and only a regular file is accepted. A FIFO, a device or a socket
// can carry any name, "x.jpg" included: opening a FIFO for reading would wait for a writer
// for ever, and reading a device may never end. So the file is opened non-blocking, checked
// to be a regular file before anything is read, and then switched back to ordinary blocking
// reads. A directory is refused the same way.
//
// The class is plain C++, no Qt: the plug-in compiles PictureFile.cpp in. The viewer's side
// below (program paths, errors, the file's bytes) is in PictureFileRead.cpp. Any thread; one
// object per open file.

#include <cstddef>
#include <cstdint>
#include <memory>

class QByteArray;
class QString;

enum class PictureFileStatus {
    Ok,
    CannotOpen, // missing, not readable, or the system refused the open
    NotRegular, // a directory, FIFO, device or socket
};

class PictureFile {
public:
    // Opens name (the path as the system spells it) read-only.
    explicit PictureFile(const char* name);
    ~PictureFile();
    PictureFile(PictureFile&& other) noexcept;
    PictureFile& operator=(PictureFile&&) = delete;
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    PictureFileStatus status() const { return m_status; }
    bool isOpen() const { return m_fd >= 0; }
    // The open descriptor, -1 unless the status is Ok.
    int descriptor() const { return m_fd; }
    // The file's size when it was opened.
    std::uint64_t size() const { return m_size; }
    // Hands the descriptor over to the caller, who closes it; -1 afterwards.
    int release();

private:
    int m_fd = -1;
    PictureFileStatus m_status = PictureFileStatus::CannotOpen;
    std::uint64_t m_size = 0;
};

// ---- the viewer's side (PictureFileRead.cpp) ----

// The path as the system spells it: the bytes the directory or the command line gave, also
// where they are not UTF-8 (fileNameToBytes, platform/FileNames.h, which every room that
// opens or looks at a file by name goes through).
QByteArray systemFileName(const QString& path);
// The file at path opened as above, whatever its status.
PictureFile openPictureFile(const QString& path);
// The same, open, or the Exception that names the file and says why it is not.
PictureFile openPictureOrThrow(const QString& path);

// The bytes of the file at path that its reader can need, in memory, for a decoder that
// takes its input from memory. The file's first bytes are read and judged first, by the
// format's rule: it says, from the head, how many bytes the picture can need at most, or
// that more of the head must be seen first. So a file that is no picture of the format (a
// huge file of zeros named like one) is refused after its first bytes, and bytes beyond what
// the picture can use are never read. What is read counts against availableBytes: more than
// three quarters of it (or than 4 GiB) is refused as too large. Throws Exception on failure.
// A file that shrinks meanwhile gives what there is.
//
// The buffer of the last read on this thread is kept for the next, up to 32 MiB: a fresh
// buffer costs the kernel a page fault for every page before the read can fill it (1 to 3 ms
// of a step for a 2 MB photo on a virtual machine), a kept one none. A read that finds the
// kept buffer in use or needs more gets a buffer of its own.

// The first bytes read before the rule is asked, and the most it may ask to see.
inline constexpr std::size_t kPictureHeadBytes = std::size_t(64) << 10;
inline constexpr std::size_t kMostPictureHeadBytes = std::size_t(16) << 20;
// What a format's rule answers for a head of `size` bytes of a file of `fileSize` bytes: the
// bytes to read in all (no fewer than size, no more than fileSize; size itself stops the read
// at the head, and the decoder then refuses what it sees), or kPictureHeadMore to see up to
// four times the head first (the answer at kMostPictureHeadBytes stops the read there).
inline constexpr std::uint64_t kPictureHeadMore = ~std::uint64_t(0);
using PictureHeadRule
    = std::uint64_t (*)(const unsigned char* head, std::size_t size, std::uint64_t fileSize);

class PictureBytes {
public:
    PictureBytes(const QString& path, std::uint64_t availableBytes, PictureHeadRule rule);
    ~PictureBytes();
    PictureBytes(const PictureBytes&) = delete;
    PictureBytes& operator=(const PictureBytes&) = delete;

    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    struct Kept;
    void read(const QString& path, std::uint64_t availableBytes, PictureHeadRule rule);
    // Makes room for `bytes` bytes, keeping the m_size read so far.
    void reserve(std::size_t bytes);
    // Reads up to `end` bytes in all; false on a read error.
    bool readTo(int descriptor, std::uint64_t end);

    Kept* m_kept = nullptr;
    std::unique_ptr<unsigned char[]> m_own;
    std::size_t m_ownCapacity = 0;
    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};
