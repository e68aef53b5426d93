#pragma once
// The file queue of a program: any thread hands it files to analyse and folders
// being walked, which only append to a list in memory; its own thread writes them
// into the helper database and runs a bounded pool of file workers, one per
// claimed ItemsToProcess row, counting both programs' rows against the limits
// (no new worker while a video is analysed or a walk is counting, at most 16
// music and photo files at once, at most one start per pass; TesmarinMedia.conf
// may give more starts per pass, a shorter pause and videos slots of their own
// beside the other kinds). It is also the
// registry of the running folder walks, playlist imports and file workers, so
// that they can be found, asked to walk again, and stopped.

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Database/Main/DBFileQueue.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Thread.h"

class CThreadAddFolder;
class CThreadProcessFile;
class CPlaylistImportThread;
class CIntakeSteps;
class CDBHelper;
class CThreadTranscoders;
class CDevices;

class CThreadProcessFiles : public tsm::Thread, public CDBFileQueue {
public:
    static constexpr int kMaxMusicAndPhoto = 16;
    static constexpr int kStopWaitMs = 60000;

    CThreadProcessFiles(bool serverFlag, CThreadTranscoders* transcoders, CDevices* devices);
    ~CThreadProcessFiles() override;

    int Start();
    void Stop();
    void SetQuit();
    bool IsQuitting();

    void AddItem(long long itemID, const std::string& path, int itemType, int itemSubtype, long long duration,
                 bool maintain, const CDBUpdateFolderSettings& settings) override;
    void AddFolder(long long folderID, const std::string& path, int fileCount, long long parentID,
                   int actionType) override;
    void SetFolderFileCount(long long folderID, int count);
    // Writes what was handed over so far, on the calling thread, and waits for what
    // the queue's own thread is writing: a walk that ends must find its folder row
    // written before it deletes it, or the row would stay behind.
    void FlushPending();

    // The registry; each thread enters and leaves it itself.
    void AddFolderThread(CThreadAddFolder* thread);
    void RemoveFolderThread(CThreadAddFolder* thread);
    void AddFileThread(CThreadProcessFile* thread);
    void RemoveFileThread(CThreadProcessFile* thread);
    void AddPlaylistThread(CPlaylistImportThread* thread);
    void RemovePlaylistThread(CPlaylistImportThread* thread);
    bool IsFolderThreadRunning(long long folderID);
    // Asks the running walks of the folder for one more pass; false when none takes it
    // (none runs, or the one that runs has made its last pass).
    bool RerunFolderThread(long long folderID);
    // For a walk at the end of a pass: true when it makes no further pass.
    bool EndFolderPasses(CThreadAddFolder* thread);
    // Folder id 0: every one.
    void StopFolderThreads(long long folderID);
    void StopPlaylistThreads(long long folderID);
    void StopProcessFilesThreads();
    // Stops every walk and playlist import and returns once all have left the
    // registry, however long that takes: they hold the folder queue and the watcher
    // they were handed, which their owner frees next.
    void StopWalksAndImports();
    // Running file workers and folder walks, and adds not yet in the helper
    // database (for the status views and tests).
    size_t GetFileThreadCount();
    size_t GetFolderThreadCount();
    size_t GetPendingCount();

    bool IsServer() const { return m_ServerFlag; }
    CThreadTranscoders* GetTranscoders() const { return m_Transcoders; }
    CDevices* GetDevices() const { return m_Devices; }
    // The steps other parts of the library bring; none until set, before Start.
    void SetIntakeSteps(CIntakeSteps* steps);
    CIntakeSteps* GetIntakeSteps() const { return m_Steps; }

    // When 0 or more, the pause at the head of every pass in place of the
    // configured one (TesmarinMedia.conf, 50 ms by default); for tests.
    static std::atomic<int> s_PassPauseMs;

protected:
    void Run() override;

private:
    void Flush();
    // Whether a row of either program waits or is in processing; none resets the
    // wake event. Asked on every pass: a count would walk a scan's whole queue.
    bool HasQueuedItems();
    // Queues again the library files whose analysis a killed program lost.
    void RequeueUnanalysedFiles();
    // The number of analyses started.
    int ProcessFiles();
    // None: the limits or an empty queue allow no start; StartedLast: one started
    // and nothing more may start in this pass (a video that runs alone).
    enum class StartResult { None, StartedMore, StartedLast };
    // Starts one analysis when the limits allow.
    StartResult StartOneFile(CDBHelper* helper);
    // Waits until every registered thread has left its list, so that none refers
    // to this object after it is gone.
    void WaitForRegisteredThreads();

    const bool m_ServerFlag;
    std::mutex m_PendingLock;
    std::mutex m_QuitLock;
    std::vector<std::unique_ptr<CDBItemToProcess>> m_PendingItems;
    std::vector<std::unique_ptr<CDBFolderToProcess>> m_PendingFolders;
    std::atomic<size_t> m_Writing{0};  // taken from the lists, not yet written
    tsm::Event m_Wake{true, false};
    // Set when a worker ends, something is added or the queue is asked to quit:
    // what a pass that found the pool full waits for.
    tsm::Event m_Progress{false, false};
    bool m_Quit = false;
    std::mutex m_FolderThreadsLock;
    std::list<CThreadAddFolder*> m_FolderThreads;
    std::mutex m_FileThreadsLock;
    std::list<CThreadProcessFile*> m_FileThreads;
    std::mutex m_PlaylistThreadsLock;
    std::list<CPlaylistImportThread*> m_PlaylistThreads;
    CThreadTranscoders* const m_Transcoders;
    CDevices* const m_Devices;
    CIntakeSteps* m_Steps;
    int m_PauseMs = 50;
    int m_StartsPerPass = 1;
    int m_VideosAtOnce = 0;  // 0: a video runs alone
};
