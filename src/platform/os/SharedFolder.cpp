#include "platform/os/SharedFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tsm::os {

SharedFolder::SharedFolder(const struct stat& info) : m_Group(info.st_gid), m_Mode(info.st_mode) {}

std::optional<SharedFolder> SharedFolder::Of(const char* path) {
    struct stat info;
    if (::stat(path, &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return SharedFolder(info);
}

mode_t SharedFolder::FolderMode() const {
    const mode_t group = m_Mode & S_IRWXG;
    return S_IRWXU | group | (m_Mode & (S_IROTH | S_IXOTH)) | ((group & S_IWGRP) ? S_ISGID : 0);
}

mode_t SharedFolder::FileMode() const {
    return S_IRUSR | S_IWUSR | (m_Mode & (S_IRGRP | S_IWGRP)) | (m_Mode & S_IROTH);
}

bool SharedFolder::Apply(int fd, mode_t mode) const {
    // Before the mode: a change of group may clear the set-group bit.
    [[maybe_unused]] const int grouped = ::fchown(fd, static_cast<uid_t>(-1), m_Group);
    return ::fchmod(fd, mode) == 0;
}

bool SharedFolder::ApplyAt(int folderFd, const char* name, mode_t mode) const {
    struct stat info;
    if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(info.st_mode)) {
        errno = ELOOP;
        return false;
    }
    [[maybe_unused]] const int grouped =
        ::fchownat(folderFd, name, static_cast<uid_t>(-1), m_Group, AT_SYMLINK_NOFOLLOW);
    // Refuses a link put in its place meanwhile (EOPNOTSUPP) instead of changing what it names.
    return ::fchmodat(folderFd, name, mode, AT_SYMLINK_NOFOLLOW) == 0;
}

int SharedFolder::OpenFolderAt(int parentFd, const char* name) const {
    const bool made = ::mkdirat(parentFd, name, S_IRWXU) == 0;
    if (!made && errno != EEXIST) return -1;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat info;
        const bool link = ::fstatat(parentFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        errno = link ? ELOOP : error;
        return -1;
    }
    // One made by an earlier version, or by this user under another group, is set right too.
    struct stat info;
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() &&
        (made || info.st_gid != m_Group || (info.st_mode & 07777) != FolderMode()))
        Apply(fd, FolderMode());
    return fd;
}

int SharedFolder::OpenFile(const char* path, int flags, int mode) {
    if ((flags & O_CREAT) == 0 || (flags & O_EXCL) != 0) return ::open(path, flags, mode);
    const int existing = ::open(path, flags & ~O_CREAT, mode);
    if (existing >= 0 || errno != ENOENT) return existing;

    const std::string file(path);
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const std::optional<SharedFolder> sharing = Of(folder.c_str());
    if (!sharing) return ::open(path, flags, mode);
    std::string temp = folder + "/." + file.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return ::open(path, flags, mode);  // its own words on why nothing can be made there
    sharing->Apply(fd, sharing->FileMode());
    if (::link(temp.c_str(), path) == 0) {
        ::unlink(temp.c_str());
        if ((flags & O_ACCMODE) == O_RDWR) return fd;
        ::close(fd);
        return ::open(path, flags & ~O_CREAT, mode);
    }
    const int linkError = errno;
    ::unlink(temp.c_str());
    ::close(fd);
    // Another program made it meanwhile: theirs is used.
    if (linkError == EEXIST) return ::open(path, flags & ~O_CREAT, mode);
    // A file system without hard links: made in place and given the sharing at once.
    const int made = ::open(path, flags | O_EXCL, sharing->FileMode());
    if (made >= 0) {
        sharing->Apply(made, sharing->FileMode());
        return made;
    }
    return errno == EEXIST ? ::open(path, flags & ~O_CREAT, mode) : -1;
}

}  // namespace tsm::os
