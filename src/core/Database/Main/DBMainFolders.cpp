// Folder rows: adding (one title per parent), lookups and the single-column
// changes. Titles compare ignoring ASCII case, paths exactly.
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFileQueue.h"
#include "core/Records/DBLog.h"

namespace {

// When the unique index refuses our insert, another thread has just added the same
// title under the same parent; its row is looked up, a while longer if it does not show.
constexpr int kFolderLookupTries = 2000;

// The column list is left out, so the 21 values must follow the table's column order. NULL lets
// SQLite assign the ID, and ?1 to ?20 fill the rest. AddFolder and InsertFolder both bind by these
// numbers, so a new column changes both.
const char* const kInsertFolder =
    "INSERT INTO Folders VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
    "?18, ?19, ?20)";

}  // namespace

// Returns the ID of the folder with this title under this parent, inserting it if needed, or 0 on
// failure. A title already present ends the call at once: the existing row is not updated, and
// neither folder nor the queue is touched.
long long CDB::AddFolder(CDBItemFolder* folder, CDBFileQueue* processFiles, bool noQueue) {
    long long id = GetFolderIDByTitle(folder->Title, folder->ParentID);
    if (id > 0) return id;

    // Done after the lookup, so an existing folder gets no new thumbnail, and before the insert,
    // which stores the ID as ?13.
    folder->ThumbnailID = AddFolderThumbnail(folder->Path);
    {
        // The statement lives only in this block, so it is gone before the file queue is called
        // below.
        tsm::db::Statement insert = Query(kInsertFolder);
        if (!insert.Ok()) return 0;
        insert.BindInt(1, folder->Type).BindInt(2, folder->Subtype).BindInt64(3, folder->ParentID);
        insert.BindInt(4, folder->FolderOrder).BindInt(5, folder->SortAttribute).BindInt(6, folder->SortAscending);
        insert.BindInt(7, folder->LimitType).BindInt(8, folder->LimitValue).BindText(9, folder->Path);
        insert.BindText(10, folder->Title).BindText(11, folder->SortTitle).BindText(12, folder->Description);
        insert.BindInt64(13, folder->ThumbnailID).BindText(14, folder->FileExtensions);
        insert.BindInt(15, folder->UpdateType).BindInt(16, folder->UpdateFrequency);
        insert.BindDouble(17, folder->UpdateLast).BindInt(18, folder->Parental).BindInt(19, folder->ExtraData);
        insert.BindInt(20, folder->ProcessSubfolders);
        const int rc = insert.Step();
        if (rc == SQLITE_DONE) {
            id = insert.InsertedRowId();
            // Set only for a row inserted here. A folder found by lookup is reported through the
            // return value alone.
            folder->ID = id;
        } else if (rc == SQLITE_CONSTRAINT) {
            // Any result other than these two leaves id without a positive value, so the queue
            // step is skipped and the caller sees a failure.
            id = GetFolderIDByTitle(folder->Title, folder->ParentID);
            for (int tries = 1; id <= 0; ++tries) {
                DB_LOG(WARNING, "CDB::AddFolder", "Trying to retrieve folder: %s, %lld, try: %d", folder->Title.c_str(),
                       folder->ParentID, tries);
                id = GetFolderIDByTitle(folder->Title, folder->ParentID);
                if (id > 0) break;
                // With a limit of 2000, the loop looks up 2000 times and sleeps 1999 times, so the
                // calling thread can be held for about two seconds or longer before it gives up.
                if (tries >= kFolderLookupTries) {
                    DB_LOG(SEVERE, "CDB::AddFolder", "Failed to retrieve folder: %s, %lld", folder->Title.c_str(),
                           folder->ParentID);
                    id = 0;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    // Also reached when another thread won the insert, so the same folder may be queued by both
    // callers. With noQueue the caller has to see to the folder's files itself.
    if (id > 0 && !noQueue) {
        DB_LOG(INFO, "CDB::AddFolder", "Folder added: %s", folder->Path.c_str());
        if (processFiles) processFiles->AddFolder(id, folder->Path, 0, 0, 1);
    }
    return id;
}

// Adds a folder from plain values, without AddFolder's title lookup, thumbnail or queueing. A
// caller that needs one title per parent checks with GetFolderIDByTitle first.
long long CDB::InsertFolder(int type, long long parentID, int folderOrder, int sortAttribute, bool sortAscending,
                            const std::string& title, const std::string& description, int subtype, int limitType,
                            long long limitValue, const std::string& path) {
    tsm::db::Statement insert = Query(kInsertFolder);
    if (!insert.Ok()) return 0;
    insert.BindInt(1, type).BindInt(2, subtype).BindInt64(3, parentID).BindInt(4, folderOrder);
    insert.BindInt(5, sortAttribute).BindInt(6, sortAscending ? 1 : 0).BindInt(7, limitType);
    // The title is bound twice, as Title and as SortTitle.
    insert.BindInt64(8, limitValue).BindText(9, path).BindText(10, title).BindText(11, title);
    // The remaining columns get fixed values: no thumbnail, no extensions and UpdateType 0, which
    // GetFoldersToUpdate does not pick for either live or timed updates.
    insert.BindText(12, description).BindInt64(13, 0).BindText(14, "").BindInt(15, 0).BindInt(16, 0);
    // The final 1 is ProcessSubfolders, so subfolders are included by default.
    insert.BindDouble(17, 0.0).BindInt(18, 0).BindInt(19, 0).BindInt(20, 1);
    insert.Step();
    return insert.InsertedRowId();
}

// Gaps are not filled: children ordered 1, 2 and 5 give 6, and a parent without children gives 1.
int CDB::GetNextFolderOrder(long long parentID) {
    // MAX of no rows is NULL, which reads as 0.
    return static_cast<int>(QueryID("SELECT MAX(FolderOrder) FROM Folders WHERE ParentID=?1", {parentID})) + 1;
}

// Returns 0 when nothing matches or the query cannot be prepared. SQLite's built-in lower() folds
// only A to Z, so "Music" finds "MUSIC", but "É" does not find "é". AddFolder relies on this both
// before its insert and after a collision.
long long CDB::GetFolderIDByTitle(const std::string& title, long long parentID) {
    tsm::db::Statement lookup = Query("SELECT ID FROM Folders WHERE ParentID=?1 AND lower(Title)=lower(?2)");
    lookup.BindInt64(1, parentID).BindText(2, title);
    return lookup.Ok() && lookup.StepRow() ? lookup.Int64(0) : 0;
}

// Parent, path and title must all match, so a folder of the same title with another path gives 0.
long long CDB::GetFolderIDByPath(const std::string& path, const std::string& title, long long parentID) {
    // Two paths that differ only in case are two folders on Linux.
    tsm::db::Statement lookup =
        Query("SELECT ID FROM Folders WHERE ParentID=?3 AND Path=?1 AND lower(Title)=lower(?2)");
    lookup.BindText(1, path).BindText(2, title).BindInt64(3, parentID);
    return lookup.Ok() && lookup.StepRow() ? lookup.Int64(0) : 0;
}

long long CDB::GetFolderIDBySubtype(int subtype) {
    return QueryID("SELECT ID FROM Folders WHERE Subtype=?1", {subtype});
}

// The cast reads a path's leading digits: "12" and "12abc" both match 12, while a path that starts
// with no number counts as 0. Matches are appended to ids.
void CDB::GetDefaultFolderIDs(std::list<long long>& ids, int number) {
    tsm::db::Statement lookup = Query("SELECT ID FROM Folders WHERE CAST(Path AS INTEGER)=?1");
    lookup.BindInt(1, number);
    while (lookup.Ok() && lookup.StepRow()) ids.push_back(lookup.Int64(0));
}

// The query yields the folder's own ID only when type and subtype both fit, so any nonzero result
// means yes.
bool CDB::IsDynamicPlaylist(long long folderID) {
    return QueryID("SELECT ID FROM Folders WHERE ID=?1 AND Type=?2 AND Subtype=?3", {folderID, 31, 6}) != 0;
}

int CDB::GetFolderParental(long long folderID) {
    return static_cast<int>(QueryID("SELECT Parental FROM Folders WHERE ID=?1", {folderID}));
}

// Direct children only. IDs are appended, and the returned count is the size of the whole vector,
// including what the caller had in it before.
int CDB::GetChildFolderIDs(long long folderID, std::vector<long long>& ids) {
    tsm::db::Statement lookup = Query("SELECT ID FROM Folders WHERE ParentID=?1");
    lookup.BindInt64(1, folderID);
    while (lookup.Ok() && lookup.StepRow()) ids.push_back(lookup.Int64(0));
    return static_cast<int>(ids.size());
}

// Reads the link table alone, so a file linked twice is listed twice and no check is made that its
// Files row exists.
void CDB::GetFolderFileIDs(long long folderID, std::list<long long>& ids) {
    tsm::db::Statement lookup = Query("SELECT FileID FROM FilesToFolders WHERE FilesToFolders.FolderID=?1");
    lookup.BindInt64(1, folderID);
    while (lookup.Ok() && lookup.StepRow()) ids.push_back(lookup.Int64(0));
}

bool CDB::IsFileInFolder(long long fileID, long long folderID) {
    tsm::db::Statement lookup = Query("SELECT FileID FROM FilesToFolders WHERE FileID=?1 AND FolderID=?2");
    lookup.BindInt64(1, fileID).BindInt64(2, folderID);
    return lookup.Ok() && lookup.StepRow();
}

// Collects one level: subfolders are listed but not entered, so a caller wanting the whole tree
// repeats this for each of them.
void CDB::GetFolderContentIDs(long long folderID, std::vector<long long>& folders,
                              std::map<long long, long long>& files) {
    GetChildFolderIDs(folderID, folders);
    std::list<long long> fileIDs;
    GetFolderFileIDs(folderID, fileIDs);
    for (long long id : fileIDs) {
        // Keyed by file ID, so a file met again, here or in an earlier call with the same map, is
        // kept once. Link rows without a positive file ID are dropped.
        if (id > 0) files[id] = id;
    }
}

// Only this row changes. Subfolders and files refer to the folder by its ID, so they move along
// with it.
void CDB::SetFolderParent(long long folderID, long long parentID) {
    Execute("UPDATE Folders SET ParentID=?2 WHERE ID=?1", {folderID, parentID});
}

// One bound text fills both columns, so a separate sort title is overwritten by the new title.
void CDB::SetFolderTitle(long long folderID, const std::string& title) {
    tsm::db::Statement update = Query("UPDATE Folders SET Title=?2, SortTitle=?2 WHERE ID=?1");
    update.BindInt64(1, folderID).BindText(2, title);
    if (update.Ok()) update.Step();
}

void CDB::SetFolderParental(long long folderID, int level) {
    Execute("UPDATE Folders SET Parental=?2 WHERE ID=?1", {folderID, level});
}

void CDB::SetFolderExtraData(long long folderID, int value) {
    Execute("UPDATE Folders SET ExtraData=?2 WHERE ID=?1", {folderID, value});
}

// Renames every folder of this subtype and level, whatever its parent. SortTitle stays as it was,
// unlike in SetFolderTitle.
void CDB::SetParentalFolderTitle(int level, const std::string& title) {
    tsm::db::Statement update = Query("UPDATE Folders SET Title=?1 WHERE Subtype=?3 AND Parental=?2");
    update.BindText(1, title).BindInt(2, level).BindInt(3, 8);
    if (update.Ok()) update.Step();
}
