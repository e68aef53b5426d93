/*
 * Runs downloads against an HTTP server on loopback whose single handler picks its answer by path:
 * a body, a redirect, an oversized or a stalled reply. A test builds a Downloader for such a URL,
 * sets its limits, hands it to the task manager and polls the state until it is success or error;
 * the body is read after that. The handler works while the test thread polls, so what they share
 * is atomic or under a lock. The last test leaves the network out and checks the task manager's
 * cap and stop with tasks that block until aborted.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "../http/HttpTestSupport.h"
#include "platform/http/HttpServer.h"
#include "platform/os/TempFolder.h"
#include "platform/upnp/Downloader.h"
#include "platform/upnp/TaskManager.h"
#include "platform/upnp/UpnpConstants.h"
#include "support/NetNamespace.h"

namespace tsm::test {
namespace {

using upnp::Downloader;
using Clock = std::chrono::steady_clock;

// Waits the way the core's download helper does: poll the state until it settles.
Downloader::State WaitForDownload(const Downloader& downloader, int timeoutMs) {
    // A steady clock keeps the limit independent of changes to the system time.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        Downloader::State state = downloader.GetState();
        if (state == Downloader::kError || state == Downloader::kSuccess) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On a timeout the unsettled state is returned, so the caller's comparison fails and shows
    // where the download hung.
    return downloader.GetState();
}

// Members are destroyed in reverse order: the server goes first, while the handler it holds a
// pointer to and the fields that handler writes still exist. Keep m_Server declared after them.
class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnterPrivateNetwork();
        http::HttpServerConfig config;
        config.address = "127.0.0.1";
        m_Server = std::make_unique<http::HttpServer>(config);
        // Registered at "/" with the last argument true, the handler receives the paths below it
        // too, such as "/ok".
        m_Server->AddHandler("/", &m_Handler, true);
        ASSERT_EQ(m_Server->Start(), kResultSuccess);
    }
    std::string Url(const std::string& path) const {
        // The port is known only once the server runs, so this is for use after SetUp.
        return "http://127.0.0.1:" + std::to_string(m_Server->GetPort()) + path;
    }

    std::atomic<int> m_Requests{0};
    std::mutex m_Lock;
    std::string m_UserAgent;
    std::string UserAgent() {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_UserAgent;
    }
    FunctionHandler m_Handler{
        [this](http::HttpRequest& request, const http::HttpRequestContext&, http::HttpResponse& response) {
            // Each hop of a redirect counts: "/redirect-ok" makes two requests.
            ++m_Requests;
            const std::string& path = request.GetPath();
            if (path == "/ok") {
                std::lock_guard<std::mutex> guard(m_Lock);
                m_UserAgent = request.GetHeaders().Get("User-Agent");
                response.SetBody("payload");
            } else if (path == "/redirect-ok") {
                response.SetStatus(302);
                // The target is a bare path, so the downloader has to resolve it against the URL
                // it asked for.
                response.GetHeaders().Set("Location", "/ok");
            } else if (path == "/to-file") {
                response.SetStatus(302);
                response.GetHeaders().Set("Location", "file:///etc/passwd");
            } else if (path == "/loop") {
                response.SetStatus(302);
                response.GetHeaders().Set("Location", "/loop");
            } else if (path == "/big") {
                response.SetBody(std::string(2 * 1024 * 1024, 'b'));
            } else if (path == "/stall") {
                // A length of 1000 is promised over a GrowingData that no test keeps a handle to
                // and so cannot fill. The transfer has to end by the downloader's own timeout.
                response.GetHeaders().Set("Content-Length", "1000");
                response.SetBodyStream(std::make_unique<GrowingStream>(std::make_shared<GrowingData>()));
            } else if (path == "/empty") {
                response.SetBody("");
            } else {
                return kResultNoSuchItem;
            }
            return kResultSuccess;
        }};
    upnp::TaskManager m_Tasks;
    std::unique_ptr<http::HttpServer> m_Server;
};

TEST_F(DownloaderTest, StatesFollowTheTransfer) {
    struct Case {
        const char* path;
        Downloader::State state;
        const char* body;
    };
    const Case cases[] = {
        {"/ok", Downloader::kSuccess, "payload"}, {"/redirect-ok", Downloader::kSuccess, "payload"},
        {"/missing", Downloader::kError, ""},     {"/to-file", Downloader::kError, ""},
        {"/loop", Downloader::kError, ""},        {"/big", Downloader::kError, ""},
        {"/stall", Downloader::kError, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        m_Requests = 0;
        auto downloader = std::make_shared<Downloader>(Url(c.path));
        // The limit is 1 MiB; the 2 MiB body of "/big" has to fail on it.
        downloader->SetMaxBytes(1024 * 1024);
        // Limits are set before the start, since the task may run as soon as the manager has it.
        // They also lie well below the 10 seconds waited for the state.
        downloader->SetTimeouts(1000, 1500);
        EXPECT_EQ(downloader->GetState(), Downloader::kIdle);
        ASSERT_EQ(m_Tasks.StartTask(downloader), kResultSuccess);
        EXPECT_EQ(WaitForDownload(*downloader, 10000), c.state);
        if (c.state == Downloader::kSuccess) {
            EXPECT_EQ(downloader->GetBody(), c.body);
        }
        // One first request and five followed redirects make six.
        EXPECT_LE(m_Requests.load(), 6);  // the redirect loop stops after 5
    }
    // Only "/ok" records the header, and the last case to reach it came through the redirect, so
    // the default agent is seen on the followed request.
    EXPECT_EQ(UserAgent(), upnp::UpnpConstants::Instance().GetDefaultUserAgent());
}

TEST_F(DownloaderTest, SavesTheBodyToATemporaryFile) {
    auto downloader = std::make_shared<Downloader>(Url("/ok"));
    downloader->SetUserAgent("Custom/1.0");
    ASSERT_EQ(m_Tasks.StartTask(downloader), kResultSuccess);
    ASSERT_EQ(WaitForDownload(*downloader, 10000), Downloader::kSuccess);
    EXPECT_EQ(UserAgent(), "Custom/1.0");
    std::string path = downloader->SaveToTempFile();
    ASSERT_FALSE(path.empty());
    // A result of 0 from rfind with start 0 means the path begins with that prefix.
    EXPECT_EQ(path.rfind(os::TempFolder::Path() + "td_", 0), 0u) << path;
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "payload");
    ::unlink(path.c_str());

    auto empty = std::make_shared<Downloader>(Url("/empty"));
    ASSERT_EQ(m_Tasks.StartTask(empty), kResultSuccess);
    ASSERT_EQ(WaitForDownload(*empty, 10000), Downloader::kSuccess);
    // An empty body is a successful download, but no file is made for it and the path comes back
    // empty.
    EXPECT_EQ(empty->SaveToTempFile(), "");
}

// Holds its place in the manager until it is aborted or 60 seconds pass, and records whether it
// was started at all.
class BlockingTask : public upnp::Task {
public:
    std::atomic<bool> ran{false};

protected:
    void DoRun() override {
        ran = true;
        WaitForAbort(60000);
    }
};

TEST(TaskManagerTest, QueuesOverTheCapAndStopsEverything) {
    upnp::TaskManager tasks(1);
    auto first = std::make_shared<BlockingTask>();
    auto second = std::make_shared<BlockingTask>();
    ASSERT_EQ(tasks.StartTask(first), kResultSuccess);
    ASSERT_EQ(tasks.StartTask(second), kResultSuccess);
    // Waits up to 60 seconds (6000 times 10 ms) for the first task. It then keeps the only slot,
    // so the second must still be queued.
    for (int i = 0; i < 6000 && !first->ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(first->ran);
    EXPECT_FALSE(second->ran);
    // Queued tasks are counted along with running ones.
    EXPECT_EQ(tasks.GetTaskCount(), 2);

    auto started = Clock::now();
    tasks.StopAllTasks();
    // The tasks' own wait is 60 s: half of it is a bound only a hang misses.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(first->IsDone());
    EXPECT_TRUE(second->IsDone());
    // Stopping finishes a queued task without running it.
    EXPECT_FALSE(second->ran);
    EXPECT_EQ(tasks.StartTask(std::make_shared<BlockingTask>()), kResultInvalidState);
    // Even on a stopped manager a null task is reported as a bad parameter, so that check has to
    // come before the one for the state.
    EXPECT_EQ(tasks.StartTask(nullptr), kResultInvalidParameters);
}

}  // namespace
}  // namespace tsm::test
