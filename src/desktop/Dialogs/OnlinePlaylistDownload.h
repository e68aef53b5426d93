#pragma once
// Fetches what an online URL answers when it is no media: the playlist text,
// through the downloader (http and https only, also on redirects, time-outs),
// capped at kMaxBytes. The bytes pass through an exclusive file of the private
// temporary folder, deleted once read.
#include <cstddef>
#include <string>

namespace tsm::upnp {
class TaskManager;
}

namespace tsm::dialogs {

class COnlinePlaylistDownload {
public:
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

    // The application's task manager, or a private one when there is none.
    explicit COnlinePlaylistDownload(tsm::upnp::TaskManager* taskManager);

    // "" when nothing was received (or more than the cap).
    std::string operator()(const std::string& url) const;

    // Time-outs of the transfer; tests shorten them.
    static inline int s_ConnectTimeoutMs = 10000;
    static inline int s_TotalTimeoutMs = 30000;

private:
    tsm::upnp::TaskManager* m_TaskManager;
};

}  // namespace tsm::dialogs
