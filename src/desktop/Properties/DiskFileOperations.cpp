#include "desktop/Properties/DiskFileOperations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
bool TooLong(const std::string& path) { return path.size() >= PATH_MAX; }

// Copies the file's bytes and times to a new file; a partial copy is removed.
int CopyFile(const std::string& from, const std::string& to) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error))) return EEXIST;
    const fs::path folder = fs::path(to).parent_path();
    if (!folder.empty()) fs::create_directories(folder, error);
    if (error) return error.value();
    if (!fs::is_regular_file(from, error)) return error ? error.value() : ENOENT;
    // copy_file with none fails on an existing target instead of replacing it.
    if (!fs::copy_file(from, to, fs::copy_options::none, error)) {
        const int code = error ? error.value() : EIO;
        if (code != EEXIST) fs::remove(to, error);
        return code;
    }
    const auto written = fs::last_write_time(from, error);
    if (!error) fs::last_write_time(to, written, error);
    return 0;
}
// The second half of a move: the source goes, or the target made for it does.
int RemoveSourceOrUndo(const std::string& from, const std::string& to) {
    if (::unlink(from.c_str()) == 0) return 0;
    const int code = errno;
    ::unlink(to.c_str());
    return code;
}
}  // namespace

bool CDiskFileOperations::IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string CDiskFileOperations::BareName(const std::string& path) { return fs::path(path).stem().string(); }

int CDiskFileOperations::MoveOnDisk(const std::string& from, const std::string& to) {
    if (TooLong(from) || TooLong(to)) return ENAMETOOLONG;
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error))) return EEXIST;
    const fs::path folder = fs::path(to).parent_path();
    if (!folder.empty()) fs::create_directories(folder, error);
    if (error) return error.value();
    // link + unlink never replaces a target that appeared meanwhile, as rename would.
    // A source that cannot be removed takes the new name back: the move happens
    // whole or not at all, never leaving the file in two folders.
    if (::link(from.c_str(), to.c_str()) == 0) return RemoveSourceOrUndo(from, to);
    const int linkError = errno;
    if (linkError == EEXIST) return EEXIST;
    if (linkError != EXDEV && linkError != EPERM && linkError != ENOTSUP) return linkError;
    if (linkError != EXDEV) {
        // File systems without hard links: a rename after the check above.
        if (std::rename(from.c_str(), to.c_str()) == 0) return 0;
        if (errno != EXDEV) return errno;
    }
    if (const int code = CopyFile(from, to)) return code;
    return RemoveSourceOrUndo(from, to);
}

int CDiskFileOperations::CopyOnDisk(const std::string& from, const std::string& to) {
    if (TooLong(from) || TooLong(to)) return ENAMETOOLONG;
    return CopyFile(from, to);
}
