// Finding or making the value sub-folders an evaluation asked for, and linking
// the file into the deepest of them.
#include <sqlite3.h>

#include <algorithm>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "core/Records/DBItemTypeCodes.h"
#include "platform/runtime/StringUtil.h"

namespace {

constexpr int kTreeInsert = 1;

// A copy of the picture as a thumbnail of its own; 0 when there is none to copy.
long long CopyThumbnail(CDB* db, long long thumbnailID) {
    // The buffer owns the image bytes until the copy is stored; a picture that loads with size 0
    // counts as none.
    std::unique_ptr<unsigned char[]> data;
    unsigned size = 0;
    if (!CDBFuncs::GetThumbnailImage(db->GetConnection(), thumbnailID, data, size) || size == 0) return 0;
    return CDBFuncs::AddThumbnailImage(db->GetConnection(), data.get(), static_cast<int>(size), 0);
}

// Parental-rating and month levels keep their own order.
bool KeepsOwnOrder(const CDBValueFolder* entry) { return entry->LevelKind == 8 || entry->LevelKind == 10; }

}  // namespace

// Looks in the ID cache first and asks the database by title only when the cached folder fails the
// check. The cache outlives a single pass, so a remembered ID may since have been deleted, renamed
// or moved.
long long CThreadProcessCriteria::FindValueFolder(CDB* db, const std::string& name, long long parentID,
                                                  std::unique_ptr<CDBItemFolder>& folder) {
    // Titles compare as the library compares them: ASCII letters ignoring case.
    const auto key = std::make_pair(parentID, tsm::str::ToLowerAscii(name));
    const auto cached = m_ValueFolderIDs.find(key);
    // A remembered folder is used only while it is still that folder.
    if (cached != m_ValueFolderIDs.end() && db->GetItemFolder(cached->second, folder, false, nullptr) && folder &&
        folder->ParentID == parentID && tsm::str::ToLowerAscii(folder->Title) == key.second)
        return cached->second;
    // The failed check may have loaded a folder that no longer fits; the caller must not receive
    // it.
    folder.reset();
    const long long id = db->GetFolderIDByTitle(name, parentID);
    if (id <= 0) {
        m_ValueFolderIDs.erase(key);
        return 0;
    }
    // The ID is returned even if the record can't be loaded, so a caller must test the folder
    // pointer separately.
    if (!db->GetItemFolder(id, folder, false, nullptr)) folder.reset();
    m_ValueFolderIDs[key] = id;
    return id;
}

// Handles one entry: finds or makes its folder below parentID, then links the file there or
// descends with that folder as the new parent. Recursion goes as deep as the levels.
void CThreadProcessCriteria::AddToValueFolders(const CDBValueFolder* entry, long long parentID, CDB* db,
                                               CDBHelper* helper, std::vector<long long>& leaveList,
                                               bool followSiblings, const CDBItemFolder& criteriaFolder,
                                               CChanges& changes) {
    std::unique_ptr<CDBItemFolder> found;
    long long folderID = FindValueFolder(db, entry->Name, parentID, found);
    if (folderID <= 0) {
        CDBItemFolder folder;
        folder.Type = kDynamicFolder;
        folder.Subtype = kValueFolder;
        folder.Title = folder.SortTitle = entry->Name;
        folder.ParentID = parentID;
        // For a month entry this is the month number, so May gets 5 and can sort by calendar
        // rather than by name.
        folder.FolderOrder = entry->Order;
        folder.Parental = entry->Parental;
        folder.SortAttribute = 0;
        folder.SortAscending = true;
        // A year folder with months below it stays at attribute 0, ascending; other folders take
        // the sorting of the criteria folder.
        if (!KeepsOwnOrder(entry)) {
            folder.SortAttribute = criteriaFolder.SortAttribute;
            folder.SortAscending = criteriaFolder.SortAscending;
        }
        folderID = db->AddFolder(&folder, nullptr, true);
        if (folderID <= 0) return;
        m_ValueFolderIDs[{parentID, tsm::str::ToLowerAscii(entry->Name)}] = folderID;
        // The copy waits until the folder exists, because the update needs its new ID.
        if (entry->ThumbnailID > 0) {
            folder.ID = folderID;
            folder.ThumbnailID = CopyThumbnail(db, entry->ThumbnailID);
            if (folder.ThumbnailID > 0) db->UpdateFolder(&folder);
        }
        changes.treeRows.emplace_back(folderID, entry->Name, parentID, kTreeInsert);
        changes.containers.push_back(parentID);
        changes.foldersAdded = true;
    } else {
        // Null when the ID was found but the record did not load; the file is still linked below.
        if (const std::unique_ptr<CDBItemFolder>& folder = found) {
            bool write = false;
            if (entry->ThumbnailID > 0 && folder->ThumbnailID <= 0) {
                folder->ThumbnailID = CopyThumbnail(db, entry->ThumbnailID);
                write = folder->ThumbnailID > 0;
            }
            // Brings an existing folder into line after the sorting of the criteria folder was
            // changed.
            if (!KeepsOwnOrder(entry) && (folder->SortAttribute != criteriaFolder.SortAttribute ||
                                          folder->SortAscending != criteriaFolder.SortAscending)) {
                folder->SortAttribute = criteriaFolder.SortAttribute;
                folder->SortAscending = criteriaFolder.SortAscending;
                write = true;
            }
            if (write) db->UpdateFolder(folder.get());
        }
    }
    // Evaluate unlinks the file from whatever stays in this list, so a folder still wanted must be
    // struck out.
    std::erase(leaveList, folderID);

    // Only the deepest level holds the file: for 2021 with May below it, the link goes to May and
    // not to 2021.
    if (!entry->FirstChild) {
        db->AddFileToFolder(entry->FileID, folderID);
        if (sqlite3_changes(db->GetConnection()) > 0) changes.containers.push_back(folderID);
    } else {
        AddToValueFolders(entry->FirstChild.get(), folderID, db, helper, leaveList, true, criteriaFolder, changes);
    }
    // Only the head of a list walks its siblings. With A, B, C, the call for A handles B and C
    // with the flag off; otherwise B would handle C a second time.
    if (followSiblings)
        for (const CDBValueFolder* sibling = entry->Next.get(); sibling; sibling = sibling->Next.get())
            AddToValueFolders(sibling, parentID, db, helper, leaveList, false, criteriaFolder, changes);
}
