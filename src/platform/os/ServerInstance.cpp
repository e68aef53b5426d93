#include "platform/os/ServerInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/runtime/Tick.h"

namespace tsm::os {

bool ServerInstance::Acquire(int* error) {
    // Whoever asks whether a server runs holds a shared lock for that moment, and the
    // exclusive lock is refused while it does: only an exclusive holder is another
    // server. A probe's moment is short, but a loaded machine may stop it halfway.
    const long long deadline = tsm::GetTickCount64() + kProbeWaitMs;
    int refused = 0;
    while (!m_Lock.TryLock(&refused)) {
        if (refused != EWOULDBLOCK || HeldExclusively(m_Lock.Path()) || tsm::GetTickCount64() > deadline) {
            if (error) *error = refused;
            return false;
        }
        tsm::SleepMs(kProbeRetryMs);
    }
    if (error) *error = 0;
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The id is for the people who look into the folder: the lock itself tells that
    // a server runs, and the kernel's list of locks which process holds it.
    if (::ftruncate(m_Lock.Fd(), 0) == 0) {
        const ssize_t written = ::pwrite(m_Lock.Fd(), pid.data(), pid.size(), 0);
        (void)written;
    }
    return true;
}

bool ServerInstance::IsRunning(const std::string& dataFolder, pid_t* holder) {
    return HeldExclusively(dataFolder + kLockName, holder);
}

bool ServerInstance::HeldExclusively(const std::string& path, pid_t* holder) {
    if (holder) *holder = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // A shared lock is refused exactly while the server holds its exclusive one.
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::close(fd);
        return false;
    }
    const bool held = errno == EWOULDBLOCK;
    struct stat info;
    if (held && holder && ::fstat(fd, &info) == 0) *holder = LockHolder(info);
    ::close(fd);
    return held;
}

pid_t ServerInstance::LockHolder(const struct stat& file) {
    // The kernel's own list of the locks, not the id written in the file: anyone who
    // may write the data folder may write that, and the stop verb signals the holder.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        if (!(fields >> number >> kind >> mode >> access >> pid >> device) || kind != "FLOCK" || access != "WRITE")
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (inode == file.st_ino && major == ::major(file.st_dev) && minor == ::minor(file.st_dev) && pid > 0)
            return static_cast<pid_t>(pid);
    }
    return 0;
}

}  // namespace tsm::os
