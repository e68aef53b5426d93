/*
 * Checks the folder fields in a fixed order and runs the stop sequence as polling loops on the
 * calling thread. The sequence is strict: cancel the transcodings, wait until none is unfinished,
 * then tell the service to stop and wait for its status. The queue, the service and the clock are
 * reached through the StopServices functions, which are called without a test for emptiness; only
 * `cancelled` may be left out.
 */
#include "desktop/Options/FileLocationsChecks.h"

#include <filesystem>

#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "platform/os/ServiceManager.h"

using tsm::dialogs::OkResult;

namespace tsm::options {
namespace {
constexpr const char* kFileLocationsChecksSource = "Desktop";
constexpr unsigned kEmptyPath = 633, kMissingPath = 384;
constexpr unsigned kQueueNotStopped = 638, kTryLater = 639, kServerNotStopped = 640, kContactSupport = 641;
constexpr int kPollMs = 50;
constexpr int kQueuePolls = 8000;    // about 400 s
constexpr int kServicePolls = 4000;  // about 200 s

bool IsFolder(const std::string& path) {
    // With an error code the query does not throw; a path that cannot be examined counts as no
    // folder.
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

OkResult CheckFolder(const std::string& path, bool mayBeEmpty) {
    if (path.empty()) return mayBeEmpty ? OkResult::Accepted() : OkResult::Refused(kEmptyPath);
    return IsFolder(path) ? OkResult::Accepted() : OkResult::Refused(kMissingPath, path);
}
}  // namespace

OkResult CheckFolderFields(const FolderFields& fields) {
    // The order decides which problem is told when there are several: with databases empty and
    // logs missing, only 633 for databases is returned.
    const std::pair<const std::string*, bool> order[] = {
        {&fields.databases, false}, {&fields.transcoding, false}, {&fields.transcoders, false},
        {&fields.logs, false},      {&fields.artwork, true},      {&fields.subtitles, true},
    };
    for (const auto& [path, mayBeEmpty] : order) {
        const OkResult result = CheckFolder(*path, mayBeEmpty);
        if (!result.accepted) return result;
    }
    return OkResult::Accepted();
}

OkResult RunStopProcedure(const StopServices& services, const std::function<bool()>& cancelled) {
    const auto stopped = [&] { return cancelled && cancelled(); };
    services.cancelTranscodings();
    for (int polls = 0; services.unfinishedTranscodings() >= 1; ++polls) {
        // Looked at before the limit and before each wait, so a cancel is noticed at the next
        // poll.
        if (stopped()) return OkResult::Refused(0);
        // Polls 0 to 8000 each wait 50 ms, so the limit strikes after 8001 waits, about 400 s.
        if (polls > kQueuePolls) return OkResult::Failed(kQueueNotStopped, CMsg(kTryLater).Text());
        DESKTOP_LOG(INFO, kFileLocationsChecksSource, "CPPOptionsFileLocations::OnOK", "Stopping transcoding: %d",
                    polls);
        services.wait(kPollMs);
    }
    // A service that already reads stopped is sent no command.
    if (services.serviceStatus() != tsm::os::kServiceStopped) {
        // Zero means only that the command was started; whether the service has stopped is left to
        // the polls below.
        if (const int error = services.sendStop()) {
            DESKTOP_LOG(SEVERE, kFileLocationsChecksSource, "CPPOptionsFileLocations::OnOK", "Execution error: %ld",
                        static_cast<long>(error));
            return OkResult::Failed(kServerNotStopped, "Execution error: " + std::to_string(error),
                                    CMsg(kContactSupport).Text());
        }
    }
    for (int polls = 0; services.serviceStatus() != tsm::os::kServiceStopped; ++polls) {
        if (stopped()) return OkResult::Refused(0);
        // A service that is not installed never reads stopped: the full wait, then the message.
        if (polls > kServicePolls) return OkResult::Failed(kServerNotStopped, CMsg(kTryLater).Text());
        DESKTOP_LOG(INFO, kFileLocationsChecksSource, "CPPOptionsFileLocations::OnOK", "Stopping server: %d", polls);
        services.wait(kPollMs);
    }
    return OkResult::Accepted();
}

}  // namespace tsm::options
