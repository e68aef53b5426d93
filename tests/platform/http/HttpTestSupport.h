#pragma once
// Shared pieces of the HTTP tests: a handler made of a function, a raw client
// socket for byte-exact checks, and a body source that grows while it is read.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/http/HttpRequestHandler.h"
#include "platform/http/InputStream.h"

namespace tsm::test {

class FunctionHandler : public http::HttpRequestHandler {
public:
    using Function = std::function<int(http::HttpRequest&, const http::HttpRequestContext&, http::HttpResponse&)>;
    explicit FunctionHandler(Function function) : m_Function(std::move(function)) {}
    int SetupResponse(http::HttpRequest& request, const http::HttpRequestContext& context,
                      http::HttpResponse& response) override {
        return m_Function(request, context, response);
    }

private:
    Function m_Function;
};

// Sends the bytes to 127.0.0.1:port and returns what comes back until the server
// closes or nothing arrives for quietMs.
std::string RawExchange(unsigned short port, const std::string& bytes, int quietMs = 2000);

// Data a test appends over time; reads report "no data yet" until more comes or
// Finish() is called. Shared with the test through a shared_ptr.
struct GrowingData {
    std::mutex lock;
    std::string data;
    bool finished = false;
    std::atomic<int> emptyReads{0};
    void Append(const std::string& more) {
        std::lock_guard<std::mutex> guard(lock);
        data += more;
    }
    void Finish() {
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
    }
};

class GrowingStream : public http::InputStream {
public:
    explicit GrowingStream(std::shared_ptr<GrowingData> data) : m_Data(std::move(data)) {}
    int Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) override;
    int Seek(long long offset) override {
        m_Position = static_cast<std::size_t>(offset);
        return kResultSuccess;
    }
    int Tell(long long& offset) override {
        offset = static_cast<long long>(m_Position);
        return kResultSuccess;
    }
    int GetSize(long long& size) override;

private:
    std::shared_ptr<GrowingData> m_Data;
    std::size_t m_Position = 0;
};

}  // namespace tsm::test
