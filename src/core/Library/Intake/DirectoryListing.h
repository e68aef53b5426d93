#pragma once
// One directory's entries as a folder walk needs them: subdirectories and regular
// files only (a FIFO or a device would block or never end a read), links followed.

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

struct CDirectoryEntry {
    std::string name;
    bool isDirectory = false;
};

// The disk paths of a library folder's Path ("|" between them), empty ones left out.
std::vector<std::string> SplitFolderPaths(const std::string& paths);

// False when the directory cannot be opened or read to its end (missing,
// unreadable, a broken mount); `entries` then holds what was read.
bool ListDirectory(const std::string& path, std::vector<CDirectoryEntry>& entries);

// The directories a walk has entered, by device and inode, so that a link that
// leads back up the tree is entered only once.
class CVisitedDirectories {
public:
    // True the first time the directory is seen (or when it cannot be looked at).
    bool Enter(const std::string& path);
    void Clear() { m_Seen.clear(); }

private:
    std::set<std::pair<dev_t, ino_t>> m_Seen;
};
