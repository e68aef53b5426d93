#pragma once
// Whether transcoded copies exist, for a listing that asks for many files: each
// rendition folder is read once and its names kept, so a file costs a look-up in
// a hash set rather than a call to the file system.
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

class CTranscodedCopies {
public:
    // True as stat() would find the path (a name whose link leads nowhere is no copy).
    bool Exists(const std::string& path);

private:
    using Names = std::optional<std::unordered_set<std::string>>;
    // The folder's names; nullopt when it cannot be read (each path is then asked for).
    static Names ReadFolder(const std::string& folder);

    std::unordered_map<std::string, Names> m_Folders;
};
