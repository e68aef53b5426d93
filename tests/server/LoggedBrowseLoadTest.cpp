// The server program under Browse load with expanded logging against normal
// logging: the logs stay within the run's limit and Browse keeps its pace, since
// each answer is logged cut to a few KiB. Run inside the test's own network
// namespace, the clients in a peer namespace on kept-alive connections.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ServerTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "server/ServerLogging.h"
#include "support/GeneratedMedia.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

using tsm::test::PeerNamespace;
using tsm::test::ProcessResult;
using tsm::test::RunProcess;
using tsm::test::ServerProcess;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 150;
constexpr int kClients = 4;

// One Browse on a kept-alive connection; false when no whole answer came.
bool Browse(int fd, const std::string& request) {
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
    std::string answer;
    char buffer[65536];
    std::size_t headEnd = std::string::npos;
    long long length = -1;
    while (length < 0 || answer.size() < headEnd + 4 + static_cast<std::size_t>(length)) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 5000) != 1) return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        answer.append(buffer, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos && (headEnd = answer.find("\r\n\r\n")) != std::string::npos) {
            std::smatch match;
            const std::string head = answer.substr(0, headEnd);
            if (!std::regex_search(head, match, std::regex("Content-Length: (\\d+)", std::regex::icase))) return false;
            length = std::stoll(match[1]);
        }
    }
    return answer.find("NumberReturned&gt;") != std::string::npos ||
           answer.find("<NumberReturned>") != std::string::npos;
}

// The first value of a query on a library file, on a connection of its own; -1 when there is none yet.
long long IntegerValue(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    long long value = -1;
    if (sqlite3_open_v2((CDBConfig::GetDBPath() + file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

long long FolderBytes(const std::string& folder) {
    long long total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) total += static_cast<long long>(entry.file_size());
    return total;
}

class LoggedBrowseLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSM_REQUIRE_PRIVATE_NETWORK();
        ::unsetenv("NOTIFY_SOCKET");
        m_Peer = std::make_unique<PeerNamespace>(0);
        ASSERT_TRUE(m_Peer->Ok());
        const std::string folder = m_Media.Path() + "Music";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(tsm::test::WriteSilentWav(folder + "/track" + std::to_string(i) + ".wav"));
        const ProcessResult add = RunProcess({TSM_ADD_FOLDER_TOOL, "--logging", "--music", folder}, 120000);
        ASSERT_EQ(add.exitCode, 0) << add.output;
    }

    // Browse answers per second over the seconds given, from kClients connections.
    double BrowseRate(const std::vector<std::string>& arguments, int seconds) {
        ServerProcess server(arguments);
        EXPECT_TRUE(server.WaitForOutput("Adding server", 60000)) << server.Output();
        std::smatch match;
        const std::string output = server.Output();
        const std::regex adding("Adding server ([0-9a-f-]+) on IP " + m_Peer->LocalAddress() + ":([0-9]+)");
        if (!std::regex_search(output, match, adding)) {
            ADD_FAILURE() << output;
            return 0;
        }
        const std::string uuid = match[1];
        const auto port = static_cast<unsigned short>(std::stoi(match[2]));
        const std::string body =
            "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:Browse "
            "xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><ObjectID>0I" +
            std::to_string(IntegerValue("TesmarinMediaMain.tsm", "SELECT ID FROM Folders WHERE Type=32")) +
            "I32</ObjectID><BrowseFlag>"
            "BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>0</StartingIndex><RequestedCount>100"
            "</RequestedCount><SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>";
        const std::string request = "POST /" + uuid +
                                    "/ContentDirectory/control HTTP/1.1\r\nHost: " + m_Peer->LocalAddress() + ":" +
                                    std::to_string(port) +
                                    "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nSOAPACTION: "
                                    "\"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        // Until the analysis is over, which would take CPU from the answers.
        for (int i = 0; i < 600 && IntegerValue("TesmarinMediaHelper.tsm", "SELECT COUNT(*) FROM ItemsToProcess") != 0;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::seconds(1));

        std::atomic<long long> answers{0};
        std::atomic<bool> failed{false};
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&] {
                const int fd = m_Peer->ConnectFrom(m_Peer->PeerAddress(), m_Peer->LocalAddress(), port);
                while (fd >= 0 && Clock::now() < end) {
                    if (!Browse(fd, request)) {
                        failed = true;
                        break;
                    }
                    ++answers;
                }
                if (fd >= 0) ::close(fd);
            });
        }
        for (std::thread& client : clients) client.join();
        EXPECT_FALSE(failed) << "a Browse went unanswered";
        server.Signal(SIGTERM);
        EXPECT_EQ(server.Wait(60000), 0);
        return static_cast<double>(answers) / seconds;
    }

    std::unique_ptr<PeerNamespace> m_Peer;
    tsm::test::TempDir m_Media;
};

TEST_F(LoggedBrowseLoadTest, ExpandedLoggingStaysWithinTheLimitAndKeepsTheBrowseRate) {
    const std::string logs = CDBConfig::GetLogsPath();
    const double normal = BrowseRate({"foreground"}, 5);
    const long long normalBytes = FolderBytes(logs);
    const double expanded = BrowseRate({"foreground", "expandedlog"}, 10);
    const long long expandedBytes = FolderBytes(logs) - normalBytes;
    std::printf(
        "Browse: %.0f/s with normal logging (%lld bytes of logs in 5 s), %.0f/s with expanded logging (%lld "
        "bytes in 10 s)\n",
        normal, normalBytes, expanded, expandedBytes);
    EXPECT_GT(normal, 0);
    // Expanded logging writes every level of every channel, so it costs some pace (a
    // quarter on a loaded 8-core machine); answers logged whole instead of cut would
    // cost most of it. Half the normal rate is the bound.
    constexpr double kLeast = 0.5;
    if (expanded < kLeast * normal) {
        // Other work on the machine moves both rates: one more, shorter pair decides.
        const double normalAgain = BrowseRate({"foreground"}, 4);
        const double expandedAgain = BrowseRate({"foreground", "expandedlog"}, 4);
        std::printf("Again: %.0f/s normal, %.0f/s expanded\n", normalAgain, expandedAgain);
        EXPECT_GE(expandedAgain, kLeast * normalAgain);
    }
    // Two files of a run, each with its one previous file at most.
    EXPECT_LE(expandedBytes, 4 * tsm::server::kRunLogFileLimit);
    for (const auto& entry : std::filesystem::directory_iterator(logs))
        EXPECT_LE(static_cast<long long>(entry.file_size()), tsm::server::kRunLogFileLimit) << entry.path();
}

}  // namespace
