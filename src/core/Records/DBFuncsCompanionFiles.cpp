/*
 * Lists folders and finds companion files in the sorted listings by binary search.
 * ListCompanionFolder goes through one cache shared by all callers, while the lookups work on the
 * listing they are given without touching the disk. They build paths from the folder argument, so
 * folder and listing must belong together. ReadFolder's sort and FirstFrom's search have to use
 * the same case-blind comparison, or entries would be missed.
 */
#include "core/Records/DBFuncsCompanionFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>

#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

namespace {

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    tsm::path::Append(path, name);
    return path;
}

// The first entry whose name does not sort before `name` ignoring case: the names
// equal to it, or beginning with it, follow from there.
CCompanionListing::Entries::const_iterator FirstFrom(const CCompanionListing& listing, std::string_view name) {
    // In "Cover.jpg", "Film.jpg", "film.nfo" the key "film" lands on "Film.jpg". When no name
    // qualifies, the result is end().
    return std::lower_bound(listing.begin(), listing.end(), name,
                            [](const CCompanionEntry& entry, std::string_view key) {
                                return tsm::str::CompareNoCase(entry.name, key) < 0;
                            });
}

std::string FindEntry(const std::string& folder, const CCompanionListing& listing, std::string_view name,
                      bool directory) {
    // Walks the whole run of names equal but for case, because a directory "Subs" may sort before
    // a file "subs" when the file is wanted.
    for (auto it = FirstFrom(listing, name); it != listing.end() && tsm::str::EqualsNoCase(it->name, name); ++it)
        if (it->isDirectory == directory) return Join(folder, it->name);
    return "";
}

// `linked` tells whether an entry was a link, whose target may change without the folder changing.
CCompanionListing::Entries ReadFolder(const std::string& folder, bool& linked) {
    linked = false;
    CCompanionListing::Entries listing;
    // The unique_ptr closes the directory on every way out, exceptions included.
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!directory) return listing;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool regular = entry->d_type == DT_REG, isDirectory = entry->d_type == DT_DIR;
        // The entry type saves a stat for plain files and directories. A link needs one for its
        // target, and some file systems report no type at all.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Set before the stat, so a broken link also keeps the listing out of the cache: its
            // target may appear later.
            linked = true;
            struct stat info;
            if (::stat(Join(folder, name).c_str(), &info) != 0) continue;
            regular = S_ISREG(info.st_mode);
            isDirectory = S_ISDIR(info.st_mode);
        }
        if (regular || isDirectory) listing.push_back({name, isDirectory});
    }
    // Names equal but for case are ordered by their bytes, so the order is total.
    std::sort(listing.begin(), listing.end(), [](const CCompanionEntry& a, const CCompanionEntry& b) {
        const int order = tsm::str::CompareNoCase(a.name, b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return listing;
}

// Every file of a folder asks for the folder's listing, several times: without
// this a folder of 10,000 files is listed 10,000 times over. A listing is kept
// for a folder whose change time (which nobody can set back) has not moved for a
// while, since a change within the clock's last tick may leave it as it was.
class FolderListings {
public:
    CCompanionListing Get(const std::string& folder) {
        struct stat info;
        // The times are taken before the folder is read. A change during the read then leaves
        // older times with the kept listing, and the next call reads the folder again.
        if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        // A change at second 100 is not settled at 102, where the difference is 2, but is at 103.
        // A time in the future is never settled.
        const bool settled = now.tv_sec - std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec) > kSettledSeconds;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            for (auto it = m_Kept.begin(); it != m_Kept.end(); ++it) {
                if (it->folder != folder) continue;
                if (settled && Same(*it, info)) {
                    // The front holds the folder used last. splice moves the node without copying
                    // it, so the iterator stays valid for the return.
                    m_Kept.splice(m_Kept.begin(), m_Kept, it);
                    return it->listing;
                }
                m_Kept.erase(it);
                break;
            }
        }
        bool linked = false;
        // Read without the lock, so that a slow folder does not hold up callers asking for others.
        CCompanionListing listing(ReadFolder(folder, linked));
        if (!settled || linked) return listing;
        std::lock_guard<std::mutex> lock(m_Lock);
        // Another thread may have stored the same folder in the meantime; its entry is replaced so
        // that a folder appears once.
        for (auto it = m_Kept.begin(); it != m_Kept.end(); ++it)
            if (it->folder == folder) {
                m_Kept.erase(it);
                break;
            }
        m_Kept.push_front({folder, info.st_dev, info.st_ino, info.st_mtim, info.st_ctim, listing});
        // The ninth folder pushes out the one unused for longest. Listings already handed out live
        // on through their shared pointer.
        if (m_Kept.size() > kFolders) m_Kept.pop_back();
        return listing;
    }

private:
    struct Kept {
        std::string folder;
        dev_t device;
        ino_t inode;
        struct timespec modified, changed;
        CCompanionListing listing;
    };
    static bool Same(const Kept& kept, const struct stat& info) {
        // Device and inode reveal a different folder put in place under the same path.
        return kept.device == info.st_dev && kept.inode == info.st_ino && kept.modified.tv_sec == info.st_mtim.tv_sec &&
               kept.modified.tv_nsec == info.st_mtim.tv_nsec && kept.changed.tv_sec == info.st_ctim.tv_sec &&
               kept.changed.tv_nsec == info.st_ctim.tv_nsec;
    }
    static constexpr long kSettledSeconds = 2;
    static constexpr size_t kFolders = 8;
    std::mutex m_Lock;
    std::list<Kept> m_Kept;
};

}  // namespace

CCompanionListing CDBFuncsCompanionFiles::ListCompanionFolder(const std::string& folder) {
    // Created on the first call, which the language makes safe between threads.
    static FolderListings listings;
    return listings.Get(folder);
}

std::string CDBFuncsCompanionFiles::FindCompanionFile(const std::string& folder, const CCompanionListing& listing,
                                                      std::string_view name) {
    return FindEntry(folder, listing, name, false);
}

std::string CDBFuncsCompanionFiles::FindCompanionFolder(const std::string& folder, const CCompanionListing& listing,
                                                        std::string_view name) {
    return FindEntry(folder, listing, name, true);
}

std::vector<std::string> CDBFuncsCompanionFiles::MatchCompanionFiles(const std::string& folder,
                                                                     const CCompanionListing& listing,
                                                                     std::string_view prefix, std::string_view suffix) {
    std::vector<std::string> paths;
    // In this order names sharing a prefix stand together, so the first one without it ends the
    // search.
    for (auto it = FirstFrom(listing, prefix); it != listing.end() && tsm::str::StartsWithNoCase(it->name, prefix);
         ++it) {
        // The length test keeps prefix and suffix from sharing characters: "film.en.srt" has 11,
        // fewer than the 7 + 7 of "film.en" and ".en.srt", and is skipped although it begins and
        // ends with them.
        if (it->isDirectory || it->name.size() < prefix.size() + suffix.size()) continue;
        if (tsm::str::EndsWithNoCase(it->name, suffix)) paths.push_back(Join(folder, it->name));
    }
    return paths;
}
