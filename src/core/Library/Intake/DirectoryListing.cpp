/*
 * Splits a library folder's path list, reads single directories and remembers which ones a walk
 * has entered. ListDirectory does not descend; a caller recurses itself and asks Enter first, so
 * that linked loops end.
 */
#include "core/Library/Intake/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

std::vector<std::string> SplitFolderPaths(const std::string& paths) {
    std::vector<std::string> list;
    // "/a||/b" gives "/a" and "/b": the empty piece between the bars has bar equal to start.
    for (size_t start = 0, bar; start <= paths.size(); start = bar + 1) {
        bar = paths.find('|', start);
        if (bar == std::string::npos) bar = paths.size();
        if (bar > start) list.push_back(paths.substr(start, bar - start));
    }
    return list;
}

bool ListDirectory(const std::string& path, std::vector<CDirectoryEntry>& entries) {
    DIR* directory = ::opendir(path.c_str());
    if (!directory) return false;
    const int fd = ::dirfd(directory);
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared before the next call.
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            // Flags of 0 make fstatat follow the link, so a link to a directory counts as a
            // directory.
            struct stat info;
            if (::fstatat(fd, entry->d_name, &info, 0) != 0) continue;  // a broken link
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR || type == DT_REG) entries.push_back({name, type == DT_DIR});
        errno = 0;
    }
    // Taken before closedir, which may change errno.
    const bool complete = errno == 0;
    ::closedir(directory);
    return complete;
}

bool CVisitedDirectories::Enter(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return true;
    return m_Seen.insert({info.st_dev, info.st_ino}).second;
}
