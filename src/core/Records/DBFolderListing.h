#pragma once
// The entries of one folder as the searches for companion files see them (covers,
// metadata files beside media): names compare ignoring ASCII case, and the entries
// come in that order, so that "the first match" is the same on every machine and
// never depends on the order the file system happens to return. Links are
// followed; a FIFO, socket or device never counts as a file.

#include <string>
#include <vector>

class CDBFolderListing {
public:
    // An unreadable or missing folder lists nothing.
    explicit CDBFolderListing(const std::string& folder);

    // Full path of the first regular file with this name (ignoring case); "" when none.
    std::string FindFile(const std::string& name) const;
    // Full path of the first folder with this name (ignoring case); "" when none.
    std::string FindFolder(const std::string& name) const;
    // Full paths of the regular files whose names match the wildcard pattern
    // ('*' and '?', ignoring case), in listing order.
    std::vector<std::string> FindFiles(const std::string& pattern) const;
    // The first of them; "" when none.
    std::string FindFirstFile(const std::string& pattern) const;

private:
    bool IsKind(const std::string& name, bool folder) const;

    std::string m_Folder;  // ends with '/'
    std::vector<std::string> m_Names;
};
