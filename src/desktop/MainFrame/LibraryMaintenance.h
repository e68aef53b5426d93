#pragma once
// The library's upkeep behind the Tools > Media Library commands, without any
// window: compacting the databases (only while nothing waits to be processed, as
// the compaction would fight the queue threads for the files), and the orphan
// sweep, which only queues every file for a path check.
#include <functional>

class CDB;
class CDBHelper;
class CDBCriteriaQueue;
class CDBFileQueue;
class CDBUpdateFolderSettings;

class CLibraryMaintenance {
public:
    // No row in ItemsToProcess or ProcessingFolders.
    static bool QueuesEmpty(CDBHelper& helper);
    // Compacts and analyses the helper database, recounts the generated folders,
    // drops empty metadata and compacts and analyses the main database.
    static void Compact(CDB& db, CDBHelper& helper, const std::function<void()>& recountGeneratedFolders);
    // The stored switches with only "delete inaccessible files" on (Setting9 kept).
    static CDBUpdateFolderSettings OrphanSettings(const CDBUpdateFolderSettings& stored);
    // Queues every library file for the path check (and the criteria folders);
    // returns how many were queued.
    static int QueueOrphanCheck(CDB& db, const CDBUpdateFolderSettings& stored, CDBFileQueue& files,
                                CDBCriteriaQueue* criteria);
};
