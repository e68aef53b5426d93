/*
 * Reads a regular file through a descriptor that the object owns from a successful Open until its
 * destruction. The read position is kept in m_Position and passed to pread, so the kernel's own
 * file offset plays no part and Seek touches no descriptor. The size is taken once, by Open, and
 * the size methods answer from that figure.
 */
#include "platform/http/FileInputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tsm::http {

FileInputStream::~FileInputStream() {
    if (m_Fd >= 0) ::close(m_Fd);
}

int FileInputStream::Open(const std::string& path) {
    if (m_Fd >= 0) return kResultInvalidState;
    // O_NONBLOCK keeps the open itself from hanging on a FIFO; fstat then refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? kResultNoSuchItem : kResultFailure;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return kResultFailure;
    }
    int flags = ::fcntl(fd, F_GETFL);
    // Only the open needed non-blocking mode; the descriptor is also handed out for sendfile, so
    // the flag is taken off again.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_Fd = fd;
    m_Size = info.st_size;
    m_Position = 0;
    return kResultSuccess;
}

int FileInputStream::Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) {
    bytesRead = 0;
    if (m_Fd < 0) return kResultFailure;
    if (bytesToRead == 0) return kResultSuccess;
    ssize_t got;
    do {
        got = ::pread(m_Fd, buffer, bytesToRead, m_Position);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return kResultFailure;
    if (got == 0) return kResultEndOfStream;
    bytesRead = static_cast<std::size_t>(got);
    // A short read counts as success: asking for 100 bytes with 30 left gives 30, and the next
    // call reports the end of the stream.
    m_Position += got;
    return kResultSuccess;
}

int FileInputStream::Seek(long long offset) {
    if (m_Fd < 0) return kResultFailure;
    if (offset < 0) return kResultOutOfRange;
    // An offset past the end is accepted; GetAvailable then gives 0.
    m_Position = offset;
    return kResultSuccess;
}

int FileInputStream::Tell(long long& offset) {
    if (m_Fd < 0) return kResultFailure;
    offset = m_Position;
    return kResultSuccess;
}

int FileInputStream::GetSize(long long& size) {
    size = m_Size;
    return m_Fd < 0 ? kResultFailure : kResultSuccess;
}

int FileInputStream::GetAvailable(long long& available) {
    available = m_Size > m_Position ? m_Size - m_Position : 0;
    return kResultSuccess;
}

}  // namespace tsm::http
