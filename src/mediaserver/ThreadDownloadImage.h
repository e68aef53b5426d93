#pragma once
// Fetches one picture from the network and stores it as a thumbnail: a
// renderer's icon (type 3, on its Devices row) or a library item's picture.
// Runs as a task of the task manager that also runs its download, so that the
// program's stop aborts and waits for it instead of leaving a thread on the
// databases.
//
// The picture comes from another machine: it is fetched without following
// redirects, with time-outs and a size cap, and stored only when the image
// library can decode it.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/upnp/Task.h"

namespace tsm::upnp {
class TaskManager;
}

class CThreadDownloadImage : public tsm::upnp::Task, public std::enable_shared_from_this<CThreadDownloadImage> {
public:
    static constexpr int kDeviceIcon = 3;
    static constexpr std::size_t kMaxBytes = 2 * 1024 * 1024;
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kTotalTimeoutMs = 20000;

    // `onDeviceIcon`, when set, is called after a device icon was stored.
    CThreadDownloadImage(bool serverFlag, std::string url, int thumbnailType, long long targetId,
                         std::function<void()> onDeviceIcon, tsm::upnp::TaskManager& taskManager);

    // Hands the task to the task manager; false when it refuses it (stopping).
    bool Start();
    void Stop();

protected:
    void DoRun() override;

private:
    void StoreImage(const std::string& bytes);

    const bool m_ServerFlag;
    const std::string m_Url;
    const int m_ThumbnailType;
    const long long m_TargetId;
    const std::function<void()> m_OnDeviceIcon;
    tsm::upnp::TaskManager& m_TaskManager;
};
