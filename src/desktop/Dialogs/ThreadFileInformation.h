#pragma once
// A one-shot worker that reads the media information of one URL into a record,
// so that a dialog can wait for it with a time limit and give up on it. The
// worker has its own library connection, released when it ends. Giving up is
// cooperative: Stop() makes FFmpeg's interrupt callback end the open or stream
// search under way, and the thread is joined; nothing is ever killed, so no lock
// or connection is left behind.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CDBItemFile;

class CThreadFileInformation {
public:
    CThreadFileInformation() = default;
    // Stops and joins a thread still running.
    ~CThreadFileInformation();
    CThreadFileInformation(const CThreadFileInformation&) = delete;
    CThreadFileInformation& operator=(const CThreadFileInformation&) = delete;

    // The record belongs to the caller, who touches it only once the thread ended.
    void SetRequest(bool serverFlag, std::string path, CDBItemFile* file);
    // False when the thread could not be made.
    bool Start();
    // True once the work has ended; waits at most `milliseconds` for it.
    bool WaitFor(int milliseconds);
    // Asks the probe to end, then joins the thread.
    void Stop();
    // 0 when the work ran to its end, -1 when it was stopped or never ran.
    int ExitCode() const { return m_Done && !m_Stop ? 0 : -1; }

private:
    void InitInstance();

    bool m_ServerFlag = false;
    std::string m_Path;
    CDBItemFile* m_File = nullptr;
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Stop{false};
    std::mutex m_Lock;
    std::condition_variable m_Ended;
    bool m_HasEnded = false;
    std::thread m_Thread;
};
