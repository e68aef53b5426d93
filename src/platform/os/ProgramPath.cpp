#include "platform/os/ProgramPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/runtime/PathUtil.h"

namespace tsm::os {

namespace {

std::string ReadProgramPath() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return std::string();
    std::string path(buffer, static_cast<size_t>(length));
    // A program file replaced while running (a package upgrade) reads "<path> (deleted)";
    // the new file at the old path is the program's home all the same.
    constexpr std::string_view kDeleted = " (deleted)";
    struct stat info;
    if (path.ends_with(kDeleted) && ::stat(path.c_str(), &info) != 0) path.erase(path.size() - kDeleted.size());
    return path;
}

}  // namespace

std::string GetProgramPath() {
    static const std::string path = ReadProgramPath();
    return path;
}

std::string GetProgramFolder() {
    std::string folder = GetProgramPath();
    if (folder.empty()) return folder;
    tsm::path::RemoveFileSpec(folder);
    tsm::path::AddTrailingSlash(folder);
    return folder;
}

}  // namespace tsm::os
