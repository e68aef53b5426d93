/*
 * Works through the transcoding rows on one thread: each pass either starts a single queued
 * transcode, when no others are on record, or pauses, resumes and stops the running ones as their
 * rows ask. The row status is the channel for requests, and two programs share the rows, so a pass
 * first settles whether a request is its own to carry out. m_QueueLock covers a whole pass and
 * m_ListLock the list of live transcodes; where both are needed, m_QueueLock is taken first.
 * Transcodes enter and leave the list themselves, so a pointer from it holds only while m_ListLock
 * is held.
 */
#include "core/Transcoder/ThreadTranscoders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/ThumbnailSize.h"
#include "core/Devices/Devices.h"
#include "core/Devices/DevicesFormatChoice.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBTranscodeTaskState.h"
#include "core/Transcoder/ThreadTranscoder.h"
#include "core/Transcoder/Transcoder.h"
#include "core/Transcoder/TranscoderLog.h"

// A negative value leaves the built-in time in force; 0 or more replaces it, and is read anew at
// each use.
std::atomic<int> CThreadTranscoders::s_PassIntervalMs{-1};
std::atomic<int> CThreadTranscoders::s_ForeignRequestGraceMs{-1};

namespace {

constexpr int kPassIntervalMs = 2000;
constexpr int kStopPauseMs = 50;
// With a pause of 50 ms after each attempt, 10000 attempts amount to at least 500 seconds of
// waiting.
constexpr int kStopAttempts = 10000;

constexpr int kAudio = 10, kImage = 12, kOnline = 50, kCaptured = 60;
constexpr int kServerOrigin = 1, kDesktopOrigin = 2;
// Longer than a pass of the other program can take (a start waits up to 27 s for the
// encoder's first bytes).
constexpr int kForeignRequestGraceMs = 60000;

// Music, online streams and captured streams play as they are converted: they are never paused for another.
bool NeverPaused(int fileType) { return fileType == kAudio || fileType == kOnline || fileType == kCaptured; }

// The rows keep ownership of the result. Null means that the rows read for this pass hold no such
// id, which callers have to expect.
CDBTranscoding* RowOf(const std::vector<std::unique_ptr<CDBTranscoding>>& rows, long long id) {
    for (const auto& row : rows)
        if (row->ID == id) return row.get();
    return nullptr;
}

int SecondsOfDay(const tsm::OleDateTime& time, bool withSeconds) {
    // 22:30:15 gives 81000 without its seconds and 81015 with them.
    return time.GetHour() * 3600 + time.GetMinute() * 60 + (withSeconds ? time.GetSecond() : 0);
}

bool IsRegularFile(const std::string& path) {
    // lstat does not follow links, so a symbolic link is not taken for an output.
    struct stat info {};
    return !path.empty() && path[0] == '/' && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// What a transcode that cannot run leaves behind: its row and the empty file made for it.
void Abandon(const CTranscodeStart& start) {
    CDBHelper* helper = CDBHelper::GetDB(start.Server);
    // The path is read before the row is deleted, because the row is what holds it.
    const std::string output = helper ? helper->GetTranscodingPath(start.TranscodingID) : std::string();
    if (helper) helper->DeleteTranscoding(start.TranscodingID);
    // Only an absolute path is deleted; the row of a live stream holds an address instead.
    if (!output.empty() && output[0] == '/') ::unlink(output.c_str());
    if (!start.SubtitleFile.empty()) ::unlink(start.SubtitleFile.c_str());
}

}  // namespace

CThreadTranscoders::CThreadTranscoders(bool server, CDevices* devices) : m_Server(server), m_Devices(devices) {}

CThreadTranscoders::~CThreadTranscoders() {
    Stop();
    CDB::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
}

int CThreadTranscoders::Start() {
    TRANSCODER_LOG(FINEST, "CThreadTranscoders::Start", "Started transcoders thread");
    // The size is loaded before the thread starts, and only if nothing has set it yet.
    if (g_nThumbnailSize.load() <= 0) GetThumbnailSizeLoaded(m_Server);
    return tsm::Thread::Start() ? 0 : -1;
}

void CThreadTranscoders::Start(CTranscodeStart start) {
    // The lock is held from the look at m_Quit until the transcode is in the list. A start
    // therefore either joins before the stopping thread counts the list, and is counted, or comes
    // later and sees m_Quit set.
    std::lock_guard<std::recursive_mutex> guard(m_ListLock);
    // Once the stop has begun nothing may join the list it is emptying.
    if (m_Quit) {
        TRANSCODER_LOG(WARNING, "CThreadTranscoders::Start", "Transcoders are stopping, not started: %lld",
                       start.TranscodingID);
        Abandon(start);
        return;
    }
    // The constructor adds the object to the list through AddTranscoderThread, which takes
    // m_ListLock again; this works because the mutex is recursive.
    auto* transcode = new CThreadTranscoder(start.Server, start.CommandLine, start.TranscodingID, this, start.Settings,
                                            start.SubtitleFile);
    // After a successful start the object belongs to its own thread and may delete itself at any
    // time, so it must not be touched again.
    if (transcode->Start() == 0) return;
    TRANSCODER_LOG(SEVERE, "CThreadTranscoders::Start", "Failed to start transcoding thread: %lld",
                   start.TranscodingID);
    // The destructor takes the object out of the list. Its Run never ran, so the row and files it
    // would have cleaned up are left to Abandon.
    delete transcode;
    Abandon(start);
}

void CThreadTranscoders::SetQuit() {
    // Taking the pass lock makes the caller wait until a pass that is under way has ended.
    std::lock_guard<std::recursive_mutex> pass(m_QueueLock);
    // The flag is set before m_WakeLock is taken. If Run has not made its event yet, it will make
    // it from the flag that is already set; if it has, the event is set here. In either order the
    // quit is not slept through.
    m_Quit = true;
    std::lock_guard<std::mutex> guard(m_WakeLock);
    if (m_Wake) m_Wake->Set();
}

void CThreadTranscoders::Stop() {
    TRANSCODER_LOG(FINEST, "CThreadTranscoders::Stop", "Stopped transcoders thread");
    // Wait returns only when Run has also emptied the list of transcodes. The caller must not hold
    // m_ListLock here, since the transcodes need it to leave the list.
    SetQuit();
    tsm::Thread::Wait();
}

void CThreadTranscoders::AddTranscoderThread(CThreadTranscoder* transcode) {
    std::lock_guard<std::recursive_mutex> guard(m_ListLock);
    m_Transcodes.push_back(transcode);
}

void CThreadTranscoders::RemoveTranscoderThread(CThreadTranscoder* transcode) {
    std::lock_guard<std::recursive_mutex> guard(m_ListLock);
    m_Transcodes.remove(transcode);
}

CThreadTranscoder* CThreadTranscoders::FindTranscoderThread(long long transcodingID) {
    // The lock ends with this call. A caller that uses the pointer must hold m_ListLock around
    // both the search and the use, or the transcode may delete itself in between.
    std::lock_guard<std::recursive_mutex> guard(m_ListLock);
    for (CThreadTranscoder* transcode : m_Transcodes)
        if (transcode->GetThreadItemID() == transcodingID) return transcode;
    return nullptr;
}

size_t CThreadTranscoders::GetTranscoderThreadCount() {
    std::lock_guard<std::recursive_mutex> guard(m_ListLock);
    return m_Transcodes.size();
}

void CThreadTranscoders::StopTranscoding(long long transcodingID) {
    std::lock_guard<std::recursive_mutex> guard(m_ListLock);
    CThreadTranscoder* transcode = FindTranscoderThread(transcodingID);
    if (!transcode) return;
    if (transcode->IsSuspended()) transcode->ResumeTranscode();
    // False keeps the file's ForcedFile row, which the transcode would otherwise delete while
    // cleaning up.
    transcode->SetQuit(false);
}

void CThreadTranscoders::Run() {
    TRANSCODER_LOG(FINEST, "CThreadTranscoders::Run", "Running transcoders thread");
    tsm::Event* wake;
    {
        std::lock_guard<std::mutex> guard(m_WakeLock);
        m_Wake = std::make_unique<tsm::Event>(true, m_Quit.load());
        wake = m_Wake.get();
    }
    while (!m_Quit) {
        const int interval = s_PassIntervalMs.load();
        // The wait comes before the pass, so the first pass runs one interval after the start. The
        // flag is looked at again afterwards because a quit also ends the wait.
        wake->Wait(interval >= 0 ? interval : kPassIntervalMs);
        if (!m_Quit) ProcessQueue();
    }
    StopTranscoderThreads();
    TRANSCODER_LOG(FINEST, "CThreadTranscoders::Run", "Transcoder thread after stopping child transcoder threads");
    CDB::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
}

bool CThreadTranscoders::IsWithinTranscodingHours(const tsm::OleDateTime& from, const tsm::OleDateTime& to,
                                                  const tsm::OleDateTime& now) {
    // A limit of zero on either side means that there is no window and transcoding may start at
    // any hour.
    if (from.Value() == 0 || to.Value() == 0) return true;
    // From 22:00 to 06:00 gives 79200 and 21600. At 23:00 the current value is 82800, past the
    // start, so it is inside; at 12:00 it is 43200, which meets neither limit. The limits are cut
    // to the minute, so 06:00:01 is already outside.
    const int start = SecondsOfDay(from, false), end = SecondsOfDay(to, false), current = SecondsOfDay(now, true);
    // A window whose end hour comes before its start hour runs over midnight.
    if (to.GetHour() < from.GetHour()) return current >= start || current <= end;
    return start <= current && current <= end;
}

void CThreadTranscoders::ProcessQueue() {
    std::lock_guard<std::recursive_mutex> pass(m_QueueLock);
    CDBHelper* helper = CDBHelper::GetDB(m_Server);
    if (!helper) return;
    Rows rows;
    helper->GetTranscodings(rows, false, false);

    if (rows.empty()) {
        tsm::OleDateTime from, to;
        if (CDBConfig* config = CDBConfig::GetDB(m_Server, false)) config->GetTranscodingHours(from, to);
        // The hours hold back only starts from the queue; transcodes that are already on record
        // are handled at any time.
        if (!IsWithinTranscodingHours(from, to, CDBHelper::Now())) return;
        Rows queued;
        if (helper->GetTranscodings(queued, true, false) == 0) return;
        // One queued transcode a pass.
        if (const long long next = helper->GetNextQueuedTranscodingID()) StartTranscoder(next, helper);
        return;
    }

    // This has to come before the requests are looked at: it tells stopped transcodes to quit and
    // brings the statuses in rows up to date with what it pauses and resumes.
    FavourTranscode(helper, rows);
    const auto now = std::chrono::steady_clock::now();
    // Collected anew in each pass, so a request that was answered or withdrawn drops out, and its
    // waiting time begins again if it is made once more.
    std::unordered_map<long long, ForeignRequest> stillAsked;
    for (const auto& row : rows) {
        switch (row->Status) {
            case TranscodeTaskState::kStopRequested:
                // When TakesRequest refuses, it has entered the row in m_ForeignRequests, so the
                // at() calls in this switch find their entry.
                if (TakesRequest(*row, now))
                    helper->DeleteTranscoding(row->ID);
                else
                    stillAsked.emplace(row->ID, m_ForeignRequests.at(row->ID));
                break;
            case TranscodeTaskState::kResumeRequested: {
                if (!TakesRequest(*row, now)) {
                    stillAsked.emplace(row->ID, m_ForeignRequests.at(row->ID));
                    break;
                }
                // The others are paused first so that the wanted transcode runs without them. If
                // it was running itself, it is paused here too and resumed just below.
                SuspendAllTranscoders(helper);
                {
                    std::lock_guard<std::recursive_mutex> guard(m_ListLock);
                    if (CThreadTranscoder* transcode = FindTranscoderThread(row->ID)) {
                        if (transcode->IsSuspended()) {
                            transcode->ResumeTranscode();
                            helper->SetTranscodingStatus(row->ID, TranscodeTaskState::kRunning);
                        }
                        // Leaves the switch, not just the block: a transcode that is still alive
                        // must not be started a second time.
                        break;
                    }
                }
                // Not under the list's lock: the start waits for the encoder's first bytes.
                StartTranscoder(row->ID, helper);
                break;
            }
            case TranscodeTaskState::kPaused: {
                std::lock_guard<std::recursive_mutex> guard(m_ListLock);
                CThreadTranscoder* transcode = FindTranscoderThread(row->ID);
                // Makes the encoder follow a row that was set to paused elsewhere. A transcode
                // that this program does not run is left alone.
                if (transcode && !transcode->IsSuspended()) transcode->SuspendTranscode();
                break;
            }
            default:
                break;
        }
    }
    // Replaces the old entries as a whole, which is what drops those not carried over above.
    m_ForeignRequests = std::move(stillAsked);
}

bool CThreadTranscoders::TakesRequest(const CDBTranscoding& row, std::chrono::steady_clock::time_point now) {
    {
        std::lock_guard<std::recursive_mutex> guard(m_ListLock);
        // A transcode of this program (a stop request has just told it to quit).
        if (FindTranscoderThread(row.ID)) return true;
    }
    // A row is made by the program whose transcoders thread runs it, so a row of this
    // side that no transcode here runs is run by nobody.
    if (row.Origin == (m_Server ? kServerOrigin : kDesktopOrigin)) return true;
    // A queued row either program may start: it has no output yet, while a transcode
    // made its output before its row (a live stream's row names an address, and a
    // live stream always runs).
    if (row.Status == TranscodeTaskState::kResumeRequested && row.FileType != kCaptured &&
        !IsRegularFile(row.TranscodingPath))
        return true;
    // The other program runs it: its pass carries the request out. Taking it here
    // would lose it (a stop while the encoder runs on; a run-now that starts the row
    // anew, leaving the paused transcode without its row). A request that stays
    // unanswered (that program is not running) is taken after the grace time.
    ForeignRequest& request = m_ForeignRequests[row.ID];
    // A zero time marks an entry the lookup has just created. A different output under the same id
    // means another transcode, so its waiting time starts from now.
    if (request.output != row.TranscodingPath || request.seen == std::chrono::steady_clock::time_point()) {
        request.output = row.TranscodingPath;
        request.seen = now;
    }
    const auto seen = request.seen;
    const int injected = s_ForeignRequestGraceMs.load();
    const auto grace = std::chrono::milliseconds(injected >= 0 ? injected : kForeignRequestGraceMs);
    // With a pass every 2 seconds and 60000 ms of grace, a request first seen at second 0 is
    // refused until a pass at second 60 or later. The test for equal times refuses the first
    // sighting even when the grace is set to 0.
    if (seen == now || now - seen < grace) return false;
    TRANSCODER_LOG(WARNING, "CThreadTranscoders::ProcessQueue", "Request of the other program taken over: %lld",
                   row.ID);
    return true;
}

long long CThreadTranscoders::ChooseActiveTranscode(const Rows& rows) {
    const CDBTranscoding* oldest = nullptr;
    for (const auto& row : rows) {
        // Rows of the desktop program and kinds that are not paused do not compete for the place.
        if (row->Origin != kServerOrigin || NeverPaused(row->FileType)) continue;
        if (!oldest || row->StartTime < oldest->StartTime) oldest = row.get();
    }
    // If the oldest candidate is not running here the answer is 0, and no younger one takes its
    // place.
    return oldest && FindTranscoderThread(oldest->ID) ? oldest->ID : 0;
}

void CThreadTranscoders::FavourTranscode(CDBHelper* helper, const Rows& rows) {
    std::lock_guard<std::recursive_mutex> guard(m_ListLock);
    // The transcode streamed last comes first; the oldest one is chosen only when there is none.
    // If both give 0, the loop below pauses and resumes nothing and only passes on stop requests.
    long long favoured = helper->GetLastStreamedTranscodingID();
    if (favoured <= 0) favoured = ChooseActiveTranscode(rows);
    for (CThreadTranscoder* transcode : m_Transcodes) {
        const long long id = transcode->GetThreadItemID();
        // Null for a transcode whose row was not among those read at the start of the pass.
        CDBTranscoding* row = RowOf(rows, id);
        // The rows read at the pass's start follow what is written here: the
        // requests looked at next must not take a status this pass replaced for one.
        auto setStatus = [&](int status) {
            helper->SetTranscodingStatus(id, status);
            if (row) row->Status = status;
        };
        // A stop request goes before favour, so even the favoured transcode quits when its row
        // asks for it.
        if (row && row->Status == TranscodeTaskState::kStopRequested) {
            if (transcode->IsSuspended()) transcode->ResumeTranscode();
            transcode->SetQuit(false);
        } else if (favoured > 0) {
            if (id == favoured) {
                if (transcode->IsSuspended()) {
                    transcode->ResumeTranscode();
                    setStatus(TranscodeTaskState::kRunning);
                }
            } else if (!transcode->IsSuspended() && !(row && NeverPaused(row->FileType))) {
                // With 7 favoured, a running video 5 is paused while music 9 runs on. A transcode
                // without a row is paused too, since only its row could exempt it. This also
                // happens when the favoured one is not in this list.
                transcode->SuspendTranscode();
                setStatus(TranscodeTaskState::kPaused);
            }
        }
    }
}

void CThreadTranscoders::SuspendAllTranscoders(CDBHelper* helper) {
    std::lock_guard<std::recursive_mutex> guard(m_ListLock);
    for (CThreadTranscoder* transcode : m_Transcodes) {
        // Those already suspended are skipped, so their rows are not written again.
        if (transcode->IsSuspended()) continue;
        transcode->SuspendTranscode();
        helper->SetTranscodingStatus(transcode->GetThreadItemID(), TranscodeTaskState::kPaused);
    }
}

void CThreadTranscoders::StartTranscoder(long long transcodingID, CDBHelper* helper) {
    std::unique_ptr<CDBTranscoding> row;
    // The row is read in full before it is deleted, as all the options below come from this copy.
    // After the deletion a return ends the request for good: no later pass finds it in the queue.
    helper->GetTranscoding(transcodingID, row);
    if (!row) return;
    // The start makes a row of its own.
    helper->DeleteTranscoding(transcodingID);

    CDB* db = CDB::GetDB(m_Server);
    if (!db) return;
    CDBForcedFile options;
    options.FileID = row->FileID;
    options.DeviceID = row->DeviceID;
    // The file and device ids are set before this call and the row's own values after it, so what
    // was chosen when the transcode was queued wins over what the call fills in.
    db->GetForcedFile(options);
    options.ContainerID = row->ContainerID;
    options.VideoCodecID = row->VideoCodecID;
    options.AudioCodecID = row->AudioCodecID;
    options.SubtitleCodecID = row->SubtitleCodecName;
    options.VideoIndex = row->VideoStreamID;
    options.AudioIndex = row->AudioStreamID;
    options.SubtitleIndex = row->SubtitleStreamID;
    options.AudioSync = row->AudioSync;
    // The row stores whether the encoder copies; the options ask for it the other way round.
    options.IsRemuxing = !row->IsRemuxing;
    // This start comes from the queue, so it asks for a run now and not for another queue entry.
    options.QueueTranscode = false;
    options.OverwriteExisting = row->OverwriteExisting;
    options.AspectRatio = row->AspectRatio;
    options.Upscale = row->Upscale;
    options.FrameRate = row->FrameRate;
    options.DeviceSystem = row->DeviceSystem;

    // Without m_Devices there is no device either, so the return below also guards the later uses
    // of m_Devices.
    std::unique_ptr<CDBDevice> device = m_Devices ? m_Devices->GetDeviceDB(row->DeviceID) : nullptr;
    if (!device) {
        TRANSCODER_LOG(SEVERE, "CThreadTranscoders::StartTranscoder", "Device not found in DB with ID: %lld",
                       row->DeviceID);
        return;
    }
    std::unique_ptr<CDBItemFile> file;
    if (!db->GetItemFile(row->FileID, file) || !file) return;

    CTranscoder transcoder(m_Server, this);
    CDevicesFormatChoice choice;
    CDevicesFormat* format = nullptr;
    int kind = 0;
    switch (file->Type) {
        case kAudio:
            kind = 40;
            format = m_Devices->FindTranscodingFormatAudio(*device, *file, choice, options, false);
            break;
        case kVideo:
        // A captured stream takes the same way as a video file.
        case kCaptured:
            kind = 41;
            format = m_Devices->FindTranscodingFormatVideo(*device, *file, choice, options, false, m_Server, false);
            break;
        case kImage:
            kind = 42;
            format = m_Devices->FindTranscodingFormatImage(*device, *file, choice, false, options, false);
            break;
        case kOnline:
            if (file->Subtype == kOnlineAudio) {
                kind = 40;
                format = m_Devices->FindTranscodingFormatAudio(*device, *file, choice, options, false);
                break;
            }
            // Only online audio is converted ahead; the queued row is gone already.
            TRANSCODER_LOG(SEVERE, "CThreadTranscoders::StartTranscoder", "Item type unknown: %d/%d", file->Type,
                           file->Subtype);
            return;
        default:
            TRANSCODER_LOG(SEVERE, "CThreadTranscoders::StartTranscoder", "Item type unknown: %d", file->Type);
            return;
    }
    // True asks for the start itself. The path that comes back is not needed here.
    transcoder.GetFilePath(*file, kind, *device, *m_Devices, format, choice, true, options);
}

void CThreadTranscoders::StopTranscoderThreads() {
    TRANSCODER_LOG(FINEST, "CThreadTranscoders::StopTranscoderThreads", "Starting to stop transcoder threads");
    for (int attempt = 1; GetTranscoderThreadCount() > 0; ++attempt) {
        {
            // The lock is held only while the transcodes are told to quit and is free during the
            // sleep. Each one needs it to leave the list, so sleeping with it held would keep the
            // count from falling.
            std::lock_guard<std::recursive_mutex> guard(m_ListLock);
            for (CThreadTranscoder* transcode : m_Transcodes) {
                if (transcode->IsSuspended()) transcode->ResumeTranscode();
                // A transcode that is already quitting keeps the deleteForced choice it was given
                // first.
                if (!transcode->IsQuitting()) transcode->SetQuit(false);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPauseMs));
        TRANSCODER_LOG(FINEST, "CThreadTranscoders::StopTranscoderThreads", "Attempt to stop transcoder threads: %d",
                       attempt);
        // After the last attempt the wait is given up even if transcodes remain in the list.
        if (attempt >= kStopAttempts) break;
    }
    TRANSCODER_LOG(FINEST, "CThreadTranscoders::StopTranscoderThreads", "Ended stopping transcoder threads");
}
