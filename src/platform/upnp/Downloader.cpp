/*
 * Runs one HTTP request as a task and hands the outcome to pollers on other threads through an
 * atomic state. The setters fill plain fields that DoRun() copies without a lock, so they must be
 * called before the task starts. DoRun() moves the answer's body into m_Body under m_BodyLock, and
 * the body readers take the same lock.
 */
#include "platform/upnp/Downloader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/http/HttpClient.h"
#include "platform/http/HttpResult.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/UpnpConstants.h"
#include "platform/upnp/UpnpLog.h"

namespace tsm::upnp {

namespace {

// The URL for a log line: without its query, where online services put their keys.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

Downloader::Downloader(std::string url)
    : m_Url(std::move(url)), m_UserAgent(UpnpConstants::Instance().GetDefaultUserAgent()) {}

void Downloader::SetUserAgent(std::string userAgent) { m_UserAgent = std::move(userAgent); }

void Downloader::SetHeader(const std::string& name, const std::string& value) { m_Headers.Set(name, value); }

void Downloader::SetTimeouts(int connectMs, int totalMs) {
    m_ConnectTimeoutMs = connectMs;
    m_TotalTimeoutMs = totalMs;
}

std::string Downloader::GetBody() const {
    std::lock_guard<std::mutex> lock(m_BodyLock);
    return m_Body;
}

std::size_t Downloader::GetBodySize() const {
    std::lock_guard<std::mutex> lock(m_BodyLock);
    return m_Body.size();
}

void Downloader::DoRun() {
    m_State = kStarted;
    http::HttpClientRequest request;
    request.url = m_Url;
    request.userAgent = m_UserAgent;
    request.headers = m_Headers;
    request.maxRedirects = m_MaxRedirects;
    request.maxResponseBytes = m_MaxBytes;
    request.connectTimeoutMs = m_ConnectTimeoutMs;
    request.timeoutMs = m_TotalTimeoutMs;
    m_State = kDownloading;
    http::HttpClientResponse response;
    int result = http::HttpClient::Send(request, response, GetAbortFlag());
    // Stored before the final state, so a poller that sees kError or kSuccess also reads the code
    // that belongs to it. A 404 fails the range check below and ends as kError with
    // GetStatusCode() 404, m_Body left untouched.
    m_StatusCode = response.statusCode;
    if (result != kResultSuccess || response.statusCode < 200 || response.statusCode > 299) {
        TSM_LOG(Logger(), tsm::log::WARNING, "Downloader.cpp", "Downloader::DoRun", "Download of %s failed: %d %s",
                WithoutQuery(m_Url).c_str(), response.statusCode, response.error.c_str());
        m_State = kError;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_BodyLock);
        m_Body = std::move(response.body);
    }
    // Set last: whoever sees kSuccess finds the body already in place.
    m_State = kSuccess;
}

std::string Downloader::SaveToTempFile(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(m_BodyLock);
    if (m_Body.empty()) return {};
    std::string path = tsm::os::TempFolder::CreateTempFile(prefix, ".tmp");
    if (path.empty()) return {};
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return path;  // the empty file stays the answer, as its caller expects
    std::size_t written = 0;
    while (written < m_Body.size()) {
        // write() may take fewer bytes than asked: if 4 of 10 are taken, the next round passes the
        // remaining 6 from offset 4. EINTR means a signal came before anything was written, so the
        // same range is tried again.
        ssize_t n = ::write(fd, m_Body.data() + written, m_Body.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return path;
}

}  // namespace tsm::upnp
