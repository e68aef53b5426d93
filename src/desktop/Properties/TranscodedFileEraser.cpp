/*
 * Deletes one transcoded file after a chain of checks: the path must lie in the given folder with
 * no link below it, the name must have the form of a copy, and no transcode may still be writing
 * it. A running transcode is either left alone or asked to stop, and in both cases the file stays
 * for this call. Removal is repeated after a pause while the error is one that may pass. Erase
 * returns true when the file is gone and false when it was left.
 */
#include "desktop/Properties/TranscodedFileEraser.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <memory>

#include "core/Database/Helper/DBHelper.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBTranscodeTaskState.h"
#include "desktop/Base/DesktopLog.h"
#include "platform/runtime/StringUtil.h"
#include "platform/runtime/Tick.h"

namespace {
constexpr const char* kTranscodedFileEraserSource = "CTranscodedFileEraser";
// What the transcoder writes: renditions and their temporary, thumbnail and subtitle companions.
constexpr const char* kExtensions[] = {"tsm", "tsmv", "tsma", "tsmi", "tsmt", "tsms"};

// Finished, cancelled and failed transcodes write nothing any more.
bool WritesOutput(int status) {
    // Any status besides these three counts as writing, so an unfamiliar one keeps the file in
    // place.
    return status != TranscodeTaskState::kFailed && status != TranscodeTaskState::kStopRequested &&
           status != TranscodeTaskState::kDone;
}

// 0 when the file is gone (or never was), else the error.
int Unlink(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno; }

// The id of the transcode that still writes the path; 0 for none.
long long WriterOf(const std::string& path) {
    CDBHelper* helper = CDBHelper::GetDB(false);
    if (!helper) return 0;
    const long long id = helper->GetTranscodingID(path);
    if (id <= 0) return 0;
    std::unique_ptr<CDBTranscoding> transcoding;
    helper->GetTranscoding(id, transcoding);
    // An id whose record was not loaded, or whose transcode has ended, gives 0 just like a path
    // without a transcode.
    return transcoding && WritesOutput(transcoding->Status) ? id : 0;
}
}  // namespace

bool CTranscodedFileEraser::HasWriter(const std::string& path) { return WriterOf(path) > 0; }

bool CTranscodedFileEraser::StopWriter(const std::string& path) {
    const long long id = WriterOf(path);
    if (id <= 0) return false;
    // This only asks for the stop and waits for nothing, so Erase leaves the file this time. A
    // later Erase finds no writer, because kStopRequested counts as not writing, and goes on to
    // the removal.
    CDBHelper::GetDB(false)->SetTranscodingStatus(id, TranscodeTaskState::kStopRequested);
    DESKTOP_LOG(INFO, kTranscodedFileEraserSource, "CTranscodedFileEraser::StopWriter",
                "Transcode cancelled, file left: %s", path.c_str());
    return true;
}

bool CTranscodedFileEraser::IsCopyInFolder(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    if (folder.empty() || path.empty()) return false;
    fs::path base = fs::path(folder).lexically_normal();
    // A trailing slash leaves an empty last part after normalising; dropping it makes "/media/tc/"
    // and "/media/tc" the same base.
    if (base.filename().empty()) base = base.parent_path();
    const fs::path relative = fs::path(path).lexically_normal().lexically_relative(base);
    if (relative.empty()) return false;
    // With base "/media/tc", the path "/media/tc/../a.tsm" becomes "../a.tsm" and is refused; the
    // folder itself becomes "." and is refused too.
    for (const fs::path& part : relative)
        if (part == ".." || part == ".") return false;
    // The folder itself may be a link the user set up; nothing below it may be.
    fs::path at = base;
    std::error_code error;
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        at /= *part;
        // symlink_status looks at a link itself and not at its target, so a link fails both tests:
        // the last part must be a regular file and each part before it a directory.
        const fs::file_status status = fs::symlink_status(at, error);
        const bool last = std::next(part) == relative.end();
        if (error || (last ? !fs::is_regular_file(status) : !fs::is_directory(status))) return false;
    }
    return true;
}

bool CTranscodedFileEraser::IsCopyName(const std::string& name) {
    size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
    // The leading digits must be followed at once by a dash: "12-film.tsmv" passes, "12.tsmv" and
    // "film-12.tsmv" do not.
    if (digits == 0 || digits >= name.size() || name[digits] != '-') return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot <= digits) return false;
    const std::string extension = name.substr(dot + 1);
    for (const char* known : kExtensions)
        if (tsm::str::EqualsNoCase(extension, known)) return true;
    return false;
}

bool CTranscodedFileEraser::MaySucceedLater(int error) {
    // These conditions can clear by themselves; any other error, such as EACCES, is final at the
    // first failure.
    return error == EBUSY || error == ETXTBSY || error == EINTR || error == EAGAIN;
}

bool CTranscodedFileEraser::Erase(const std::string& path, const std::string& folder,
                                  const Cancelled& cancelled) const {
    const char* const function = "CTranscodedFileEraser::Erase";
    std::error_code gone;
    // A missing file counts as success before its path is judged. Links are not followed, so a
    // link with no target still counts as present and goes on to the checks.
    if (std::filesystem::symlink_status(path, gone).type() == std::filesystem::file_type::not_found) return true;
    // Comes before the writer test, so a path refused here cannot cancel a transcode.
    if (!IsCopyInFolder(path, folder) || !IsCopyName(std::filesystem::path(path).filename().string())) {
        DESKTOP_LOG(SEVERE, kTranscodedFileEraserSource, function,
                    "Not a file of the transcoding folder, left in place: %s", path.c_str());
        return false;
    }
    // StopWriter writes its own log line, which is why only kLeave logs below.
    if (m_Writer == Writer::kStop ? StopWriter(path) : HasWriter(path)) {
        if (m_Writer == Writer::kLeave)
            DESKTOP_LOG(INFO, kTranscodedFileEraserSource, function, "Being transcoded, file left: %s", path.c_str());
        return false;
    }
    const auto remove = [this](const std::string& each) { return m_Remove ? m_Remove(each) : Unlink(each); };
    int error = remove(path);
    DESKTOP_LOG(INFO, kTranscodedFileEraserSource, function, "Deleting transcoded file (%d): %s",
                error == 0 || error == ENOENT ? 1 : 0, path.c_str());
    // `tries` counts the repeats, not the first attempt: with m_Retries at 3 there are at most
    // four removals, with 0 just one. ENOENT is tested here as well because a removal set through
    // m_Remove may return it, while Unlink already turns it into 0.
    for (int tries = 0; error != 0 && error != ENOENT; ++tries) {
        if (tries >= m_Retries || !MaySucceedLater(error) || (cancelled && cancelled())) {
            DESKTOP_LOG(SEVERE, kTranscodedFileEraserSource, function, "Unable to delete transcoded file: %s",
                        path.c_str());
            return false;
        }
        if (m_Pause)
            m_Pause(m_PauseMs);
        else
            tsm::SleepMs(m_PauseMs);
        DESKTOP_LOG(INFO, kTranscodedFileEraserSource, function, "Deleting transcoded file: %s", path.c_str());
        error = remove(path);
    }
    return true;
}
