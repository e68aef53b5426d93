#pragma once
// The media library database "TesmarinMediaMain.tsm": each thread of both
// programs reaches it through a CDB of its own (GetDB), which opens, creates or
// checks the file and runs every library query on the thread's connection.

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/ListingPatch.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBCriteria.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBListedFiles.h"

class CDBFileQueue;
class CDBDevice;
struct CDBRemotePlayerFile;
class CDBCriteriaQueue;
class CDBUpdateFolderSettings;
class CDBForcedFile;
class SearchQuery;

class CDB : public CDBBase {
public:
    // The schema version this program writes and reads.
    static constexpr int kVersion = 143;

    explicit CDB(bool serverFlag) : CDBBase(serverFlag) {}
    ~CDB();

    // The calling thread's connection, opened on first use. A failed open is
    // handed back too, with no connection, so its statements fail and are logged;
    // the next call tries again.
    static CDB* GetDB(bool serverFlag);
    // Closes the calling thread's connection, or every thread's (which also empties
    // the default-folder table; for the end of the program).
    static void ReleaseDB(bool all);
    // Closes the parked connections but the `keep` opened first (ConnectionMap::CloseParked).
    static void CloseParkedConnections(size_t keep);
    // The threads that answer renderers read the main file through a memory map:
    // listings walk large parts of the indexes, and the mapped pages are shared by
    // every such thread's connection where each page cache would copy them. The
    // library's threads read through their page caches instead: every page a map
    // touches, and the kernel maps the cached pages around each one it reads, stays
    // counted against the process while the map lives. While the library is being
    // written (a commit of this process shortly before) they read through their page
    // caches too: every commit would cost them the whole map.
    static void MapFileOnThisThread();
    // How long after a commit they go without the map (2 s; tests change it).
    static void SetMapQuietTime(long long milliseconds);

    bool OpenDatabase(std::string folder);
    void CloseDatabase();
    bool CreateTables();
    // Accepts the current version and refuses newer, older and foreign files; an
    // accepted file gets the indexes it lacks.
    bool CheckVersion();
    // Indexes of ours that files from before them lack; a file without them still works.
    bool AddLaterIndexes();

    // Rows into records; the statement selects all columns of the table in order.
    bool ReadFileRow(const tsm::db::Statement& statement, CDBItemFile* file);
    bool ReadFolderRow(const tsm::db::Statement& statement, CDBItemFolder* folder);

    // Criteria trees of dynamic folders.
    bool ReadCriteriaRow(const tsm::db::Statement& statement, CDBCriteria* node);
    int GetFolderCriteria(CDBCriteriaList& list, CDBItemFolder* folder);
    void LoadCriteriaChildren(CDBCriteria* node);
    // Every criteria folder but the dynamic playlists, with only the top-level nodes
    // of that field (0 = any); returns the number of folders in the map.
    int GetAllCriteria(std::map<long long, CDBCriteriaList>& criteria, int fieldCode);
    void AddFolderCriteria(const CDBCriteriaList& list, long long folderID);
    long long AddCriteria(const CDBCriteria* node, long long folderID, long long parentID, bool firstOfChain);
    void DeleteFolderCriteria(long long folderID);
    long long GetCriteriaID(long long folderID, long long parentID, int fieldCode, int operatorCode);

    // The first library tree and the ready-made criteria folders.
    bool CreateRootFolders();
    long long CreateDefaultFolder(int number, long long parentID, const std::string& title,
                                  const std::string& description);

    // Folders.
    long long AddFolder(CDBItemFolder* folder, CDBFileQueue* processFiles, bool noQueue);
    long long InsertFolder(int type, long long parentID, int folderOrder, int sortAttribute, bool sortAscending,
                           const std::string& title, const std::string& description, int subtype, int limitType,
                           long long limitValue, const std::string& path);
    int GetNextFolderOrder(long long parentID);
    bool GetRootFolder(std::unique_ptr<CDBItemFolder>& root);
    // Every folder but the root, by parent id, each list in folder order; returns
    // the number of parents.
    int LoadFolderTree(std::map<long long, CDBItemFolderList>& tree, int& count);
    void GetDiskFoldersAndFiles(CDBItemFolderList& folders, CDBItemFileList& files);
    // Every child folder and file of the folder, as the folder lists them; returns
    // the number of files.
    int GetFolderContents(long long folderID, CDBItemFolderList& folders, CDBItemFileList& files);
    // Child folder and file counts; a dynamic playlist counts with its stored
    // query of that parental level.
    void GetItemChildrenCount(CDBItemFolder* folder, int parentalLevel = 0);

    long long GetFolderIDByTitle(const std::string& title, long long parentID);
    long long GetFolderIDByPath(const std::string& path, const std::string& title, long long parentID);
    long long GetFolderIDBySubtype(int subtype);
    void GetDefaultFolderIDs(std::list<long long>& ids, int number);
    bool IsDynamicPlaylist(long long folderID);
    int GetFolderParental(long long folderID);
    int GetChildFolderIDs(long long folderID, std::vector<long long>& ids);
    void GetFolderFileIDs(long long folderID, std::list<long long>& ids);
    bool IsFileInFolder(long long fileID, long long folderID);
    void GetFolderContentIDs(long long folderID, std::vector<long long>& folders,
                             std::map<long long, long long>& files);

    void SetFolderParent(long long folderID, long long parentID);
    void SetFolderTitle(long long folderID, const std::string& title);
    void SetFolderParental(long long folderID, int level);
    void SetFolderExtraData(long long folderID, int value);
    void SetParentalFolderTitle(int level, const std::string& title);
    // False when nothing was stored: a Type without editable fields, or a title a
    // sibling bears already (the index on parent and title refuses it).
    bool UpdateFolder(const CDBItemFolder* folder);
    void ShuffleFolderFiles(long long folderID);
    void DeleteFolder(long long folderID, bool deleteFolder, bool deleteDiskOnlyFiles, bool deleteAllFiles);

    // Browse and search: one page of a container as a renderer may see it (its
    // parental level applies; a null device sees everything). Child folders come
    // before files; `total` counts every child the device may see.
    void GetItemChildren(long long folderID, CDBItemFolderList& folders, CDBItemFileList& files, unsigned& total,
                         unsigned startIndex, unsigned count, const CDBDevice* device);
    // The desktop's media list reads a large folder's files without their streams
    // and metadata (but with container and album names), and reads those only for
    // the rows it shows. Off: GetItemChildren and the listings read files whole.
    void SetListDetails(bool details) { m_ListDetails = details; }
    // The desktop's media list: the children of a folder as GetItemChildren lists
    // them for a renderer without a parental level, its files as light rows (no
    // streams or metadata: ReadFileDetails reads those for the rows shown).
    void GetItemChildRows(long long folderID, CDBItemFolderList& folders, CDBListedFiles& files, unsigned& total);
    // Streams and/or metadata of files read without them, in one pass each; false when a read failed.
    bool ReadFileDetails(const std::vector<CDBItemFile*>& files, bool streams = true, bool metadata = true);
    // The artists, genres and creators of these files as plain texts, one call a
    // value, in no set order: what a text filter needs, without the metadata lists.
    bool ReadFilePeopleTexts(const std::vector<long long>& fileIDs,
                             const std::function<void(long long fileID, std::string_view text)>& add);
    // A container named by an object id: a library folder reached through a special
    // container, a fixed container id, or the root searched by class. Returns the
    // number of records in both lists; `containerClass` is set only for the
    // containers that have one.
    int GetItems(const std::string& objectID, CDBItemFolderList& folders, CDBItemFileList& files, unsigned& total,
                 unsigned startIndex, unsigned count, const CDBDevice* device, std::string& containerClass,
                 const std::string& searchCriteria);
    // One page of the files a Search's query selects (count 0: to the end); `total`
    // counts them all. Returns the number of records appended.
    int SearchFiles(const SearchQuery& query, CDBItemFileList& files, unsigned& total, unsigned startIndex,
                    unsigned count);
    // True also when no file has the id (`file` is then left as it was).
    bool GetItemFile(long long fileID, std::unique_ptr<CDBItemFile>& file);
    // False when the folder does not exist; with `counts` its child counts for the device.
    bool GetItemFolder(long long folderID, std::unique_ptr<CDBItemFolder>& folder, bool counts,
                       const CDBDevice* device);
    void GetItemChildrenCount(CDBItemFolder* folder, const CDBDevice* device);
    // Whether the device's listings show the folder: its own parental level, and for
    // a criteria folder's value folder, a file in it the level lets through. False
    // also when the folder does not exist.
    bool IsFolderShown(long long folderID, const CDBDevice* device);

    // Listings of one folder's children, paged (count 0: all). With `skip` a record
    // whose path the list already holds is dropped. Each returns the list's size.
    int GetItemsFolders(long long folderID, CDBItemFolderList& folders, unsigned startIndex, unsigned count,
                        const CDBDevice* device, bool skip);
    int GetItemsFiles(long long folderID, CDBItemFileList& files, unsigned startIndex, unsigned count,
                      const CDBDevice* device, bool skip);
    // The files of a dynamic playlist through its stored query, never past its limit.
    int GetItemsFiles(const CDBItemFolder* folder, CDBItemFileList& files, unsigned startIndex, unsigned count,
                      const CDBDevice* device);
    // Every file of the chosen media kinds (music of subtype 18 never).
    void GetItemsFiles(CDBItemFileList& files, bool video, bool music, bool photo);
    void GetDynamicFolders(CDBItemFolderList& folders);
    // Watched disk folders and playlist folders due for a periodic update, or with
    // `live` those updated live.
    void GetFoldersToUpdate(CDBItemFolderList& folders, bool live, bool force);
    void SetFolderUpdateLast(long long folderID, double date);

    // Container update ids: the folders a file shows in, and a folder's object id.
    void GetFileFolderIDs(long long fileID, std::list<long long>& folderIDs);
    void GetFolderObjectID(long long folderID, std::string& objectID);

    // Renderer play queues (RemotePlayerFiles): one entry per file and renderer.
    void AddRemotePlayerFile(long long fileID, long long deviceID, int order);
    int GetNextRemotePlayerFileOrder(long long deviceID);
    int GetRemotePlayerFileOrder(long long deviceID, long long fileID);
    void SetRemotePlayerFileOrder(long long fileID, long long deviceID, int order);
    void SetRemotePlayerFileStatus(long long fileID, long long deviceID, int status);
    // File id 0: the renderer's whole queue; device id 0: the file in every queue.
    void DeleteRemotePlayerFiles(long long fileID, long long deviceID);
    bool ReadRemotePlayerFileRow(const tsm::db::Statement& statement, CDBRemotePlayerFile* entry);
    int GetRemotePlayerFiles(long long deviceID, std::list<std::unique_ptr<CDBRemotePlayerFile>>& entries);
    int GetRemotePlayerFilesOfDevices(const std::list<long long>& deviceIDs,
                                      std::list<std::unique_ptr<CDBRemotePlayerFile>>& entries);
    // The entry after (or before) the current file, wrapping at the ends; the first
    // entry when the current file is not queued. `currentOrder` is the current file's position.
    void GetAdjacentRemotePlayerFile(long long deviceID, std::unique_ptr<CDBItemFile>& file, long long currentFileID,
                                     bool forward, long long& fileID, int& currentOrder);
    void ShuffleRemotePlayerFiles(long long deviceID);
    void ResetRemotePlayerFiles();

    // Files: a Files row with its streams, metadata links and folder links. A path is
    // the file's identity and compares exactly: two names that differ only in case
    // are two files on Linux.
    // Adds a file found on disk (or only links it when the path is known) and queues
    // a new one for analysis and for its dynamic folders; 0 when nothing was added.
    long long AddFile(const std::string& path, long long folderID, CDBFileQueue* processFiles,
                      CDBCriteriaQueue* processCriteria, int& type, long long& duration,
                      const CDBUpdateFolderSettings& settings);
    // Inserts a complete record with its streams and links, committed together
    // (unless the caller has a transaction open); the new id, 0 when the insert failed.
    long long AddFile(CDBItemFile* file, long long folderID);
    bool ResolveFile(const std::string& path, CDBItemFile* file, int& specialSubtype, int& externalType,
                     std::string& externalPath, const CDBUpdateFolderSettings& settings);
    long long GetFileID(const std::string& path);
    // True also when no file has the path (`file` is then left as it was).
    bool GetItemFile(const std::string& path, std::unique_ptr<CDBItemFile>& file);
    void AddFileToFolder(long long fileID, long long folderID);
    // Merges newly read values into the stored file (new links, changed scalars).
    void UpdateFileMetadata(long long fileID, const CDBItemFile* values);
    void UpdateFile(const CDBItemFile* file);
    // Removes the file with its rows and its transcoded copies (after cancelling
    // the transcodes that write them).
    void DeleteFileFromDB(long long fileID);
    // How often and how far apart a transcoded copy that resists deletion is tried
    // again before it is left on disk; tests shorten it.
    struct CopyDeleteRetries {
        int retries = 2000;
        int pauseMs = 50;
    };
    static CopyDeleteRetries& TranscodedCopyRetries();
    int GetFileType(long long fileID);
    void GetFileTypeAndDuration(long long fileID, int& type, int& subtype, long long& duration);
    long long GetFileThumbnailID(long long fileID);
    // The stored creation date (its OLE value), 0 when none or no such file.
    double GetFileDateCreated(long long fileID);
    void GetFilePathAndTitle(long long fileID, std::string& path, std::string& title);
    int GetAllFileIDs(std::vector<long long>& ids);
    int GetFileParental(long long fileID);
    void SetFileRating(long long fileID, int rating);
    void SetFileParental(long long fileID, int level);
    // False when the row is missing or the path is refused (another row holds it).
    bool SetFilePath(long long fileID, const std::string& path);
    // A captured stream's address and device field; false when the library refuses
    // the path (another file has it).
    bool SetFileEndpoint(long long fileID, const std::string& path, const std::string& devices);
    // The album a file's row names (0 for none); its link is kept apart.
    void SetFileAlbum(long long fileID, long long albumID);
    void RemoveFileFromFolder(long long fileID, long long folderID);
    // Criteria type 0: every dynamic folder; 8: every folder with a parental level.
    void RemoveFileFromCriteriaFolders(long long fileID, int criteriaType);
    int GetFileDynamicFolders(long long fileID, std::vector<long long>& folderIDs, int criteriaType);

    // What reads a media file into a new record (type, media columns, streams and,
    // when asked, tags): the analysis classes, unless a test or a benchmark stands
    // in for them. `kind` is the list the extension belongs to (12 image, 11 video,
    // 10 audio); a DVD title's VOB file comes as 11 without metadata.
    using FileAnalysis =
        std::function<bool(CDB& db, const std::string& path, int kind, bool readMetadata, CDBItemFile* file)>;
    // An empty function restores the analysis classes.
    static void SetFileAnalysis(FileAnalysis analysis);

    // Metadata values: one row per text of a kind, shared by the files linked to it.
    // Texts compare ignoring ASCII case.
    long long SetMetadata(int dataType, const std::string& value);
    long long GetMetadataID(int dataType, const std::string& value);
    std::string GetMetadataValue(long long id);
    int GetMetadataList(int dataType, CDBMetadataList& list);
    void AddMetadataToFile(long long fileID, long long dataID);
    void RemoveMetadataFromFile(long long fileID, long long dataID);
    bool GetItemMetadata(CDBItemFile* file);
    // The files linked to a value; -1 when the read failed (a count alone cannot say).
    int GetFilesWithMetadata(long long dataID, std::vector<long long>& fileIDs);
    // These three answer whether their statement ran, so that a caller holding a
    // transaction can roll it back.
    bool UpdateMetadataValue(long long id, const std::string& value);
    bool ReplaceMetadataLinks(long long oldID, long long newID);
    bool DeleteMetadata(long long id);
    // Leaves one link per file to the value: after links of another value were moved
    // to it, a file that held both would otherwise list the value twice.
    bool RemoveDuplicateMetadataLinks(long long dataID);
    void DeleteEmptyMetadata();

    // Streams of a file.
    bool AddStream(long long fileID, const CDBStream* stream);
    bool GetItemStreams(CDBItemFile* file);
    void GetStream(long long streamID, std::unique_ptr<CDBStream>& stream);
    void GetItemStreamsByType(long long fileID, CDBStreamList& streams, int type);
    void DeleteStream(long long streamID);
    void UpdateStreamInfo(long long streamID, const std::string& description, const std::string& language);
    std::unique_ptr<CDBStream> ReadStreamRow(const tsm::db::Statement& statement);
    void AddStreamToFile(std::unique_ptr<CDBStream> stream, CDBItemFile* file);
    // One metadata value (ID, DataType, Data from `firstColumn` on) into the file's record.
    void AddMetadataRow(const tsm::db::Statement& read, int firstColumn, CDBItemFile* file);

    // Library totals (kept by the triggers), play counts and DVD title entries.
    void GetTotals(int& videos, int& photos, int& music, int& folders, long long& duration, long long& size);
    void IncrementPlayCount(long long fileID);
    void ResetPlayCount(long long fileID);
    void ResetAllPlayCounts();
    bool ProcessSpecial(const std::string& path, int subtype, CDBItemFile* file, int& externalType,
                        std::string& externalPath);

    // Companion files of a library file (subtitle, metadata and DVD index files).
    void AddExternalFile(long long fileID, int type, const std::string& path);
    void GetExternalFile(long long fileID, int type, std::string& path);
    int GetExternalFiles(long long fileID, std::list<std::unique_ptr<CDBExternalFile>>& files);
    void DeleteExternalFile(long long fileID, const std::string& path);
    void DeleteExternalFilesByPrefix(long long fileID, const std::string& prefix);

    // Forced transcoding formats and bookmarks, per file and renderer. `burnInOnly`
    // narrows to rows whose subtitles are burnt in ("libass").
    void AddForcedFile(const CDBForcedFile& forced);
    void GetForcedFile(CDBForcedFile& forced);
    bool HasForcedFile(long long fileID, long long deviceID, bool burnInOnly);
    int GetForcedFilesOfFile(long long fileID, std::list<std::unique_ptr<CDBForcedFile>>& list);
    int GetForcedFilesOfDevice(long long deviceID, std::list<std::unique_ptr<CDBForcedFile>>& list, bool burnInOnly);
    void DeleteForcedFile(const CDBForcedFile& forced);
    void DeleteForcedFiles(long long fileID, long long deviceID, bool burnInOnly);
    void DeleteForcedFilesOfFile(long long fileID);
    void ReadForcedFileRow(const tsm::db::Statement& statement, CDBForcedFile* forced);
    void SetAuxFileData(long long fileID, long long deviceID, const std::string& dataA, const std::string& dataB,
                        const std::string& dataC, const std::string& dataD);
    void GetAuxFileData(long long fileID, long long deviceID, std::string& dataA, std::string& dataB,
                        std::string& dataC, std::string& dataD);

    // Pictures (Thumbnails), stored once and pointed to by a folder's or file's
    // ThumbnailID. Origin 1 marks a picture to keep (taken from the media file or
    // chosen by the user), 0 one found or made automatically.
    bool GetThumbnailImage(long long thumbnailID, std::unique_ptr<unsigned char[]>& data, unsigned& size);
    long long AddThumbnailImage(const unsigned char* data, int size, int origin);
    // A folder or file type picks the table; 0 removes the link. Other types are logged.
    void SetItemThumbnail(long long itemID, int itemType, long long thumbnailID);
    // Leaves the ids that point to the picture; callers clear them.
    void DeleteThumbnail(long long thumbnailID);
    int GetFileThumbnailOrigin(long long fileID);
    // The cover of a folder on disk (metadata files naming one, then the usual
    // picture names, then a metadata package's cover) as a JPEG thumbnail; false
    // when there is none or it cannot be made.
    bool FindFolderThumbnail(const std::string& path, std::unique_ptr<unsigned char[]>& data, unsigned& size);
    // Stores the folder's cover with origin 0; its id, 0 when none was found.
    long long AddFolderThumbnail(const std::string& path);

    // Subtitle tracks of a file, converted to ASS text, keyed by their source (see
    // DBMainSubtitles.cpp), and the track chosen per file and renderer (device 0:
    // all renderers; subtitle id 0: chosen automatically, below 0: burning off).
    void AddSubtitle(long long fileID, int type, const std::string& language, const std::string& key, const char* data,
                     int length);
    void DeleteSubtitle(long long fileID, const std::string& key);
    // Every track whose key starts with the prefix, exactly.
    void DeleteSubtitlesByPrefix(long long fileID, const std::string& prefix);
    long long GetSubtitleID(long long fileID, const std::string& key);
    int GetSubtitles(long long fileID, std::list<std::unique_ptr<CDBSubtitle>>& subtitles);
    bool GetSubtitle(long long subtitleID, std::unique_ptr<CDBSubtitle>& subtitle);
    // Without data (or with length 0) only the language changes.
    void UpdateSubtitle(long long subtitleID, const std::string& language, const char* data, int length);
    void ReadSubtitleRow(const tsm::db::Statement& row, CDBSubtitle* subtitle);
    void SetDeviceSubtitle(long long fileID, long long deviceID, long long subtitleID);
    long long GetDeviceSubtitle(long long fileID, long long deviceID);
    // The files whose choice for the device burns no subtitles in (a negative track).
    std::vector<long long> GetFilesWithDeviceSubtitleOff(long long deviceID);
    void DeleteDeviceSubtitle(long long fileID, long long deviceID, long long subtitleID);

private:
    bool m_ListDetails = true;
    void MapFile(bool mapped);

    tsm::db::Statement Query(const char* sql) { return tsm::db::Statement(m_Statements, m_DB, sql); }
    // Runs a statement that binds only the given ids (?1, ?2 ...) and returns no rows;
    // false when it did not run to its end.
    bool Execute(const char* sql, std::initializer_list<long long> ids);
    // The id of the first row of a query that binds only the given ids.
    long long QueryID(const char* sql, std::initializer_list<long long> ids);
    std::unique_ptr<CDBItemFolder> LoadFolder(const tsm::db::Statement& statement);
    std::unique_ptr<CDBCriteria> LoadCriteriaNode(const tsm::db::Statement& statement);
    long long CreateTitleFolders(int kind, long long parentID, const std::string& title,
                                 const std::string& description);

    // Reads the Files row the query selects with its streams and metadata (the
    // loads by path and by id); true also when no row comes.
    bool LoadItemFile(tsm::db::Statement& query, std::unique_ptr<CDBItemFile>& file);
    // The creating statement of a table, trigger or index of a new file, by name.
    static const char* SchemaStatement(const std::string& name);
    // The insert of AddFile by record, inside the transaction AddFile gives it.
    long long InsertFile(CDBItemFile* file, long long folderID);
    // The id of a value stored with exactly this text.
    long long GetMetadataIDExact(int dataType, const std::string& value);
    // The analysis of one media file, through the stand-in when one is set.
    bool AnalyseFile(const std::string& path, int kind, bool readMetadata, CDBItemFile* file);
    // One upgrade step from `from` to `to`; false when it failed (the file keeps `from`).
    bool RunUpgradeStep(int from, int to);

    // Browse helpers. A listed file gets its streams (or is dropped, logged), then
    // the skip rule, then its metadata (a failure logged, the file kept).
    void AppendListedFile(std::unique_ptr<CDBItemFile> file, CDBItemFileList& files, bool skip);
    // A listed folder's row with its criteria; its counts come afterwards, from
    // CountListedFolders once the listing's statement is done (a count read while
    // it is still stepped would come from the listing's snapshot).
    std::unique_ptr<CDBItemFolder> ReadListedFolder(const tsm::db::Statement& row);
    void CountListedFolders(CDBItemFolderList::iterator from, CDBItemFolderList& folders, const CDBDevice* device);
    // Runs a query of whole Files rows and appends the records; with `skip` known paths are dropped.
    void ListFiles(tsm::db::Statement& statement, CDBItemFileList& files, bool skip);
    // Appends one page (count 0: to the end) of the files whose ordered ids the
    // query gives; the ids come from the process's browse cache. Returns how many
    // ids the query gives in all.
    size_t ListFilePage(const std::string& idQuery, const std::vector<std::pair<int, long long>>& params,
                        unsigned startIndex, unsigned count, CDBItemFileList& files, bool skip);
    bool ReadDetails(const std::string& idArray, const std::function<CDBItemFile*(long long)>& fileOf,
                     bool& streamsRead, bool streams = true, bool metadata = true);
    void ListFileIds(const std::vector<long long>& ids, unsigned startIndex, unsigned count, CDBItemFileList& files,
                     bool skip);
    // ListFileIds while GetItemChildRows lists: the page as light rows, each file once.
    void ListFileRows(const std::vector<long long>& ids, unsigned startIndex, unsigned count, CDBListedFiles& files);
    CDBListedFiles* m_ListedRows = nullptr;
    // The files of a folder that holds a large part of the library, in natural
    // title order and filtered by the level, taken from the library's title order
    // and the folder's members instead of sorting them; null for a folder ordered
    // otherwise or small enough to sort.
    std::shared_ptr<const std::vector<long long>> TitleOrderedFolderFiles(long long folderID, int level);
    // Every link of folder ?1 (ListingPatch.h).
    static constexpr const char* kFolderMembers = tsm::db::ListingPatch::kFolderLinks;
    // One page of a dynamic playlist through its stored query; returns how many
    // files the playlist holds for the renderer (its limit applied).
    size_t ListPlaylistPage(const CDBItemFolder* folder, CDBItemFileList& files, unsigned startIndex, unsigned count,
                            const CDBDevice* device);

    tsm::db::StatementCache m_Statements;
    bool m_FileMapped = false;
};
