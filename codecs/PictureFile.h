#pragma once

// Opening a picture file for reading. Every reader of a picture file opens it here: the
// decoders of the viewer, the start's early decode, the plug-in way (before the plug-in sees
// the name) and the plug-in itself.
//
// The open never blocks, and only a regular file is accepted. A FIFO, a device or a socket
// can carry any name, "x.jpg" included: opening a FIFO for reading would wait for a writer
// for ever, and reading a device may never end. So the file is opened non-blocking, checked
// to be a regular file before anything is read, and then switched back to ordinary blocking
// reads. A directory is refused the same way.
//
// Plain C++, no Qt: the plug-in compiles it in. Any thread; one object per open file.

#include <cstdint>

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
