#pragma once
// The worker that describes one queued library file: it reads the file's kind,
// path and duration from its ItemsToProcess row, runs the readers the row's
// switches ask for (container metadata or full stream information, tags and
// cover, metadata files, subtitles, thumbnails), merges what they found into the
// library, stores a thumbnail, queues online lookups, starts automatic
// transcodes of a new file, and ends the row: processed and removed, failed
// (status 6), or back to waiting when it was asked to stop first. A thread of its
// own that deletes itself; listed in the file queue while it lives.

#include <atomic>
#include <string>

#include "core/Library/Intake/DetachedThread.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Event.h"

class CThreadProcessFiles;
class CThreadTranscoders;
class CDevices;
class CDBItemFile;

class CThreadProcessFile : public CDetachedThread {
public:
    static constexpr int kWaiting = CDBItemToProcess::kWaiting, kProcessed = CDBItemToProcess::kProcessed,
                         kFailed = CDBItemToProcess::kFailed;

    CThreadProcessFile(bool serverFlag, long long itemID, int status, CThreadProcessFiles* pool, bool maintenance,
                       const CDBUpdateFolderSettings& settings, CThreadTranscoders* transcoders, CDevices* devices);
    ~CThreadProcessFile() override;

    // 0 when the worker runs; otherwise the row is put back to waiting and the
    // caller deletes the worker.
    int Start();
    void Stop();
    void SetQuit();
    bool IsQuitting() const { return m_Quit.load(); }

    int ProcessFile(long long itemID);

    void QueueOnlineMusic(int kind, const CDBItemFile& record);
    void QueueOnlineVideo(int kind, const std::string& title);

protected:
    void Run() override;

private:
    // The row's last status, written to the queue.
    void EndRow(const std::string& path, long long thumbnailID, int status);
    // Creation and modification times of the file, when the readers found none.
    static void FillDates(const std::string& path, CDBItemFile& record);

    const bool m_ServerFlag;
    const long long m_ItemID;
    std::atomic<bool> m_Quit{false};
    tsm::Event m_Done{false, false};
    CThreadProcessFiles* const m_Pool;
    int m_Status;
    const CDBUpdateFolderSettings m_Settings;
    const bool m_Maintenance;
    CThreadTranscoders* const m_Transcoders;
    CDevices* const m_Devices;
};
