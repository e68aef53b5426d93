/*
 * Waits for a download task by reading its state in a loop, and builds on that a call that starts
 * a task, waits and saves the body to a file. The outcome travels through the size alone: it is
 * written on success and left untouched on failure, so the caller has to set it to 0 beforehand.
 */
#include "core/Records/DBFuncsDownload.h"

#include "core/Records/DBLog.h"
#include "platform/http/HttpResult.h"
#include "platform/runtime/Tick.h"
#include "platform/upnp/Downloader.h"
#include "platform/upnp/TaskManager.h"

int CDBFuncsDownload::s_IdlePauseMs = 20;
int CDBFuncsDownload::s_RunningPauseMs = 100;

namespace {
// The sixth idle reading returns without a pause, so five pauses of 20 ms, about 100 ms, are the
// longest idle wait.
constexpr int kIdleReadings = 6;
}

void CDBFuncsDownload::DoDownload(const std::shared_ptr<tsm::upnp::Downloader>& downloader, uint32_t& size) {
    if (!downloader) {
        DB_LOG(SEVERE, "CDBFuncs::DoDownload", "Downloading aborted!");
        return;
    }
    int idleReadings = 0;
    // Giving up is put off by one round: after the wait reports the end, the state is read once
    // more, so a result set just before the end still counts.
    bool taskEnded = false;
    for (;;) {
        switch (downloader->GetState()) {
            case tsm::upnp::Downloader::kIdle:
                DB_LOG(WARNING, "CDBFuncs::DoDownload", "Failed to download data, still waiting...");
                if (++idleReadings >= kIdleReadings) return;
                tsm::SleepMs(s_IdlePauseMs);
                break;
            case tsm::upnp::Downloader::kError:
                DB_LOG(WARNING, "CDBFuncs::DoDownload", "Failed to download data");
                return;
            case tsm::upnp::Downloader::kSuccess:
                DB_LOG(INFO, "CDBFuncs::DoDownload", "Successfully downloaded data");
                size = static_cast<uint32_t>(downloader->GetBodySize());
                return;
            default:
                // A task that ended without a verdict never gives one.
                if (taskEnded) {
                    DB_LOG(WARNING, "CDBFuncs::DoDownload", "Failed to download data");
                    return;
                }
                // Wakes as soon as the task ends rather than at the next tick.
                taskEnded = downloader->WaitUntilDone(s_RunningPauseMs);
                break;
        }
    }
}

std::string CDBFuncsDownload::DoDownload(tsm::upnp::TaskManager& taskManager, std::string url, std::string userAgent) {
    auto downloader = std::make_shared<tsm::upnp::Downloader>(std::move(url));
    // Set before StartTask, since the task may already be running when that call returns.
    if (!userAgent.empty()) downloader->SetUserAgent(std::move(userAgent));
    if (taskManager.StartTask(downloader) != tsm::kResultSuccess) {
        DB_LOG(WARNING, "CDBFuncs::DoDownload", "Failed to start downloader!");
        return std::string();
    }
    uint32_t size = 0;
    DoDownload(downloader, size);
    // An empty body ends here too, just like a failed transfer.
    if (size == 0) return std::string();
    return downloader->SaveToTempFile("td_");
}
