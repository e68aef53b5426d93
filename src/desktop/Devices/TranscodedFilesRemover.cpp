#include "desktop/Devices/TranscodedFilesRemover.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Properties/TranscodedFileEraser.h"
#include "platform/runtime/StringUtil.h"

namespace {

constexpr const char* kTranscodedFilesRemoverSource = "TesmarinMediaDevicesView";
constexpr const char* kTranscodedFilesRemoverFunction = "CTesmarinMediaDevicesView::OnDevicesDeleteTranscodedFiles";
// What the transcoder writes: renditions and their temporary and subtitle companions.
constexpr const char* kExtensions[] = {"tsm", "tsmv", "tsma", "tsmi", "tsmt", "tsms"};

}  // namespace

CTranscodedFilesRemover::CTranscodedFilesRemover(CDB& db, CDBConfig& config)
    : m_DB(db),
      m_Config(config),
      m_Pause([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }),
      m_Remove([](const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }) {}

bool CTranscodedFilesRemover::IsTranscodedCopy(const std::string& path, long long fileId) {
    namespace fs = std::filesystem;
    std::error_code error;
    // symlink_status: a link is never a copy, whatever it points to.
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
    const fs::path file(path);
    const std::string prefix = std::to_string(fileId) + "-";
    const std::string name = file.filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    std::string extension = file.extension().string();
    if (extension.empty()) return false;
    extension.erase(0, 1);
    for (const char* known : kExtensions) {
        if (tsm::str::EqualsNoCase(extension, known)) return true;
    }
    return false;
}

bool CTranscodedFilesRemover::RemoveCopy(const std::string& path, const std::function<bool()>& cancelled) const {
    for (int retries = 0;; ++retries) {
        const int error = m_Remove(path);
        // Gone already is as good as deleted.
        const bool deleted = error == 0 || error == ENOENT;
        DESKTOP_LOG(INFO, kTranscodedFilesRemoverSource, kTranscodedFilesRemoverFunction,
                    "Deleting transcoded file (%d): %s", deleted ? 1 : 0, path.c_str());
        if (deleted) return true;
        if (!CTranscodedFileEraser::MaySucceedLater(error) || retries >= kMaxRetries || (cancelled && cancelled())) {
            DESKTOP_LOG(SEVERE, kTranscodedFilesRemoverSource, kTranscodedFilesRemoverFunction,
                        "Unable to delete transcoded file: %s", path.c_str());
            return false;
        }
        m_Pause();
        DESKTOP_LOG(INFO, kTranscodedFilesRemoverSource, kTranscodedFilesRemoverFunction,
                    "Deleting transcoded file: %s", path.c_str());
    }
}

std::vector<std::string> CTranscodedFilesRemover::TakeOverrides(long long deviceId) {
    std::list<std::unique_ptr<CDBForcedFile>> overrides;
    m_DB.GetForcedFilesOfDevice(deviceId, overrides, false);
    std::vector<std::string> copies;
    for (const auto& forced : overrides) {
        const long long fileId = forced->FileID;
        m_DB.DeleteForcedFilesOfFile(fileId);
        const std::string folder = m_Config.GetPathToTranscoding();
        if (folder.empty()) continue;
        std::vector<std::string> paths;
        CDBFuncs::FindTranscodedFiles(fileId, folder, paths);
        for (const std::string& path : paths) {
            if (IsTranscodedCopy(path, fileId)) copies.push_back(path);
        }
    }
    return copies;
}

int CTranscodedFilesRemover::RemoveCopies(const std::vector<std::string>& paths,
                                          const std::function<bool()>& cancelled) const {
    int removed = 0;
    for (const std::string& path : paths) {
        if (cancelled && cancelled()) break;
        removed += RemoveCopy(path, cancelled) ? 1 : 0;
    }
    return removed;
}
