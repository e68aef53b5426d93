#include "platform/os/SharedSignal.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/os/SharedFolder.h"

namespace tsm::os {

namespace {

std::atomic<unsigned> s_NextWaiter{0};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The socket address of `file` in the folder `folderFd`, or of what `fd` itself
// refers to (file null): a path through the process's own descriptors, so it is
// short however deep the data folder lies, and no name on the way is looked up again.
bool AddressOf(int fd, const char* file, sockaddr_un& address) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (file) path += std::string("/") + file;
    if (path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

void CloseKeepingErrno(int fd) {
    const int error = errno;
    ::close(fd);
    errno = error;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Opens <data folder>/Signals/<name> from `root` (<data folder>/Signals) without
// following a link below the data folder; made when `make` (then `sharing` gets the
// data folder's). -1 with errno: ENOENT when missing and not made, ELOOP or ENOTDIR
// for a link or another file in a folder's place.
int OpenSignalFolder(const std::string& root, const std::string& name, bool make,
                     std::optional<SharedFolder>* sharing) {
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        errno = EINVAL;
        return -1;
    }
    const std::string base = WithoutTrailingSlash(root);
    const size_t slash = base.rfind('/');
    const std::string data = slash == std::string::npos ? "." : slash == 0 ? "/" : base.substr(0, slash);
    const std::string signals = slash == std::string::npos ? base : base.substr(slash + 1);
    const int dataFd = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dataFd < 0) return -1;
    struct stat info;
    if (::fstat(dataFd, &info) != 0) {
        CloseKeepingErrno(dataFd);
        return -1;
    }
    const SharedFolder shared(info);
    if (sharing) *sharing = shared;
    auto open = [&](int parentFd, const char* folder) {
        if (make) return shared.OpenFolderAt(parentFd, folder);
        const int fd = ::openat(parentFd, folder, kFolderFlags);
        if (fd < 0 && errno == ENOTDIR) {
            struct stat entry;
            if (::fstatat(parentFd, folder, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) errno = ELOOP;
        }
        return fd;
    };
    const int signalsFd = open(dataFd, signals.c_str());
    CloseKeepingErrno(dataFd);
    if (signalsFd < 0) return -1;
    const int folderFd = open(signalsFd, name.c_str());
    CloseKeepingErrno(signalsFd);
    return folderFd;
}

// The socket entry `name` of the folder as an O_PATH descriptor of the entry itself;
// -1 for anything else (a symbolic link is never followed).
int OpenSocketEntry(int folderFd, const char* name, struct stat& info) {
    const int fd = ::openat(folderFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)) return fd;
    ::close(fd);
    errno = S_ISLNK(info.st_mode) ? ELOOP : ENOTSOCK;
    return -1;
}

// Removes the entry when it is still the socket `info` describes.
void RemoveIfStill(int folderFd, const char* name, const struct stat& info) {
    struct stat now;
    if (::fstatat(folderFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == info.st_dev &&
        now.st_ino == info.st_ino)
        ::unlinkat(folderFd, name, 0);
}

// A socket nobody reads any more (its waiter was killed): removed, so that its
// name can be taken. False when the name is anything else.
bool RemoveIfDead(int folderFd, const char* name) {
    struct stat info;
    const int entry = OpenSocketEntry(folderFd, name, info);
    if (entry < 0) return false;
    sockaddr_un address;
    bool dead = false;
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe >= 0 && AddressOf(entry, nullptr, address)) {
        // A datagram connect sends nothing.
        dead = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 &&
               errno == ECONNREFUSED;
    }
    if (probe >= 0) ::close(probe);
    ::close(entry);
    if (dead) RemoveIfStill(folderFd, name, info);
    return dead;
}

// Moves the bound socket from `temp` to `file` unless that name is taken.
int TakeName(int folderFd, const std::string& temp, const std::string& file) {
    if (::renameat2(folderFd, temp.c_str(), folderFd, file.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename without replacing: a second link, then the first goes.
    if (::linkat(folderFd, temp.c_str(), folderFd, file.c_str(), 0) != 0) return errno;
    ::unlinkat(folderFd, temp.c_str(), 0);
    return 0;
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
    std::optional<SharedFolder> sharing;
    const int folderFd = OpenSignalFolder(root, name, true, &sharing);
    int failure = folderFd < 0 ? errno : 0;
    const int fd = failure == 0 ? ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1;
    if (failure == 0 && fd < 0) failure = errno;
    auto nextFile = [] { return std::to_string(::getpid()) + "-" + std::to_string(s_NextWaiter++); };
    // Bound under a temporary name, and given the group's rights there: a raise never
    // finds the waiter's socket closed to it.
    std::string file = nextFile();
    std::string temp;
    for (int attempt = 0; failure == 0 && temp.empty() && attempt < 1000; ++attempt) {
        const std::string candidate = "." + file;
        sockaddr_un address;
        if (!AddressOf(folderFd, candidate.c_str(), address)) {
            failure = ENAMETOOLONG;
        } else if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            temp = candidate;
        } else if (errno == EADDRINUSE) {
            // Left by a process killed before it named its socket: taken over when nobody reads it.
            if (!RemoveIfDead(folderFd, candidate.c_str())) file = nextFile();
        } else {
            failure = errno;
        }
    }
    if (failure == 0 && temp.empty()) failure = EADDRINUSE;
    if (failure == 0 && !sharing->ApplyAt(folderFd, temp.c_str(), sharing->FileMode())) failure = errno;
    // A name of this process id may be left by a killed process of another process
    // namespace, or of an earlier life of the id: one nobody reads is taken over.
    bool named = false;
    for (int attempt = 0; failure == 0 && !named && attempt < 1000; ++attempt) {
        const int taken = TakeName(folderFd, temp, file);
        if (taken == 0)
            named = true;
        else if (taken != EEXIST)
            failure = taken;
        else if (!RemoveIfDead(folderFd, file.c_str()))
            file = nextFile();
    }
    if (failure == 0 && !named) failure = EADDRINUSE;
    if (failure != 0) {
        if (!temp.empty()) ::unlinkat(folderFd, temp.c_str(), 0);
        if (fd >= 0) ::close(fd);
        if (folderFd >= 0) ::close(folderFd);
        if (error) *error = failure;
        return false;
    }
    m_Fd = fd;
    m_FolderFd = folderFd;
    m_File = file;
    if (error) *error = 0;
    return true;
}

void SharedSignal::Close() {
    if (m_Fd < 0) return;
    ::unlinkat(m_FolderFd, m_File.c_str(), 0);
    ::close(m_FolderFd);
    ::close(m_Fd);
    m_Fd = -1;
    m_FolderFd = -1;
    m_File.clear();
}

bool SharedSignal::Take() {
    bool taken = false;
    char byte;
    while (m_Fd >= 0 && ::recv(m_Fd, &byte, sizeof(byte), MSG_DONTWAIT) >= 0) taken = true;
    return taken;
}

bool SharedSignal::Raise(const std::string& root, const std::string& name, int* error) {
    if (error) *error = 0;
    const int folderFd = OpenSignalFolder(root, name, false, nullptr);
    if (folderFd < 0) {
        if (errno == ENOENT) return true;  // nobody ever waited on it
        if (error) *error = errno;
        return false;
    }
    const int listed = ::dup(folderFd);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        if (error) *error = errno;
        if (listed >= 0) ::close(listed);
        ::close(folderFd);
        return false;
    }
    const int fd = RaisingSocket();
    bool delivered = fd >= 0;
    if (fd < 0 && error) *error = errno;
    auto refused = [&](int why) {
        delivered = false;
        if (error) *error = why;
    };
    while (const dirent* entry = fd >= 0 ? ::readdir(listing) : nullptr) {
        if (entry->d_name[0] == '.') continue;  // the folder itself, its parent, a socket not yet named
        if (entry->d_type == DT_LNK) {
            refused(ELOOP);
            continue;
        }
        if (entry->d_type != DT_SOCK && entry->d_type != DT_UNKNOWN) continue;
        struct stat info;
        const int socket = OpenSocketEntry(folderFd, entry->d_name, info);
        if (socket < 0) {
            if (errno == ELOOP) refused(ELOOP);
            continue;  // gone since the listing, or no socket
        }
        sockaddr_un address;
        const char byte = 1;
        const bool sent = AddressOf(socket, nullptr, address) &&
                          ::sendto(fd, &byte, sizeof(byte), MSG_DONTWAIT | MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 1;
        const int why = errno;
        ::close(socket);
        if (sent) continue;
        switch (why) {
            case EAGAIN:  // its queue is full: a raise waits there already
            case ENOENT:  // gone since the listing
                break;
            case ECONNREFUSED:  // its waiter died without closing it
                RemoveIfStill(folderFd, entry->d_name, info);
                break;
            default:
                refused(why);
                break;
        }
    }
    ::closedir(listing);
    ::close(folderFd);
    return delivered;
}

}  // namespace tsm::os
