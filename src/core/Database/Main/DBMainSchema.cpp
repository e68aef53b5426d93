// The schema of a new library file. Table and column order are a contract with
// the row readers, which read by position; the statement texts are kept exactly.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBSchemaSteps.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBLog.h"
#include "core/Records/NaturalSort.h"

namespace {

const char* const kTables[] = {
    "CREATE TABLE Config (Version INTEGER,Logging,ServerName,ServerPort INTEGER,TranscodingMaxSize INTEGER,"
    "TranscodingMaxAge INTEGER,AllowConnection INTEGER,DefaultParental INTEGER,UseOnlyMAC INTEGER,"
    "PlayCountPercent INTEGER,UpdateFoldersWhileStreaming INTEGER,DefaultCodepage INTEGER)",
    "CREATE TABLE Folders (ID INTEGER PRIMARY KEY,Type INTEGER,Subtype INTEGER,ParentID INTEGER,FolderOrder INTEGER,"
    "SortAttribute INTEGER,SortAscending INTEGER,LimitType INTEGER,LimitValue INTEGER,Path,Title,SortTitle,"
    "Description INTEGER,ThumbnailID INTEGER,FileExtensions,UpdateType INTEGER,UpdateFrequency INTEGER,UpdateLast,"
    "Parental INTEGER,ExtraData,ProcessSubfolders INTEGER)",
    "CREATE TABLE Files (ID INTEGER PRIMARY KEY,Type INTEGER,Subtype INTEGER,Path UNIQUE,Title,SortTitle,FileName,"
    "ThumbnailID INTEGER,ContainerID INTEGER,ExtensionID INTEGER,AlbumID INTEGER,FileSize INTEGER,Duration INTEGER,"
    "Bitrate INTEGER,DateAdded INTEGER,DateCreated,DateModified,Description,PlayCount INTEGER,DateLastPlayed,"
    "Rating INTEGER,Parental INTEGER,Year INTEGER,Month INTEGER,TrackOrder INTEGER,Advanced INTEGER)",
    "CREATE TABLE FileStreams (ID INTEGER PRIMARY KEY,FileID INTEGER,Type INTEGER,Codec,CodecID INTEGER,"
    "Width INTEGER,Height INTEGER,Bitrate INTEGER,Level INTEGER,Profile INTEGER,Framerate,AspectRatioNum INTEGER,"
    "AspectRatioDen INTEGER,Flags INTEGER,Flags2 INTEGER,Channels INTEGER,Samplerate INTEGER,SampleFormat INTEGER,"
    "BitsPerPixel INTEGER,Subsampling INTEGER,Compression INTEGER,Rotation INTEGER,PixelFormat INTEGER,"
    "StreamIndex INTEGER,StreamLanguage,FourCCTag,StreamDisposition INTEGER,Description)",
    "CREATE TABLE FilesToFolders (FileID INTEGER,FolderID INTEGER)",
    "CREATE TABLE Thumbnails (ID INTEGER PRIMARY KEY,Data,Hash INTEGER,Origin INTEGER)",
    "CREATE TABLE Metadata (ID INTEGER PRIMARY KEY,DataType INTEGER,Data)",
    "CREATE TABLE MetadataToFiles (DataID INTEGER,FileID INTEGER)",
    "CREATE TABLE ExternalFilesToFiles (ExternalPath,ExternalType INTEGER,FileID INTEGER)",
    "CREATE TABLE Totals (TotalVideos INTEGER,TotalMusic INTEGER,TotalPhotos INTEGER,TotalFolders INTEGER,"
    "TotalDuration INTEGER,TotalSize INTEGER)",
    "CREATE TABLE Criteria (ID INTEGER PRIMARY KEY,FolderID INTEGER,ParentID INTEGER,Type INTEGER,Operand INTEGER,"
    "Value,RelationSibling INTEGER,RelationChild INTEGER,Folders INTEGER)",
    "CREATE TABLE ForcedFile (FileID INTEGER,DeviceID INTEGER,ContainerID,VideoCodecID,VideoIndex INTEGER,"
    "AudioCodecID,AudioIndex INTEGER,SubtitleCodecID,SubtitleIndex INTEGER,AspectRatio INTEGER,Upscale INTEGER,"
    "IsRemuxing INTEGER,AudioSync INTEGER,FrameRate INTEGER,DeviceSystem INTEGER)",
    "CREATE TABLE AuxFileData (FileID INTEGER,DeviceID INTEGER,DataA,DataB,DataC,DataD)",
    "CREATE TABLE Subtitles (ID INTEGER PRIMARY KEY,FileID INTEGER,SubtitleType INTEGER,SubtitleLanguage,"
    "SubtitleFile,SubtitleData)",
    "CREATE TABLE SubtitlesToFiles (FileID INTEGER,SubtitleID INTEGER,DeviceID INTEGER)",
    "CREATE TABLE RemotePlayerFiles (FileID INTEGER,DeviceID INTEGER,FileStatus INTEGER,FileOrder INTEGER)",
    "CREATE TABLE SubtitleSettings (FileID INTEGER,DeviceID INTEGER,SubtitleType INTEGER,SubtitleID INTEGER,"
    "SubtitleCodePage INTEGER,SubtitleSizeType INTEGER,SubtitleSize INTEGER)",
};

// The library totals follow every insert, update and delete of files and folders,
// and deleting a file, folder, criteria node or metadata value takes its links along.
const char* const kTriggers[] = {
    "CREATE TRIGGER UpdateTotalsAddMusic AFTER INSERT ON Files WHEN NEW.Type=10 BEGIN UPDATE Totals SET "
    "TotalMusic=TotalMusic+1, TotalDuration=TotalDuration+NEW.Duration, TotalSize=TotalSize+NEW.FileSize; END",
    "CREATE TRIGGER UpdateTotalsAddVideos AFTER INSERT ON Files WHEN NEW.Type=11 BEGIN UPDATE Totals SET "
    "TotalVideos=TotalVideos+1, TotalDuration=TotalDuration+NEW.Duration, TotalSize=TotalSize+NEW.FileSize; END",
    "CREATE TRIGGER UpdateTotalsAddPhotos AFTER INSERT ON Files WHEN NEW.Type=12 BEGIN UPDATE Totals SET "
    "TotalPhotos=TotalPhotos+1, TotalSize=TotalSize+NEW.FileSize; END",
    "CREATE TRIGGER UpdateTotalsAddFolders AFTER INSERT ON Folders BEGIN UPDATE Totals SET "
    "TotalFolders=TotalFolders+1; END",
    "CREATE TRIGGER UpdateTotalsDeleteMusic AFTER DELETE ON Files WHEN OLD.Type=10 BEGIN UPDATE Totals SET "
    "TotalMusic=TotalMusic-1, TotalDuration=TotalDuration-OLD.Duration, TotalSize=TotalSize-OLD.FileSize; END",
    "CREATE TRIGGER UpdateTotalsDeleteVideos AFTER DELETE ON Files WHEN OLD.Type=11 BEGIN UPDATE Totals SET "
    "TotalVideos=TotalVideos-1, TotalDuration=TotalDuration-OLD.Duration, TotalSize=TotalSize-OLD.FileSize; END",
    "CREATE TRIGGER UpdateTotalsDeletePhotos AFTER DELETE ON Files WHEN OLD.Type=12 BEGIN UPDATE Totals SET "
    "TotalPhotos=TotalPhotos-1, TotalSize=TotalSize-OLD.FileSize; END",
    "CREATE TRIGGER DeleteFiles AFTER DELETE ON Files BEGIN DELETE FROM FilesToFolders WHERE FileID=OLD.ID; "
    "DELETE FROM FileStreams WHERE FileID=OLD.ID; DELETE FROM MetadataToFiles WHERE FileID=OLD.ID; "
    "DELETE FROM ExternalFilesToFiles WHERE FileID=OLD.ID; DELETE FROM AuxFileData WHERE FileID=OLD.ID; "
    "DELETE FROM ForcedFile WHERE FileID=OLD.ID; DELETE FROM Subtitles WHERE FileID=OLD.ID; "
    "DELETE FROM RemotePlayerFiles WHERE FileID=OLD.ID; DELETE FROM SubtitlesToFiles WHERE FileID=OLD.ID; END",
    "CREATE TRIGGER DeleteFolders AFTER DELETE ON Folders BEGIN UPDATE Totals SET TotalFolders=TotalFolders-1; "
    "DELETE FROM FilesToFolders WHERE FolderID=OLD.ID; DELETE FROM Criteria WHERE FolderID=OLD.ID; END",
    "CREATE TRIGGER UpdateTotalsUpdateFiles AFTER UPDATE ON Files BEGIN UPDATE Totals SET "
    "TotalDuration=TotalDuration-OLD.Duration+NEW.Duration, TotalSize=TotalSize-OLD.FileSize+NEW.FileSize; END",
    "CREATE TRIGGER DeleteCriteria AFTER DELETE ON Criteria BEGIN DELETE FROM Criteria WHERE ParentID=OLD.ID; END",
    "CREATE TRIGGER DeleteMetadata AFTER DELETE ON Metadata BEGIN DELETE FROM MetadataToFiles WHERE DataID=OLD.ID; "
    "END",
};

// The files of one type in title order, with their level, so that a page of the
// "all music" kind of container walks the index instead of sorting every file of
// the type. SortTitle itself is carried too: SQLite reads a row for every entry of
// an index whose expression names a column the index does not hold. Added to files
// made before it too; writing Files then needs the collation. The index is only as
// good as the order it was built in: its name carries the collation's version (and
// "s" for the carried title), and an index of another version or form ("Files3",
// "Files3v1") is dropped and built again when a file is opened.
static_assert(kNaturalSortVersion == 1, "a new collation order needs a new name for the title order index");
const char* const kTitleOrderIndexName = "Files3v1s";
const char* const kTitleOrderIndex =
    "CREATE INDEX IF NOT EXISTS Files3v1s ON Files (Type, lower(SortTitle) COLLATE DBNaturalSort, Parental, "
    "SortTitle)";

// Every file in title order, with its level: a folder that holds most of the
// library keeps this order to its members instead of sorting them. Versioned as
// the index above.
const char* const kFolderTitleOrderIndexName = "Files5v1s";
const char* const kFolderTitleOrderIndex =
    "CREATE INDEX IF NOT EXISTS Files5v1s ON Files (lower(SortTitle) COLLATE DBNaturalSort, Parental, SortTitle)";

// Files of one type by title, with their level: the title placeholders' playlists
// count the titles that start with each letter by ranges of it.
const char* const kTitleLetterIndex = "CREATE INDEX IF NOT EXISTS Files4 ON Files (Type, Title, Parental)";

// A folder's members in one range of an index that holds them: without it a folder
// holding most of the library is read by a walk of every link, and an empty one
// (a dynamic playlist) as well.
const char* const kFolderMembersIndex =
    "CREATE INDEX IF NOT EXISTS FilesToFolders3 ON FilesToFolders (FolderID, FileID)";

const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS Folder1 ON Folders (Path)",
    "CREATE INDEX IF NOT EXISTS Folder2 ON Folders (ParentID)",
    "CREATE INDEX IF NOT EXISTS Folder3 ON Folders (ParentID, Path, Title)",
    "CREATE INDEX IF NOT EXISTS Folder4 ON Folders (Type)",
    "CREATE INDEX IF NOT EXISTS Folder5 ON Folders (FolderOrder)",
    "CREATE UNIQUE INDEX IF NOT EXISTS Folder6 ON Folders (ParentID, Title)",
    "CREATE INDEX IF NOT EXISTS Files1 ON Files (Path)",
    "CREATE INDEX IF NOT EXISTS Files2 ON Files (Type)",
    "CREATE INDEX IF NOT EXISTS FileStreams1 ON FileStreams (FileID)",
    "CREATE INDEX IF NOT EXISTS FileStreams2 ON FileStreams (FileID, Type)",
    "CREATE UNIQUE INDEX IF NOT EXISTS FilesToFolders1 ON FilesToFolders (FileID, FolderID)",
    "CREATE INDEX IF NOT EXISTS FilesToFolders2 ON FilesToFolders (FolderID)",
    "CREATE INDEX IF NOT EXISTS Thumbnails1 ON Thumbnails (Hash)",
    "CREATE UNIQUE INDEX IF NOT EXISTS Metadata1 ON Metadata (ID, DataType, Data)",
    "CREATE UNIQUE INDEX IF NOT EXISTS Metadata2 ON Metadata (DataType, Data)",
    "CREATE INDEX IF NOT EXISTS Metadata3 ON Metadata (DataType)",
    "CREATE INDEX IF NOT EXISTS MetadataToFiles1 ON MetadataToFiles (DataID, FileID)",
    "CREATE INDEX IF NOT EXISTS MetadataToFiles2 ON MetadataToFiles (FileID)",
    "CREATE INDEX IF NOT EXISTS ExternalFilesToFiles1 ON ExternalFilesToFiles (ExternalType, FileID)",
    "CREATE INDEX IF NOT EXISTS ExternalFilesToFiles2 ON ExternalFilesToFiles (FileID)",
    "CREATE INDEX IF NOT EXISTS Criteria1 ON Criteria (ParentID)",
    "CREATE UNIQUE INDEX IF NOT EXISTS AuxFileData1 ON AuxFileData (FileID, DeviceID)",
    "CREATE INDEX IF NOT EXISTS Subtitles1 ON Subtitles (FileID)",
    "CREATE INDEX IF NOT EXISTS SubtitlesToFiles1 ON SubtitlesToFiles (FileID)",
    "CREATE UNIQUE INDEX IF NOT EXISTS RemotePlayerFiles1 ON RemotePlayerFiles (FileID, DeviceID)",
    "CREATE INDEX IF NOT EXISTS SubtitleSettings1 ON SubtitleSettings (FileID, DeviceID)",
    kTitleOrderIndex,
    kTitleLetterIndex,
    kFolderTitleOrderIndex,
    kFolderMembersIndex,
};

bool InsertFirstRows(sqlite3* db) {
    tsm::db::Statement config(db, "INSERT INTO Config VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    config.BindInt(1, CDB::kVersion).BindInt(2, 0).BindText(3, "Tesmarin Media").BindInt(4, 53180).BindInt(5, 80);
    config.BindInt(6, 0);
    if (!config.StepDone()) return false;
    return CDBFuncs::SQLExecute(db, "INSERT INTO Totals VALUES(0, 0, 0, 0, 0, 0)") == SQLITE_DONE;
}

}  // namespace

const char* CDB::SchemaStatement(const std::string& name) {
    static const char* const kPrefixes[] = {"CREATE TABLE ", "CREATE TRIGGER ", "CREATE INDEX IF NOT EXISTS ",
                                            "CREATE UNIQUE INDEX IF NOT EXISTS "};
    const auto named = [&](const char* statement) {
        const std::string text = statement;
        for (const char* prefix : kPrefixes)
            if (text.rfind(std::string(prefix) + name + " ", 0) == 0) return true;
        return false;
    };
    for (const char* statement : kTables)
        if (named(statement)) return statement;
    for (const char* statement : kTriggers)
        if (named(statement)) return statement;
    for (const char* statement : kIndexes)
        if (named(statement)) return statement;
    return nullptr;
}

bool CDB::AddLaterIndexes() {
    std::vector<std::string> stale;
    {
        tsm::db::Statement read(m_DB,
                                "SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='Files' AND "
                                "((name='Files3' OR name GLOB 'Files3v*') AND name<>?1 OR name GLOB 'Files5v*' AND "
                                "name<>?2)");
        read.BindText(1, kTitleOrderIndexName).BindText(2, kFolderTitleOrderIndexName);
        while (read.StepRow()) stale.push_back(read.Text(0));
    }
    for (const std::string& name : stale) {
        DB_LOG(INFO, "CDB::AddLaterIndexes", "Rebuilding the title order index %s", name.c_str());
        char* drop = sqlite3_mprintf("DROP INDEX \"%w\"", name.c_str());
        if (drop) CDBFuncs::SQLExecute(m_DB, drop);
        sqlite3_free(drop);
    }
    const char* const later[] = {kTitleOrderIndex, kTitleLetterIndex, kFolderTitleOrderIndex, kFolderMembersIndex};
    if (tsm::db::ExecuteAll(m_DB, later)) return true;
    DB_LOG(WARNING, "CDB::AddLaterIndexes", "Unable to add the browse indexes, pages sort instead");
    return false;
}

bool CDB::CreateTables() {
    if (!tsm::db::SetNewFilePragmas(m_DB)) return false;
    if (!tsm::db::BeginCreation(m_DB)) {
        m_Existed = true;
        return true;
    }
    if (!tsm::db::ExecuteAll(m_DB, kTables) || !InsertFirstRows(m_DB) || !tsm::db::ExecuteAll(m_DB, kTriggers) ||
        !tsm::db::ExecuteAll(m_DB, kIndexes) || !CreateRootFolders())
        return false;
    // Without the transaction (the other program held the file too long) every
    // statement has committed on its own.
    return sqlite3_get_autocommit(m_DB) || tsm::db::CommitCreation(m_DB);
}
