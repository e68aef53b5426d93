/*
 * Turns rows of the online queue in the database into running lookups. A worker thread waits on a
 * wake event, checks the row count and starts at most one lookup per pass, so three waiting rows
 * need at least three passes. The registry, shared with the lookups, holds both the quit flag and
 * the count of live ones. Shutdown sets the flag, gives lookups a limited time to finish and then
 * stops the worker.
 */
#include "core/Library/Online/ThreadProcessOnlineQueue.h"

#include "core/Database/Helper/DBHelper.h"
#include "core/Library/Online/OnlineLog.h"
#include "core/Library/Online/OnlineLookupRegistry.h"
#include "core/Library/Online/ThreadProcessOnline.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Tick.h"

namespace {
constexpr const char* kOnlineQueueSource = "ThreadProcessOnlineQueue";
constexpr int kMinimumSeconds = 1;
// Both source numbers are handed to CThreadProcessOnline, which compares them with the
// COnlineMetadataHelper constants of the same names, so the values must agree.
constexpr int kProductSearch = 2;
constexpr int kMovieDatabase = 5;
}  // namespace

CThreadProcessOnlineQueue::CThreadProcessOnlineQueue(bool serverFlag, tsm::upnp::TaskManager* taskManager,
                                                     CDBCriteriaQueue* criteria)
    : m_ServerFlag(serverFlag),
      m_TaskManager(taskManager),
      m_Criteria(criteria),
      m_Registry(std::make_shared<COnlineLookupRegistry>()) {}

CThreadProcessOnlineQueue::~CThreadProcessOnlineQueue() {
    SetQuit();
    // Lookups finish their requests and writes; one that takes longer than the
    // wait keeps only the shared registry alive, never this object.
    for (int attempt = 1; m_Registry->Count() > 0 && attempt <= s_StopAttempts + 1; ++attempt) {
        // The loop allows one pass more than it logs: with a limit of 3 it would log three
        // attempts and sleep up to four times.
        if (attempt <= s_StopAttempts)
            ONLINE_LOG(FINEST, kOnlineQueueSource, "CThreadProcessOnlineQueue::~CThreadProcessOnlineQueue",
                       "Attempt to stop online processing threads: %d", attempt);
        tsm::SleepMs(s_StopPauseMs);
    }
    Stop();
}

int CThreadProcessOnlineQueue::Start() {
    ONLINE_LOG(FINEST, kOnlineQueueSource, "CThreadProcessOnlineQueue::Start", "Started online threads queue thread");
    return tsm::Thread::Start() ? 0 : -1;
}

void CThreadProcessOnlineQueue::Stop() {
    ONLINE_LOG(FINEST, kOnlineQueueSource, "CThreadProcessOnlineQueue::Stop", "Stopped online threads queue thread");
    // Run leaves its loop only on the quit flag, so the flag is set before the thread is stopped.
    SetQuit();
    tsm::Thread::Stop();
}

void CThreadProcessOnlineQueue::SetQuit() {
    // The flag goes up before the event, so a worker woken by it already sees the quit.
    m_Registry->SetQuit();
    m_Wake.Set();
}

bool CThreadProcessOnlineQueue::IsQuit() const { return m_Registry->IsQuit(); }

void CThreadProcessOnlineQueue::AddThread(CThreadProcessOnline* lookup) { m_Registry->Add(lookup); }

void CThreadProcessOnlineQueue::RemoveThread(CThreadProcessOnline* lookup) { m_Registry->Remove(lookup); }

int CThreadProcessOnlineQueue::GetQueueCount() { return CDBHelper::GetDB(m_ServerFlag)->GetOnlineQueueCount(); }

void CThreadProcessOnlineQueue::Run() {
    ONLINE_LOG(FINEST, kOnlineQueueSource, "CThreadProcessOnlineQueue::Run", "Running online threads queue thread");
    for (;;) {
        m_Wake.Wait(s_WakeIntervalMs);
        if (!IsQuit() && GetQueueCount() > 0) ProcessOnlineThreads();
        // Reset comes before the quit test. A quit signalled before the reset is caught by that
        // test, and one signalled after it leaves the event set, ending the next wait at once.
        m_Wake.Reset();
        if (IsQuit()) break;
    }
    ONLINE_LOG(FINEST, kOnlineQueueSource, "CThreadProcessOnlineQueue::Run",
               "Online threads queue thread signalled to quit");
    CDBHelper::ReleaseDB(false);
}

bool CThreadProcessOnlineQueue::TakeNextRow(std::unique_ptr<CDBOnlineQueueItem>& item, int source) {
    CDBHelper* helper = CDBHelper::GetDB(m_ServerFlag);
    const bool transaction = helper->BeginTransaction();
    const bool taken = helper->GetNextOnlineThreadToProcess(item, source, kMinimumSeconds);
    if (transaction) helper->EndTransaction();
    // False covers both a failed fetch and a fetch that left no item, so callers may use the item
    // after true.
    return taken && item;
}

void CThreadProcessOnlineQueue::ProcessOnlineThreads() {
    if (IsQuit()) return;
    std::unique_ptr<CDBOnlineQueueItem> item;
    int source = kProductSearch;
    // Film rows are tried only when no product-search row can be taken.
    if (!TakeNextRow(item, source)) {
        source = kMovieDatabase;
        if (!TakeNextRow(item, source)) {
            ONLINE_LOG(FINE, kOnlineQueueSource, "CThreadProcessOnlineQueue::ProcessOnlineThreads",
                       "No item found to process");
            return;
        }
    }
    auto* lookup =
        new CThreadProcessOnline(m_ServerFlag, item->FileID, item->FileType, item->FileTitle, item->FileArtist,
                                 item->FileAlbum, m_TaskManager, this, source, item->ProcessingType, m_Criteria);
    if (lookup->Start() != 0) {
        ONLINE_LOG(SEVERE, kOnlineQueueSource, "CThreadProcessOnlineQueue::ProcessOnlineThreads",
                   "Failed to start online processing thread!");
        // Deleting also removes the registry entry; left there, it would make the queue's
        // destructor use up all its attempts.
        delete lookup;
    }
}
