#pragma once
// A stand-in for the online services: an HTTP server on the loopback device of
// the private network namespace the test program moved into, answering each
// path with the reply the test wrote and recording every request it gets.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/http/HttpResult.h"
#include "platform/http/HttpServer.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace tsm::test {

// The test program enters a private network namespace (PrivateNetworkEnvironment);
// tests that need the fake skip when that is not possible.
#define TSM_REQUIRE_FAKE_SERVICE() \
    if (!::tsm::test::InPrivateNetwork()) GTEST_SKIP() << "no private network namespace (not root?)"

struct FakeReply {
    FakeReply(int status = 200, std::string body = {}, std::string contentType = "application/json",
              std::string location = {}, int delayMs = 0)
        : status(status),
          body(std::move(body)),
          contentType(std::move(contentType)),
          location(std::move(location)),
          delayMs(delayMs) {}
    int status;
    std::string body;
    std::string contentType;
    std::string location;  // for redirects
    int delayMs;           // before the answer: a stalled service
};

struct RecordedRequest {
    std::string path;
    std::string query;
    std::string accept;
    std::chrono::steady_clock::time_point time;
};

class FakeOnlineService : public tsm::http::HttpRequestHandler {
public:
    FakeOnlineService() : m_Server(Config()) {
        m_Server.AddHandler("/", this, true);
        m_Started = m_Server.Start() == tsm::kResultSuccess;
    }
    ~FakeOnlineService() override {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Stopping = true;
        }
        m_Wake.notify_all();
        m_Server.Stop();
    }

    bool Started() const { return m_Started; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_Server.GetPort()); }

    // The reply for a path (the query is not looked at); unknown paths get 404.
    void Reply(const std::string& path, FakeReply reply) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Replies[path] = std::move(reply);
    }
    // The reply for a path whose query holds `part` (the first such rule wins over
    // the path's own reply): a service that answers per language or per id.
    void ReplyWhenQueryHas(const std::string& path, const std::string& part, FakeReply reply) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_QueryReplies.push_back({path, part, std::move(reply)});
    }
    void ReplyJson(const std::string& path, const std::string& json) { Reply(path, FakeReply{200, json}); }
    void ReplyXml(const std::string& path, const std::string& xml) { Reply(path, FakeReply{200, xml, "text/xml"}); }
    void ReplyBytes(const std::string& path, const std::string& bytes) {
        Reply(path, FakeReply{200, bytes, "image/png"});
    }

    std::vector<RecordedRequest> Requests() const {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Requests;
    }
    int Count(const std::string& path) const {
        int count = 0;
        for (const RecordedRequest& request : Requests()) count += request.path == path;
        return count;
    }
    int CountPrefix(const std::string& prefix) const {
        int count = 0;
        for (const RecordedRequest& request : Requests()) count += request.path.rfind(prefix, 0) == 0;
        return count;
    }
    void ClearRequests() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Requests.clear();
    }

    int SetupResponse(tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext&,
                      tsm::http::HttpResponse& response) override {
        FakeReply reply;
        bool known = false;
        {
            std::unique_lock<std::mutex> lock(m_Lock);
            m_Requests.push_back({request.GetPath(), request.GetQuery(), request.GetHeaders().Get("Accept"),
                                  std::chrono::steady_clock::now()});
            for (const QueryReply& rule : m_QueryReplies) {
                if (rule.path != request.GetPath() || request.GetQuery().find(rule.part) == std::string::npos) continue;
                reply = rule.reply;
                known = true;
                break;
            }
            auto found = m_Replies.find(request.GetPath());
            if (!known && found != m_Replies.end()) {
                reply = found->second;
                known = true;
            }
            if (known && reply.delayMs > 0)
                m_Wake.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return m_Stopping; });
        }
        if (!known) return tsm::kResultNoSuchItem;
        response.SetStatus(reply.status);
        response.SetContentType(reply.contentType);
        if (!reply.location.empty()) response.GetHeaders().Set("Location", reply.location);
        response.SetBody(reply.body);
        return tsm::kResultSuccess;
    }

private:
    static tsm::http::HttpServerConfig Config() {
        tsm::http::HttpServerConfig config;
        config.address = "127.0.0.1";
        return config;
    }

    tsm::http::HttpServer m_Server;
    bool m_Started = false;
    mutable std::mutex m_Lock;
    std::condition_variable m_Wake;
    bool m_Stopping = false;
    std::map<std::string, FakeReply> m_Replies;
    struct QueryReply {
        std::string path;
        std::string part;
        FakeReply reply;
    };
    std::vector<QueryReply> m_QueryReplies;
    std::vector<RecordedRequest> m_Requests;
};

// A small PNG picture made by Python's zlib, as a service would send a poster.
inline std::string MakePng(int width, int height) {
    TempDir dir;
    const std::string path = dir.File("poster.png");
    const std::string script =
        "import sys, zlib, struct\n"
        "w, h = int(sys.argv[1]), int(sys.argv[2])\n"
        "raw = b''.join(b'\\x00' + bytes([200, 30, 30]) * w for _ in range(h))\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))"
        " + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')\n"
        "open(sys.argv[3], 'wb').write(png)\n";
    ProcessResult result =
        RunProcess({"/usr/bin/python3", "-c", script, std::to_string(width), std::to_string(height), path}, 30000);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace tsm::test
