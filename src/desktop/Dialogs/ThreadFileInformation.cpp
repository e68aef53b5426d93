/*
 * Runs one media probe on its own thread and reports its end through a flag and a condition
 * variable. SetRequest comes first, then Start, WaitFor with a limit, and Stop, which also joins a
 * finished thread. m_HasEnded and m_Stop are not cleared again, so an object serves one run.
 */
#include "desktop/Dialogs/ThreadFileInformation.h"

#include <chrono>
#include <system_error>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Main/DB.h"
#include "desktop/Base/DesktopLog.h"

CThreadFileInformation::~CThreadFileInformation() { Stop(); }

void CThreadFileInformation::SetRequest(bool serverFlag, std::string path, CDBItemFile* file) {
    m_ServerFlag = serverFlag;
    m_Path = std::move(path);
    m_File = file;
    m_Done = true;
}

bool CThreadFileInformation::Start() {
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (!m_File || m_Thread.joinable()) return false;
    try {
        m_Thread = std::thread([this] { InitInstance(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CThreadFileInformation::WaitFor(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_HasEnded; });
}

void CThreadFileInformation::Stop() {
    if (!m_Thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Checked under the lock that guards m_HasEnded, so stopping after the end does not turn a
        // finished run into exit code -1.
        if (!m_HasEnded) m_Stop = true;
    }
    // Joined outside the lock, because the worker needs it to report its end.
    m_Thread.join();
}

void CThreadFileInformation::InitInstance() {
    DESKTOP_LOG(FINEST, "ThreadFileInformation", "CThreadFileInformation::InitInstance",
                "Running file information thread");
    m_Done = false;
    CDB* db = CDB::GetDB(m_ServerFlag);
    if (CFFmpegHelper* ffmpeg = db ? db->GetFFmpegHelper() : nullptr) {
        // The URL comes from the user or from a downloaded playlist: network
        // protocols only, and the stop flag interrupts a probe that does not answer.
        ffmpeg->SetNetworkOnly(true);
        ffmpeg->SetRunStop(&m_Stop);
        if (!ffmpeg->GetFileInformation(m_Path, true, m_File, m_ServerFlag))
            DESKTOP_LOG(SEVERE, "ThreadFileInformation", "CThreadFileInformation::InitInstance",
                        "Failed to retrieve file information: %s", m_Path.c_str());
        ffmpeg->SetRunStop(nullptr);
        ffmpeg->SetNetworkOnly(false);
    }
    CDB::ReleaseDB(false);
    // Set before m_HasEnded, so ExitCode() is settled once WaitFor returns true. A failed probe is
    // logged and still counts as run to its end.
    m_Done = true;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_HasEnded = true;
    m_Ended.notify_all();
}
