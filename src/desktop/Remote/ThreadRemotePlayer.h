#pragma once
// The playback thread of one renderer. It binds the renderer of a Devices row,
// hands it one library file at a time (this machine's server is browsed for the
// file's object, the renderer gets the resource it takes and is started) and,
// while a queue plays, watches the renderer's evented transport state to move on
// through the device's RemotePlayerFiles entries.
//
// Three kinds of thread use it: its own loop, the interface thread's commands,
// and the UPnP stack's answer handlers. The interface thread never waits for a
// renderer: it hands its commands over with Ask, the thread runs them in turn
// and tells the interface how far each has come (CRemotePlayerUi::SetProgress).
// So the shared members are atomics or under a lock; one action is in flight per renderer; and each action carries a
// ticket with its own sequence number, so that an answer arriving after its wait
// gave up is dropped instead of ending the next wait. Every wait ends on a stop
// request. The application's map owns the thread and waits for its end.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "desktop/Remote/ActionResultSink.h"
#include "desktop/Remote/RemotePlayerLink.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Thread.h"

class CDBItemFile;
class CRemotePlayerUi;

class CThreadRemotePlayer : public tsm::Thread {
public:
    using Device = CRemotePlayerLink::Device;

    // Transport states as numbers (any other text, or none: 0).
    enum TransportState { kOther = 0, kStopped = 1, kPlaying = 2, kTransitioning = 3, kPaused = 4, kNoMedia = 5 };
    static constexpr int kActionWaitMs = 30000;

    // What the interface asks of the thread; each runs on the thread, in the order asked.
    // ContinueQueue: files were added to the queue; a renderer playing none of ours
    // starts with the given one, one that plays goes on through the queue.
    enum class Request { PlayFile, PlayNext, PlayPrevious, Stop, Pause, Resume, Mute, Unmute, ContinueQueue };
    // Commands asked for while this many wait are dropped: a renderer that does
    // not answer must not collect every click made meanwhile.
    static constexpr size_t kMaxWaitingRequests = 16;
    // String ids of what the thread is waiting for, as the interface shows it.
    enum Progress {
        kNoProgress = 0,
        kStopping = 61920,
        kSendingFile = 61921,
        kStartingPlayback = 61922,
        kNoAnswer = 61923,
        kWaitingForRenderer = 61924
    };

    // Milliseconds of a steady clock (wrapping at 32 bits), a pause that ends
    // early on a stop request, and how long an action waits for the renderer's
    // answer (read as each action is sent).
    struct Clock {
        std::function<uint32_t()> now;
        std::function<void(CThreadRemotePlayer&, int ms)> sleep;
        std::function<int()> actionWaitMs;
    };
    // The machine's steady clock and the 30-s wait.
    static Clock SteadyClock();

    // A thread without link plays nothing (the map's own tests).
    explicit CThreadRemotePlayer(int64_t deviceID);
    CThreadRemotePlayer(int64_t deviceID, CRemotePlayerLink* link, CRemotePlayerUi* ui, Clock clock = SteadyClock());
    ~CThreadRemotePlayer() override;

    int64_t GetDeviceID() const { return m_DeviceID; }

    // Binds the device row and its renderer and starts the loop: 0 when it runs,
    // -1 when the row or the renderer is missing (the latter told to the user).
    int StartPlayer();
    // Asks the thread to end; its waits (on a renderer's answer, up to 30 s) end now.
    void RequestStop();
    // True once the thread has ended (or never started), within the time.
    bool WaitEnded(int timeoutMs) { return m_Ended.Wait(timeoutMs); }
    void MarkNotStarted() { m_Ended.Set(); }

    // Returns at once; fileID is the file of PlayFile (played now), PlayNext (the
    // queue's entry to play, 0: the one after the current one) and ContinueQueue.
    void Ask(Request request, long long fileID = 0);

    // The commands themselves, run on the calling thread (the player's own, or a test's).
    void StartPlayback(const CDBItemFile& file);
    // 0: the entry after the current one (the first when none is current).
    void PlayNextFile(long long fileID);
    void PlayPreviousFile();
    void StopAndPlayNextFile(long long fileID);
    void StopAndPlayPreviousFile();
    void WaitForDeviceToBeReady();
    void StopPlayback();
    void PausePlayback();
    void ResumePlayback();
    void Mute();
    void Unmute();

    int GetTransportState() const;
    bool IsMuted();
    bool IsMuteReadable() const { return m_MuteReadable; }
    bool IsPlayingQueue() const { return m_PlayingQueue; }
    void SetPlayingQueue(bool playing) { m_PlayingQueue = playing; }
    void SetActive(bool active) { m_Active = active; }
    bool IsActive() const { return m_Active; }
    void WakeUp();
    void ClearCurrentFile();
    long long GetCurrentFileID() const { return m_CurrentFileID; }
    std::string GetRendererUUID() const;
    // What the interface was told the thread waits for, oldest first: the last
    // kProgressKept steps, so that how an action went can be read after the
    // interface has shown the next one.
    static constexpr size_t kProgressKept = 16;
    std::vector<Progress> GetProgressShown() const;

    // Sleeps up to the time; false when a stop was requested.
    bool SleepOrQuit(int ms);

protected:
    // The polling loop; the map's tests replace it.
    virtual void RunPlayback();
    // Waits up to the time; false when a stop was requested.
    bool WaitOrQuit(int timeoutMs) { return SleepOrQuit(timeoutMs); }

private:
    // The user data of one action: the answer handlers report through it, with
    // the sequence number it was issued under.
    class Ticket : public CActionResultSink {
    public:
        void SetOwner(CThreadRemotePlayer* owner) { m_Owner = owner; }
        void Issue(uint64_t sequence);
        void SetResult(int result) override { m_Result = result; }
        void SignalResult() override;
        void ClearCurrentFile() override { m_ClearsFile = true; }

    private:
        CThreadRemotePlayer* m_Owner = nullptr;
        std::atomic<uint64_t> m_Sequence{0};
        std::atomic<int> m_Result{0};
        std::atomic<bool> m_ClearsFile{false};
    };
    enum class Outcome { Answered, TimedOut, NotSent, NoLink };

    void Run() final;
    bool Bind();
    // Sends one action and waits for its answer; `result` is the answer's code.
    // The interface shows `progress` while the answer is awaited.
    Outcome RunAction(const std::function<int(const Device&, CActionResultSink*)>& send, int& result,
                      Progress progress);
    // Runs the commands asked for so far; false when there were none.
    bool RunRequests();
    void RunRequest(Request request, long long fileID);
    void ShowProgress(Progress progress);
    // Tells the interface when the state its commands follow differs from the last told.
    void ReportState();
    void Answered(uint64_t sequence, int result, bool clearsFile);
    bool WaitForWake();
    void SetWake(bool on);
    uint32_t Now() const { return m_Clock.now(); }
    Device Renderer() const;
    void SetEntryStatus(long long fileID, int status);
    void ShowError(int instructionId, int contentId);
    void SimpleAction(const std::function<int(const Device&, CActionResultSink*)>& send, const char* function,
                      const char* what, const char* failure, Progress progress = kWaitingForRenderer);

    const int64_t m_DeviceID;
    CRemotePlayerLink* m_Link = nullptr;
    CRemotePlayerUi* m_Ui = nullptr;
    const Clock m_Clock;

    // Bound at start, before the loop runs; read-only afterwards.
    std::string m_AccessIP;
    uint32_t m_ImageInterval = 8000;
    int m_ServerPort = 0;

    mutable std::mutex m_Lock;  // the renderer, the UUID, the wake and answer state, the progress shown
    std::condition_variable m_Changed;
    Device m_Renderer;
    std::string m_RendererUUID;
    bool m_Wake = false;
    std::deque<std::pair<Request, long long>> m_Requests;
    bool m_Answered = false;
    uint64_t m_Expected = 0;  // sequence number of the action waited for; 0 none
    int m_LastResult = 0;
    std::deque<Progress> m_ProgressShown;

    std::mutex m_ActionTurn;  // one action in flight per renderer
    uint64_t m_Sequence = 0;  // under m_ActionTurn
    std::array<Ticket, 16> m_Tickets;

    std::atomic<bool> m_Quit{false};
    std::atomic<bool> m_PlayingQueue{false};
    std::atomic<bool> m_Active{false};
    std::atomic<bool> m_MuteReadable{true};
    int m_ReportedState = -1;  // the thread's own: transport state, mute and queue as last told
    std::atomic<int> m_AdvanceRequest{0};
    std::atomic<long long> m_CurrentFileID{0};
    std::atomic<int> m_CurrentKind{0};
    std::atomic<uint32_t> m_StartTick{0};
    std::atomic<int> m_Duration{0};
    tsm::Event m_Ended{true, false};
};
