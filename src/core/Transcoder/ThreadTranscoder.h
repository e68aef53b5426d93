#pragma once
// One transcode: runs one encoder command line, writes the encoder's progress
// into its Transcoding row, decides from the output and the exit status whether
// the run succeeded, and cleans up after itself: the row always goes, the output
// too when the run failed or was stopped.
//
// A transcode runs on a detached thread and deletes itself when its run ends;
// it enters its parent's list when it is made and leaves it as the very last
// thing it does, so the parent can wait for the list to empty before it goes.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/TranscoderRedirector.h"
#include "platform/runtime/Thread.h"

class CThreadTranscoders;

class CThreadTranscoder : public tsm::Thread {
public:
    // The parent is required. `subtitleFile` names a temporary subtitle file the
    // command line reads; it is deleted when the run ends ("" for none).
    CThreadTranscoder(bool server, std::vector<std::string> commandLine, long long transcodingID,
                      CThreadTranscoders* parent, const CDBForcedFile& options, std::string subtitleFile = {});
    ~CThreadTranscoder() override;

    // 0 when the thread runs (the object then belongs to itself), -1 when it could
    // not start (the caller deletes the object).
    int Start();
    // Logs only: nobody waits for a detached thread.
    void Stop();
    // `deleteForced`: a failed run also deletes the file's matching ForcedFile row.
    void SetQuit(bool deleteForced);
    long long GetThreadItemID() const { return m_TranscodingID; }

    // One piece of the encoder's output (called on the runner's reader thread).
    void SetOutput(const char* text);

    bool IsSuspended() const { return m_Redirector.IsChildSuspended(); }
    int SuspendTranscode() { return m_Redirector.SuspendChild(); }
    int ResumeTranscode() { return m_Redirector.ResumeChild(); }
    // The encoder's process id while it runs, else -1.
    int GetEncoderProcessId() const { return m_Redirector.GetChildProcessId(); }

    // Seconds, frames per second and bits per second from the end of the encoder's
    // output (its last 120 characters); each 0 when not found.
    static void ParseProgress(const std::string& text, int& seconds, int& fps, int& bitrate);

    // Outputs below this size count as a failed run.
    static constexpr long long kMinimumOutputSize = 20480;
    // How much of the output text is kept: the progress is read from its end, and
    // the end and error texts are noted as they arrive.
    static constexpr size_t kOutputTail = 8192;
    // When 0 or more, replaces the 50 ms between two attempts to delete a file; for tests.
    static std::atomic<int> s_DeleteRetryPauseMs;

protected:
    void Run() override;

private:
    struct OutputState {
        std::string tail;
        bool received = false;
        bool endSeen = false;
        bool errorSeen = false;
        long exitCode = -1;
    };
    OutputState ReadOutput();
    // Waits a little for the exit status the end line could not tell yet.
    long WaitForExitCode(long code);
    bool IsOutputTooSmall(const std::string& path);
    void DeleteWithRetries(const std::string& path, bool ended);
    void DeleteSubtitleFile();

    const bool m_Server;
    const std::vector<std::string> m_CommandLine;
    const long long m_TranscodingID;
    CThreadTranscoders* const m_Parent;
    const CDBForcedFile m_Options;
    const std::string m_SubtitleFile;
    std::atomic<bool> m_DeleteForced{true};

    std::recursive_mutex m_OutputLock;
    OutputState m_Output;

    CTranscoderRedirector m_Redirector;
};
