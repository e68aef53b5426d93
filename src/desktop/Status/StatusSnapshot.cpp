#include "desktop/Status/StatusSnapshot.h"

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"

namespace {
constexpr int kFailed = 6;
constexpr int kNoLimit = -1;
}  // namespace

void StatusSnapshot::Fill(CDB& db, CDBHelper& helper) {
    queuedItems = helper.GetItemsToProcessTotal();
    failedCount = helper.GetItemsToProcess(failedItems, kFailed, kNoLimit);
    criteriaWaiting = helper.GetCriteriaToProcessCount();
    helper.GetProcessingProgress(filesToCount, filesCounted);
    helper.GetItemsInProcess(itemsInProcess, processingFolders);
    helper.GetStreamings(streams, true);
    helper.GetTranscodings(transcodes, false, true);
    onlineQueue = helper.GetOnlineQueueCount();
    db.GetTotals(videos, photos, music, folders, totalDuration, totalSize);
}
