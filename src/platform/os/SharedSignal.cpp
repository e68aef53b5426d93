#include "platform/os/SharedSignal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tsm::os {

namespace {

std::atomic<unsigned> s_NextWaiter{0};

// A socket address for `file` in `folder`. A path too long for the address goes
// through the folder's open descriptor, which the kernel follows as the folder.
bool AddressOf(const std::string& folder, int folderFd, const char* file, sockaddr_un& address) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::string path = folder + "/" + file;
    if (path.size() >= sizeof(address.sun_path)) {
        if (folderFd < 0) return false;
        path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + file;
        if (path.size() >= sizeof(address.sun_path)) return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

// Makes the folder when missing, with the owner, group and set-group bits of the
// folder it is made in; the mode it has either way.
bool MakeFolder(const std::string& path, const std::string& parent, mode_t& mode, int* error) {
    struct stat info;
    if (::mkdir(path.c_str(), 0700) == 0) {
        if (::stat(parent.c_str(), &info) == 0) ::chmod(path.c_str(), info.st_mode & 02770);
    } else if (errno != EEXIST) {
        if (error) *error = errno;
        return false;
    }
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (error) *error = ENOTDIR;
        return false;
    }
    mode = info.st_mode;
    return true;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// True when a process has `address` bound (a datagram connect sends nothing).
bool IsBound(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return true;
    const bool bound =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 || errno != ECONNREFUSED;
    ::close(probe);
    return bound;
}

// One socket raises for the whole process; unbound, it only sends.
int RaisingSocket() {
    static const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return fd;
}

}  // namespace

SharedSignal::~SharedSignal() { Close(); }

bool SharedSignal::Open(const std::string& root, const std::string& name, int* error) {
    Close();
    const std::string base = WithoutTrailingSlash(root);
    const std::string folder = base + "/" + name;
    mode_t mode = 0;
    const std::string parent = base.substr(0, base.rfind('/') == std::string::npos ? 0 : base.rfind('/'));
    if (!MakeFolder(base, parent.empty() ? "." : parent, mode, error) || !MakeFolder(folder, base, mode, error))
        return false;
    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int failure = fd < 0 ? errno : 0;
    auto nextFile = [] { return std::to_string(::getpid()) + "-" + std::to_string(s_NextWaiter++); };
    std::string file = nextFile();
    // A name of this process id may be left by a killed process of another process
    // namespace, or of an earlier life of the id: one nobody reads is taken over.
    bool bound = false;
    for (int attempt = 0; failure == 0 && !bound && attempt < 1000; ++attempt) {
        sockaddr_un address;
        if (!AddressOf(folder, folderFd, file.c_str(), address)) {
            failure = ENAMETOOLONG;
            break;
        }
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            bound = true;
            break;
        }
        failure = errno;
        if (failure != EADDRINUSE) break;
        failure = 0;
        if (IsBound(address) || ::unlinkat(folderFd, file.c_str(), 0) != 0) file = nextFile();
    }
    if (folderFd >= 0) ::close(folderFd);
    if (failure == 0 && !bound) failure = EADDRINUSE;
    if (failure != 0) {
        if (fd >= 0) ::close(fd);
        if (error) *error = failure;
        return false;
    }
    m_Fd = fd;
    m_Path = folder + "/" + file;
    ::chmod(m_Path.c_str(), mode & 0660);
    if (error) *error = 0;
    return true;
}

void SharedSignal::Close() {
    if (m_Fd < 0) return;
    ::unlink(m_Path.c_str());
    ::close(m_Fd);
    m_Fd = -1;
    m_Path.clear();
}

bool SharedSignal::Take() {
    bool taken = false;
    char byte;
    while (m_Fd >= 0 && ::recv(m_Fd, &byte, sizeof(byte), MSG_DONTWAIT) >= 0) taken = true;
    return taken;
}

bool SharedSignal::Raise(const std::string& root, const std::string& name, int* error) {
    if (error) *error = 0;
    const std::string folder = WithoutTrailingSlash(root) + "/" + name;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) {
        if (errno == ENOENT) return true;  // nobody ever waited on it
        if (error) *error = errno;
        return false;
    }
    const int fd = RaisingSocket();
    bool delivered = fd >= 0;
    if (fd < 0 && error) *error = errno;
    while (const dirent* entry = fd >= 0 ? ::readdir(listing) : nullptr) {
        if (entry->d_type != DT_SOCK && entry->d_type != DT_UNKNOWN) continue;
        sockaddr_un address;
        if (!AddressOf(folder, ::dirfd(listing), entry->d_name, address)) continue;
        const char byte = 1;
        if (::sendto(fd, &byte, sizeof(byte), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                     sizeof(address)) == 1)
            continue;
        switch (errno) {
            case EAGAIN:    // its queue is full: a raise waits there already
            case ENOENT:    // gone since the listing
            case ENOTSOCK:  // not a waiter's
                break;
            case ECONNREFUSED:  // its waiter died without closing it
                ::unlinkat(::dirfd(listing), entry->d_name, 0);
                break;
            default:
                delivered = false;
                if (error) *error = errno;
                break;
        }
    }
    ::closedir(listing);
    return delivered;
}

}  // namespace tsm::os
