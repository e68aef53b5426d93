#include "desktop/Transcode/TranscodedCopies.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

namespace {
bool Stat(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}
}  // namespace

CTranscodedCopies::Names CTranscodedCopies::ReadFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        // A folder that is not there holds no copy; one that cannot be read is asked per path.
        if (errno == ENOENT || errno == ENOTDIR) return std::unordered_set<std::string>{};
        return std::nullopt;
    }
    std::unordered_set<std::string> names;
    while (const dirent* entry = ::readdir(dir)) names.insert(entry->d_name);
    ::closedir(dir);
    return names;
}

bool CTranscodedCopies::Exists(const std::string& path) {
    if (path.empty()) return false;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return Stat(path);
    auto [folder, added] = m_Folders.try_emplace(path.substr(0, slash));
    if (added) folder->second = ReadFolder(folder->first);
    if (!folder->second) return Stat(path);
    // Copies are few: the one stat() left tells a dangling link from a copy.
    return folder->second->count(path.substr(slash + 1)) != 0 && Stat(path);
}
