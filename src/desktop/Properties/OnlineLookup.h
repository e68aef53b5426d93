#pragma once
// What the Online Metadata page asks of an online source: a search, the number of
// matches, and match N as a record. The page's rules for each source (which count,
// which fetch, which languages) live behind this, so that the page can be shown
// with a canned answer where no service can be reached.
#include <string>
#include <vector>

class COnlineMetadataHelperData;

class IOnlineLookup {
public:
    virtual ~IOnlineLookup() = default;
    // True when the source answered and the answer holds at least one match;
    // `answered` tells a failed request from an answer without matches.
    virtual bool Search(int source, const std::string& title, bool& answered) = 0;
    // The number of matches the held answer has, by the rules of `source`.
    virtual int Count(int source) = 0;
    // Match N by the rules of `source`; `forApply` is the detail flag of the
    // product search and the proxy; `languages` are tried in order for the movie
    // database. Null when there is none. The record belongs to the lookup.
    virtual COnlineMetadataHelperData* Fetch(int source, int n, bool forApply,
                                             const std::vector<std::string>& languages) = 0;
};
