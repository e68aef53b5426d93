#pragma once
// Waiting for HTTP downloads that run as tasks of a task manager, and the
// one-call form that fetches a URL into a temporary file. The downloader itself
// keeps the transfer safe: http and https only (also on redirects), time-outs,
// a body cap, TLS verification.

#include <cstdint>
#include <memory>
#include <string>

namespace tsm::upnp {
class Downloader;
class TaskManager;
}  // namespace tsm::upnp

class CDBFuncsDownload {
public:
    // Waits for a downloader the caller has started; on success `size` gets the
    // number of bytes received (read them with GetBody), otherwise it stays as it
    // was. A downloader that has not started after six looks, 20 ms apart, is
    // given up.
    static void DoDownload(const std::shared_ptr<tsm::upnp::Downloader>& downloader, uint32_t& size);

    // Downloads the URL on the task manager into a new file "td_..." of the
    // process's temporary folder and returns its path, or "" when nothing was
    // received. An empty User-Agent keeps the default one. The caller deletes the file.
    static std::string DoDownload(tsm::upnp::TaskManager& taskManager, std::string url, std::string userAgent);

    // The pauses of the wait; tests shorten them.
    static int s_IdlePauseMs;
    static int s_RunningPauseMs;
};
