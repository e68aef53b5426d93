#pragma once
// The helper database "TesmarinMediaHelper.tsm": the queues through which the
// threads of both programs hand work to each other (files and folders to process,
// criteria items, folder-tree changes, transcodes, streams, online lookups and
// changed containers). Rows that belong to one program carry its side code, 1 for
// the server and 2 for the desktop program, taken from the connection's side flag.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Database/Connection/DBBase.h"
#include "platform/runtime/OleDateTime.h"

class CDBItemToProcess;
class CDBFolderToProcess;
class CDBCriteriaItemToProcess;
class CDBTranscoding;
class CDBStreaming;
class CDBOnlineQueueItem;

class CDBHelper : public CDBBase {
public:
    explicit CDBHelper(bool serverFlag) : CDBBase(serverFlag) {}
    ~CDBHelper();

    static constexpr int kVersion = 143;

    // The calling thread's connection, opened on the databases folder on first use.
    static CDBHelper* GetDB(bool serverFlag);
    static void ReleaseDB(bool all);
    // Closes the parked connections but the `keep` opened first (ConnectionMap::CloseParked).
    static void CloseParkedConnections(size_t keep);

    bool OpenDatabase(std::string folder);
    void CloseDatabase();
    bool CreateDatabase();
    bool CheckVersion();

    // This program's side code in the rows.
    int Side() const { return IsServer() ? 1 : 2; }

    // The time every date written to this file is taken from (local time).
    static tsm::OleDateTime Now();
    // Replaces the clock; an empty function restores the real one.
    static void SetClockForTests(std::function<tsm::OleDateTime()> clock);
    // Makes the next open behave as the first of a new process: the version check
    // and the clean-up of this program's leftover rows run again.
    static void ForgetFirstOpenForTests();
    // For a process that writes into a program's side of the queues without being
    // that program (tsm-add-folder, on the desktop program's side), called before its
    // first open: that open then leaves the side's rows as they are. They are the
    // program's, which may be running (its transcodes, streams and analyses);
    // only the program's own start clears what an earlier run of it left.
    static void LeaveProgramRowsAlone();

    // Files and folders being processed.
    void AddItemToProcessed(const CDBItemToProcess& item);
    void AddItemToProcessed(const CDBFolderToProcess& folder);
    void SetFileProcessed(long long itemId, const std::string& path, long long thumbnailId, int status);
    void DeleteProcessedFile(long long itemId);
    void DeleteFailedItems();
    void SetFolderFileCount(long long folderId, int count);
    void SetFolderCurrentCount(long long folderId, int count);
    void DeleteProcessedFolder(long long folderId);
    void FailInterruptedItems();
    void ResetProcessingItems();
    // Claims one waiting item for the side `side`; leaves `item` as it was when none waits.
    // With a type, the first waiting item of that type (`onlyType`) or of any other
    // (`otherThanType`), for a pool that has room for one kind only.
    void GetNextFileToProcess(std::unique_ptr<CDBItemToProcess>& item, int side, int onlyType = 0,
                              int otherThanType = 0);
    bool GetItemToProcessInfo(long long itemId, std::string& path, int& type, int& subtype, long long& duration);
    int GetItemsToProcess(std::vector<std::unique_ptr<CDBItemToProcess>>& items, int status, int limit);
    void GetItemsInProcess(std::vector<std::unique_ptr<CDBItemToProcess>>& items,
                           std::vector<std::unique_ptr<CDBFolderToProcess>>& folders);
    int GetProcessingFolders(std::vector<std::unique_ptr<CDBFolderToProcess>>& folders);
    bool IsFolderProcessing(long long folderId);
    int GetItemsToProcessCount();
    int GetItemsToProcessTotal();
    int GetProcessingFoldersCount();
    // Whether a row waits or is in processing, a folder is walked, a criteria row
    // waits: the queues' loops ask this on every pass, and a count walks the whole
    // table (thousands of rows during a scan) where this stops at the first.
    bool HasItemsToProcess();
    bool HasProcessingFolders();
    bool HasCriteriaToProcess();
    void GetProcessingProgress(int& total, int& done);
    void GetProcessingCounts(int& video, int& music, int& photo);

    // Criteria items and folder-tree changes.
    void AddItemToProcessed(const CDBCriteriaItemToProcess& item);
    void SetCriteriaProcessed(long long itemId, int status);
    void DeleteProcessedCriteria(long long itemId);
    // Rows taken by a pass that never ended wait again.
    void ResetInterruptedCriteria();
    int GetCriteriaToProcessCount();
    long long GetNextCriteriaToProcess(int& itemType);
    int GetCriteriaItemsToProcess(std::vector<std::unique_ptr<CDBCriteriaItemToProcess>>& items, int status, int limit);
    long long AddFolderToProcess(long long folderId, const std::string& title, long long parentId, int type);
    long long FindFolderToProcess(const std::string& title, long long parentId, int type);
    void GetFoldersToProcess(std::vector<std::unique_ptr<CDBFolderToProcess>>& folders, int limit);
    void DeleteFolderToProcess(long long folderId);

    // Transcodes.
    long long AddTranscoding(const CDBTranscoding& transcoding);
    long long GetTranscodingID(const std::string& path);
    std::string GetTranscodingPath(long long id);
    void GetTranscoding(long long id, std::unique_ptr<CDBTranscoding>& transcoding);
    int GetTranscodings(std::vector<std::unique_ptr<CDBTranscoding>>& transcodings, bool waiting, bool all);
    long long GetNextQueuedTranscodingID();
    long long GetLastStreamedTranscodingID();
    int GetTranscodingCount(int status);
    void SetTranscodingStatus(long long id, int status);
    void SetTranscodingProgress(long long id, long long duration, int fps, int bitrate);
    // Side 0 means both programs; `all` takes every status, otherwise only queued rows.
    void CancelTranscodings(int side, bool all);
    void DeleteTranscoding(long long id);
    void DeleteOwnTranscodings();

    // Streams.
    long long AddStreaming(const CDBStreaming& streaming);
    long long GetStreamingID(long long fileId, long long deviceId);
    void UpdateStreaming(long long id, long long currentByte, long long totalBytes);
    void DeleteStreaming(long long id);
    void DeleteOwnStreamings();
    int GetStreamings(std::vector<std::unique_ptr<CDBStreaming>>& streamings, bool visibleOnly);
    bool IsStreaming(bool visibleOnly);
    void SetStreamingProcessing(bool processing);
    bool IsStreamingProcessing();
    void SetStreamingVisible(long long id, bool visible);
    void SetStreamingPlayCountSet(long long id, bool set);

    // The claim of a streaming-status pass (DBHelperStreamingClaim.cpp): one
    // statement sets Processing on every row unless some row carries it already,
    // so two passes can never both hold it. False when there is no row or another
    // pass holds the claim.
    bool ClaimStreamingRows();

    // Online lookups and changed containers.
    void AddItemToProcessed(const CDBOnlineQueueItem& item);
    bool GetNextOnlineThreadToProcess(std::unique_ptr<CDBOnlineQueueItem>& item, int source, int minimumSeconds);
    int GetOnlineQueueCount();
    void AddUpdateID(long long folderId);
    void GetUpdateIDs(std::vector<long long>& folderIds);
    void DeleteUpdateID(long long folderId);
    void ClearUpdateIDs();

private:
    void CleanUpOwnRows();
    bool RunUpgradeStep(int version);
    // The unique index on Transcoding.TranscodingPath, for files made without it.
    bool AddTranscodingPathIndex();
};
