/*
 * Stateless helpers working on the databases and queues the caller passes in. QueuesEmpty is the
 * check to make before Compact, which does not make it itself; QueueOrphanCheck only hands work
 * over and looks at no path here.
 */
#include "desktop/MainFrame/LibraryMaintenance.h"

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Database/Main/DBFileQueue.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBQueueRecords.h"

bool CLibraryMaintenance::QueuesEmpty(CDBHelper& helper) {
    return helper.GetItemsToProcessTotal() == 0 && helper.GetProcessingFoldersCount() == 0;
}

void CLibraryMaintenance::Compact(CDB& db, CDBHelper& helper, const std::function<void()>& recountGeneratedFolders) {
    helper.Vacuum();
    helper.Analyze();
    if (recountGeneratedFolders) recountGeneratedFolders();
    // Comes before the main Vacuum so that the space of the deleted rows is reclaimed in the same
    // run.
    db.DeleteEmptyMetadata();
    db.Vacuum();
    db.Analyze();
}

CDBUpdateFolderSettings CLibraryMaintenance::OrphanSettings(const CDBUpdateFolderSettings& stored) {
    // Works on a copy, so the caller's stored switches stay as they are and fields not named below
    // carry over.
    CDBUpdateFolderSettings settings = stored;
    settings.Setting1 = settings.Setting3 = settings.Setting4 = settings.Setting5 = false;
    settings.Setting6 = settings.Setting7 = settings.Setting8 = false;
    settings.Setting2 = true;
    return settings;
}

int CLibraryMaintenance::QueueOrphanCheck(CDB& db, const CDBUpdateFolderSettings& stored, CDBFileQueue& files,
                                          CDBCriteriaQueue* criteria) {
    const CDBUpdateFolderSettings settings = OrphanSettings(stored);
    CDBItemFolderList folders;
    CDBItemFileList list;
    db.GetDiskFoldersAndFiles(folders, list);
    int queued = 0;
    for (const auto& file : list) {
        files.AddItem(file->ID, file->Path, file->Type, file->Subtype, file->Duration, true, settings);
        // Criteria entries are not counted: three files return 3 with or without this queue.
        if (criteria) criteria->AddItem(file->ID, 0);
        ++queued;
    }
    return queued;
}
