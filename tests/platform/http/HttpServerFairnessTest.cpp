// A handful of peer addresses attacking the HTTP server from a peer namespace
// (one veth, several client addresses on it): silent connections, slowloris
// heads and media GETs never read. A sixth address must still get its answers
// well before any attacker's connection would end by a time-out, and a renderer
// that paused its stream must resume it.
//
// The time-outs are long enough that no attacker is let go by one while a case
// runs: a server that only waits for the time-outs answers the sixth address
// after 20 s at the soonest, one that makes room answers at once. The renderer
// pauses 2 s, well inside the write time-out.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestSupport.h"
#include "platform/http/HttpServer.h"
#include "support/NetNamespace.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

using Clock = std::chrono::steady_clock;
using http::HttpRequest;
using http::HttpRequestContext;
using http::HttpResponse;

constexpr std::size_t kMediaBytes = 64u << 20;  // far more than the socket buffers hold
constexpr int kAttackers = 5;
constexpr int kShare = 5;
constexpr int kCap = 20;  // less than the attackers' shares together
constexpr int kHeaderTimeoutMs = 20000;

enum class Attack { kSilent, kSlowloris, kSlowReader };

struct AttackCase {
    const char* name;
    Attack attack;
};

// A media body made up as it is read, so that many slow readers cost no memory.
class MadeUpMedia : public http::InputStream {
public:
    int Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) override {
        bytesRead = std::min<std::size_t>(bytesToRead, kMediaBytes - m_Position);
        if (bytesRead == 0) return kResultEndOfStream;
        std::memset(buffer, 'm', bytesRead);
        m_Position += bytesRead;
        return kResultSuccess;
    }
    int Seek(long long offset) override {
        m_Position = static_cast<std::size_t>(offset);
        return kResultSuccess;
    }
    int Tell(long long& offset) override {
        offset = static_cast<long long>(m_Position);
        return kResultSuccess;
    }
    int GetSize(long long& size) override {
        size = kMediaBytes;
        return kResultSuccess;
    }

private:
    std::size_t m_Position = 0;
};

std::string Address(int host) { return "192.168.0." + std::to_string(host); }

bool SendText(int fd, const std::string& text) {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Reads until the peer closes, at most limit bytes, giving up after timeoutMs.
std::string ReadAll(int fd, int timeoutMs, std::size_t limit = 1 << 20) {
    std::string data;
    char buffer[65536];
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (data.size() < limit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wait{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) != 1) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

class HttpServerFairnessTest : public ::testing::TestWithParam<AttackCase> {
protected:
    void SetUp() override {
        std::string why;
        if (!EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
        m_Peer = std::make_unique<PeerNamespace>();
        ASSERT_TRUE(m_Peer->Ok());
        for (int host = 10; host <= 10 + kAttackers + 2; ++host) ASSERT_TRUE(m_Peer->AddPeerAddress(Address(host)));

        http::HttpServerConfig config;
        config.address = PeerNamespace::kLocalAddress;
        config.maxConnections = kCap;
        config.maxConnectionsPerPeer = kShare;
        config.headerTimeoutMs = kHeaderTimeoutMs;
        config.writeTimeoutMs = 3 * kHeaderTimeoutMs;
        m_Server = std::make_unique<http::HttpServer>(config);
        m_Server->AddHandler("/", &m_Handler, true);
        ASSERT_EQ(m_Server->Start(), kResultSuccess);
    }

    void TearDown() override {
        m_Stop = true;
        for (auto& thread : m_Threads) thread.join();
        if (m_Server) m_Server->Stop();
    }

    int Connect(int host) const {
        return m_Peer->ConnectFrom(Address(host), PeerNamespace::kLocalAddress, m_Server->GetPort());
    }

    // One attacker address keeps its share of connections busy its way until the
    // test ends, connecting again whenever the server lets one go (bounded in
    // time by the test and in count by the share).
    void StartAttacker(int host, Attack attack) {
        m_Threads.emplace_back([this, host, attack] {
            std::vector<int> fds;
            int reconnects = 0;
            while (!m_Stop && reconnects < 400) {
                while (static_cast<int>(fds.size()) < kShare && reconnects++ < 400) {
                    const int fd = Connect(host);
                    if (fd < 0) break;
                    if (attack == Attack::kSlowReader) {
                        int small = 4096;
                        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
                        SendText(fd, "GET /media HTTP/1.1\r\nHost: x\r\n\r\n");
                    } else if (attack == Attack::kSlowloris) {
                        SendText(fd, "GET /browse HTTP/1.1\r\n");
                    }
                    fds.push_back(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                for (auto it = fds.begin(); it != fds.end();) {
                    if (attack == Attack::kSlowloris) SendText(*it, "X-a: b\r\n");
                    pollfd closed{*it, POLLRDHUP, 0};
                    if (::poll(&closed, 1, 0) == 1 && (closed.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                        ::close(*it);
                        it = fds.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            for (int fd : fds) ::close(fd);
        });
    }

    FunctionHandler m_Handler{[](HttpRequest& request, const HttpRequestContext&, HttpResponse& response) {
        if (request.GetPath() == "/media") {
            response.SetBodyStream(std::make_unique<MadeUpMedia>());
            response.SetContentLength(static_cast<long long>(kMediaBytes));
        } else {
            response.SetBody("<Result>browsed</Result>");
        }
        return kResultSuccess;
    }};
    std::unique_ptr<PeerNamespace> m_Peer;
    std::unique_ptr<http::HttpServer> m_Server;
    std::atomic<bool> m_Stop{false};
    std::vector<std::thread> m_Threads;
};

TEST_P(HttpServerFairnessTest, ASixthAddressIsServedAndAPausedRendererResumes) {
    const int renderer = 10 + kAttackers + 2;
    const int honest = 10 + kAttackers + 1;

    // The renderer takes a little of its stream, then stops reading.
    const int stream = Connect(renderer);
    ASSERT_GE(stream, 0);
    ASSERT_TRUE(SendText(stream, "GET /media HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    std::string received = ReadAll(stream, 60000, 64 * 1024);
    ASSERT_GE(received.size(), 64u * 1024);
    const auto paused = Clock::now();

    for (int i = 0; i < kAttackers; ++i) StartAttacker(10 + i, GetParam().attack);
    // Until the attackers have filled the server.
    EXPECT_TRUE(WaitUntil([&] { return m_Server->GetConnectionCount() >= kCap; }, kHeaderTimeoutMs / 2));

    for (int round = 0; round < 3; ++round) {
        const auto asked = Clock::now();
        const int fd = Connect(honest);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendText(fd, "GET /browse HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        const std::string answer = ReadAll(fd, 60000);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        ::close(fd);
        std::printf("round %d: the sixth address was answered in %lld ms\n", round, static_cast<long long>(took));
        EXPECT_NE(answer.find("browsed"), std::string::npos) << "round " << round;
        // Half the time-out: only a server that waits for an attacker to be let go misses it.
        EXPECT_LT(took, kHeaderTimeoutMs / 2) << "round " << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    std::this_thread::sleep_until(paused + std::chrono::seconds(2));
    received += ReadAll(stream, 60000, kMediaBytes + 4096);
    ::close(stream);
    const std::size_t headEnd = received.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    EXPECT_EQ(received.size() - headEnd - 4, kMediaBytes) << "the paused stream was cut";
}

INSTANTIATE_TEST_SUITE_P(Attacks, HttpServerFairnessTest,
                         ::testing::Values(AttackCase{"SilentConnections", Attack::kSilent},
                                           AttackCase{"Slowloris", Attack::kSlowloris},
                                           AttackCase{"SlowReaders", Attack::kSlowReader}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tsm::test
