/*
 * Holds an exclusive flock on a file through an open descriptor, which Unlock or the destructor
 * closes to release it.
 */
#include "platform/os/LockFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace tsm::os {

LockFile::~LockFile() { Unlock(); }

bool LockFile::TryLock(int* error) {
    if (m_Fd >= 0) return true;
    // O_CLOEXEC keeps programs started by exec from inheriting the descriptor, and the lock with
    // it.
    const int fd = ::open(m_Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error) *error = errno;
        ::close(fd);
        return false;
    }
    m_Fd = fd;
    if (error) *error = 0;
    return true;
}

void LockFile::Unlock() {
    if (m_Fd < 0) return;
    ::close(m_Fd);
    m_Fd = -1;
}

}  // namespace tsm::os
