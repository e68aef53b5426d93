// Loading the folder tree and changing whole folders: writing back the editable
// columns, shuffling a playlist's order, deleting a folder with its files.
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBLog.h"

std::unique_ptr<CDBItemFolder> CDB::LoadFolder(const tsm::db::Statement& row) {
    auto folder = std::make_unique<CDBItemFolder>();
    ReadFolderRow(row, folder.get());
    return folder;
}

bool CDB::GetRootFolder(std::unique_ptr<CDBItemFolder>& root) {
    tsm::db::Statement select = Query("SELECT * FROM Folders WHERE ParentID=-1");
    if (!select.Ok()) return false;
    if (select.StepRow()) {
        root = LoadFolder(select);
        GetItemChildrenCount(root.get());
    }
    return true;
}

namespace {

// The second column of a grouped count by its first (a parent or folder id);
// ids with no rows are missing.
std::unordered_map<long long, int> CountsByID(tsm::db::Statement select) {
    std::unordered_map<long long, int> counts;
    while (select.Ok() && select.StepRow()) counts[select.Int64(0)] = select.Int(1);
    return counts;
}

int CountOf(const std::unordered_map<long long, int>& counts, long long id) {
    const auto found = counts.find(id);
    return found == counts.end() ? 0 : found->second;
}

}  // namespace

int CDB::LoadFolderTree(std::map<long long, CDBItemFolderList>& tree, int& count) {
    // The rows are read whole first: the counts below are then read with no
    // statement open, so the playlists' counts can come from and go into the
    // browse cache (the 27 of a title placeholder share one walk of the index).
    std::vector<std::unique_ptr<CDBItemFolder>> folders;
    {
        tsm::db::Statement select =
            Query("SELECT * FROM Folders WHERE ParentID > 0 ORDER BY ParentID ASC, FolderOrder");
        while (select.Ok() && select.StepRow()) folders.push_back(LoadFolder(select));
    }
    // Every folder's counts from two grouped reads instead of two statements per
    // folder: the same figures, tens of thousands of statements fewer.
    const std::unordered_map<long long, int> subfolders =
        CountsByID(Query("SELECT ParentID, COUNT(ID) FROM Folders GROUP BY ParentID"));
    const std::unordered_map<long long, int> files =
        CountsByID(Query("SELECT FolderID, COUNT(ROWID) FROM FilesToFolders GROUP BY FolderID"));
    // Most generated folders have no criteria: asking each for none costs a
    // statement or two per folder.
    std::unordered_set<long long> withCriteria;
    {
        tsm::db::Statement select = Query("SELECT DISTINCT FolderID FROM Criteria");
        while (select.Ok() && select.StepRow()) withCriteria.insert(select.Int64(0));
    }
    CDBItemFolderList* siblings = nullptr;
    long long parentID = 0;
    for (std::unique_ptr<CDBItemFolder>& folder : folders) {
        ++count;
        const bool playlist = folder->Type == 31 && folder->Subtype == 6;
        // A playlist builds its stored queries from its criteria even when it has none.
        if (folder->Type == 31 && (playlist || withCriteria.count(folder->ID) != 0))
            GetFolderCriteria(folder->CriteriaList, folder.get());
        if (playlist) {
            GetItemChildrenCount(folder.get(), static_cast<const CDBDevice*>(nullptr));
        } else {
            folder->ChildFolderCount = CountOf(subfolders, folder->ID);
            folder->ChildFileCount = CountOf(files, folder->ID);
        }
        // Rows come grouped by parent, so the list at hand is usually the right one.
        if (!siblings || folder->ParentID != parentID) {
            parentID = folder->ParentID;
            siblings = &tree[parentID];
        }
        siblings->push_back(std::move(folder));
    }
    return static_cast<int>(tree.size());
}

void CDB::GetItemChildrenCount(CDBItemFolder* folder, int parentalLevel) {
    if (folder->Type == 31 && folder->Subtype == 6) {
        if (parentalLevel < 0 || parentalLevel >= CDBItemFolder::kParentalLevels) {
            DB_LOG(SEVERE, "CDB::GetItemChildrenCount", "Parental level out of range: %d", parentalLevel);
            return;
        }
        const std::string& sql = folder->CountSQL[parentalLevel];
        if (sql.empty()) return;  // no stored query was built for this folder
        tsm::db::Statement count(m_DB, sql.c_str());
        if (!count.Ok()) {
            DB_LOG(SEVERE, "CDB::GetItemChildrenCount", "Failed to retrieve count for SQL: %s", sql.c_str());
            return;
        }
        if (count.StepRow()) folder->ChildFileCount = count.Int(0);
        return;
    }
    folder->ChildFolderCount =
        static_cast<int>(QueryID("SELECT COUNT(ID) FROM Folders WHERE ParentID=?1", {folder->ID}));
    folder->ChildFileCount =
        static_cast<int>(QueryID("SELECT COUNT(ROWID) FROM FilesToFolders WHERE FolderID=?1", {folder->ID}));
}

void CDB::GetDiskFoldersAndFiles(CDBItemFolderList& folders, CDBItemFileList& files) {
    {
        tsm::db::Statement select = Query("SELECT * FROM Folders WHERE Type=?1 AND Subtype=?2");
        select.BindInt(1, 32).BindInt(2, 4);
        while (select.Ok() && select.StepRow()) folders.push_back(LoadFolder(select));
    }
    tsm::db::Statement select = Query("SELECT * FROM Files");
    while (select.Ok() && select.StepRow()) {
        auto file = std::make_unique<CDBItemFile>();
        ReadFileRow(select, file.get());
        files.push_back(std::move(file));
    }
}

int CDB::GetFolderContents(long long folderID, CDBItemFolderList& folders, CDBItemFileList& files) {
    GetItemsFolders(folderID, folders, 0, 0, nullptr, false);
    return GetItemsFiles(folderID, files, 0, 0, nullptr, false);
}

bool CDB::UpdateFolder(const CDBItemFolder* folder) {
    const char* sql = nullptr;
    switch (folder->Type) {
        case 30:
            sql =
                "UPDATE Folders SET Title=?2, SortTitle=?3, ThumbnailID=?4, Description=?5, Parental=?6, "
                "SortAttribute=?7, SortAscending=?8 WHERE ID=?1";
            break;
        case 31:
            sql = folder->Subtype == 7
                      ? "UPDATE Folders SET Title=?2, SortTitle=?3, ThumbnailID=?4, Description=?5, Parental=?6, "
                        "SortAttribute=?7, SortAscending=?8 WHERE ID=?1"
                      : "UPDATE Folders SET Title=?2, SortTitle=?3, ThumbnailID=?4, Description=?5, Parental=?6, "
                        "SortAttribute=?7, SortAscending=?8, LimitType=?9, LimitValue=?10 WHERE ID=?1";
            break;
        case 32:
            sql =
                "UPDATE Folders SET Title=?2, SortTitle=?3, ThumbnailID=?4, Description=?5, FileExtensions=?6, "
                "UpdateType=?7, UpdateFrequency=?8, Parental=?9 WHERE ID=?1";
            break;
        case 33:
            sql =
                "UPDATE Folders SET Title=?2, SortTitle=?3, ThumbnailID=?4, Description=?5, UpdateType=?6, "
                "UpdateFrequency=?7, Parental=?8, ExtraData=?9, SortAttribute=?10, SortAscending=?11 WHERE ID=?1";
            break;
        default:
            return false;
    }
    tsm::db::Statement update = Query(sql);
    if (!update.Ok()) return false;
    update.BindInt64(1, folder->ID).BindText(2, folder->Title).BindText(3, folder->SortTitle);
    update.BindInt64(4, folder->ThumbnailID).BindText(5, folder->Description);
    switch (folder->Type) {
        case 30:
        case 31:
            update.BindInt(6, folder->Parental).BindInt(7, folder->SortAttribute).BindInt(8, folder->SortAscending);
            if (folder->Type == 31 && folder->Subtype != 7)
                update.BindInt(9, folder->LimitType).BindInt(10, folder->LimitValue);
            break;
        case 32:
            update.BindText(6, folder->FileExtensions).BindInt(7, folder->UpdateType);
            update.BindInt(8, folder->UpdateFrequency).BindInt(9, folder->Parental);
            break;
        case 33:
            update.BindInt(6, folder->UpdateType).BindInt(7, folder->UpdateFrequency).BindInt(8, folder->Parental);
            update.BindInt(9, folder->ExtraData).BindInt(10, folder->SortAttribute);
            update.BindInt(11, folder->SortAscending);
            break;
    }
    return update.StepDone();
}

void CDB::ShuffleFolderFiles(long long folderID) {
    // One transaction: a renderer browsing meanwhile never sees the folder empty,
    // and a stop half-way cannot lose the folder's files.
    const bool transaction = BeginTransaction();
    std::vector<CDBFileToFolder> links;
    {
        tsm::db::Statement select = Query("SELECT * FROM FilesToFolders WHERE FolderID=?1");
        select.BindInt64(1, folderID);
        while (select.Ok() && select.StepRow()) links.push_back(CDBFileToFolder{select.Int64(0), select.Int64(1)});
    }
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::shuffle(links.begin(), links.end(), generator);
    Execute("DELETE FROM FilesToFolders WHERE FolderID=?1", {folderID});
    // New rising row ids in the shuffled order make the new playlist order.
    for (const CDBFileToFolder& link : links)
        Execute("INSERT INTO FilesToFolders VALUES(?1, ?2)", {link.FileID, link.FolderID});
    if (transaction) EndTransaction();
}

void CDB::DeleteFolder(long long folderID, bool deleteFolder, bool deleteDiskOnlyFiles, bool deleteAllFiles) {
    // Files rows take their links, streams and totals along through the triggers,
    // the Folders row its links and criteria. Child folders stay.
    if (deleteDiskOnlyFiles)
        Execute(
            "DELETE FROM Files WHERE ID IN (SELECT FileID FROM FilesToFolders WHERE FilesToFolders.FolderID=?1 "
            "INTERSECT SELECT A FROM (SELECT FileID AS A, COUNT(FileID) AS B FROM FilesToFolders WHERE FolderID "
            "IN (SELECT ID FROM Folders WHERE Folders.Type=?2) GROUP BY FileID) WHERE B=1)",
            {folderID, 32});
    if (deleteAllFiles)
        Execute("DELETE FROM Files WHERE ID IN (SELECT FileID FROM FilesToFolders WHERE FilesToFolders.FolderID=?1)",
                {folderID});
    if (deleteFolder) Execute("DELETE FROM Folders WHERE ID=?1", {folderID});
}
