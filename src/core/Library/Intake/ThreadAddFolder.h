#pragma once
// A walk of one library disk folder (its "|"-separated disk paths): it stores new
// media files and subfolders, links known files to their folders, queues files
// for analysis, starts the import of playlist files, and in an update walk
// removes what vanished from disk. Three modes: a first add (stores everything),
// a counting walk (only counts the media files for the progress display) and an
// update walk (maintenance). Each walk is a thread of its own that deletes itself
// when done; it is listed in the file queue while it runs.
//
// A directory that cannot be read is not a directory that is empty: nothing the
// library knows under it is removed, whatever the switches say.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Database/Main/DBFileQueue.h"
#include "core/Library/Intake/DetachedThread.h"
#include "core/Library/Intake/DirectoryListing.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Event.h"

class CDB;
class CDBHelper;
class CDBCriteriaQueue;
class CThreadProcessFiles;
class CThreadProcessFolders;
class CThreadWatchMutex;

class CThreadAddFolder : public CDetachedThread {
public:
    CThreadAddFolder(const std::string& paths, const std::string& extensions, long long folderID, bool serverFlag,
                     bool countFlag, CThreadProcessFiles* files, CThreadProcessFolders* folders,
                     CDBCriteriaQueue* criteria, CThreadWatchMutex* watcher, bool maintenance,
                     const CDBUpdateFolderSettings& settings, bool processSubfolders);
    ~CThreadAddFolder() override;

    int Start();
    void SetQuit();
    bool IsQuitting() const { return m_Quit.load(); }
    // True when the walk ended within the time.
    bool WaitDone(int timeoutMs) { return m_Done.Wait(timeoutMs); }
    // Both under the file queue's folder-thread lock, so that a request for one more
    // pass is either taken by the walk or refused, never lost while it ends.
    // Asks for one more pass; false when the walk has made its last one.
    bool SetRunAgain();
    // True when no further pass is due: the walk takes no more requests then.
    bool EndPasses();

    long long GetFolderID() const { return m_FolderID; }
    int GetItemCount() const { return m_ItemCount; }

    // `names` holds the lower-cased names of the file's directory.
    bool IsMediaFile(const std::string& name) const;
    bool IsCoverImage(const std::string& name, const std::unordered_set<std::string>& names) const;

protected:
    void Run() override;

private:
    // What the library code hands to the queues while a batch of files is stored in
    // one transaction: kept until the batch is committed, so that no queue ever
    // names a file that a kill could still roll back.
    class CDeferredQueues : public CDBFileQueue, public CDBCriteriaQueue {
    public:
        void AddFolder(long long folderID, const std::string& path, int fileCount, long long parentID,
                       int actionType) override;
        void AddItem(long long fileID, const std::string& path, int type, int subtype, long long duration,
                     bool maintain, const CDBUpdateFolderSettings& settings) override;
        void AddItem(long long itemID, int itemType) override;
        void Forward(CThreadProcessFiles* files, CDBCriteriaQueue* criteria);

    private:
        std::vector<std::function<void(CThreadProcessFiles*, CDBCriteriaQueue*)>> m_Calls;
    };

    struct KnownFolder {
        long long id = 0;
        long long parentID = 0;
        std::string title;
    };

    void LoadKnownItems(const std::string& path, long long folderID, CVisitedDirectories& visited);
    void AddFolder(const std::string& path, long long folderID, CVisitedDirectories& visited);
    void AddMediaFile(const std::string& path, long long folderID);
    void AddPlaylistFile(const std::string& path, const std::string& name, long long folderID);
    void Finish();
    // Files are stored in batches, one transaction each (by count and by time).
    void BeginBatch();
    void CommitBatch();
    void RemoveEmptyValueFolders();
    void RemoveDescendants(long long folderID);
    // The library's copy of a directory that could not be read stays as it is.
    void MarkUnavailable(const std::string& path);
    bool IsUnderUnavailable(const std::string& path) const;
    bool RootLooksUnmounted(const std::string& root);

    std::vector<std::string> m_Paths;
    std::string m_Extensions;
    const bool m_ServerFlag;
    const long long m_FolderID;
    const bool m_CountFlag;
    int m_ItemCount = 0;
    CThreadProcessFiles* const m_FileQueue;
    CDBCriteriaQueue* const m_CriteriaQueue;
    std::atomic<bool> m_Quit{false};
    // Set once, when the walk is over; a stop request does not lower it again.
    tsm::Event m_Done{true, false};
    CThreadProcessFolders* const m_FolderQueue;
    const bool m_Maintenance;
    bool m_FilesTouched = false;
    const CDBUpdateFolderSettings m_Settings;
    CThreadWatchMutex* const m_Watcher;
    std::atomic<bool> m_RunAgain{true};
    bool m_LastPassDone = false;
    const bool m_ProcessSubfolders;
    // What the library holds under the walked folder and the walk has not met yet, by path.
    std::unordered_map<std::string, KnownFolder> m_KnownFolders;
    std::unordered_map<std::string, long long> m_KnownFiles;
    std::vector<std::string> m_Unavailable;
    bool m_Changed = false;
    CDB* m_DB = nullptr;
    CDeferredQueues m_Deferred;
    bool m_InBatch = false;
    int m_BatchFiles = 0;
    std::chrono::steady_clock::time_point m_BatchStart;
    CDBHelper* m_Helper = nullptr;
};
