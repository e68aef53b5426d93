#pragma once
// The common root of everything the library lists: a file, a folder, or a
// metadata container made up while browsing.

#include <string>

class CDBItem {
public:
    CDBItem() = default;
    virtual ~CDBItem() = default;
    CDBItem(const CDBItem&) = delete;
    CDBItem& operator=(const CDBItem&) = delete;

    long long ID = 0;
    int Type = 0;
    std::string Path;
    std::string Title;
    std::string SortTitle;
    std::string Description;
    long long ThumbnailID = 0;
    int Parental = 0;
};
