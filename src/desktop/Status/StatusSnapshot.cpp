/*
 * Fills one snapshot from the two databases, then adds the device rows of the players. FillPlayers
 * walks the streams that Fill collected, so it has to run second.
 */
#include "desktop/Status/StatusSnapshot.h"

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"

namespace {
constexpr int kNoLimit = -1;
}  // namespace

void StatusSnapshot::Fill(CDB& db, CDBHelper& helper) {
    queuedItems = helper.GetItemsToProcessTotal();
    failedCount = helper.GetItemsToProcess(failedItems, CDBItemToProcess::kFailed, kNoLimit);
    criteriaWaiting = helper.GetCriteriaToProcessCount();
    helper.GetProcessingProgress(filesToCount, filesCounted);
    helper.GetItemsInProcess(itemsInProcess, processingFolders);
    helper.GetStreamings(streams, true);
    helper.GetTranscodings(transcodes, false, true);
    onlineQueue = helper.GetOnlineQueueCount();
    db.GetTotals(videos, photos, music, folders, totalDuration, totalSize);
}

void StatusSnapshot::FillPlayers(const CDevices* devices) {
    if (!devices) return;
    for (const auto& stream : streams) {
        // Several streams to one device share one entry. A device that is not found leaves none,
        // so its next stream asks for it again.
        if (players.count(stream->DeviceID)) continue;
        if (std::unique_ptr<CDBDevice> device = devices->GetDeviceDB(stream->DeviceID))
            players.emplace(stream->DeviceID, std::move(device));
    }
}
