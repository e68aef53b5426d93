// What the media server announces when folders change: the folders a file shows
// in, and a folder's object id as renderers know it.
#include <set>

#include "core/Database/Main/DB.h"
#include "core/Records/DBLog.h"
#include "platform/runtime/StringUtil.h"

void CDB::GetFileFolderIDs(long long fileID, std::list<long long>& folderIDs) {
    tsm::db::Statement statement = Query("SELECT FolderID FROM FilesToFolders WHERE FileID=?1");
    statement.BindInt64(1, fileID);
    while (statement.Ok() && statement.StepRow()) folderIDs.push_back(statement.Int64(0));
}

void CDB::GetFolderObjectID(long long folderID, std::string& objectID) {
    objectID.clear();
    // The walk stops at the root, at a missing row, and at a folder it has passed
    // already: a parent chain that loops would otherwise never end.
    std::set<long long> passed;
    long long current = folderID;
    while (current >= 2) {
        if (!passed.insert(current).second) {
            DB_LOG(WARNING, "CDB::GetFolderObjectID", "Folder %lld is its own ancestor", current);
            break;
        }
        tsm::db::Statement statement = Query("SELECT Type, ParentID FROM Folders WHERE ID=?1");
        statement.BindInt64(1, current);
        if (!statement.Ok() || !statement.StepRow()) break;
        objectID.insert(0, tsm::str::Format("I%lldI%d", current, statement.Int(0)));
        current = statement.Int64(1);
    }
    objectID.insert(0, "0");
}
