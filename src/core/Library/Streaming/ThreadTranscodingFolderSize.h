#pragma once
// Keeps the transcoding folder within the configured limits: once a minute it
// lists every file below the folder, deletes the oldest files until the total
// fits the size limit (gigabytes) and then every file older than the age limit
// (days). A limit of 0 or less is off.
//
// Linux removes a file that is still open without complaint, so the deletes no
// longer spare the renditions an encoder is writing or a renderer is reading: a
// file named by a Transcoding row, and any rendition of a library file that has a
// Streaming row, is left alone (it still counts towards the total).

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "core/Library/Streaming/TranscodingFolderFile.h"
#include "platform/runtime/Event.h"
#include "platform/runtime/Thread.h"

class CThreadTranscodingFolderSize : public tsm::Thread {
public:
    explicit CThreadTranscodingFolderSize(bool server);
    ~CThreadTranscodingFolderSize() override;

    // 0 when the thread runs, -1 when it could not start.
    int Start();
    void SetQuit();
    void Stop();
    bool GetQuitFlag() const { return m_Quit.load(); }

    // One clean-up on the calling thread.
    void ProcessFolders();

    // When 0 or more, replace the minute between clean-ups and the 50 ms between
    // two attempts to delete a file; for tests.
    static std::atomic<int> s_PassIntervalMs;
    static std::atomic<int> s_DeleteRetryPauseMs;

protected:
    void Run() override;

private:
    void ScanFolder(const std::string& folder);
    long long GetTotalSize() const;
    std::list<std::unique_ptr<CTranscodingFolderFile>>::iterator GetOldestFile();
    // Asked just before each delete, since a transcode or a stream may have begun since the scan.
    bool IsInUse(const std::string& path);
    // Twelve attempts; false when the file is still there after them.
    bool DeleteFileWithRetries(const std::string& path);

    const bool m_Server;
    std::atomic<bool> m_Quit{false};
    std::mutex m_WakeLock;               // guards the making of m_Wake against SetQuit
    std::unique_ptr<tsm::Event> m_Wake;  // made by Run
    std::list<std::unique_ptr<CTranscodingFolderFile>> m_Files;
};
