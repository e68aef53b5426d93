#pragma once
// One Folders row, with the criteria tree and the stored queries of a dynamic
// folder and the child counts a listing fills in.

#include <array>
#include <list>
#include <memory>
#include <string>

#include "core/Records/DBCriteria.h"
#include "core/Records/DBItem.h"

class CDBItemFolder : public CDBItem {
public:
    // Parental levels 0 to 7 index the stored queries of a dynamic playlist.
    static constexpr int kParentalLevels = 8;

    CDBItemFolder() = default;
    ~CDBItemFolder() override = default;

    long long ParentID = 0;  // -1 for the root; a metadata container keeps its kind here
    int FolderOrder = 0;
    int SortAttribute = 0;
    bool SortAscending = true;
    int ChildFolderCount = 0;
    int ChildFileCount = 0;
    CDBCriteriaList CriteriaList;  // top-level nodes of a dynamic folder's tree
    int Subtype = 0;
    std::string FileExtensions;
    int UpdateType = 0;
    int UpdateFrequency = 0;
    double UpdateLast = 0.0;  // a stored OLE date, kept raw
    std::array<std::string, kParentalLevels> SelectSQL;
    std::array<std::string, kParentalLevels> CountSQL;
    int LimitType = 0;
    int LimitValue = 0;
    int ExtraData = 65001;  // the code page of a playlist folder's file
    bool ProcessSubfolders = true;
};

using CDBItemFolderList = std::list<std::unique_ptr<CDBItemFolder>>;
