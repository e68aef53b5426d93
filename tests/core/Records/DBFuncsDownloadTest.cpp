// Downloads against a small HTTP server of the test's own, on the loopback
// device of a network namespace the test process moves into first: nothing
// reaches the host's network.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Database/Main/DBFuncs.h"
#include "platform/http/HttpResult.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Tick.h"
#include "platform/upnp/Downloader.h"
#include "platform/upnp/TaskManager.h"
#include "support/FileText.h"
#include "support/NetNamespace.h"

using tsm::log::Capture;
using tsm::log::INFO;
using tsm::log::SEVERE;
using tsm::log::WARNING;
using tsm::upnp::Downloader;
using tsm::upnp::TaskManager;

namespace {

// Before any test starts a thread, so that every thread lives in the new namespace.
const auto* const kNetwork = ::testing::AddGlobalTestEnvironment(new tsm::test::PrivateNetworkEnvironment(__FILE__));

// send may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a write to a closed connection into an error return; without it SIGPIPE would end the
// whole test process when a client hangs up in the middle of a body.
bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// One connection thread per request, all joined when the server goes.
class TestHttpServer {
public:
    // The address keeps port 0, so the kernel picks a free port and getsockname reads it back. If
    // a step in the chain fails, m_Port stays 0, Ready() is false and no thread is started.
    TestHttpServer() {
        m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_Listener, 16) != 0 ||
            ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_Port = ntohs(address.sin_port);
        // Started last, because the thread uses the listening socket and the other members at
        // once.
        m_Acceptor = std::thread([this] { Accept(); });
    }
    // The order matters. The flag lets the loops end, and joining the acceptor guarantees that
    // nobody adds to m_Connections while it is walked. The listener is closed only when no thread
    // can poll it any more. A connection still reading its request head notices nothing until its
    // own 5-second poll returns.
    ~TestHttpServer() {
        m_Stop = true;
        if (m_Acceptor.joinable()) m_Acceptor.join();
        for (std::thread& connection : m_Connections) connection.join();
        ::close(m_Listener);
    }
    // The threads hold this object's address, so it must stay the only one of its kind and in
    // place.
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Port) + path; }
    bool Ready() const { return m_Port != 0; }

private:
    void Accept() {
        // Bounded: a test run never needs more connections than this.
        while (!m_Stop && m_Connections.size() < 64) {
            struct pollfd poller = {m_Listener, POLLIN, 0};
            // The 50-ms limit brings the loop back to m_Stop even when no client connects; without
            // it the destructor's join could wait forever.
            if (::poll(&poller, 1, 50) <= 0) continue;
            const int fd = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) m_Connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // Waits (at most a minute, or until the server stops) for the client to hang up.
    void WaitForHangUp(int fd) {
        const long long deadline = tsm::GetTickCount64() + 60000;
        char byte;
        while (!m_Stop && tsm::GetTickCount64() < deadline) {
            struct pollfd poller = {fd, POLLIN, 0};
            // recv gives 0 when the client has closed and a negative value on an error; both end
            // the wait. Bytes that still arrive are dropped one by one.
            if (::poll(&poller, 1, 50) > 0 && ::recv(fd, &byte, 1, 0) <= 0) return;
        }
    }

    // Reads until the blank line that ends the request head, stopping early at 16384 bytes, after
    // 5 seconds of silence or when the client closes. The path then selects the answer, and
    // unknown paths get a 404.
    void Serve(int fd) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
            struct pollfd poller = {fd, POLLIN, 0};
            if (::poll(&poller, 1, 5000) <= 0) break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        // In "GET /ok HTTP/1.1" the path starts at 4 and the next space is at 7, so substr(4, 3)
        // gives "/ok". Without a space, npos + 1 wraps to 0 and the whole head counts as the path,
        // which ends in the 404 branch.
        const size_t pathStart = head.find(' ') + 1;
        const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
        std::string userAgent;
        const size_t agent = head.find("\r\nUser-Agent: ");
        if (agent != std::string::npos) {
            // 14 is the length of the searched text: two line-end characters, "User-Agent" with
            // ten, then the colon and the blank.
            const size_t start = agent + 14;
            userAgent = head.substr(start, head.find("\r\n", start) - start);
        }
        // Each line in extra must bring its own line end, because the blank line that closes the
        // head follows directly.
        const auto answer = [fd](const std::string& status, const std::string& extra, const std::string& body) {
            SendAll(fd, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n" + extra + "\r\n" + body);
        };
        if (path == "/ok") {
            answer("200 OK", "", "hello world");
        } else if (path == "/empty") {
            answer("200 OK", "", "");
        } else if (path == "/ua") {
            answer("200 OK", "", userAgent);
        } else if (path == "/to-ok") {
            answer("302 Found", "Location: /ok\r\n", "");
        } else if (path == "/to-file") {
            answer("302 Found", "Location: file:///etc/hostname\r\n", "");
        } else if (path == "/slow") {
            // Sends nothing at all, so the client's own time-out has to end the exchange.
            WaitForHangUp(fd);
        } else if (path.rfind("/big/", 0) == 0) {
            // The number after "/big/" is the body size, announced in full before the first chunk
            // goes out.
            const size_t size = std::stoul(path.substr(5));
            std::string chunk(65536, 'b');
            bool open = SendAll(
                fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\nConnection: close\r\n\r\n");
            // The last chunk is cut to the remainder before it is sent: for 1001 bytes the first
            // chunk shrinks from 65536 to 1001 and the loop ends after one pass. A failed send
            // ends it too, as when the client refuses the size and hangs up.
            for (size_t sent = 0; open && sent < size; sent += chunk.size()) {
                if (size - sent < chunk.size()) chunk.resize(size - sent);
                open = SendAll(fd, chunk);
            }
        } else {
            answer("404 Not Found", "", "");
        }
        ::shutdown(fd, SHUT_WR);
        // The sending side is already shut, which tells the client that the answer is complete.
        // Closing with unread input could reset the connection and cost the client the end of the
        // body, so the client goes first.
        WaitForHangUp(fd);
        ::close(fd);
    }

    int m_Listener = -1;
    // Stays 0 until the socket is bound and listening, and so doubles as the sign for Ready().
    int m_Port = 0;
    // Atomic because the destructor sets it while the acceptor and connection threads read it.
    std::atomic<bool> m_Stop{false};
    std::thread m_Acceptor;
    std::vector<std::thread> m_Connections;  // touched by the acceptor thread only, then by the destructor
};

// Lines with exactly this message ("Failed to download data" is also the start of the idle line).
int Lines(const Capture& capture, int level, const std::string& message) {
    int count = 0;
    for (const auto& record : capture.Records()) count += record.level == level && record.message == message;
    return count;
}

using tsm::test::ReadFile;

class DBFuncsDownload : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs and then finds an
    // empty server pointer, which reset() accepts.
    void SetUp() override {
        if (!tsm::test::InPrivateNetwork()) GTEST_SKIP() << "needs a network namespace of its own (root)";
        server = std::make_unique<TestHttpServer>();
        ASSERT_TRUE(server->Ready());
    }
    void TearDown() override {
        // Tasks go first, as they may still be talking to the server.
        tasks.StopAllTasks();
        server.reset();
    }

    // The waiting form on a downloader the test has set up; the size starts at a mark
    // that shows whether it was touched.
    uint32_t Wait(const std::shared_ptr<Downloader>& downloader) {
        // The waiting form does not start the downloader itself, so it has to be handed to the
        // task manager beforehand.
        EXPECT_EQ(tasks.StartTask(downloader), tsm::kResultSuccess);
        uint32_t size = 12345;
        CDBFuncs::DoDownload(downloader, size);
        return size;
    }

    // A pointer, so that no socket is opened before SetUp has made sure of the private network.
    std::unique_ptr<TestHttpServer> server;
    TaskManager tasks;
};

TEST_F(DBFuncsDownload, UrlFormWritesTheBodyToAPrivateTemporaryFile) {
    Capture capture;
    const std::string path = CDBFuncs::DoDownload(tasks, server->Url("/ok"), "");
    ASSERT_FALSE(path.empty());
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(path.rfind(tsm::os::TempFolder::Path() + "td_", 0), 0u) << path;
    EXPECT_EQ(ReadFile(path), "hello world");
    EXPECT_EQ(Lines(capture, INFO, "Successfully downloaded data"), 1);
    ::unlink(path.c_str());

    // The caller's User-Agent replaces the default one; redirects within http are followed.
    const std::string agent = CDBFuncs::DoDownload(tasks, server->Url("/ua"), "TesmarinTest/1.0");
    EXPECT_EQ(ReadFile(agent), "TesmarinTest/1.0");
    const std::string redirected = CDBFuncs::DoDownload(tasks, server->Url("/to-ok"), "");
    EXPECT_EQ(ReadFile(redirected), "hello world");
}

// An empty path does not by itself mean failure: a 200 answer without a body is logged as a
// success and still yields no file, while the 404 for "/missing" is logged as failed.
TEST_F(DBFuncsDownload, NothingReceivedGivesNoFile) {
    Capture capture;
    // Success, but an empty body.
    EXPECT_EQ(CDBFuncs::DoDownload(tasks, server->Url("/empty"), ""), "");
    EXPECT_EQ(Lines(capture, INFO, "Successfully downloaded data"), 1);
    EXPECT_EQ(CDBFuncs::DoDownload(tasks, server->Url("/missing"), ""), "");
    EXPECT_EQ(Lines(capture, WARNING, "Failed to download data"), 1);
}

TEST_F(DBFuncsDownload, OnlyHttpSchemesAreFetchedAlsoOnRedirects) {
    Capture capture;
    // The first address is http and only its redirect leads to file:, while the next call names
    // file: directly. Each must add one warning, hence two below.
    EXPECT_EQ(CDBFuncs::DoDownload(tasks, server->Url("/to-file"), ""), "");
    EXPECT_EQ(CDBFuncs::DoDownload(tasks, "file:///etc/hostname", ""), "");
    EXPECT_EQ(Lines(capture, WARNING, "Failed to download data"), 2);
}

TEST_F(DBFuncsDownload, TimeOutEndsTheWait) {
    Capture capture;
    auto downloader = std::make_shared<Downloader>(server->Url("/slow"));
    downloader->SetTimeouts(500, 500);
    const long long start = tsm::GetTickCount64();
    // 12345 is the mark Wait starts with, so seeing it again means the size was not written.
    EXPECT_EQ(Wait(downloader), 12345u);
    const long long elapsed = tsm::GetTickCount64() - start;
    std::printf("the 500-ms time-out ended the wait after %lld ms\n", elapsed);
    EXPECT_GE(elapsed, 400);
    // The server holds the answer back for a minute: only a wait that ignores the time-out misses this.
    EXPECT_LT(elapsed, 30000);
    EXPECT_EQ(Lines(capture, WARNING, "Failed to download data"), 1);
}

// The cap is inclusive: 1000 bytes pass a cap of 1000 and 1001 do not, in which case the size
// keeps its mark.
TEST_F(DBFuncsDownload, BodyOverTheCapIsRefused) {
    auto over = std::make_shared<Downloader>(server->Url("/big/1001"));
    over->SetMaxBytes(1000);
    EXPECT_EQ(Wait(over), 12345u);
    auto fits = std::make_shared<Downloader>(server->Url("/big/1000"));
    fits->SetMaxBytes(1000);
    EXPECT_EQ(Wait(fits), 1000u);
    EXPECT_EQ(fits->GetBody(), std::string(1000, 'b'));
    // The one-call form keeps the downloader's own cap.
    const std::string path =
        CDBFuncs::DoDownload(tasks, server->Url("/big/" + std::to_string(Downloader::kDefaultMaxBytes + 1)), "");
    EXPECT_EQ(path, "");
}

TEST_F(DBFuncsDownload, DownloaderThatNeverStartsIsGivenUpAfterSixLooks) {
    Capture capture;
    auto idle = std::make_shared<Downloader>(server->Url("/ok"));
    uint32_t size = 7;
    const long long start = tsm::GetTickCount64();
    // The downloader was never given to the task manager, so its state cannot change and the wait
    // has to end by its own count.
    CDBFuncs::DoDownload(idle, size);
    const long long elapsed = tsm::GetTickCount64() - start;
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(Lines(capture, WARNING, "Failed to download data, still waiting..."), 6);
    std::printf("six looks took %lld ms\n", elapsed);
    // Six looks in at least 90 ms means an average pause of 15 ms or more, so the wait does not
    // spin.
    EXPECT_GE(elapsed, 90);
    EXPECT_LT(elapsed, 30000);

    // A null downloader is reported at once and must not be dereferenced.
    CDBFuncs::DoDownload(nullptr, size);
    EXPECT_EQ(Lines(capture, SEVERE, "Downloading aborted!"), 1);

    // A task manager that no longer takes tasks.
    tasks.StopAllTasks();
    // TearDown stops the tasks once more after this, so StopAllTasks has to bear a second call.
    EXPECT_EQ(CDBFuncs::DoDownload(tasks, server->Url("/ok"), ""), "");
    EXPECT_EQ(Lines(capture, WARNING, "Failed to start downloader!"), 1);
}

}  // namespace
