/*
 * Clears a device's overrides in two steps that share m_Folder. TakeOverrides deletes the library
 * rows and gathers the paths of the copies; RemoveCopies then erases those paths one by one.
 * TakeOverrides has to run first, because it alone sets the folder handed to the eraser. The pause
 * and the deletion are replaceable functions, and the constructor installs the real ones.
 */
#include "desktop/Devices/TranscodedFilesRemover.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Properties/TranscodedFileEraser.h"

CTranscodedFilesRemover::CTranscodedFilesRemover(CDB& db, CDBConfig& config)
    : m_DB(db),
      m_Config(config),
      m_Pause([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }),
      m_Remove([](const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }) {}

std::vector<std::string> CTranscodedFilesRemover::TakeOverrides(long long deviceId) {
    std::list<std::unique_ptr<CDBForcedFile>> overrides;
    m_DB.GetForcedFilesOfDevice(deviceId, overrides, false);
    std::vector<std::string> copies;
    for (const auto& forced : overrides) {
        const long long fileId = forced->FileID;
        m_DB.DeleteForcedFilesOfFile(fileId);
        // Read again for each file, so RemoveCopies sees the value from the last one. With an
        // empty folder the rows still go, but no copies are looked for.
        m_Folder = m_Config.GetPathToTranscoding();
        if (!m_Folder.empty()) CDBFuncs::FindTranscodedFiles(fileId, m_Folder, copies);
    }
    return copies;
}

int CTranscodedFilesRemover::RemoveCopies(const std::vector<std::string>& paths,
                                          const std::function<bool()>& cancelled) const {
    CTranscodedFileEraser eraser(0, kMaxRetries);
    eraser.SetSteps(m_Remove, [this](int) { m_Pause(); });
    int removed = 0;
    for (const std::string& path : paths) {
        // An empty function means no cancelling; it is tested first because calling it would
        // throw.
        if (cancelled && cancelled()) break;
        removed += eraser.Erase(path, m_Folder, cancelled) ? 1 : 0;
    }
    return removed;
}
