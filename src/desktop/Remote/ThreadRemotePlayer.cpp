/*
 * Plays files on one media renderer from a thread of its own, either a single file or a queue kept
 * in the database. Commands wait in a list that the playback loop empties before it looks at the
 * renderer's transport state and the elapsed time to decide whether to go on to the next file. An
 * action to the renderer is sent with a numbered ticket, and the sender blocks until that ticket
 * is answered, the wait runs out or the thread is told to quit. m_Lock guards what the threads
 * share: the command list, the wake flag, the awaited answer and the bound renderer. StartPlayer
 * binds the renderer before it starts the thread, and the destructor ends the thread before it
 * withdraws the tickets.
 */
#include "desktop/Remote/ThreadRemotePlayer.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRemotePlayerFile.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Remote/DeviceBaseUrl.h"
#include "desktop/Remote/LoopPlaybackSetting.h"
#include "desktop/Remote/RemotePlayerUi.h"
#include "platform/http/HttpResult.h"
#include "platform/runtime/LogText.h"
#include "platform/runtime/StringUtil.h"
#include "platform/runtime/Tick.h"
#include "platform/upnp/DeviceData.h"

#define PLAYER_LOG(level, function, ...) DESKTOP_LOG(level, "ThreadRemotePlayer", function, __VA_ARGS__)

namespace {

// Milliseconds one round of the loop sleeps, first while an item counts as busy, then while it
// does not. Only a quit cuts the sleep short, so a new command waits for up to this long.
constexpr int kBusyPauseMs = 1;
constexpr int kIdlePauseMs = 50;

// String ids of the error dialogs.
constexpr int kRendererNotFound = 599, kRendererNotFoundHint = 600;
constexpr int kServerNotRunning = 597, kServerNotRunningHint = 598;
constexpr int kItemNotFound = 595, kItemNotFoundHint = 596;
constexpr int kItemNotCompatible = 593, kItemNotCompatibleHint = 594;

// The port is written out in every case, because StartPlayback compares this text with a target it
// builds in the same "host:port" form.
std::string HostAndPort(const tsm::upnp::DeviceData& device) {
    const tsm::http::HttpUrl url = DeviceBaseUrl(device);
    return url.GetHost() + ":" + std::to_string(url.GetPort());
}

}  // namespace

// Tickets are used again and again, so the result and the clears-file flag of the earlier action
// must go before the next one is sent. Otherwise a flag left by a Stop would end the current file
// on an unrelated answer.
void CThreadRemotePlayer::Ticket::Issue(uint64_t sequence) {
    m_Result = 0;
    m_ClearsFile = false;
    m_Sequence = sequence;
}

// Passes the ticket's own sequence along, by which Answered tells the awaited answer from a late
// one. A ticket without an owner drops its answer.
void CThreadRemotePlayer::Ticket::SignalResult() {
    if (m_Owner) m_Owner->Answered(m_Sequence, m_Result, m_ClearsFile);
}

CThreadRemotePlayer::CThreadRemotePlayer(int64_t deviceID) : CThreadRemotePlayer(deviceID, nullptr, nullptr) {}

// Ticks are milliseconds cut to 32 bits. Elapsed time is an unsigned difference, so it stays right
// when the counter wraps: a start at 4294967290 and a reading of 10 give 16.
CThreadRemotePlayer::Clock CThreadRemotePlayer::SteadyClock() {
    return {[] { return static_cast<uint32_t>(tsm::GetTickCount64()); },
            [](CThreadRemotePlayer& player, int ms) { player.SleepOrQuit(ms); }, [] { return kActionWaitMs; }};
}

CThreadRemotePlayer::CThreadRemotePlayer(int64_t deviceID, CRemotePlayerLink* link, CRemotePlayerUi* ui, Clock clock)
    : m_DeviceID(deviceID), m_Link(link), m_Ui(ui), m_Clock(std::move(clock)) {
    // Must come before the first action, as a ticket reaches the player only through its owner.
    for (Ticket& ticket : m_Tickets) ticket.SetOwner(this);
    m_StartTick = Now();
}

// The order matters: the quit flag ends the waits, then the thread is stopped, and only then are
// the tickets withdrawn, since a loop still running could send another action with one of them.
// The link is used here, so it must outlive the player.
CThreadRemotePlayer::~CThreadRemotePlayer() {
    RequestStop();
    Stop();
    // An action the renderer has not answered yet must not reach a ticket of this object.
    if (m_Link)
        for (Ticket& ticket : m_Tickets) m_Link->ForgetSink(&ticket);
}

void CThreadRemotePlayer::RequestStop() {
    {
        // The lock is needed although m_Quit can be read without it: a waiter that has just tested
        // its condition and is about to sleep would otherwise miss the notification.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Quit = true;
    }
    m_Changed.notify_all();
    SignalQuit();
}

// Returns true when the full time has passed and false on quit. Commands and wake-ups notify the
// same condition variable, but the predicate looks at m_Quit alone, so they do not shorten the
// sleep.
bool CThreadRemotePlayer::SleepOrQuit(int ms) {
    std::unique_lock<std::mutex> lock(m_Lock);
    return !m_Changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_Quit.load(); });
}

std::string CThreadRemotePlayer::GetRendererUUID() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_RendererUUID;
}

// Gives out a counted copy, so the device data stays alive for the caller after the lock is
// released.
CThreadRemotePlayer::Device CThreadRemotePlayer::Renderer() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Renderer;
}

// Binding runs on the caller's thread, so the loop finds the renderer, the server port and the
// image interval already set. Returns 0, or -1 after marking the player as not started when either
// step fails.
int CThreadRemotePlayer::StartPlayer() {
    PLAYER_LOG(FINEST, "CThreadRemotePlayer::Start", "Started remote player thread");
    if (!Bind()) {
        MarkNotStarted();
        return -1;
    }
    if (!Start()) {
        MarkNotStarted();
        return -1;
    }
    return 0;
}

// Reads the device's row and looks for its renderer among those the link knows, taking the first
// match. Fails without a row, and also without a matching renderer, in which case the user gets an
// error dialog.
bool CThreadRemotePlayer::Bind() {
    const char* function = "CThreadRemotePlayer::Start";
    std::unique_ptr<CDBDevice> row;
    CDBConfig* config = CDBConfig::GetDB(false, false);
    if (!config || !config->GetDevice(m_DeviceID, row) || !row) {
        PLAYER_LOG(SEVERE, function, "Could not find device in DB: %lld", static_cast<long long>(m_DeviceID));
        return false;
    }
    std::string serverName;
    config->GetServerNamePort(serverName, m_ServerPort);
    m_AccessIP = row->DeviceAccessIP;
    // Compared with differences of ticks in the loop, hence unsigned and in milliseconds.
    m_ImageInterval = static_cast<uint32_t>(row->ImagePlaybackInterval);

    std::vector<Device> renderers;
    if (m_Link) m_Link->GetRenderers(renderers);
    PLAYER_LOG(INFO, function, "Checking available renderers: %d (%s) %s", static_cast<int>(renderers.size()),
               EscapeLogText(row->DeviceUUID).c_str(), row->IPAddress.c_str());
    for (const Device& renderer : renderers) {
        const std::string host = DeviceBaseUrl(*renderer).GetHost();
        PLAYER_LOG(INFO, function, "Renderer: %s (%s)", EscapeLogText(renderer->GetUUID()).c_str(),
                   EscapeLogText(host).c_str());
        // A row without a UUID is matched by its IP address instead. The UUID found that way is
        // written back to the row, so the next start matches by UUID and no longer depends on the
        // address.
        if (row->DeviceUUID.empty()) {
            if (!tsm::str::EqualsNoCase(host, row->IPAddress)) continue;
            row->DeviceUUID = renderer->GetUUID();
            PLAYER_LOG(WARNING, function, "Empty UUID found! Changing to: %s", EscapeLogText(row->DeviceUUID).c_str());
            config->UpdateDevice(*row);
        } else if (!tsm::str::EqualsNoCase(renderer->GetUUID(), row->DeviceUUID)) {
            continue;
        }
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Renderer = renderer;
        m_RendererUUID = row->DeviceUUID;
        break;
    }
    // The UUID is set only together with the renderer in the loop above, so an empty one means
    // that no renderer matched.
    if (GetRendererUUID().empty()) {
        ShowError(kRendererNotFound, kRendererNotFoundHint);
        return false;
    }
    return true;
}

void CThreadRemotePlayer::Run() {
    RunPlayback();
    PLAYER_LOG(FINEST, "CThreadRemotePlayer::Stop", "Stopped remote player thread");
    // The thread's own connections end with it.
    CDB::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    // Comes last, so that whoever waits for the end finds the thread's database connections
    // already released.
    m_Ended.Set();
}

// Blocks until the wake flag is set, a command waits or the thread must quit; false means quit.
// The flag is not cleared here: while a queue plays it stays set, and this returns at once in
// every round.
bool CThreadRemotePlayer::WaitForWake() {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Changed.wait(lock, [this] { return m_Wake || !m_Requests.empty() || m_Quit.load(); });
    return !m_Quit;
}

// Leaves a command for the loop and returns without waiting for it to run. When the list is full
// the new command is dropped, and those already waiting keep their order.
void CThreadRemotePlayer::Ask(Request request, long long fileID) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Requests.size() >= kMaxWaitingRequests) {
            PLAYER_LOG(WARNING, "CThreadRemotePlayer::Ask", "Dropped a command: %d commands wait already",
                       static_cast<int>(m_Requests.size()));
            return;
        }
        m_Requests.emplace_back(request, fileID);
    }
    m_Changed.notify_all();
}

// Runs the waiting commands in the order they were asked for and tells whether there were any. A
// quit leaves the rest undone.
bool CThreadRemotePlayer::RunRequests() {
    bool ran = false;
    while (!m_Quit) {
        std::pair<Request, long long> next;
        {
            // Held only to take one command out. Running it may wait long for the renderer, and
            // Ask must not block for that time.
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_Requests.empty()) break;
            next = m_Requests.front();
            m_Requests.pop_front();
        }
        RunRequest(next.first, next.second);
        ReportState();
        ran = true;
    }
    return ran;
}

void CThreadRemotePlayer::RunRequest(Request request, long long fileID) {
    switch (request) {
        case Request::PlayFile: {
            std::unique_ptr<CDBItemFile> file;
            CDB* db = CDB::GetDB(false);
            // An id without a file ends the command here, before anything that plays has been
            // touched.
            if (!db || !db->GetItemFile(fileID, file) || !file) break;
            // One entry plays per renderer: the queue's current one ends here, as
            // it does when the queue itself moves on.
            if (m_CurrentFileID > 0) SetEntryStatus(m_CurrentFileID, CDBRemotePlayerFile::kWaiting);
            StartPlayback(*file);
            break;
        }
        case Request::PlayNext:
            // A positive id names the file to start; with 0 the neighbour of the current file in
            // the queue is looked up.
            StopAndPlayNextFile(fileID);
            break;
        case Request::ContinueQueue:
            // A file of ours on the renderer plays to its end: the loop follows it and
            // moves on once the renderer has stopped it. Asked here, after the commands
            // before it, so that a Play To Device still waiting counts as playing.
            if (m_CurrentFileID > 0) {
                // A Stop or an earlier end of the queue may have cleared this, and without it
                // RunPlayback would go back to sleep instead of following the file.
                m_Active = true;
                WakeUp();
            } else {
                StopAndPlayNextFile(fileID);
            }
            break;
        case Request::PlayPrevious:
            StopAndPlayPreviousFile();
            break;
        case Request::Stop:
            StopPlayback();
            break;
        case Request::Pause:
            PausePlayback();
            break;
        case Request::Resume:
            ResumePlayback();
            break;
        case Request::Mute:
            Mute();
            break;
        case Request::Unmute:
            Unmute();
            break;
    }
}

// Keeps the last kProgressKept steps for GetProgressShown. The interface is called after the lock
// is released, so it may call back into the player without a deadlock.
void CThreadRemotePlayer::ShowProgress(Progress progress) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_ProgressShown.push_back(progress);
        if (m_ProgressShown.size() > kProgressKept) m_ProgressShown.pop_front();
    }
    if (m_Ui) m_Ui->SetProgress(m_DeviceID, progress);
}

// Packs transport state, mute and queue mode into one number, so that the interface is told only
// when one of them changes. For a state of 2, muted, in a queue, that is 2 * 4 + 2 + 1 = 11;
// unmuting gives 9, which is reported once.
void CThreadRemotePlayer::ReportState() {
    const bool muted = m_MuteReadable && IsMuted();
    const int state = GetTransportState() * 4 + (muted ? 2 : 0) + (m_PlayingQueue ? 1 : 0);
    if (state == m_ReportedState) return;
    m_ReportedState = state;
    if (m_Ui) m_Ui->StateChanged(m_DeviceID);
}

std::vector<CThreadRemotePlayer::Progress> CThreadRemotePlayer::GetProgressShown() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return {m_ProgressShown.begin(), m_ProgressShown.end()};
}

// Only switching on notifies, as nobody waits for the flag to go off.
void CThreadRemotePlayer::SetWake(bool on) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Wake = on;
    }
    if (on) m_Changed.notify_all();
}

void CThreadRemotePlayer::WakeUp() { SetWake(true); }

// Each round runs waiting commands or looks once at the renderer, advances the queue if the
// current item is over, and then decides whether to stay awake. When there is nothing left to
// follow it clears the wake flag and blocks in WaitForWake.
void CThreadRemotePlayer::RunPlayback() {
    const char* function = "CThreadRemotePlayer::Run";
    PLAYER_LOG(INFO, function, "Running remote player thread: %s", EscapeLogText(GetRendererUUID()).c_str());
    // The loop polls many times a second: a round's lines are written only when
    // what they say (state, busy, file, duration) differs from the last round's.
    struct RoundSeen {
        int state, busy, duration;
        long long current;
        bool operator==(const RoundSeen&) const = default;
    };
    std::optional<RoundSeen> lastLogged;
    while (!m_Quit) {
        if (!WaitForWake()) break;
        // The interface's commands first; then the state they left is looked at again.
        if (RunRequests()) continue;
        // Reached after a Stop command, for example, when the wake flag is still set; unless it is
        // cleared, the loop would spin here.
        if (!m_Active) {
            PLAYER_LOG(WARNING, function, "No queue to process!");
            SetWake(false);
            continue;
        }
        ReportState();
        const int state = GetTransportState();
        const uint32_t elapsed = Now() - m_StartTick;
        const int duration = m_Duration;
        // An item is busy while the renderer says PLAYING or while its known duration has not run
        // out. With a duration of 180000 and 60000 elapsed it is busy whatever the state. The test
        // for a positive duration comes first because a negative one would turn into a huge
        // unsigned number and keep the item busy for weeks.
        const bool busy = state == kPlaying || (duration > 0 && elapsed < static_cast<uint32_t>(duration));
        const long long current = m_CurrentFileID;
        const RoundSeen seen{state, busy ? 1 : 0, duration, current};
        const bool changed = lastLogged != seen;
        lastLogged = seen;
        if (changed)
            PLAYER_LOG(INFO, function, "CS: %d, CD: %ld, D: %ld, BP: %d", state, static_cast<long>(elapsed),
                       static_cast<long>(duration), busy ? 1 : 0);
        if (!busy) {
            m_AdvanceRequest = 0;
            if (changed)
                PLAYER_LOG(INFO, function, "Waiting to start the queue with file: %lld (%d), %d", current, duration,
                           state);
            if (current > 0 && (state == kTransitioning || state == kNoMedia || state == kPaused)) {
                // The renderer holds the item: its time starts again.
                m_Clock.sleep(*this, kIdlePauseMs);
                // With a known duration the item counts as busy again from here: a paused file of
                // 180000 ms gets another 180000 ms before this point is reached again. The wake
                // flag stays set, so the loop goes on polling.
                m_StartTick = Now();
                continue;
            }
            if (changed && current > 0 && state == kStopped) PLAYER_LOG(INFO, function, "Aborting, stopped!");
            if (changed && current <= 0) PLAYER_LOG(INFO, function, "Aborting, no file!");
        }
        // The decision to advance is taken afresh in each round, so a request left from an earlier
        // one cannot skip a file.
        m_AdvanceRequest = 0;
        if (current > 0) {
            if (busy) {
                m_Clock.sleep(*this, kBusyPauseMs);
                const int kind = m_CurrentKind;
                // A photo has no end of its own, so the image interval decides. The comparison is
                // strict: with an interval of 5000 the request comes at 5001 ms.
                if ((kind == kPhoto || kind == kTranscodedPhoto) && Now() - m_StartTick > m_ImageInterval)
                    m_AdvanceRequest = 1;
            } else {
                if (changed)
                    PLAYER_LOG(WARNING, function, "Not playing file: %lld (%d): %d", current, m_CurrentKind.load(),
                               state);
                // The renderer has stopped or reports an unknown state. Waiting out the image
                // interval gives an item without a duration time to reach PLAYING after its start;
                // a file whose duration has run out has usually passed the interval already and
                // moves on at once.
                if (Now() - m_StartTick > m_ImageInterval) m_AdvanceRequest = 1;
                m_Clock.sleep(*this, kIdlePauseMs);
            }
        }
        if (m_Quit) break;
        // Only a queue advances. PlayNextFile either starts another file or, at the end of a queue
        // that does not loop, leaves the current id at 0, which the next test picks up.
        if (m_PlayingQueue && m_AdvanceRequest == 1) PlayNextFile(0);
        // A file played alone is not followed any further: the loop sleeps until the next command,
        // while the renderer plays on.
        if (!m_PlayingQueue || m_CurrentFileID == 0) {
            m_Active = false;
            SetWake(false);
        } else {
            SetWake(true);
        }
    }
}

// Translates the renderer's state word, ignoring case. No link, no UUID, a failed query and an
// unknown word all give kOther, which does not count as playing.
int CThreadRemotePlayer::GetTransportState() const {
    const std::string uuid = GetRendererUUID();
    std::string text;
    if (!m_Link || uuid.empty() || m_Link->GetTransportState(uuid, text) != 0) return kOther;
    static const struct {
        const char* text;
        int state;
    } kStates[] = {{"PLAYING", kPlaying},
                   {"STOPPED", kStopped},
                   {"PAUSED_PLAYBACK", kPaused},
                   {"TRANSITIONING", kTransitioning},
                   {"NO_MEDIA_PRESENT", kNoMedia}};
    for (const auto& each : kStates)
        if (tsm::str::EqualsNoCase(text, each.text)) return each.state;
    return kOther;
}

// Sends one action and waits for its answer. The result is 0 when nothing was sent or nothing came
// back, so callers must look at the outcome before they take 0 for success.
CThreadRemotePlayer::Outcome CThreadRemotePlayer::RunAction(
    const std::function<int(const Device&, CActionResultSink*)>& send, int& result, Progress progress) {
    result = 0;
    if (!m_Link || !m_Link->IsAvailable()) return Outcome::NoLink;
    // One action at a time, as there is only one place for the awaited sequence and its result.
    std::lock_guard<std::mutex> turn(m_ActionTurn);
    const uint64_t sequence = ++m_Sequence;
    // The tickets are used in turn, so a late answer normally lands on a ticket that no newer
    // action uses. With 8 tickets, action 9 would be the first to take the one of action 1 again.
    Ticket& ticket = m_Tickets[sequence % m_Tickets.size()];
    ticket.Issue(sequence);
    {
        // Set before the action leaves, because the answer may arrive on another thread before
        // send returns. The wait below tests m_Answered first, so such an early answer is not
        // lost.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Expected = sequence;
        m_Answered = false;
        m_LastResult = 0;
    }
    const Device renderer = Renderer();
    Outcome outcome = Outcome::NotSent;
    ShowProgress(progress);
    if (renderer && send(renderer, &ticket) == 0) {
        std::unique_lock<std::mutex> lock(m_Lock);
        // A quit ends the wait as well. Without an answer it counts as timed out, but the progress
        // shown afterwards is then cleared instead of reporting a silent renderer.
        const bool answered = m_Changed.wait_for(lock, std::chrono::milliseconds(m_Clock.actionWaitMs()), [this] {
            return m_Answered || m_Quit.load();
        }) && m_Answered;
        result = m_LastResult;
        // The stack's own time-out is an answer in form only: the renderer said
        // nothing, and the user is told so as after the thread's own wait.
        outcome = answered && result != tsm::kResultTimeout ? Outcome::Answered : Outcome::TimedOut;
    }
    ShowProgress(outcome == Outcome::TimedOut && !m_Quit ? kNoAnswer : kNoProgress);
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Expected = 0;  // a later answer to this action finds nobody waiting
    return outcome;
}

// Takes an answer from a ticket and wakes the thread waiting in RunAction.
void CThreadRemotePlayer::Answered(uint64_t sequence, int result, bool clearsFile) {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // If action 7 timed out, the expected number is 0 or already that of a newer action, so
        // the late answer 7 is dropped and cannot be taken for the newer one's.
        if (sequence != m_Expected) {
            PLAYER_LOG(FINE, "CThreadRemotePlayer::SignalResult", "Dropped a late answer: %d", result);
            return;
        }
    }
    // A Stop answer ends the file that was playing (and writes its entry).
    if (clearsFile) ClearCurrentFile();
    {
        // The file is cleared before the answer is announced, because WaitForDeviceToBeReady puts
        // the current id back as soon as it wakes; the other way round the clearing could wipe the
        // restored id.
        std::lock_guard<std::mutex> lock(m_Lock);
        // Tested again since the lock was free while the file was cleared, and the waiting thread
        // may have given up in the meantime.
        if (sequence != m_Expected) return;
        m_LastResult = result;
        m_Answered = true;
    }
    m_Changed.notify_all();
}

// Writes the status to the queue entry and shows it. The interface is told even when no database
// is available. The id may be 0 when nothing was playing.
void CThreadRemotePlayer::SetEntryStatus(long long fileID, int status) {
    if (CDB* db = CDB::GetDB(false)) db->SetRemotePlayerFileStatus(fileID, m_DeviceID, status);
    if (m_Ui) m_Ui->SetFileState(fileID, m_DeviceID, status);
}

void CThreadRemotePlayer::ShowError(int instructionId, int contentId) {
    if (m_Ui) m_Ui->ShowError(instructionId, contentId);
}

// The entry is written first, as its id is gone afterwards. With the duration at 0, only the state
// PLAYING can keep the loop busy.
void CThreadRemotePlayer::ClearCurrentFile() {
    SetEntryStatus(m_CurrentFileID, CDBRemotePlayerFile::kWaiting);
    m_CurrentFileID = 0;
    m_Duration = 0;
}

// Finds this program's own media server, browses the file on it, stops the renderer, hands it the
// address of the resource and then sends Play. Both actions are waited for, so the loop handles no
// other command meanwhile.
void CThreadRemotePlayer::StartPlayback(const CDBItemFile& file) {
    const char* function = "CThreadRemotePlayer::StartPlayback";
    if (!m_Link) return;
    const Device renderer = Renderer();
    // With port 9000 and no access address this is ":9000". It then holds no dot, so any network
    // interface will do, and each local address is put in front of it for the comparison below.
    const std::string target = (m_AccessIP.empty() ? std::string() : m_AccessIP) + ":" + std::to_string(m_ServerPort);
    std::vector<Device> servers;
    m_Link->GetMediaServers(servers);
    const bool explicitNic = target.find('.', 1) != std::string::npos;
    // Used for the log only; the choice of server does not depend on it.
    const std::string rendererLocal =
        (renderer ? renderer->GetLocalIP() : std::string()) + ":" + std::to_string(m_ServerPort);
    if (explicitNic)
        PLAYER_LOG(INFO, function, "Looking for server on IP: %s (explicit NIC: %s)", rendererLocal.c_str(),
                   target.c_str());
    else
        PLAYER_LOG(INFO, function, "Looking for server on IP: %s (any NIC)", rendererLocal.c_str());
    std::vector<std::string> addresses;
    // With an empty list no server can match unless an access address is set, and the search ends
    // in the error for a server that is not running.
    if (!m_Link->GetLocalAddresses(addresses)) {
        PLAYER_LOG(SEVERE, function, "Failed to retrieve IP addresses!");
        addresses.clear();
    }
    Device server;
    for (const Device& candidate : servers) {
        const std::string text = HostAndPort(*candidate);
        PLAYER_LOG(INFO, function, "Checking server: %s (%s)", EscapeLogText(candidate->GetUUID()).c_str(),
                   EscapeLogText(text).c_str());
        if (explicitNic) {
            if (tsm::str::EqualsNoCase(text, target)) server = candidate;
        } else {
            for (const std::string& address : addresses)
                if (tsm::str::EqualsNoCase(address + target, text)) server = candidate;
        }
        if (server) break;
    }
    if (!server) {
        PLAYER_LOG(SEVERE, function, "Running server not found!");
        // An id of 0 lets the loop go to sleep instead of following the earlier file.
        ClearCurrentFile();
        ShowError(kServerNotRunning, kServerNotRunningHint);
        return;
    }
    PLAYER_LOG(INFO, function, "Using server: %s (%s), renderer: %s (%lld)",
               EscapeLogText(server->GetFriendlyName()).c_str(), server->GetLocalIP().c_str(),
               renderer ? EscapeLogText(renderer->GetFriendlyName()).c_str() : "", static_cast<long long>(m_DeviceID));
    CDBObjectID parent("0I0I30");
    // The device id ends the object id: for device 7 it closes with "D7".
    const std::string objectId = parent.BuildItemID(file, file.Type, 0) + "D" + std::to_string(m_DeviceID);

    // The id stays 0 until the renderer has been given the new address, so a return before that
    // leaves the loop nothing to follow and it goes to sleep.
    m_CurrentFileID = 0;
    m_StartTick = Now();
    m_CurrentKind = file.Type;
    m_Duration = 0;
    CRemotePlayerLink::Item item;
    switch (m_Link->BrowseItem(server, renderer, objectId, item)) {
        case CRemotePlayerLink::Browse::NoObject:
            PLAYER_LOG(SEVERE, function, "Item not found: %s", objectId.c_str());
            ShowError(kItemNotFound, kItemNotFoundHint);
            return;
        case CRemotePlayerLink::Browse::NoResource:
            PLAYER_LOG(SEVERE, function, "Compatible resource not found for item: %s", objectId.c_str());
            ShowError(kItemNotCompatible, kItemNotCompatibleHint);
            return;
        case CRemotePlayerLink::Browse::Found:
            break;
    }
    // Done only after the browse has succeeded, so that for a single file an item that is missing
    // or cannot be played does not interrupt what the renderer is playing. After
    // StopAndPlayNextFile the device is usually stopped already and this returns at once.
    WaitForDeviceToBeReady();
    const int before = GetTransportState();
    if (before != kStopped) PLAYER_LOG(INFO, function, "Current device state: %d", before);

    const std::string uri = EscapeLogText(item.uri);
    int result = 0;
    const Outcome pushed =
        RunAction([&](const Device& to,
                      CActionResultSink* sink) { return m_Link->PushFileToDevice(to, item.uri, item.didl, sink); },
                  result, kSendingFile);
    if (pushed == Outcome::NotSent || pushed == Outcome::NoLink) {
        // Nothing can answer an action that never left: no wait for it.
        PLAYER_LOG(SEVERE, function, "Failed to set URI for item: %s", uri.c_str());
        return;
    }
    if (result != 0) PLAYER_LOG(SEVERE, function, "Failed to set URI for item: %s: %d", uri.c_str(), result);
    if (pushed == Outcome::TimedOut) {
        PLAYER_LOG(SEVERE, function, "Timeout while waiting for the device to set URI: %lld (%s)",
                   static_cast<long long>(m_DeviceID), EscapeLogText(GetRendererUUID()).c_str());
        return;
    }

    m_CurrentFileID = file.ID;
    m_StartTick = Now();
    // A resource without a duration (all bits set) gives a negative one: only PLAYING keeps it busy.
    const int duration = static_cast<int>(item.durationSeconds * 1000u);
    // A resource of 5 seconds gives 5000. For one with all bits set the product wraps to -1000,
    // which the loop's test for a positive duration leaves out.
    m_Duration = duration;
    const Outcome played = RunAction([&](const Device& to, CActionResultSink* sink) { return m_Link->Play(to, sink); },
                                     result, kStartingPlayback);
    if (played == Outcome::NotSent || played == Outcome::NoLink) {
        PLAYER_LOG(SEVERE, function, "Failed to start playback: %lld (%d)", file.ID, duration);
    } else {
        if (result != 0)
            PLAYER_LOG(SEVERE, function, "Failed to start playback for item: %lld (%d): %d", file.ID, duration, result);
        const int state = GetTransportState();
        PLAYER_LOG(INFO, function, "Started playback: %lld (%d) (%d): %d", file.ID, duration,
                   played == Outcome::Answered ? 1 : 0, state);
        if (played == Outcome::TimedOut) {
            PLAYER_LOG(SEVERE, function, "Timeout while waiting for the device to start playing: %lld (%s)",
                       static_cast<long long>(m_DeviceID), EscapeLogText(GetRendererUUID()).c_str());
        } else {
            SetEntryStatus(file.ID, CDBRemotePlayerFile::kPlaying);
            PLAYER_LOG(INFO, function, "State of file: %lld (%d): %d", file.ID, duration, state);
        }
    }
    // Set after a failed Play too: the loop follows the file, and a queue moves on once its
    // duration or the image interval has run out.
    m_Active = true;
    // Started again so that the time spent waiting for the answer to Play does not count as
    // playing time.
    m_StartTick = Now();
    WakeUp();
}

// Starts the given file or, for an id of 0, the one after the current entry. The outgoing entry
// goes back to waiting in either case.
void CThreadRemotePlayer::PlayNextFile(long long fileID) {
    const char* function = "CThreadRemotePlayer::PlayNextFile";
    CDB* db = CDB::GetDB(false);
    if (!db) return;
    const long long current = m_CurrentFileID;
    SetEntryStatus(current, CDBRemotePlayerFile::kWaiting);
    std::unique_ptr<CDBItemFile> file;
    if (fileID > 0) {
        db->GetItemFile(fileID, file);
    } else {
        long long found = 0;
        int currentOrder = 0;
        db->GetAdjacentRemotePlayerFile(m_DeviceID, file, current, true, found, currentOrder);
        // With loop playback off, the end of the queue shows in the order numbers: going from
        // order 3 to order 1 means it wrapped, since 3 > 1. Without a current file there is
        // nothing to compare, and the file found simply starts.
        if (file && !CLoopPlaybackSetting::IsOn() && current > 0) {
            const int foundOrder = db->GetRemotePlayerFileOrder(m_DeviceID, found);
            // The queue wrapped, or its only entry would start again.
            if (currentOrder > foundOrder || found == current) {
                PLAYER_LOG(INFO, function, "Not looping: %lld, %lld, %lld", current,
                           static_cast<long long>(currentOrder), static_cast<long long>(foundOrder));
                file.reset();
                // Tells RunPlayback that the queue is over.
                m_CurrentFileID = 0;
            }
        }
    }
    if (!file) return;
    PLAYER_LOG(INFO, function, "Next file to play: %lld", file->ID);
    StartPlayback(*file);
}

// Works like PlayNextFile in the other direction, but does not ask the loop setting: whatever
// neighbour the database gives is played.
void CThreadRemotePlayer::PlayPreviousFile() {
    CDB* db = CDB::GetDB(false);
    if (!db) return;
    const long long current = m_CurrentFileID;
    SetEntryStatus(current, CDBRemotePlayerFile::kWaiting);
    std::unique_ptr<CDBItemFile> file;
    long long found = 0;
    int currentOrder = 0;
    db->GetAdjacentRemotePlayerFile(m_DeviceID, file, current, false, found, currentOrder);
    if (!file) return;
    PLAYER_LOG(INFO, "CThreadRemotePlayer::PlayPreviousFile", "Previous file to play: %lld", file->ID);
    StartPlayback(*file);
}

// The device is stopped first. That wait puts the current id back after the Stop answer has
// cleared it, and PlayNextFile needs the id to find the neighbour.
void CThreadRemotePlayer::StopAndPlayNextFile(long long fileID) {
    WaitForDeviceToBeReady();
    PlayNextFile(fileID);
}

void CThreadRemotePlayer::StopAndPlayPreviousFile() {
    WaitForDeviceToBeReady();
    PlayPreviousFile();
}

// Sends a Stop unless the renderer is stopped or empty already. A failure or time-out is only
// logged, and the caller carries on with the next file regardless.
void CThreadRemotePlayer::WaitForDeviceToBeReady() {
    const char* function = "CThreadRemotePlayer::WaitForDeviceToBeReady";
    const int state = GetTransportState();
    if (state == kStopped || state == kNoMedia) return;
    m_AdvanceRequest = 0;
    // Saved before the Stop is sent, because its answer sets the member to 0 through Answered.
    const long long current = m_CurrentFileID;
    const bool playingQueue = m_PlayingQueue;
    int result = 0;
    const Outcome outcome =
        RunAction([&](const Device& to, CActionResultSink* sink) { return m_Link->Stop(to, sink); }, result, kStopping);
    const std::string uuid = EscapeLogText(GetRendererUUID());
    if (outcome == Outcome::TimedOut)
        PLAYER_LOG(SEVERE, function, "Timeout while waiting for the device to stop: %lld (%s)",
                   static_cast<long long>(m_DeviceID), uuid.c_str());
    else if (result != 0)
        PLAYER_LOG(SEVERE, function, "Failed to stop device: %s: %d", uuid.c_str(), result);
    else if (outcome == Outcome::Answered)
        PLAYER_LOG(INFO, function, "Stopped device: %s", uuid.c_str());
    // The Stop answer cleared the current file; it is still the one to follow.
    m_PlayingQueue = playingQueue;
    m_CurrentFileID = current;
}

// Shared by the commands that need nothing beyond the answer. The callers' lambdas may use m_Link
// untested, as RunAction returns before calling them when there is no link.
void CThreadRemotePlayer::SimpleAction(const std::function<int(const Device&, CActionResultSink*)>& send,
                                       const char* function, const char* what, const char* failure, Progress progress) {
    int result = 0;
    const Outcome outcome = RunAction(send, result, progress);
    if (outcome == Outcome::NoLink) return;
    const std::string uuid = EscapeLogText(GetRendererUUID());
    if (outcome == Outcome::TimedOut)
        PLAYER_LOG(SEVERE, function, "Timeout while waiting for the device to %s: %lld (%s)", what,
                   static_cast<long long>(m_DeviceID), uuid.c_str());
    if (result != 0) PLAYER_LOG(SEVERE, function, "Failed to %s device: %s: %d", failure, uuid.c_str(), result);
}

void CThreadRemotePlayer::StopPlayback() {
    SimpleAction([&](const Device& to, CActionResultSink* sink) { return m_Link->Stop(to, sink); },
                 "CThreadRemotePlayer::StopPlayback", "stop", "stop", kStopping);
    // Cleared whatever the renderer answered, so the loop stops following the queue. The current
    // file itself is ended by the Stop answer.
    m_Active = false;
}

void CThreadRemotePlayer::PausePlayback() {
    SimpleAction([&](const Device& to, CActionResultSink* sink) { return m_Link->Pause(to, sink); },
                 "CThreadRemotePlayer::PausePlayback", "pause", "pause");
}

// Sends Play without a new address, so the renderer goes on with the item it already holds.
void CThreadRemotePlayer::ResumePlayback() {
    SimpleAction([&](const Device& to, CActionResultSink* sink) { return m_Link->Play(to, sink); },
                 "CThreadRemotePlayer::ResumePlayback", "resume", "resume");
}

void CThreadRemotePlayer::Mute() {
    SimpleAction([&](const Device& to, CActionResultSink* sink) { return m_Link->Mute(to, sink); },
                 "CThreadRemotePlayer::Mute", "mute", "mute");
}

void CThreadRemotePlayer::Unmute() {
    SimpleAction([&](const Device& to, CActionResultSink* sink) { return m_Link->Unmute(to, sink); },
                 "CThreadRemotePlayer::Unmute", "unmute", "unmute");
}

// Reads the value the renderer last evented; anything but 0 means muted.
bool CThreadRemotePlayer::IsMuted() {
    if (!m_MuteReadable || !m_Link || !m_Link->IsAvailable()) return false;
    const std::string uuid = GetRendererUUID();
    unsigned value = 0;
    // A renderer that never evented its mute state is not asked again: the flag goes off, and
    // later calls return false at the first test.
    if (m_Link->GetMuteState(uuid, value) == -1) {
        PLAYER_LOG(INFO, "CThreadRemotePlayer::IsMuted", "Failed to retrieve mute state, disabling: %s",
                   EscapeLogText(uuid).c_str());
        m_MuteReadable = false;
        return false;
    }
    return value != 0;
}
