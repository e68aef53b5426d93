/*
 * Fetches a URL into a string by way of a temporary file, which is deleted once read. An empty
 * result stands for every failure: no URL, a task that does not start, nothing received, no file
 * saved or too much text.
 */
#include "desktop/Dialogs/OnlinePlaylistDownload.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "core/Records/DBFuncsDownload.h"
#include "platform/http/HttpResult.h"
#include "platform/upnp/Downloader.h"
#include "platform/upnp/TaskManager.h"

namespace tsm::dialogs {

COnlinePlaylistDownload::COnlinePlaylistDownload(tsm::upnp::TaskManager* taskManager) : m_TaskManager(taskManager) {}

std::string COnlinePlaylistDownload::operator()(const std::string& url) const {
    if (url.empty()) return {};
    // Declared outside the branch so that a manager made here lives through the whole download; it
    // is destroyed after the downloader pointer declared below it.
    std::unique_ptr<tsm::upnp::TaskManager> own;
    tsm::upnp::TaskManager* manager = m_TaskManager;
    if (!manager) {
        own = std::make_unique<tsm::upnp::TaskManager>(1);
        manager = own.get();
    }
    auto downloader = std::make_shared<tsm::upnp::Downloader>(url);
    downloader->SetMaxBytes(kMaxBytes);
    downloader->SetTimeouts(s_ConnectTimeoutMs, s_TotalTimeoutMs);
    if (manager->StartTask(downloader) != tsm::kResultSuccess) return {};
    uint32_t size = 0;
    CDBFuncsDownload::DoDownload(downloader, size);
    if (size == 0) return {};
    const std::string path = downloader->SaveToTempFile("td_");
    if (path.empty()) return {};
    std::string text;
    {
        // The inner scope closes the file before it is unlinked, and binary mode keeps the bytes
        // as received.
        std::ifstream file(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    ::unlink(path.c_str());
    // Text over the limit is discarded whole, so a caller does not get a list cut off in the
    // middle.
    if (text.size() > kMaxBytes) text.clear();
    return text;
}

}  // namespace tsm::dialogs
