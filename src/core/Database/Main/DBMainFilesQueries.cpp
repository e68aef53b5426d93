// Reading library files back, the single-column queries and setters the threads
// and the desktop program use, and merging newly read metadata into a file.
#include <sqlite3.h>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBLog.h"
#include "platform/runtime/StringUtil.h"

// There are three outcomes: false when the query is not Ok or the streams can't be loaded, true
// with a file, and true without one when no row matches. Callers therefore have to test the
// pointer as well as the result, as UpdateFileMetadata does. Only the first row is read.
bool CDB::LoadItemFile(tsm::db::Statement& query, std::unique_ptr<CDBItemFile>& file) {
    if (!query.Ok()) return false;
    // No row is not an error, and file keeps whatever the caller had in it.
    if (!query.StepRow()) return true;
    auto loaded = std::make_unique<CDBItemFile>();
    ReadFileRow(query, loaded.get());
    // Streams are required: without them even a file the caller passed in is cleared, so a false
    // result here never comes with an old record.
    if (!GetItemStreams(loaded.get())) {
        DB_LOG(SEVERE, "CDB::GetItemFile", "Unable to find streams for item %lld", loaded->ID);
        file.reset();
        return false;
    }
    // Missing metadata is only logged. The file is still handed over, with its metadata lists
    // possibly incomplete.
    if (!GetItemMetadata(loaded.get()))
        DB_LOG(SEVERE, "CDB::GetItemFile", "Unable to load metadata for item %lld", loaded->ID);
    file = std::move(loaded);
    return true;
}

bool CDB::GetItemFile(const std::string& path, std::unique_ptr<CDBItemFile>& file) {
    tsm::db::Statement query = Query("SELECT * FROM Files WHERE Path=?1");
    query.BindText(1, path);
    return LoadItemFile(query, file);
}

// Merges into the stored row: an empty text or a zero in values means nothing was read, and the
// stored value stays. Links are written as the lists are walked, while the columns change in
// memory first and reach the table in the single UpdateFile at the end.
void CDB::UpdateFileMetadata(long long fileID, const CDBItemFile* values) {
    std::unique_ptr<CDBItemFile> stored;
    if (!GetItemFile(fileID, stored) || !stored) {
        DB_LOG(SEVERE, "CDB::UpdateFileMetadata", "Unable to retrieve file: %lld", fileID);
        return;
    }
    // New values are linked; no earlier link is removed (the AlbumID column stays too).
    if (!values->Album.empty() && !tsm::str::EqualsNoCase(values->Album, stored->Album)) {
        // Names differing only in case don't get here, so "abba" read for a stored "ABBA" adds no
        // link. An id of zero or less from SetMetadata is not linked.
        stored->AlbumID = SetMetadata(6, values->Album);
        if (stored->AlbumID > 0) AddMetadataToFile(fileID, stored->AlbumID);
    }
    // The table holds references into both records, so nothing is copied. The number is the type
    // SetMetadata files the value under.
    const struct {
        const CDBMetadataList& values;
        const CDBMetadataList& stored;
        int dataType;
    } lists[] = {{values->Artists, stored->Artists, 4},
                 {values->AlbumArtists, stored->AlbumArtists, 5},
                 {values->Authors, stored->Authors, 15},
                 {values->Genres, stored->Genres, 3},
                 {values->Studios, stored->Studios, 16}};
    for (const auto& list : lists)
        for (const auto& value : list.values) {
            // With Rock stored and Rock and Jazz read, only Jazz goes on to be linked.
            if (CDBFuncs::IsMetadataInList(value->Data, list.stored)) continue;
            const long long dataID = SetMetadata(list.dataType, value->Data);
            if (dataID > 0) AddMetadataToFile(fileID, dataID);
        }

    // The pointers lead into stored, so the loop changes the record itself. A stored year 1999
    // survives a read 0 but gives way to 2001.
    const std::pair<int*, int> numbers[] = {{&stored->Rating, values->Rating},
                                            {&stored->TrackOrder, values->TrackOrder},
                                            {&stored->Year, values->Year},
                                            {&stored->Month, values->Month}};
    for (const auto& [target, value] : numbers)
        if (value > 0 && value != *target) *target = value;
    // Kept out of the loop above because a negative level is accepted too; only zero counts as not
    // given.
    if (values->Parental != 0 && values->Parental != stored->Parental) stored->Parental = values->Parental;
    const std::pair<tsm::OleDateTime*, tsm::OleDateTime> dates[] = {{&stored->DateCreated, values->DateCreated},
                                                                    {&stored->DateModified, values->DateModified}};
    for (const auto& [target, value] : dates)
        if (value.Value() > 0 && value.Value() != target->Value()) *target = value;
    if (values->Duration > 0 && values->Duration != stored->Duration) stored->Duration = values->Duration;
    // Title and sort title change together, so a file is not left sorting under its former title.
    if (!values->Title.empty() && !tsm::str::EqualsNoCase(values->Title, stored->Title)) {
        stored->Title = values->Title;
        stored->SortTitle = values->SortTitle;
    }
    if (!values->Description.empty()) stored->Description = values->Description;
    UpdateFile(stored.get());
}

// Writes all thirteen columns from the record, so it needs a fully loaded one: a field left at its
// default would overwrite the stored value. Path, AlbumID and ThumbnailID are not among them and
// stay as they are.
void CDB::UpdateFile(const CDBItemFile* file) {
    tsm::db::Statement update = Query(
        "UPDATE Files SET Rating=?2, TrackOrder=?3, Year=?4, Month=?5, Parental=?6, DateCreated=?7, "
        "Description=?8, Title=?9, SortTitle=?10, PlayCount=?11, DateLastPlayed=?12, Duration=?13, "
        "DateModified=?14 WHERE ID=?1");
    update.BindInt64(1, file->ID).BindInt(2, file->Rating).BindInt(3, file->TrackOrder).BindInt(4, file->Year);
    update.BindInt(5, file->Month).BindInt(6, file->Parental).BindDouble(7, file->DateCreated.Value());
    update.BindText(8, file->Description).BindText(9, file->Title).BindText(10, file->SortTitle);
    update.BindInt(11, file->PlayCount).BindDouble(12, file->DateLastPlayed.Value()).BindInt64(13, file->Duration);
    update.BindDouble(14, file->DateModified.Value()).Step();
}

int CDB::GetFileType(long long fileID) {
    return static_cast<int>(QueryID("SELECT Type FROM Files WHERE ID=?1", {fileID}));
}

// For an unknown file the three outputs are left untouched, so the caller has to set them
// beforehand.
void CDB::GetFileTypeAndDuration(long long fileID, int& type, int& subtype, long long& duration) {
    tsm::db::Statement read = Query("SELECT Type, Subtype, Duration FROM Files WHERE ID=?1");
    if (!read.BindInt64(1, fileID).StepRow()) return;
    type = read.Int(0);
    subtype = read.Int(1);
    duration = read.Int64(2);
}

long long CDB::GetFileThumbnailID(long long fileID) {
    return QueryID("SELECT ThumbnailID FROM Files WHERE ID=?1", {fileID});
}

// Zero stands for an unknown file; UpdateFileMetadata likewise takes a zero date as none.
double CDB::GetFileDateCreated(long long fileID) {
    tsm::db::Statement read = Query("SELECT DateCreated FROM Files WHERE ID=?1");
    return read.BindInt64(1, fileID).StepRow() ? read.Double(0) : 0;
}

void CDB::GetFilePathAndTitle(long long fileID, std::string& path, std::string& title) {
    tsm::db::Statement read = Query("SELECT Path, Title FROM Files WHERE ID=?1");
    if (!read.BindInt64(1, fileID).StepRow()) return;
    path = read.Text(0);
    title = read.Text(1);
}

// Appends without clearing and returns the length of the whole list: with two ids already in it
// and three files in the library, the result is 5.
int CDB::GetAllFileIDs(std::vector<long long>& ids) {
    tsm::db::Statement read = Query("SELECT ID FROM Files");
    while (read.StepRow()) ids.push_back(read.Int64(0));
    return static_cast<int>(ids.size());
}

int CDB::GetFileParental(long long fileID) {
    return static_cast<int>(QueryID("SELECT Parental FROM Files WHERE ID=?1", {fileID}));
}

// The rating is stored as given, so zero can clear it here, which UpdateFileMetadata can't do.
void CDB::SetFileRating(long long fileID, int rating) {
    Execute("UPDATE Files SET Rating=?2 WHERE ID=?1", {fileID, rating});
}

void CDB::SetFileParental(long long fileID, int level) {
    // The criteria thread and the next folder update file it where it belongs again.
    RemoveFileFromCriteriaFolders(fileID, 8);
    Execute("UPDATE Files SET Parental=?2 WHERE ID=?1", {fileID, level});
}

bool CDB::SetFilePath(long long fileID, const std::string& path) {
    // Paths are unique: a path another row still holds is refused here, and the
    // caller has to hear of it, or a file moved on disk would keep its old path.
    tsm::db::Statement update = Query("UPDATE Files SET Path=?2 WHERE ID=?1");
    // An UPDATE that matches no row also finishes normally, so the change count is what tells an
    // unknown id from a moved file. It belongs to the connection's latest change and must be read
    // straight after the step.
    return update.BindInt64(1, fileID).BindText(2, path).StepDone() && sqlite3_changes(m_DB) == 1;
}

// The devices text goes into the FileName column. Unlike SetFilePath, this also returns true when
// no row has the id.
bool CDB::SetFileEndpoint(long long fileID, const std::string& path, const std::string& devices) {
    tsm::db::Statement update = Query("UPDATE Files SET Path=?2, FileName=?3 WHERE ID=?1");
    return update.BindInt64(1, fileID).BindText(2, path).BindText(3, devices).StepDone();
}

void CDB::SetFileAlbum(long long fileID, long long albumID) {
    Execute("UPDATE Files SET AlbumID=?2 WHERE ID=?1", {fileID, albumID});
}

// Only the link goes; the file's row and its links to other folders stay.
void CDB::RemoveFileFromFolder(long long fileID, long long folderID) {
    Execute("DELETE FROM FilesToFolders WHERE FileID=?1 AND FolderID=?2", {fileID, folderID});
}

void CDB::RemoveFileFromCriteriaFolders(long long fileID, int criteriaType) {
    if (criteriaType == 0) {
        Execute(
            "DELETE FROM FilesToFolders WHERE FileID=?1 AND FolderID IN (SELECT ID FROM Folders WHERE "
            "Folders.Type=?2)",
            {fileID, 31});
    } else if (criteriaType == 8) {
        // Static playlists (Type 30) are left out: only the user links files to them
        // and nothing would ever link them again, so a rated playlist would lose the
        // very files given its rating, and a file dropped on it would not stay.
        Execute(
            "DELETE FROM FilesToFolders WHERE FileID=?1 AND FolderID IN (SELECT ID FROM Folders WHERE "
            "Parental<>0 AND Type<>30)",
            {fileID});
    } else {
        // No statement for any other type; the SQL layer reports the empty step.
        CDBFuncs::SQLStep(nullptr);
    }
}

// Zero asks for the folders of Type 31, any other value for folders having a criterion of that
// type. Ids are appended, and the result counts those already in the list too.
int CDB::GetFileDynamicFolders(long long fileID, std::vector<long long>& folderIDs, int criteriaType) {
    tsm::db::Statement read =
        Query(criteriaType == 0 ? "SELECT FolderID FROM FilesToFolders WHERE FileID=?1 AND FolderID IN (SELECT ID FROM "
                                  "Folders WHERE Type=?2)"
                                : "SELECT FolderID FROM FilesToFolders WHERE FileID=?1 AND FolderID IN (SELECT "
                                  "FolderID FROM Criteria WHERE Type=?2)");
    // The second parameter is a folder type in one query and a criterion type in the other: 0
    // binds 31, 8 binds 8. As the criteria are only tested with IN, a folder with two matching
    // criteria isn't repeated for it.
    read.BindInt64(1, fileID).BindInt(2, criteriaType == 0 ? 31 : criteriaType);
    while (read.StepRow()) folderIDs.push_back(read.Int64(0));
    return static_cast<int>(folderIDs.size());
}
