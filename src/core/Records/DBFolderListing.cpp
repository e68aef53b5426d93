/*
 * Reads a folder's names once, in the constructor, and answers every later search from that sorted
 * snapshot. Whether a name is a file or a folder is not stored: IsKind asks the file system during
 * the search, for names that already matched. Entries added later are therefore not found, while
 * those deleted since are passed over.
 */
#include "core/Records/DBFolderListing.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/runtime/StringUtil.h"

CDBFolderListing::CDBFolderListing(const std::string& folder) : m_Folder(folder) {
    if (m_Folder.empty()) return;
    if (m_Folder.back() != '/') m_Folder += '/';
    DIR* directory = ::opendir(m_Folder.c_str());
    if (!directory) return;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") m_Names.push_back(name);
    }
    ::closedir(directory);
    // Names equal but for case keep a fixed order between them too.
    std::sort(m_Names.begin(), m_Names.end(), [](const std::string& a, const std::string& b) {
        const int order = tsm::str::CompareNoCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}

bool CDBFolderListing::IsKind(const std::string& name, bool folder) const {
    struct stat info {};
    // A link with a missing target fails here and counts as neither kind.
    if (::stat((m_Folder + name).c_str(), &info) != 0) return false;
    return folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

std::string CDBFolderListing::FindFile(const std::string& name) const {
    for (const std::string& entry : m_Names) {
        // A name of the wrong kind does not end the search: with a folder "COVER.JPG" and a file
        // "cover.jpg", the folder comes first and is skipped.
        if (tsm::str::EqualsNoCase(entry, name) && IsKind(entry, false)) return m_Folder + entry;
    }
    return std::string();
}

std::string CDBFolderListing::FindFolder(const std::string& name) const {
    for (const std::string& entry : m_Names) {
        if (tsm::str::EqualsNoCase(entry, name) && IsKind(entry, true)) return m_Folder + entry;
    }
    return std::string();
}

std::vector<std::string> CDBFolderListing::FindFiles(const std::string& pattern) const {
    std::vector<std::string> paths;
    for (const std::string& entry : m_Names) {
        // FNM_PERIOD is not given, so "*.jpg" also matches ".hidden.jpg".
        if (::fnmatch(pattern.c_str(), entry.c_str(), FNM_CASEFOLD) == 0 && IsKind(entry, false))
            paths.push_back(m_Folder + entry);
    }
    return paths;
}

std::string CDBFolderListing::FindFirstFile(const std::string& pattern) const {
    const std::vector<std::string> paths = FindFiles(pattern);
    return paths.empty() ? std::string() : paths.front();
}
