/*
 * Stores thumbnail bytes as blobs through the SQL layer and reads them back into a buffer the
 * caller owns. An insert also saves a hash computed from the same bytes, and failure is reported
 * by false or by an id of 0.
 */
#include "core/Database/Sql/DBFuncsThumbnails.h"

#include <sqlite3.h>

#include <cstring>

#include "core/Analysis/ImageHelper.h"
#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBLog.h"

bool CDBFuncsThumbnails::GetThumbnailImage(sqlite3* db, long long id, std::unique_ptr<unsigned char[]>& data,
                                           unsigned& size) {
    // Cleared before the query, so a failed read leaves a null buffer and size 0, not an earlier
    // image.
    data.reset();
    size = 0;
    tsm::db::Statement read(db, "SELECT Data FROM Thumbnails WHERE ID=?1");
    if (!read.BindInt64(1, id).StepRow()) {
        DB_LOG(SEVERE, "CDBFuncs::GetThumbnailImage", "Thumbnail ID %lld not found!", id);
        return false;
    }
    const std::string bytes = read.Text(0);
    size = static_cast<unsigned>(bytes.size());
    if (size == 0) {
        DB_LOG(SEVERE, "CDBFuncs::GetThumbnailImage", "Empty size for thumbnail!");
        return false;
    }
    data = std::make_unique<unsigned char[]>(size);
    std::memcpy(data.get(), bytes.data(), size);
    return true;
}

uint64_t CDBFuncsThumbnails::HashThumbnail(const unsigned char* data, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < size; ++i) {
        // XOR comes before the multiplication, which wraps modulo 2^64; swapping them would no
        // longer match stored hashes. Empty input returns the starting value.
        hash ^= data[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

long long CDBFuncsThumbnails::AddThumbnailImage(sqlite3* db, const unsigned char* data, int size, int origin) {
    // Null data or a size of zero or less counts as length 0, so the hash loop never touches the
    // pointer.
    const size_t length = data && size > 0 ? static_cast<size_t>(size) : 0;
    sqlite3_stmt* insert = nullptr;
    if (!CDBFuncsSQL::SQLPrepare(db, &insert, "INSERT INTO Thumbnails VALUES(NULL, ?1, ?2, ?3)")) return 0;
    // The caller keeps the bytes alive until the step.
    sqlite3_bind_blob(insert, 1, data, static_cast<int>(length), SQLITE_STATIC);
    // SQLite integers are signed: a hash of 2^63 or more is stored as a negative number with the
    // same bits.
    sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(HashThumbnail(data, length)));
    sqlite3_bind_int(insert, 3, origin);
    const bool done = CDBFuncsSQL::SQLStep(insert) == SQLITE_DONE && sqlite3_changes(db) > 0;
    sqlite3_finalize(insert);
    // The row id belongs to the connection, so no other insert may run on db before this call.
    return done ? sqlite3_last_insert_rowid(db) : 0;
}

void CDBFuncsThumbnails::FitDimensions(int width, int height, int maxWidth, int maxHeight, int& outWidth,
                                       int& outHeight) {
    // One rule for the library and the picture code.
    CImageHelper::FitDimensions(width, height, maxWidth, maxHeight, outWidth, outHeight);
}
