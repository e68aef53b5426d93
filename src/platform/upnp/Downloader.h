#pragma once
// Fetches one URL into memory as a task of a TaskManager, for the core's
// download helpers: they start it, poll GetState() until it reports error or
// success, then read the body. Shared between the task manager and the waiter
// (std::shared_ptr), so it outlives whichever of the two finishes last.
//
// Only http and https, also on redirects (at most 5 unless set lower); connect and total
// time-outs; a cap on the body; TLS certificates are verified.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "platform/http/HttpHeaders.h"
#include "platform/upnp/Task.h"

namespace tsm::upnp {

class Downloader : public Task {
public:
    enum State { kIdle = 0, kStarted = 1, kDownloading = 2, kError = 3, kSuccess = 4 };

    static constexpr std::size_t kDefaultMaxBytes = 64 * 1024 * 1024;

    explicit Downloader(std::string url);

    // Replaces the layer's default User-Agent.
    void SetUserAgent(std::string userAgent);
    void SetHeader(const std::string& name, const std::string& value);
    void SetMaxBytes(std::size_t bytes) { m_MaxBytes = bytes; }
    void SetTimeouts(int connectMs, int totalMs);
    // At most 5; 0 follows none.
    void SetMaxRedirects(int count) { m_MaxRedirects = count < 0 ? 0 : count > 5 ? 5 : count; }

    const std::string& GetUrl() const { return m_Url; }
    State GetState() const { return m_State.load(); }
    int GetStatusCode() const { return m_StatusCode.load(); }
    // The body, complete once the state is kSuccess.
    std::string GetBody() const;
    std::size_t GetBodySize() const;

    // Writes the body into a new file "<prefix>XXXXXX.tmp" of the process's private
    // temporary folder and returns its path; "" when there is no body or no file.
    std::string SaveToTempFile(const std::string& prefix = "td_") const;

protected:
    void DoRun() override;

private:
    const std::string m_Url;
    std::string m_UserAgent;
    http::HttpHeaders m_Headers;
    std::size_t m_MaxBytes = kDefaultMaxBytes;
    int m_ConnectTimeoutMs = 10000;
    int m_TotalTimeoutMs = 120000;
    int m_MaxRedirects = 5;

    std::atomic<State> m_State{kIdle};
    std::atomic<int> m_StatusCode{0};
    mutable std::mutex m_BodyLock;
    std::string m_Body;
};

}  // namespace tsm::upnp
