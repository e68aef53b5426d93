/*
 * Stores a downloaded picture as a file's thumbnail and tells where the present thumbnail came
 * from. The bytes are converted before the database is touched, so a bad picture changes nothing.
 * Then the new row is added, the file is pointed at it, and the old row goes if nothing else uses
 * it. The new row is taken out again if the file no longer exists.
 */
#include "core/Library/Online/OnlineThumbnailStore.h"

#include <sqlite3.h>

#include <memory>

#include "core/Analysis/ImageHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Library/Online/OnlineLog.h"

// The inner join yields no row both for an unknown file and for a file without a thumbnail, so -1
// covers both.
int COnlineThumbnailStore::GetFileThumbnailOrigin(long long fileID) {
    tsm::db::Statement read(m_DB->GetConnection(),
                            "SELECT Thumbnails.Origin FROM Files JOIN Thumbnails ON Thumbnails.ID=Files.ThumbnailID "
                            "WHERE Files.ID=?1");
    return read.BindInt64(1, fileID).StepRow() ? read.Int(0) : -1;
}

long long COnlineThumbnailStore::StoreFileThumbnail(long long fileID, const unsigned char* data, uint32_t size,
                                                    unsigned thumbnailSize) {
    const char* function = "COnlineThumbnailStore::StoreFileThumbnail";
    // Downloaded bytes are whatever the service sent: only a picture that decodes is kept.
    CImageHelper local;
    // The database's own helper is preferred; the local one only steps in when there is none.
    CImageHelper* images = m_DB->GetImageHelper() ? m_DB->GetImageHelper() : &local;
    std::unique_ptr<unsigned char[]> thumbnail;
    unsigned length = 0;
    if (!images->ConvertThumbnail(data, size, thumbnailSize, thumbnail, length, CImageHelper::kFormatJPEG,
                                  CImageHelper::kThumbnailJPEGFlags) ||
        length == 0) {
        ONLINE_LOG(WARNING, "ThreadProcessOnline", function, "Online picture for file %lld is no usable image", fileID);
        return 0;
    }
    sqlite3* db = m_DB->GetConnection();
    // EndTransaction is called only if this call returned true, so the method does not close a
    // transaction it did not open.
    const bool transaction = m_DB->BeginTransaction();
    // Must be read before the UPDATE below, which overwrites the link to the old thumbnail.
    const long long replaced = m_DB->GetFileThumbnailID(fileID);
    const long long id = CDBFuncs::AddThumbnailImage(db, thumbnail.get(), static_cast<int>(length), 0);
    bool linked = false;
    if (id > 0) {
        tsm::db::Statement link(db, "UPDATE Files SET ThumbnailID=?2 WHERE ID=?1");
        // An UPDATE that matches no row still completes without error, so the change count is what
        // shows whether the file exists. It must be read before another statement changes rows.
        linked = link.BindInt64(1, fileID).BindInt64(2, id).StepDone() && sqlite3_changes(db) > 0;
        if (!linked) {
            // The file left the library meanwhile: a picture nothing shows is not kept.
            tsm::db::Statement drop(db, "DELETE FROM Thumbnails WHERE ID=?1");
            drop.BindInt64(1, id).Step();
        } else if (replaced > 0 && replaced != id) {
            // Runs after the new link is set, so this file no longer counts as a user of the old
            // picture. Another file or a folder that shows it keeps it alive.
            tsm::db::Statement orphan(db,
                                      "DELETE FROM Thumbnails WHERE ID=?1 AND NOT EXISTS "
                                      "(SELECT 1 FROM Files WHERE ThumbnailID=?1) AND NOT EXISTS "
                                      "(SELECT 1 FROM Folders WHERE ThumbnailID=?1)");
            orphan.BindInt64(1, replaced).Step();
        }
    }
    if (transaction) m_DB->EndTransaction();
    return linked ? id : 0;
}
