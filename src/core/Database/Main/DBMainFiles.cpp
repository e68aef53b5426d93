// Bringing a file found on disk into the library: the path is checked against the
// library, the file read by the media analysis, and the record inserted with its
// streams, metadata links and folder link. A path is the file's identity and
// compares exactly.
#include <sqlite3.h>
#include <sys/stat.h>

#include <mutex>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Database/Main/DBFileQueue.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBLog.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/FileTime.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

namespace {

// Takes a path through lookup, analysis and insertion, and returns the id of its library row.
// AddFile with a path asks GetFileID first, and only for an unknown path lets ResolveFile fill a
// record, which the other AddFile and InsertFile write. Companion file and queue entries follow
// after that, since they need the new id. The mutex here guards the one piece of process-wide
// state, a replaceable analysis function that AnalyseFile prefers to the helpers.
std::mutex s_AnalysisLock;

// A static inside the function is built on first use, so it is ready even if called while other
// globals are still being constructed. Callers hold s_AnalysisLock.
CDB::FileAnalysis& StandInAnalysis() {
    static CDB::FileAnalysis analysis;
    return analysis;
}

// Setting9 bit: do not read the tags embedded in media files.
constexpr int kSkipEmbeddedMetadata = 0x100;

}  // namespace

// Applies to every CDB of the process. An empty function brings back the analysis by the helpers.
void CDB::SetFileAnalysis(FileAnalysis analysis) {
    std::lock_guard<std::mutex> guard(s_AnalysisLock);
    StandInAnalysis() = std::move(analysis);
}

bool CDB::AnalyseFile(const std::string& path, int kind, bool readMetadata, CDBItemFile* file) {
    // A copy is taken under the lock and called outside it. A long analysis then does not block
    // other threads, and replacing the function meanwhile cannot destroy the one that is running.
    FileAnalysis standIn;
    {
        std::lock_guard<std::mutex> guard(s_AnalysisLock);
        standIn = StandInAnalysis();
    }
    if (standIn) return standIn(*this, path, kind, readMetadata, file);
    // Kind 12 goes to the image helper, every other kind to FFmpeg.
    if (kind == 12) {
        // Stays -1 for images other than JPEG, for which no pixel format is asked.
        int pixelFormat = -1;
        const std::string extension = tsm::path::Extension(path);
        if (tsm::str::EqualsNoCase(extension, ".jpeg") || tsm::str::EqualsNoCase(extension, ".jpg"))
            m_FFmpegHelper->GetFilePixelFormat(path, pixelFormat);
        return m_ImageHelper->GetFileInformation(path, file, pixelFormat, m_Server, readMetadata);
    }
    return m_FFmpegHelper->GetFileInformation(path, readMetadata, file, m_Server);
}

// For a path already in the library only the folder link is added: type and duration keep the
// caller's values, and neither queue gets an item. Returns 0 when the file was not added.
long long CDB::AddFile(const std::string& path, long long folderID, CDBFileQueue* processFiles,
                       CDBCriteriaQueue* processCriteria, int& type, long long& duration,
                       const CDBUpdateFolderSettings& settings) {
    long long id = GetFileID(path);
    if (id > 0) {
        if (folderID > 0) AddFileToFolder(id, folderID);
        return id;
    }
    DB_LOG(INFO, "CDB::AddFile", "Before adding file: %s", path.c_str());
    int specialSubtype = 0;
    int externalType = 0;
    std::string externalPath;
    {
        auto file = std::make_unique<CDBItemFile>();
        if (ResolveFile(path, file.get(), specialSubtype, externalType, externalPath, settings))
            id = AddFile(file.get(), folderID);
        // Copied out before the record is released at the end of this block; the queue below needs
        // both. They are set even when the file was rejected.
        type = file->Type;
        duration = file->Duration;
    }
    if (id < 1) {
        DB_LOG(WARNING, "CDB::AddFile", "File already in database or other error: %s", path.c_str());
        return 0;
    }
    // externalType stays 0 unless ProcessSpecial found a companion file.
    if (externalType != 0) AddExternalFile(id, externalType, externalPath);
    if (processFiles) processFiles->AddItem(id, path, type, specialSubtype, duration, false, settings);
    if (processCriteria) processCriteria->AddItem(id, 0);
    return id;
}

// Fills the record from the name, the file size and the analysis, without writing the file's row.
// False means that the file is not to be added.
bool CDB::ResolveFile(const std::string& path, CDBItemFile* file, int& specialSubtype, int& externalType,
                      std::string& externalPath, const CDBUpdateFolderSettings& settings) {
    std::string baseName = path;
    tsm::path::StripPath(baseName);
    const std::string extension = tsm::path::Extension(baseName);
    if (extension.empty()) return false;
    // "/v/Film.MKV" is first cut to "Film.MKV" and then to "Film", which serves as title, sort
    // title and file name. The extension ".MKV" keeps its dot for the list checks and is stored as
    // "mkv".
    baseName.resize(baseName.size() - extension.size());

    file->Path = path;
    file->Title = baseName;
    file->SortTitle = file->Title;
    file->FileName = baseName;

    // Only regular files: the analysis would block forever on a FIFO.
    struct stat info;
    // stat follows symbolic links, so a link to a regular file is accepted and the size is that of
    // its target.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    file->FileSize = static_cast<long long>(info.st_size);

    std::string value = extension;
    tsm::str::Trim(value, ".");
    file->Extension = tsm::str::ToLowerAscii(value);

    // The order of the checks decides when lists overlap: images come first, and an extension in
    // both the video and the audio list counts as video, kind 11.
    if (CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_ImageExtensions))
        return AnalyseFile(path, 12, settings.Setting6, file);
    if (CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_VideoExtensions) ||
        CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_AudioExtensions))
        return AnalyseFile(path, CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_VideoExtensions) ? 11 : 10,
                           (settings.Setting9 & kSkipEmbeddedMetadata) == 0, file);

    // Reached only by extensions in none of the three lists. The whole name is put together again
    // because the special type is judged by more than the extension.
    specialSubtype = CDBFuncs::GetSpecialFileType(baseName + extension);
    if (specialSubtype == 0) {
        DB_LOG(INFO, "CDB::ResolveFile", "Extension not included in processing: %s", extension.c_str());
        return false;
    }
    if (ProcessSpecial(path, specialSubtype, file, externalType, externalPath)) return true;
    DB_LOG(SEVERE, "CDB::ResolveFile", "Failed to process special file: %s", path.c_str());
    return false;
}

long long CDB::AddFile(CDBItemFile* file, long long folderID) {
    // One commit for the row and everything hung on it, instead of one per
    // statement; other connections then never see the row without its links.
    const bool transaction = sqlite3_get_autocommit(m_DB) && BeginTransaction();
    const long long id = InsertFile(file, folderID);
    // Ends only a transaction begun here. Inside a caller's transaction autocommit is off, so the
    // rows join that one and become visible with its commit.
    if (transaction) EndTransaction();
    return id;
}

// Writes the row, then the streams and links that need its id. When the insert fails, none of
// those are written and the record's ID is returned as it came in.
long long CDB::InsertFile(CDBItemFile* file, long long folderID) {
    const long long added = tsm::FileTimeNow();
    int rc;
    {
        tsm::db::Statement insert = Query(
            "INSERT INTO Files VALUES(NULL, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
            "?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25)");
        insert.BindInt(1, file->Type).BindInt(2, file->Subtype).BindText(3, file->Path).BindText(4, file->Title);
        insert.BindText(5, file->SortTitle).BindText(6, file->FileName).BindInt64(7, file->ThumbnailID);
        // The three values are created before the insert, also when it then fails.
        file->ContainerID = SetMetadata(23, file->Container);
        file->ExtensionID = SetMetadata(2, file->Extension);
        file->AlbumID = SetMetadata(6, file->Album);
        insert.BindInt64(8, file->ContainerID).BindInt64(9, file->ExtensionID).BindInt64(10, file->AlbumID);
        insert.BindInt64(11, file->FileSize).BindInt64(12, file->Duration).BindInt(13, file->Bitrate);
        insert.BindInt64(14, added).BindDouble(15, file->DateCreated.Value());
        insert.BindDouble(16, file->DateModified.Value()).BindText(17, file->Description);
        insert.BindInt(18, file->PlayCount).BindDouble(19, file->DateLastPlayed.Value()).BindInt(20, file->Rating);
        insert.BindInt(21, file->Parental).BindInt(22, file->Year).BindInt(23, file->Month);
        insert.BindInt(24, file->TrackOrder).BindInt(25, file->Advanced);
        rc = insert.Step();
        // Read directly after the step, because later inserts on the connection change the last
        // row id.
        if (rc == SQLITE_DONE) file->ID = insert.InsertedRowId();
    }
    if (rc != SQLITE_DONE) {
        DB_LOG(SEVERE, "CDB::AddFile", "Error adding file (%d): %s", rc, file->Path.c_str());
        return file->ID;
    }

    for (const CDBStreamList* streams : {&file->VideoStreams, &file->AudioStreams, &file->SubtitleStreams})
        for (const auto& stream : *streams) AddStream(file->ID, stream.get());
    // These three values are held twice, as columns of the row and as links like the multi-valued
    // lists below. An id of 0 or less has nothing to link.
    for (long long dataID : {file->ContainerID, file->ExtensionID, file->AlbumID})
        if (dataID > 0) AddMetadataToFile(file->ID, dataID);
    // The number beside each list is the data type under which SetMetadata files its values.
    const std::pair<const CDBMetadataList*, int> lists[] = {
        {&file->Artists, 4}, {&file->AlbumArtists, 5}, {&file->Authors, 15}, {&file->Genres, 3}, {&file->Studios, 16}};
    for (const auto& [list, dataType] : lists)
        for (const auto& value : *list) {
            if (value->Data.empty()) continue;
            const long long dataID = SetMetadata(dataType, value->Data);
            if (dataID > 0) AddMetadataToFile(file->ID, dataID);
        }
    if (folderID > 0) AddFileToFolder(file->ID, folderID);
    return file->ID;
}

// Gives 0 for an unknown path, which is why callers test for an id above 0.
long long CDB::GetFileID(const std::string& path) {
    tsm::db::Statement lookup = Query("SELECT ID FROM Files WHERE Path=?1");
    return lookup.BindText(1, path).StepRow() ? lookup.Int64(0) : 0;
}

void CDB::AddFileToFolder(long long fileID, long long folderID) {
    // With OR IGNORE a link that would break a uniqueness rule is skipped and the step still ends
    // normally, so adding a file again is not logged as an error.
    tsm::db::Statement insert = Query("INSERT OR IGNORE INTO FilesToFolders VALUES(?1, ?2)");
    if (!insert.BindInt64(1, fileID).BindInt64(2, folderID).StepDone())
        DB_LOG(SEVERE, "CDB::AddFileToFolder", "Cannot add file %lld to playlist %lld", fileID, folderID);
}
