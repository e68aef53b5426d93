#pragma once
// Files that belong to a media file lie beside it under names other tools chose:
// metadata files, covers, subtitles. Those tools come from systems whose file
// names ignore letter case, so every lookup here ignores it too. A folder is
// listed once and sorted by name ignoring case, so that "the first match" is the
// same on every file system whatever order the directory hands out; only regular
// files count (a FIFO would block the reader, a device never ends).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct CCompanionEntry {
    std::string name;
    bool isDirectory = false;
};

// A folder's sorted entries, shared rather than copied: each file of a folder of
// 10,000 asks for the folder's listing several times.
class CCompanionListing {
public:
    using Entries = std::vector<CCompanionEntry>;
    CCompanionListing() = default;
    explicit CCompanionListing(Entries entries) : m_Entries(std::make_shared<const Entries>(std::move(entries))) {}

    Entries::const_iterator begin() const { return m_Entries ? m_Entries->begin() : Entries::const_iterator(); }
    Entries::const_iterator end() const { return m_Entries ? m_Entries->end() : Entries::const_iterator(); }
    bool empty() const { return !m_Entries || m_Entries->empty(); }

private:
    std::shared_ptr<const Entries> m_Entries;
};

class CDBFuncsCompanionFiles {
public:
    // Regular files and directories of the folder (links followed), sorted by name
    // ignoring case; empty when the folder cannot be read.
    static CCompanionListing ListCompanionFolder(const std::string& folder);
    // The full path of the regular file `name` in the listing ignoring case; "" when
    // there is none.
    static std::string FindCompanionFile(const std::string& folder, const CCompanionListing& listing,
                                         std::string_view name);
    // The same for a subfolder.
    static std::string FindCompanionFolder(const std::string& folder, const CCompanionListing& listing,
                                           std::string_view name);
    // Full paths of the regular files whose names begin with `prefix` and end with
    // `suffix`, both ignoring case, in the listing's order. The prefix is taken as
    // text, never as a pattern: a "[" or "*" in a film's name matches itself.
    static std::vector<std::string> MatchCompanionFiles(const std::string& folder, const CCompanionListing& listing,
                                                        std::string_view prefix, std::string_view suffix);
};
