#include "desktop/Properties/TranscodedFileEraser.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <memory>

#include "core/Database/Helper/DBHelper.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/DesktopLog.h"
#include "platform/runtime/Tick.h"

namespace {
constexpr const char* kTranscodedFileEraserSource = "CTranscodedFileEraser";
constexpr int kCancelled = 6;

// Finished, cancelled and failed transcodes write nothing any more.
bool WritesOutput(int status) { return status != 5 && status != kCancelled && status != 7; }

// 0 when the file is gone (or never was), else the error.
int Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno; }
}  // namespace

bool CTranscodedFileEraser::CancelWriter(const std::string& path) {
    CDBHelper* helper = CDBHelper::GetDB(false);
    if (!helper) return false;
    const long long id = helper->GetTranscodingID(path);
    if (id <= 0) return false;
    std::unique_ptr<CDBTranscoding> transcoding;
    helper->GetTranscoding(id, transcoding);
    if (!transcoding || !WritesOutput(transcoding->Status)) return false;
    helper->SetTranscodingStatus(id, kCancelled);
    DESKTOP_LOG(INFO, kTranscodedFileEraserSource, "CTranscodedFileEraser::CancelWriter",
                "Transcode cancelled, file left: %s", path.c_str());
    return true;
}

bool CTranscodedFileEraser::IsCopyInFolder(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    if (folder.empty() || path.empty()) return false;
    fs::path base = fs::path(folder).lexically_normal();
    if (base.filename().empty()) base = base.parent_path();
    const fs::path relative = fs::path(path).lexically_normal().lexically_relative(base);
    if (relative.empty()) return false;
    for (const fs::path& part : relative)
        if (part == ".." || part == ".") return false;
    // The folder itself may be a link the user set up; nothing below it may be.
    fs::path at = base;
    std::error_code error;
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        at /= *part;
        const fs::file_status status = fs::symlink_status(at, error);
        const bool last = std::next(part) == relative.end();
        if (error || (last ? !fs::is_regular_file(status) : !fs::is_directory(status))) return false;
    }
    return true;
}

bool CTranscodedFileEraser::MaySucceedLater(int error) {
    return error == EBUSY || error == ETXTBSY || error == EINTR || error == EAGAIN;
}

bool CTranscodedFileEraser::Erase(const std::string& path) const {
    if (CancelWriter(path)) return false;
    int error = Remove(path);
    DESKTOP_LOG(INFO, kTranscodedFileEraserSource, "CTranscodedFileEraser::Erase", "Deleting transcoded file (%d): %s",
                error == 0 ? 1 : 0, path.c_str());
    for (int tries = 0; error != 0; ++tries) {
        if (tries >= m_Retries || !MaySucceedLater(error)) {
            DESKTOP_LOG(SEVERE, kTranscodedFileEraserSource, "CTranscodedFileEraser::Erase",
                        "Unable to delete transcoded file: %s", path.c_str());
            return false;
        }
        tsm::SleepMs(m_PauseMs);
        DESKTOP_LOG(INFO, kTranscodedFileEraserSource, "CTranscodedFileEraser::Erase", "Deleting transcoded file: %s",
                    path.c_str());
        error = Remove(path);
    }
    return true;
}
