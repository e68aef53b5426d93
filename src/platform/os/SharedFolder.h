#pragma once
// What a folder passes on to the folders, sockets and files the programs make in
// it. The service user and the desktop user share one data folder through a group
// (mode 0770, a group both are in); whatever one of them makes there must stay
// usable by the other, whichever program made it and whatever its own group and
// umask. So a thing made in a folder takes:
//   - the folder's group (when the maker is a member of it, as both users are);
//   - read and write for the owner, the group's rights on the folder (read, and
//     write where the folder is group-writable), and at most read for others;
//   - for a folder, the set-group bit where the group may write, so that what is
//     made in it later is the group's from its first moment.
// A private data folder (0700) keeps everything private the same way.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>

namespace tsm::os {

class SharedFolder {
public:
    // The sharing of the folder whose status is `info`.
    explicit SharedFolder(const struct stat& info);
    // The sharing of the folder at `path` (its status read following links); none
    // when it cannot be read or is no folder.
    static std::optional<SharedFolder> Of(const char* path);

    gid_t Group() const { return m_Group; }
    // Shared with a group: the group may write it, others may not (unlike /tmp).
    bool GroupShared() const { return (m_Mode & S_IWGRP) != 0 && (m_Mode & S_IWOTH) == 0; }
    // The mode of a folder made in it.
    mode_t FolderMode() const;
    // The mode of a file or socket made in it.
    mode_t FileMode() const;

    // Gives what `fd` refers to the group and `mode`. A group this process is no
    // member of stays as it was; false only when the mode could not be set.
    bool Apply(int fd, mode_t mode) const;
    // The same for the entry `name` of the folder `folderFd`, never through a
    // symbolic link (a link there is refused: false).
    bool ApplyAt(int folderFd, const char* name, mode_t mode) const;

    // Opens (O_RDONLY) the folder `name` of the folder `parentFd` this sharing is of,
    // making it when missing; one of this process's own is given the sharing. Never
    // through a symbolic link: a link or any other file there fails with ELOOP or
    // ENOTDIR. -1 with errno on failure.
    int OpenFolderAt(int parentFd, const char* name) const;

    // open(2) for files that the programs of a data folder share (the databases and
    // the files beside them). A file made by it has the group and mode of its folder
    // before it has its name: it is made under a temporary name, given both, then
    // linked into place, so no other program ever opens it half made. An exclusive
    // open (O_EXCL: a private temporary file) and an open of a file that exists
    // are plain open(2) calls.
    static int OpenFile(const char* path, int flags, int mode);

private:
    gid_t m_Group;
    mode_t m_Mode;
};

}  // namespace tsm::os
