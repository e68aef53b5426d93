/*
 * Marks the folders linked to a file as changed in the helper database, after reading their ids
 * from the main one.
 */
#include "core/Library/Intake/ContainerUpdates.h"

#include <list>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"

bool CContainerUpdates::RecordFileFolders(bool serverFlag, long long fileID) {
    CDB* db = CDB::GetDB(serverFlag);
    CDBHelper* helper = CDBHelper::GetDB(serverFlag);
    if (!db || !helper) return false;
    std::list<long long> folderIDs;
    db->GetFileFolderIDs(fileID, folderIDs);
    bool recorded = false;
    for (long long folderID : folderIDs) {
        // Ids of 0 or below are skipped and do not count towards the result.
        if (folderID <= 0) continue;
        helper->AddUpdateID(folderID);
        recorded = true;
    }
    return recorded;
}
