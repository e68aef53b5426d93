#pragma once
// What one refresh of the status pane reads: the work queues of the helper
// database and the library's totals, as a series of separate queries (the next
// refresh shows what changed in between), and the device rows of the players
// streamed to. Lives for one refresh.

#include <map>
#include <memory>
#include <vector>

#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBStreaming.h"

class CDB;
class CDBDevice;
class CDBHelper;
class CDevices;

struct StatusSnapshot {
    std::vector<std::unique_ptr<CDBItemToProcess>> itemsInProcess;
    std::vector<std::unique_ptr<CDBItemToProcess>> failedItems;
    std::vector<std::unique_ptr<CDBFolderToProcess>> processingFolders;
    int videos = 0, photos = 0, music = 0, folders = 0;
    long long totalDuration = 0;
    long long totalSize = 0;
    int filesToCount = 0;
    int filesCounted = 0;
    int queuedItems = 0;
    int failedCount = 0;
    int criteriaWaiting = 0;
    int onlineQueue = 0;
    std::vector<std::unique_ptr<CDBStreaming>> streams;
    std::vector<std::unique_ptr<CDBTranscoding>> transcodes;
    // The device row of each stream's player that `devices` knows, by DeviceID.
    std::map<long long, std::shared_ptr<const CDBDevice>> players;

    void Fill(CDB& db, CDBHelper& helper);
    // After Fill: the players of the streams (none without `devices`).
    void FillPlayers(const CDevices* devices);
};
