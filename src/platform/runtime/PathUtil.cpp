/*
 * Edits and queries path strings as text; only IsRegularFile asks the file system. NameStart and
 * ExtensionStart find the positions that the name and extension functions cut at, so those agree
 * on where a name begins.
 */
#include "platform/runtime/PathUtil.h"

#include <sys/stat.h>

namespace tsm::path {

namespace {

size_t NameStart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Position of the extension's dot, or npos.
size_t ExtensionStart(std::string_view path) {
    const size_t dot = path.rfind('.');
    // A dot in a folder name doesn't count: in "/a.b/c" the dot is at 2 and the name starts at 5.
    if (dot == std::string_view::npos || dot < NameStart(path)) return std::string_view::npos;
    return dot;
}

}  // namespace

int FileNameIndex(std::string_view path) {
    const size_t start = NameStart(path);
    return start >= path.size() ? -1 : static_cast<int>(start);
}

std::string Extension(std::string_view path) {
    const size_t dot = ExtensionStart(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

void RemoveExtension(std::string& path) {
    const size_t dot = ExtensionStart(path);
    if (dot != std::string::npos) path.erase(dot);
}

void StripPath(std::string& path) { path.erase(0, NameStart(path)); }

bool RemoveFileSpec(std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        const bool removed = !path.empty();
        path.clear();
        return removed;
    }
    // A slash at the front is the root and stays; any other goes with the name.
    const size_t keep = slash == 0 ? 1 : slash;
    // Only the bare root "/" gets here: keep is 1 and so is the size.
    if (keep >= path.size()) return false;
    path.erase(keep);
    return true;
}

void Append(std::string& path, std::string_view more) {
    if (more.empty()) return;
    // An empty path takes `more` unchanged, leading slash included; otherwise its leading slashes
    // are dropped.
    if (path.empty()) {
        path.assign(more);
        return;
    }
    const size_t first = more.find_first_not_of('/');
    if (first == std::string_view::npos) return;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // After the loop above only the root can still end with '/'.
    if (path.back() != '/') path += '/';
    path.append(more.substr(first));
}

void AddTrailingSlash(std::string& path) {
    if (!path.empty() && path.back() != '/') path += '/';
}

bool IsRegularFile(const std::string& path) {
    struct stat info;
    // `info` is filled only when stat succeeds, so a missing path gives false before st_mode is
    // read.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace tsm::path
