/*
 * Finds files in a folder by name and tells whether a folder is a mount point. CFolderListing
 * reads the directory's names once, and its searches go through that list, asking the file system
 * only about names that fit. A file added later is therefore not found, while one deleted since is
 * passed over. IsMountPoint keeps nothing and reads the kernel's table at every call.
 */
#include "core/Analysis/DVDFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/runtime/StringUtil.h"

namespace CDVD {

namespace {

// Mount points in /proc/self/mountinfo write blanks, tabs, newlines and
// backslashes as three octal digits after a backslash.
std::string UnescapeMountPoint(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound leaves room for three digits: "My\040Film" becomes "My Film", 040 being octal
        // for 32, the blank. A backslash without three octal digits after it is copied as it is.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                result += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

CFolderListing::CFolderListing(const std::string& folder) : m_Folder(folder) {
    // An empty folder stays empty, so that its paths remain relative to the current directory,
    // which is then listed as ".".
    if (!m_Folder.empty() && m_Folder.back() != '/') m_Folder += '/';
    DIR* directory = ::opendir(m_Folder.empty() ? "." : m_Folder.c_str());
    if (!directory) return;
    while (const dirent* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        m_Names.push_back(std::move(name));
    }
    ::closedir(directory);
}

std::string CFolderListing::Find(const std::string& name) const {
    for (const std::string& entry : m_Names) {
        if (!tsm::str::EqualsNoCase(entry, name)) continue;
        struct stat info;
        const std::string path = m_Folder + entry;
        // A directory with a fitting name does not end the search. Where names differ only in
        // case, the first regular file in directory order wins.
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
    }
    return std::string();
}

bool CFolderListing::Any(const std::string& prefix, const std::string& suffix) const {
    for (const std::string& entry : m_Names) {
        if (entry.size() < prefix.size() + suffix.size() || !tsm::str::StartsWithNoCase(entry, prefix) ||
            !tsm::str::EndsWithNoCase(entry, suffix))
            continue;
        struct stat info;
        if (::stat((m_Folder + entry).c_str(), &info) == 0 && S_ISREG(info.st_mode)) return true;
    }
    return false;
}

bool IsMountPoint(const std::string& folder) {
    const std::string wanted = WithoutTrailingSlash(folder);
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        // The mount point is the fifth field. Splitting at blanks works because blanks inside a
        // path are escaped, so unescaping has to come after it.
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
        if (UnescapeMountPoint(mountPoint) == wanted) return true;
    }
    return false;
}

}  // namespace CDVD
