#pragma once
// The transcoders thread. Every two seconds it looks at the Transcoding table:
// it starts the oldest queued transcode when nothing else is in progress and the
// time lies within the configured transcoding hours, keeps one favoured video
// transcode running by pausing the others, and carries out the stop, pause and
// resume requests the desktop program writes into the rows. It is the parent of
// every transcode of its program and, at its end, stops them all.
//
// It is also the starter through which the rendition code starts a transcode at
// once; once it has been told to quit it refuses new ones.

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Transcoder/TranscodeStarter.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/OleDateTime.h"
#include "platform/runtime/Thread.h"

class CDBHelper;
class CDBTranscoding;
class CDevices;
class CThreadTranscoder;

class CThreadTranscoders : public tsm::Thread, public CTranscodeStarter {
public:
    CThreadTranscoders(bool server, CDevices* devices);
    ~CThreadTranscoders() override;

    // 0 when the thread runs, -1 when it could not start.
    int Start();
    // Starts a transcode at once, with this thread as its parent (CTranscodeStarter).
    void Start(CTranscodeStart start) override;
    void SetQuit();
    void Stop();
    bool IsQuitting() const { return m_Quit.load(); }

    void AddTranscoderThread(CThreadTranscoder* transcode);
    void RemoveTranscoderThread(CThreadTranscoder* transcode);
    // Null when no listed transcode has that id. Only for use under GetListLock.
    CThreadTranscoder* FindTranscoderThread(long long transcodingID);
    std::recursive_mutex& GetListLock() { return m_ListLock; }
    size_t GetTranscoderThreadCount();

    // Tells the transcode of that row to end now, without waiting for the next
    // pass (its row already asks for it).
    void StopTranscoding(long long transcodingID);

    // Resumes and tells every listed transcode to end, and waits until the list is
    // empty (at most 10000 times 50 ms). Run does it at its end.
    void StopTranscoderThreads();

    // One pass over the Transcoding table on the calling thread.
    void ProcessQueue();
    // Whether a queued transcode may start at `now` within the hours from-to, of
    // which only the hour and minute count; always when either is 0.
    static bool IsWithinTranscodingHours(const tsm::OleDateTime& from, const tsm::OleDateTime& to,
                                         const tsm::OleDateTime& now);

    // When 0 or more, replaces the two seconds between passes; for tests.
    static std::atomic<int> s_PassIntervalMs;
    // When 0 or more, replaces the minute after which a stop or run-now request on a
    // transcode of the other program that it leaves unanswered is taken here; for tests.
    static std::atomic<int> s_ForeignRequestGraceMs;

protected:
    void Run() override;

private:
    using Rows = std::vector<std::unique_ptr<CDBTranscoding>>;
    long long ChooseActiveTranscode(const Rows& rows);
    void FavourTranscode(CDBHelper* helper, const Rows& rows);
    void SuspendAllTranscoders(CDBHelper* helper);
    void StartTranscoder(long long transcodingID, CDBHelper* helper);
    // Whether this pass carries out the stop or run-now request of that row, or leaves
    // it to the other program, which runs its transcode.
    bool TakesRequest(const CDBTranscoding& row, std::chrono::steady_clock::time_point now);

    const bool m_Server;
    std::mutex m_WakeLock;               // guards the making of m_Wake against SetQuit
    std::unique_ptr<tsm::Event> m_Wake;  // made by Run, raised only by SetQuit
    std::atomic<bool> m_Quit{false};
    // Requests left to the other program, by row id: the row's output (ids are used
    // again) and the pass that first saw the request.
    struct ForeignRequest {
        std::string output;
        std::chrono::steady_clock::time_point seen;
    };
    std::unordered_map<long long, ForeignRequest> m_ForeignRequests;
    std::recursive_mutex m_QueueLock;  // held for a whole pass and by SetQuit
    std::recursive_mutex m_ListLock;
    std::list<CThreadTranscoder*> m_Transcodes;
    CDevices* const m_Devices;
};
