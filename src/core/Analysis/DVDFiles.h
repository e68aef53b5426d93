#pragma once
// The files of a DVD folder, found without regard to case as Windows would find
// them, and the mount points that stand for drive roots.

#include <string>
#include <vector>

namespace CDVD {

class CFolderListing {
public:
    // Lists the folder once; a folder that cannot be read lists nothing.
    explicit CFolderListing(const std::string& folder);

    const std::string& Folder() const { return m_Folder; }
    // The path of the regular file whose name equals `name` ignoring case; "" when none.
    std::string Find(const std::string& name) const;
    // Whether a regular file's name starts with `prefix` and ends with `suffix`, ignoring case.
    bool Any(const std::string& prefix, const std::string& suffix) const;

private:
    std::string m_Folder;  // ends with '/'
    std::vector<std::string> m_Names;
};

// Whether the folder is a mount point of the system (our drive root); its label
// is then the mount point's own name.
bool IsMountPoint(const std::string& folder);

}  // namespace CDVD
