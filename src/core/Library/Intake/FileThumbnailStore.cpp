/*
 * Stores pictures and links them to files, with one SQL statement per step on the caller's
 * connection. StoreThumbnail comes first, as its id is what SetFileThumbnail writes into the
 * file's row.
 */
#include "core/Library/Intake/FileThumbnailStore.h"

#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBFuncsThumbnails.h"
#include "core/Database/Sql/DBStatement.h"

namespace tsm::library {

long long StoreThumbnail(CDB* db, const unsigned char* data, unsigned length, int origin) {
    return CDBFuncsThumbnails::AddThumbnailImage(db->GetConnection(), data, static_cast<int>(length), origin);
}

void SetFileThumbnail(CDB* db, long long fileID, long long thumbnailID) {
    tsm::db::Statement update(db->GetConnection(), "UPDATE Files SET ThumbnailID=?2 WHERE ID=?1");
    update.BindInt64(1, fileID).BindInt64(2, thumbnailID).Step();
}

void DeleteThumbnail(CDB* db, long long thumbnailID) {
    // This statement removes the picture's row only; it does not touch a Files.ThumbnailID that
    // still names it.
    tsm::db::Statement remove(db->GetConnection(), "DELETE FROM Thumbnails WHERE ID=?1");
    remove.BindInt64(1, thumbnailID).Step();
}

}  // namespace tsm::library
