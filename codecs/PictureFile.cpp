#include "codecs/PictureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PictureFile::PictureFile(const char* name)
{
    // O_NOCTTY: a terminal named like a picture never becomes the program's terminal.
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat info;
    if (fd < 0) {
        // A socket refuses the open (ENXIO); tell it apart from a missing or unreadable file.
        if (::stat(name, &info) == 0 && !S_ISREG(info.st_mode))
            m_status = PictureFileStatus::NotRegular;
        return;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        m_status = PictureFileStatus::NotRegular;
        return;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_size = std::uint64_t(info.st_size);
    m_status = PictureFileStatus::Ok;
}

PictureFile::PictureFile(PictureFile&& other) noexcept
    : m_fd(other.m_fd)
    , m_status(other.m_status)
    , m_size(other.m_size)
{
    other.m_fd = -1;
}

PictureFile::~PictureFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int PictureFile::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}
