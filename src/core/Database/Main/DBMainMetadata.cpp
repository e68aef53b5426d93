// Metadata values (genres, artists, albums, extensions, containers ...): one
// Metadata row per text of a kind, shared by the files linked to it through
// MetadataToFiles. Texts compare ignoring ASCII case; the unique index on
// (DataType, Data) decides between two threads inserting the same text.
#include <sqlite3.h>

#include "core/Database/Main/DB.h"
#include "core/Records/DBLog.h"
#include "platform/runtime/Tick.h"

namespace {

// After a collision the winner's row is looked up again, a while longer when it
// does not show at once.
constexpr int kMetadataLookupTries = 2000;

}  // namespace

long long CDB::SetMetadata(int dataType, const std::string& value) {
    if (value.empty()) {
        DB_LOG(SEVERE, "CDB::SetMetadata", "Empty metadata for type: %d", dataType);
        return 0;
    }
    // Most values come again exactly as first stored, which the unique index finds
    // at once; only the others need the lookup that ignores case, which reads every
    // value of the kind.
    long long id = GetMetadataIDExact(dataType, value);
    if (id <= 0) id = GetMetadataID(dataType, value);
    if (id > 0) return id;

    tsm::db::Statement insert = Query("INSERT INTO Metadata VALUES(NULL, ?1, ?2)");
    if (!insert.Ok()) return 0;
    const int rc = insert.BindInt(1, dataType).BindText(2, value).Step();
    if (rc == SQLITE_DONE) return insert.InsertedRowId();
    if (rc != SQLITE_CONSTRAINT) return 0;

    id = GetMetadataID(dataType, value);
    for (int tries = 1; id <= 0; ++tries) {
        DB_LOG(WARNING, "CDB::SetMetadata", "Trying to retrieve metadata: %d %s, try: %d", dataType, value.c_str(),
               tries);
        id = GetMetadataID(dataType, value);
        if (id > 0) break;
        if (tries >= kMetadataLookupTries) {
            DB_LOG(SEVERE, "CDB::SetMetadata", "Failed to retrieve metadata: %d %s", dataType, value.c_str());
            return 0;
        }
        tsm::SleepMs(1);
    }
    return id;
}

long long CDB::GetMetadataID(int dataType, const std::string& value) {
    tsm::db::Statement lookup = Query("SELECT ID FROM Metadata WHERE DataType=?1 AND lower(Data)=lower(?2)");
    lookup.BindInt(1, dataType).BindText(2, value);
    return lookup.StepRow() ? lookup.Int64(0) : 0;
}

long long CDB::GetMetadataIDExact(int dataType, const std::string& value) {
    tsm::db::Statement lookup = Query("SELECT ID FROM Metadata WHERE DataType=?1 AND Data=?2");
    lookup.BindInt(1, dataType).BindText(2, value);
    return lookup.StepRow() ? lookup.Int64(0) : 0;
}

std::string CDB::GetMetadataValue(long long id) {
    tsm::db::Statement read = Query("SELECT Data FROM Metadata WHERE ID=?1");
    return read.BindInt64(1, id).StepRow() ? read.Text(0) : std::string();
}

int CDB::GetMetadataList(int dataType, CDBMetadataList& list) {
    tsm::db::Statement read =
        Query("SELECT * FROM Metadata WHERE DataType=?1 ORDER BY lower(Data) COLLATE DBNaturalSort");
    read.BindInt(1, dataType);
    while (read.StepRow()) {
        auto value = std::make_unique<CDBMetadata>();
        value->ID = read.Int64(0);
        value->DataType = read.Int(1);
        value->Data = read.Text(2);
        list.push_back(std::move(value));
    }
    return static_cast<int>(list.size());
}

void CDB::AddMetadataToFile(long long fileID, long long dataID) {
    Execute("INSERT INTO MetadataToFiles VALUES(?1, ?2)", {dataID, fileID});
}

void CDB::RemoveMetadataFromFile(long long fileID, long long dataID) {
    Execute("DELETE FROM MetadataToFiles WHERE DataID=?1 AND FileID=?2", {dataID, fileID});
}

bool CDB::GetItemMetadata(CDBItemFile* file) {
    tsm::db::Statement read =
        Query("SELECT * FROM Metadata WHERE Metadata.ID IN (SELECT DataID FROM MetadataToFiles WHERE FileID=?1)");
    if (!read.Ok()) return false;
    read.BindInt64(1, file->ID);
    int rc;
    while ((rc = read.Step()) == SQLITE_ROW) AddMetadataRow(read, 0, file);
    return rc == SQLITE_DONE;
}

void CDB::AddMetadataRow(const tsm::db::Statement& read, int firstColumn, CDBItemFile* file) {
    const long long id = read.Int64(firstColumn);
    const int dataType = read.Int(firstColumn + 1);
    CDBMetadataList* list = nullptr;
    switch (dataType) {
        case 2:
            file->ExtensionID = id;
            file->Extension = read.Text(firstColumn + 2);
            return;
        case 6:
            file->AlbumID = id;
            file->Album = read.Text(firstColumn + 2);
            return;
        case 23:
            file->ContainerID = id;
            file->Container = read.Text(firstColumn + 2);
            return;
        case 3:
            list = &file->Genres;
            break;
        case 4:
            list = &file->Artists;
            break;
        case 5:
            list = &file->AlbumArtists;
            break;
        case 15:
            list = &file->Authors;
            break;
        case 16:
            list = &file->Studios;
            break;
        default:
            DB_LOG(SEVERE, "CDB::GetItemMetadata", "Unknown metadata type %d for item %lld", dataType, file->ID);
            return;
    }
    auto value = std::make_unique<CDBMetadata>();
    value->ID = id;
    value->Data = read.Text(firstColumn + 2);
    value->DataType = dataType;
    list->push_back(std::move(value));
}

int CDB::GetFilesWithMetadata(long long dataID, std::vector<long long>& fileIDs) {
    tsm::db::Statement read = Query(
        "SELECT ID FROM Files WHERE Files.ID IN (SELECT FileID FROM MetadataToFiles WHERE MetadataToFiles.DataID IN "
        "(SELECT ID FROM Metadata WHERE ID=?1))");
    read.BindInt64(1, dataID);
    if (!read.Ok() || read.AppendFirstColumn(fileIDs) != SQLITE_DONE) return -1;
    return static_cast<int>(fileIDs.size());
}

bool CDB::UpdateMetadataValue(long long id, const std::string& value) {
    tsm::db::Statement update = Query("UPDATE Metadata SET Data=?2 WHERE ID=?1");
    return update.BindInt64(1, id).BindText(2, value).Ok() && update.StepDone();
}

bool CDB::ReplaceMetadataLinks(long long oldID, long long newID) {
    return Execute("UPDATE MetadataToFiles SET DataID=?2 WHERE DataID=?1", {oldID, newID});
}

bool CDB::RemoveDuplicateMetadataLinks(long long dataID) {
    // The table has no key of its own: the row id tells the copies of one link apart.
    return Execute(
        "DELETE FROM MetadataToFiles WHERE DataID=?1 AND rowid NOT IN (SELECT min(rowid) FROM "
        "MetadataToFiles WHERE DataID=?1 GROUP BY FileID)",
        {dataID});
}

bool CDB::DeleteMetadata(long long id) { return Execute("DELETE FROM Metadata WHERE ID=?1", {id}); }

void CDB::DeleteEmptyMetadata() { Execute("DELETE FROM Metadata WHERE Data=''", {}); }

bool CDB::ReadFilePeopleTexts(const std::vector<long long>& fileIDs,
                              const std::function<void(long long fileID, std::string_view text)>& add) {
    if (fileIDs.empty()) return true;
    std::string ids = "[";
    for (long long id : fileIDs) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
    ids += "]";
    // The files' links lead: led by the data type's index instead, the planner
    // pairs every value of the types with every file (minutes on a large folder).
    tsm::db::Statement values = Query(
        "SELECT MetadataToFiles.FileID, Metadata.Data FROM MetadataToFiles CROSS JOIN Metadata ON "
        "Metadata.ID=MetadataToFiles.DataID WHERE MetadataToFiles.FileID IN (SELECT value FROM json_each(?1)) AND "
        "+Metadata.DataType IN (3,4,15)");
    values.BindText(1, ids);
    int rc = SQLITE_ERROR;
    while (values.Ok() && (rc = values.Step()) == SQLITE_ROW) add(values.Int64(0), values.TextView(1));
    return rc == SQLITE_DONE;
}
