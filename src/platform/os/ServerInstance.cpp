#include "platform/os/ServerInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tsm::os {

bool ServerInstance::Acquire(int* error) {
    if (!m_Lock.TryLock(error)) return false;
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The id is only a help for the verbs that stop a console run: the lock
    // itself is what tells that a server runs.
    if (::ftruncate(m_Lock.Fd(), 0) == 0) {
        const ssize_t written = ::pwrite(m_Lock.Fd(), pid.data(), pid.size(), 0);
        (void)written;
    }
    return true;
}

bool ServerInstance::IsRunning(const std::string& dataFolder, pid_t* holder) {
    if (holder) *holder = 0;
    const std::string path = dataFolder + kLockName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // A shared lock is refused exactly while the server holds its exclusive one.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::close(fd);
        return false;
    }
    const bool held = errno == EWOULDBLOCK;
    if (held && holder) {
        char text[32] = {};
        const ssize_t got = ::pread(fd, text, sizeof(text) - 1, 0);
        if (got > 0) {
            char* end = nullptr;
            const long value = std::strtol(text, &end, 10);
            if (end != text && value > 0) *holder = static_cast<pid_t>(value);
        }
    }
    ::close(fd);
    return held;
}

}  // namespace tsm::os
