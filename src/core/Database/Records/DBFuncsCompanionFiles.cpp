/*
 * Looks up files and folders by name, ignoring case, in a listing the caller reads once and passes
 * to each lookup. ListCompanionFolder makes the sorted listing; the Find and Match calls only scan
 * it, without reading the disk. Entries hold bare names, so a lookup needs the folder the listing
 * was read from to build its paths.
 */
#include "core/Database/Records/DBFuncsCompanionFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

namespace {

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    tsm::path::Append(path, name);
    return path;
}

std::string FindEntry(const std::string& folder, const std::vector<CCompanionEntry>& listing, std::string_view name,
                      bool directory) {
    // The path takes the listing's spelling, not the asked one, so it opens where names are
    // case-sensitive. The first match wins: in a sorted listing with Cover.jpg and cover.jpg that
    // is Cover.jpg, as C (67) sorts before c (99).
    for (const auto& entry : listing)
        if (entry.isDirectory == directory && tsm::str::EqualsNoCase(entry.name, name)) return Join(folder, entry.name);
    return "";
}

}  // namespace

std::vector<CCompanionEntry> CDBFuncsCompanionFiles::ListCompanionFolder(const std::string& folder) {
    std::vector<CCompanionEntry> listing;
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    // A folder that cannot be opened looks the same to callers as an empty one.
    if (!directory) return listing;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info;
        // stat follows links: a link counts as what it points to, and a dangling one is left out.
        if (::stat(Join(folder, name).c_str(), &info) != 0) continue;
        if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) listing.push_back({name, S_ISDIR(info.st_mode)});
    }
    // Names equal but for case are ordered by their bytes, so the order is total.
    std::sort(listing.begin(), listing.end(), [](const CCompanionEntry& a, const CCompanionEntry& b) {
        const int order = tsm::str::CompareNoCase(a.name, b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return listing;
}

std::string CDBFuncsCompanionFiles::FindCompanionFile(const std::string& folder,
                                                      const std::vector<CCompanionEntry>& listing,
                                                      std::string_view name) {
    return FindEntry(folder, listing, name, false);
}

std::string CDBFuncsCompanionFiles::FindCompanionFolder(const std::string& folder,
                                                        const std::vector<CCompanionEntry>& listing,
                                                        std::string_view name) {
    return FindEntry(folder, listing, name, true);
}

std::vector<std::string> CDBFuncsCompanionFiles::MatchCompanionFiles(const std::string& folder,
                                                                     const std::vector<CCompanionEntry>& listing,
                                                                     std::string_view prefix,
                                                                     std::string_view suffix) {
    std::vector<std::string> paths;
    for (const auto& entry : listing) {
        // The length test keeps prefix and suffix from sharing characters: with "film." and ".srt"
        // (5 + 4), film.srt has 8 and is passed over, while film.en.srt has 11 and matches.
        if (entry.isDirectory || entry.name.size() < prefix.size() + suffix.size()) continue;
        if (tsm::str::StartsWithNoCase(entry.name, prefix) && tsm::str::EndsWithNoCase(entry.name, suffix))
            paths.push_back(Join(folder, entry.name));
    }
    return paths;
}
