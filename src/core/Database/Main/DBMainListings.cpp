// Listings of one folder's children in the folder's own order, of dynamic
// playlists through their stored queries, and of the folders the scanning threads
// must look at again. Paging binds the offset as ?2 and the limit as ?3 (-1 for
// all); a filtering parental level is ?4.
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Main/DBMainBrowseCache.h"
#include "core/Database/Main/ShownValueFolders.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBLog.h"
#include "core/Records/DBSQLClause.h"
#include "platform/runtime/OleDateTime.h"
#include "platform/runtime/StringUtil.h"

namespace {

constexpr int kLiveUpdate = 4;

void BindListing(tsm::db::Statement& statement, long long folderID, unsigned startIndex, unsigned count, int level) {
    statement.BindInt64(1, folderID).BindInt64(2, startIndex);
    statement.BindInt64(3, count == 0 ? -1 : static_cast<long long>(count));
    if (level != 0) statement.BindInt(4, level);
}

bool DueForUpdate(const CDBItemFolder& folder, const tsm::OleDateTime& now, bool force) {
    const tsm::OleDateTime last(folder.UpdateLast);
    if (last.GetStatus() != tsm::OleDateTime::valid) return false;
    const tsm::OleDateTimeSpan span = now - last;
    switch (folder.UpdateType) {
        case 1:
            return force || span.GetTotalMinutes() >= folder.UpdateFrequency;
        case 2:
            return force || span.GetTotalHours() > folder.UpdateFrequency;
        case 3:
            return force || span.GetTotalDays() > folder.UpdateFrequency;
        default:
            return false;
    }
}

// The order of the folder's child folders or files; false (logged) when the folder
// does not exist.
bool OrderOfFolder(CDB& db, long long folderID, bool folders, CDBSQLClause& order, const char* function) {
    std::unique_ptr<CDBItemFolder> parent;
    if (!db.GetItemFolder(folderID, parent, false, nullptr)) {
        DB_LOG(SEVERE, function, "Folder not found: %lld", folderID);
        return false;
    }
    CDBFuncs::GetSortOrderSQL(folders, order, parent.get());
    return true;
}

}  // namespace

int CDB::GetItemsFolders(long long folderID, CDBItemFolderList& folders, unsigned startIndex, unsigned count,
                         const CDBDevice* device, bool skip) {
    const int level = CDBFuncs::GetDeviceParentalRating(device);
    CDBSQLClause order;
    if (!OrderOfFolder(*this, folderID, true, order, "CDB::GetItemsFolders")) return 0;
    const std::string sql = (level != 0 ? "SELECT * FROM Folders WHERE ParentID=?1 AND Parental<=?4" +
                                              tsm::db::ShownValueFolders("?4") + " "
                                        : std::string("SELECT * FROM Folders WHERE ParentID=?1 ")) +
                            order.Text + " LIMIT ?3 OFFSET ?2";
    const size_t before = folders.size();
    {
        tsm::db::Statement statement(m_DB, sql.c_str());
        BindListing(statement, folderID, startIndex, count, level);
        while (statement.Ok() && statement.StepRow()) {
            std::unique_ptr<CDBItemFolder> folder = ReadListedFolder(statement);
            if (skip && CDBFuncs::FindItemByPath(folder->Path, folders, false) != 0) continue;
            folders.push_back(std::move(folder));
        }
    }
    CountListedFolders(std::next(folders.begin(), static_cast<long>(before)), folders, device);
    return static_cast<int>(folders.size());
}

int CDB::GetItemsFiles(long long folderID, CDBItemFileList& files, unsigned startIndex, unsigned count,
                       const CDBDevice* device, bool skip) {
    const int level = CDBFuncs::GetDeviceParentalRating(device);
    if (const auto ordered = TitleOrderedFolderFiles(folderID, level)) {
        ListFileIds(*ordered, startIndex, count, files, skip);
        return static_cast<int>(files.size());
    }
    CDBSQLClause order;
    if (!OrderOfFolder(*this, folderID, false, order, "CDB::GetItemsFiles")) return 0;
    std::string joins;
    std::string grouping;
    if (order.JoinFileStreams) {
        joins += " LEFT JOIN FileStreams ON FileStreams.FileID=Files.ID ";
        grouping = " GROUP BY FileStreams.FileID ";
    }
    if (order.JoinFilesToFolders) {
        joins += " LEFT JOIN FilesToFolders ON FilesToFolders.FileID=Files.ID AND FilesToFolders.FolderID=?1 ";
        grouping = " GROUP BY FilesToFolders.FileID ";
    }
    const char* members =
        level != 0 ? " WHERE Files.ID IN (SELECT FileID FROM FilesToFolders INDEXED BY FilesToFolders3 WHERE "
                     "FilesToFolders.FolderID=?1) AND "
                     "(Files.Parental<=?4 OR Files.Parental IS NULL) "
                   : " WHERE Files.ID IN (SELECT FileID FROM FilesToFolders INDEXED BY FilesToFolders3 WHERE "
                     "FilesToFolders.FolderID=?1) ";
    // The folder's files in its order, read once and paged from the browse cache;
    // the page itself would be " LIMIT ?3 OFFSET ?2".
    const std::string ids =
        "SELECT Files.ID FROM Files " + joins + members + order.Condition + " " + grouping + " " + order.Text;
    std::vector<std::pair<int, long long>> params = {{1, folderID}};
    if (level != 0) params.emplace_back(4, level);
    ListFilePage(ids, params, startIndex, count, files, skip);
    return static_cast<int>(files.size());
}

int CDB::GetItemsFiles(const CDBItemFolder* folder, CDBItemFileList& files, unsigned startIndex, unsigned count,
                       const CDBDevice* device) {
    ListPlaylistPage(folder, files, startIndex, count, device);
    return static_cast<int>(files.size());
}

size_t CDB::ListPlaylistPage(const CDBItemFolder* folder, CDBItemFileList& files, unsigned startIndex, unsigned count,
                             const CDBDevice* device) {
    const int level = CDBFuncs::GetDeviceParentalRating(device);
    if (level < 0 || level >= CDBItemFolder::kParentalLevels) return 0;
    const std::string& query = folder->SelectSQL[static_cast<size_t>(level)];
    if (query.empty()) return 0;
    // A limited playlist shows its first LimitValue files and no more, as its count says.
    const bool limited = folder->LimitType != 0 && folder->LimitValue > 0;
    const size_t limit = limited ? static_cast<size_t>(folder->LimitValue) : 0;
    unsigned pageSize = count;
    if (limited && startIndex >= limit)
        pageSize = 0;
    else if (limited && (count == 0 || count > limit - startIndex))
        pageSize = static_cast<unsigned>(limit - startIndex);
    // The stored query's ids in its order, read once and paged from the browse cache.
    std::string select = query;
    const std::string columns = "SELECT * FROM Files";
    if (tsm::str::StartsWith(select, columns)) select.replace(0, columns.size(), "SELECT Files.ID FROM Files");
    const tsm::db::BrowseCache::Column ids = tsm::db::BrowseCache::Instance().FirstColumn(m_DB, select, {});
    if (!ids) return 0;
    if (pageSize > 0 || !limited) ListFileIds(*ids, startIndex, pageSize, files, false);
    return limited ? std::min(ids->size(), limit) : ids->size();
}

void CDB::GetItemsFiles(CDBItemFileList& files, bool video, bool music, bool photo) {
    // Read in the table's order: through the Type index each kind would seek every one
    // of its rows, in kind order, which on a large library cost more than the scan.
    std::string sql = "SELECT * FROM Files NOT INDEXED";
    bool any = false;
    if (video) {
        sql += " WHERE Type=11";
        any = true;
    }
    if (music) {
        sql += any ? " OR " : " WHERE ";
        sql += " Type=10 AND Subtype<>18";
        any = true;
    }
    if (photo) {
        sql += any ? " OR " : " WHERE ";
        sql += " Type=12";
    }
    // The rows first, then every listed file's streams and metadata in one pass
    // each: on a large library a pair of statements per file is what took the time.
    CDBItemFileList listed;
    std::vector<CDBItemFile*> records;
    {
        tsm::db::Statement statement(m_DB, sql.c_str());
        while (statement.Ok() && statement.StepRow()) {
            auto file = std::make_unique<CDBItemFile>();
            ReadFileRow(statement, file.get());
            records.push_back(file.get());
            listed.push_back(std::move(file));
        }
    }
    // As file by file: without its streams a file is dropped, without its metadata kept.
    if (!ReadFileDetails(records, true, false)) {
        for (const CDBItemFile* file : records)
            DB_LOG(SEVERE, "CDB::GetItemsFiles", "Unable to find streams for item %lld", file->ID);
        return;
    }
    if (!ReadFileDetails(records, false, true))
        DB_LOG(SEVERE, "CDB::GetItemsFiles", "Unable to load metadata for the %zu listed files", records.size());
    files.splice(files.end(), listed);
}

void CDB::GetDynamicFolders(CDBItemFolderList& folders) {
    const size_t before = folders.size();
    {
        tsm::db::Statement statement = Query("SELECT * FROM Folders WHERE Type=?1");
        statement.BindInt(1, kDynamicFolder);
        while (statement.Ok() && statement.StepRow()) folders.push_back(ReadListedFolder(statement));
    }
    CountListedFolders(std::next(folders.begin(), static_cast<long>(before)), folders, nullptr);
}

void CDB::GetFoldersToUpdate(CDBItemFolderList& folders, bool live, bool force) {
    tsm::db::Statement statement =
        Query("SELECT * FROM Folders WHERE (Type=?1 AND SUBTYPE=?2) OR (Type=?4) AND UpdateType<>?3");
    statement.BindInt(1, kDiskFolder).BindInt(2, kWatchedDiskFolder).BindInt(3, 0).BindInt(4, kPlaylistFolder);
    const tsm::OleDateTime now = tsm::OleDateTime::GetCurrentTime();
    while (statement.Ok() && statement.StepRow()) {
        auto folder = std::make_unique<CDBItemFolder>();
        ReadFolderRow(statement, folder.get());
        const bool due = live ? folder->UpdateType == kLiveUpdate && folder->Type != kPlaylistFolder
                              : DueForUpdate(*folder, now, force);
        if (due) folders.push_back(std::move(folder));
    }
}

void CDB::SetFolderUpdateLast(long long folderID, double date) {
    tsm::db::Statement statement = Query("UPDATE Folders SET UpdateLast=?2 WHERE ID=?1");
    statement.BindInt64(1, folderID).BindDouble(2, date);
    if (statement.Ok()) statement.Step();
}
