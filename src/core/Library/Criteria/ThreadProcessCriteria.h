#pragma once
// The criteria thread of a program: keeps the contents of the library's dynamic
// folders current. Any thread queues a file whose describing data changed
// (AddItem only appends to a list in memory); the thread writes the list into the
// helper database's CriteriaItemsToProcess table, which both programs share, and
// evaluates one waiting file per pass against the criteria trees of every dynamic
// folder, once no file or folder of either program is being processed. A match
// links the file to the folder directly or into value sub-folders (one per genre,
// year, month ...), made on first use; a file that no longer matches is unlinked.
// Every folder that gained or lost a file is recorded as a changed container and
// the program's "library containers changed" signal is raised.

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Library/Criteria/DBValueFolder.h"
#include "core/Records/DBCriteria.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Thread.h"

class CDB;
class CDBHelper;
class CDBItemFile;
class CDBItemFolder;
class CDBCriteriaItemToProcess;
class CThreadWatchMutex;

class CThreadProcessCriteria : public tsm::Thread, public CDBCriteriaQueue {
public:
    CThreadProcessCriteria(bool serverFlag, CThreadWatchMutex* watcher);
    ~CThreadProcessCriteria() override;

    int Start();
    void Stop();
    void SetQuit();
    bool IsQuit();

    void AddItem(long long itemID, int itemType) override;
    // Writes the queued items into the helper database on the calling thread.
    void FlushItems();
    // Waiting rows of both programs; none lets the thread sleep.
    int GetQueueCount();
    // Whether a row waits, with the same effect on the thread's sleep: what each pass
    // asks, where a count would walk every waiting row of a scan for each file.
    bool HasQueuedRows();
    // Evaluates one waiting row on the calling thread (with CriteriaFilesPerPass in
    // TesmarinMedia.conf, up to that many, committed together); false when none was
    // evaluated (quitting, items not yet written, files or folders being
    // processed, or nothing waiting).
    bool ProcessFiles();

    // Evaluates one node with its group and its later siblings. Value entries it
    // makes go into `slot`: an empty slot takes the first; otherwise they become
    // children of the slot's entry (`asChild`) or follow it.
    bool CheckCriteria(const CDBCriteria* node, const CDBItemFile* file, std::unique_ptr<CDBValueFolder>& slot,
                       bool asChild);
    bool CheckChildCriteria(const CDBCriteria* node, const CDBItemFile* file, CDBValueFolder* parent);

    // When 0 or more, the pause at the head of every pass in place of the
    // configured one (TesmarinMedia.conf, 50 ms by default); for tests and benchmarks.
    static std::atomic<int> s_PassPauseMs;

protected:
    void Run() override;

private:
    // Resets the wake event, so the thread sleeps until an add, unless items wait in
    // memory or the thread is quitting.
    void ResetWakeWhenIdle();
    // What one evaluation changed, for the update ids and the signals.
    struct CChanges {
        std::vector<long long> containers;
        // Rows for the desktop program's folder tree: folder, title, parent, kind.
        std::vector<std::tuple<long long, std::string, long long, int>> treeRows;
        bool foldersAdded = false;
        bool removed = false;
    };

    // The criteria of every dynamic folder, with only top-level nodes of the type
    // (0: all); read again only when the Criteria table changed.
    const std::map<long long, CDBCriteriaList>& GetCriteria(CDB* db, int itemType);
    void Evaluate(CDB* db, CDBHelper* helper, const CDBItemFile* file, int itemType, CChanges& changes);
    void AddToValueFolders(const CDBValueFolder* entry, long long parentID, CDB* db, CDBHelper* helper,
                           std::vector<long long>& leaveList, bool followSiblings, const CDBItemFolder& criteriaFolder,
                           CChanges& changes);
    void Announce(const CChanges& changes);
    // The value sub-folder of that title below the parent, loaded; 0 when there is none.
    long long FindValueFolder(CDB* db, const std::string& name, long long parentID,
                              std::unique_ptr<CDBItemFolder>& folder);

    const bool m_ServerFlag;
    CThreadWatchMutex* const m_Watcher;
    std::mutex m_ListLock;
    std::mutex m_QuitLock;
    std::vector<std::unique_ptr<CDBCriteriaItemToProcess>> m_Pending;
    std::unique_ptr<tsm::Event> m_Wake;  // made by Run
    bool m_Quit = false;
    int m_PauseMs = 50;
    int m_FilesPerPass = 1;

    // The criteria set last read, by item type, with the signature of the table it was read from.
    std::map<int, std::map<long long, CDBCriteriaList>> m_Criteria;
    std::string m_CriteriaSignature;
    // Of the library file when the signature was read, and this connection's own
    // writes after the last evaluation: both unchanged, nobody touched the criteria.
    long long m_DataVersion = -1;
    long long m_TotalChanges = -1;
    std::map<std::pair<long long, std::string>, long long> m_ValueFolderIDs;
};
