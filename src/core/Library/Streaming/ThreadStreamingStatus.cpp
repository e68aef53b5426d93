/*
 * Runs a pass over the Streaming rows at a fixed interval until told to quit. Each pass claims the
 * rows, lets ProcessRow choose a rule by file type, and collects ids in m_RowsToDelete, which are
 * deleted together with the release of the claim. Live rows are judged by the silence since
 * LastSent, file rows mainly by the time since StartTime. The quit flag and the wake event are
 * tied together by m_WakeLock.
 */
#include "core/Library/Streaming/ThreadStreamingStatus.h"

#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Intake/ContainerUpdates.h"
#include "core/Library/Intake/LibraryLog.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Library/Streaming/TranscodingStopper.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBStreaming.h"

std::atomic<int> CThreadStreamingStatus::s_PassIntervalMs{-1};

namespace {

constexpr int kStatusPassIntervalMs = 2000;
constexpr int kImage = 12, kTranscodedImage = 42, kOnline = 50, kCaptured = 60;
// Seconds of silence after which a live row is given up, provided the row's own StatusSeconds have
// passed as well.
constexpr long long kOnlineSilenceLimit = 15, kCapturedSilenceLimit = 45;
constexpr int kStopRequested = 6;
constexpr int kContainersChanged = 7;

// Whole seconds from `from` to `to`, rounded.
long long Seconds(const tsm::OleDateTime& from, const tsm::OleDateTime& to) {
    return static_cast<long long>((to - from).GetTotalSeconds());
}

}  // namespace

CThreadStreamingStatus::CThreadStreamingStatus(bool server, CThreadWatchMutex* watcher, CTranscodingStopper* stopper)
    : m_Server(server), m_Watcher(watcher), m_Stopper(stopper) {}

CThreadStreamingStatus::~CThreadStreamingStatus() {
    // The thread must have ended before the databases are released, because a pass uses them.
    Stop();
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
}

int CThreadStreamingStatus::Start() {
    LIB_LOG(FINEST, "CThreadStreamingStatus::Start", "Started streaming status thread");
    return tsm::Thread::Start() ? 0 : -1;
}

// Works at any moment: if Run has made the event, Set cuts its wait short; if not, Run finds
// m_Quit set before it first waits.
void CThreadStreamingStatus::SetQuit() {
    std::lock_guard<std::mutex> guard(m_WakeLock);
    m_Quit = true;
    if (m_Wake) m_Wake->Set();
}

// Blocks until the thread has ended. A pass under way is completed first, as Run looks at m_Quit
// only between passes.
void CThreadStreamingStatus::Stop() {
    LIB_LOG(FINEST, "CThreadStreamingStatus::Stop", "Stopped streaming status thread");
    SetQuit();
    tsm::Thread::Wait();
}

void CThreadStreamingStatus::LoadPlayCountPercent() {
    m_Percent = CDBConfig::GetDB(m_Server, false)->GetPlayCountPercent();
    // A configured 100 is treated as 95: for a file of 200 seconds the time rule then holds from
    // second 190.
    if (m_Percent > 95) m_Percent = 95;
}

void CThreadStreamingStatus::Run() {
    LIB_LOG(FINEST, "CThreadStreamingStatus::Run", "Running streaming status thread");
    tsm::Event* wake;
    {
        std::lock_guard<std::mutex> guard(m_WakeLock);
        m_Wake = std::make_unique<tsm::Event>(true, m_Quit.load());
        wake = m_Wake.get();
    }
    LoadPlayCountPercent();
    while (!m_Quit) {
        const int interval = s_PassIntervalMs.load();
        wake->Wait(interval >= 0 ? interval : kStatusPassIntervalMs);
        // Asked again after the wait, so that a wake-up by SetQuit doesn't start one more pass.
        if (!m_Quit) ProcessStreaming();
    }
    LIB_LOG(FINEST, "CThreadStreamingStatus::Run", "Streaming status thread signalled to quit");
}

// True means this pass owns the rows and must release them. The claim's age is measured from when
// this thread first saw it: seen at second 0, it is respected at 59 and taken over at 60.
bool CThreadStreamingStatus::Claim(CDBHelper* helper, const tsm::OleDateTime& now) {
    if (helper->ClaimStreamingRows()) {
        m_ClaimSeen = false;
        return true;
    }
    // The claim also fails when there is nothing to claim. Without this test an empty table would
    // look like a claim held by someone else and start the clock.
    if (!helper->IsStreamingProcessing()) {  // no rows at all
        m_ClaimSeen = false;
        return false;
    }
    if (!m_ClaimSeen) {
        m_ClaimSeen = true;
        m_ClaimSeenSince = now;
        return false;
    }
    const long long held = Seconds(m_ClaimSeenSince, now);
    if (held < kStaleClaimSeconds) return false;
    // A pass takes milliseconds; the program that claimed the rows has gone.
    LIB_LOG(WARNING, "CThreadStreamingStatus::ProcessStreaming", "Taking over streaming rows claimed for %lld seconds",
            held);
    m_ClaimSeen = false;
    helper->SetStreamingProcessing(true);
    return true;
}

bool CThreadStreamingStatus::ProcessStreaming() {
    CDB* db = CDB::GetDB(m_Server);
    CDBHelper* helper = CDBHelper::GetDB(m_Server);
    const tsm::OleDateTime now = CDBHelper::Now();
    if (!Claim(helper, now)) return false;

    std::vector<std::unique_ptr<CDBStreaming>> rows;
    helper->GetStreamings(rows, false);
    // ProcessRow only gathers ids here; the rows stay in place, and with them the claim, until the
    // whole pass is done.
    m_RowsToDelete.clear();
    for (const auto& row : rows) ProcessRow(db, helper, *row, now);
    // The claim lives in the rows: deleting them one by one would free it while this
    // pass still runs, and the other program's pass, having claimed the rows left,
    // would lose its claim to our release. Deletes and release go together.
    const bool together = helper->BeginTransaction();
    for (long long id : m_RowsToDelete) helper->DeleteStreaming(id);
    helper->SetStreamingProcessing(false);
    // Ended only if it was begun. When no transaction could be started, the deletes and the
    // release are still carried out, one after another.
    if (together) helper->EndTransaction();
    return true;
}

void CThreadStreamingStatus::ProcessRow(CDB* db, CDBHelper* helper, const CDBStreaming& row,
                                        const tsm::OleDateTime& now) {
    switch (row.FileType) {
        case kImage:
        case kTranscodedImage:
            // A picture counts as seen as soon as it has been fetched.
            m_RowsToDelete.push_back(row.ID);
            CountPlay(db, row.FileID);
            break;
        case kOnline:
            ProcessLiveRow(db, helper, row, Seconds(row.LastSent, now), kOnlineSilenceLimit);
            break;
        case kCaptured:
            ProcessLiveRow(db, helper, row, Seconds(row.LastSent, now), kCapturedSilenceLimit);
            break;
        // All other types are taken as files with a known length, where a row's age counts and
        // silence alone only hides it.
        default:
            ProcessFileRow(db, helper, row, now);
            break;
    }
}

// Silence falls into three ranges. With StatusSeconds 10 and limit 15, a row is shown at 8
// seconds, hidden at 12 and given up at 15. Visibility is written only when it changes, which
// spares the database a write per pass.
void CThreadStreamingStatus::ProcessLiveRow(CDB* db, CDBHelper* helper, const CDBStreaming& row, long long silence,
                                            long long limit) {
    if (silence < row.StatusSeconds) {
        if (!row.Visible) helper->SetStreamingVisible(row.ID, true);
        return;
    }
    if (row.Visible) helper->SetStreamingVisible(row.ID, false);
    if (silence < limit) return;
    // Nobody reads the stream any more: its encoder would run for nothing.
    m_RowsToDelete.push_back(row.ID);
    // The request goes into the row even when there is a stopper, which is then also told
    // directly.
    helper->SetTranscodingStatus(row.TranscodingID, kStopRequested);
    if (m_Stopper && row.TranscodingID > 0) m_Stopper->StopTranscoding(row.TranscodingID);
    db->DeleteForcedFiles(row.FileID, row.DeviceID, false);
}

void CThreadStreamingStatus::ProcessFileRow(CDB* db, CDBHelper* helper, const CDBStreaming& row,
                                            const tsm::OleDateTime& now) {
    // Whole seconds, to match elapsed. A length below 1000000 units gives 0, which counts as
    // unknown in the time rule and lets the row go in its first pass.
    const long long duration = row.FileDuration / 1000000;
    const long long elapsed = Seconds(row.StartTime, now);
    if (!row.PlayCountSet) {
        // Both rules must hold. At 30 percent, a file of 200 seconds and 1000000 bytes counts from
        // second 60, once CurrentByte has reached 500000. The byte rule keeps a stream that was
        // opened but hardly read from counting.
        const bool timeRule = duration <= 0 || elapsed >= duration * m_Percent / 100;
        const bool byteRule = row.TotalBytes > 0 && row.CurrentByte >= row.TotalBytes * 50 / 100;
        if (timeRule && byteRule) {
            // The mark is kept in the row, so later passes, in either program, don't count the
            // same play again.
            helper->SetStreamingPlayCountSet(row.ID, true);
            CountPlay(db, row.FileID);
        }
    }
    // Follows the play count check, so the pass that removes the row can still count it.
    if (elapsed >= duration) {
        m_RowsToDelete.push_back(row.ID);
        return;
    }
    // Hides a row that is old enough and either fully read or silent. StillTranscoding comes last
    // in its condition, so its query runs only once all known bytes are read.
    if (row.Visible && elapsed >= row.StatusSeconds &&
        ((row.CurrentByte >= row.TotalBytes && !StillTranscoding(helper, row)) ||
         Seconds(row.LastSent, now) >= row.StatusSeconds))
        helper->SetStreamingVisible(row.ID, false);
}

// A renderer that keeps up with the encoder has read all there is so far, not the
// whole rendition: its stream goes on while the transcode's row lives.
bool CThreadStreamingStatus::StillTranscoding(CDBHelper* helper, const CDBStreaming& row) {
    if (row.TranscodingID < 1) return false;
    std::unique_ptr<CDBTranscoding> transcoding;
    helper->GetTranscoding(row.TranscodingID, transcoding);
    return transcoding != nullptr;
}

void CThreadStreamingStatus::CountPlay(CDB* db, long long fileID) {
    db->IncrementPlayCount(fileID);
    UpdatePlayCount(fileID);
}

void CThreadStreamingStatus::UpdatePlayCount(long long fileID) {
    // The folders are recorded before the trigger, so whoever it wakes finds them; if recording
    // returns false, nobody is woken.
    if (CContainerUpdates::RecordFileFolders(m_Server, fileID)) CThreadWatchMutex::TriggerMutex(kContainersChanged);
}
