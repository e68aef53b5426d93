// The server program run as the service (reporting to a NOTIFY_SOCKET the test
// reads, as systemd would) and in the foreground, always inside the test's own
// network namespace.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ServerTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "platform/runtime/Tick.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

// A datagram socket standing in for systemd's notification socket.
// Its path lies in a short folder of its own: a socket path has at most 107 bytes.
class NotifySocket {
public:
    NotifySocket() {
        char folder[] = "/tmp/tsm-notify-XXXXXX";
        if (!::mkdtemp(folder)) return;
        m_Folder = folder;
        m_Path = m_Folder + "/notify";
        const std::string& path = m_Path;
        m_Fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        m_Bound = m_Fd >= 0 && ::bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::setenv("NOTIFY_SOCKET", path.c_str(), 1);
    }
    ~NotifySocket() {
        ::unsetenv("NOTIFY_SOCKET");
        if (m_Fd >= 0) ::close(m_Fd);
        ::unlink(m_Path.c_str());
        if (!m_Folder.empty()) ::rmdir(m_Folder.c_str());
    }
    bool Bound() const { return m_Bound; }
    // Reads reports until one holds the text; false after the time.
    bool WaitFor(const std::string& text, int timeoutMs) {
        const long long deadline = tsm::GetTickCount64() + timeoutMs;
        while (m_Received.find(text) == std::string::npos) {
            const long long left = deadline - tsm::GetTickCount64();
            if (left <= 0) return false;
            timeval wait = {static_cast<time_t>(left / 1000), static_cast<suseconds_t>((left % 1000) * 1000)};
            ::setsockopt(m_Fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[4096];
            const ssize_t got = ::recv(m_Fd, buffer, sizeof buffer, 0);
            if (got > 0) m_Received.append(buffer, static_cast<size_t>(got)).append("\n");
        }
        return true;
    }
    const std::string& Received() const { return m_Received; }

private:
    std::string m_Folder;
    std::string m_Path;
    int m_Fd = -1;
    bool m_Bound = false;
    std::string m_Received;
};

std::vector<std::string> LogFiles(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

void SetLogging(bool on) {
    CDBConfig::GetDB(true, false)->SetLogging(on);
    CDBConfig::ReleaseDB(true);
}

// Each run on a data folder of its own: a case records a databases folder, a log
// setting or a device file there, which the next run would read.
class ServerRunTest : public ::testing::Test {
protected:
    void TearDown() override { CDBConfig::ReleaseDB(true); }
    tsm::test::DataDirScope m_Data;
};
class ServiceRun : public ServerRunTest {};
class ForegroundRun : public ServerRunTest {};

TEST_F(ServiceRun, ReportsReadyThenStoppingAndEndsWithZeroOnSigterm) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    NotifySocket notify;
    ASSERT_TRUE(notify.Bound());
    tsm::test::ServerProcess server({});
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(notify.WaitFor("READY=1", 60000)) << notify.Received() << server.Output();
    EXPECT_NE(notify.Received().find("STATUS=Start pending, check point 1"), std::string::npos) << notify.Received();
    EXPECT_EQ(notify.Received().find("STOPPING=1"), std::string::npos);
    server.Signal(SIGTERM);
    EXPECT_TRUE(notify.WaitFor("STOPPING=1", 60000)) << notify.Received();
    EXPECT_EQ(server.Wait(60000), 0) << server.Output();
    EXPECT_LT(notify.Received().find("READY=1"), notify.Received().find("STOPPING=1"));
}

TEST_F(ServiceRun, AFailedStartSendsNoReadyAndEndsNonZero) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::test::TempDir dir;
    // The library's folder lies below a plain file, so the library cannot open.
    tsm::test::WriteFile(dir.File("file"), "");
    CDBConfig::GetDB(true, false)->SetPathToDBs(dir.File("file") + "/dbs");
    CDBConfig::ReleaseDB(true);
    NotifySocket notify;
    ASSERT_TRUE(notify.Bound());
    tsm::test::ServerProcess server({});
    const int code = server.Wait(30000);
    EXPECT_EQ(code, 4) << server.Output();
    notify.WaitFor("READY=1", 200);
    EXPECT_EQ(notify.Received().find("READY=1"), std::string::npos) << notify.Received();
    EXPECT_NE(notify.Received().find("STATUS=Stopped"), std::string::npos) << notify.Received();

    // The same in the console: 4 at once, without the end banner.
    ::unsetenv("NOTIFY_SOCKET");
    tsm::test::ServerProcess console({"foreground", "expandedlog"});
    EXPECT_EQ(console.Wait(60000), 4) << console.Output();
    EXPECT_EQ(console.Output().find("= End ="), std::string::npos) << console.Output();
}

TEST_F(ServiceRun, AnUnreadableDeviceFileSendsNoReadyAndLeavesNothingRunning) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    // The data folder's own copy is read before the shipped one.
    tsm::test::WriteFile(CDBConfig::GetDBPath() + "TesmarinDevices.tsmx", "<Devices><Device");
    NotifySocket notify;
    ASSERT_TRUE(notify.Bound());
    tsm::test::ServerProcess server({});
    EXPECT_EQ(server.Wait(60000), 4) << server.Output();
    EXPECT_FALSE(notify.WaitFor("READY=1", 200)) << notify.Received();
    EXPECT_NE(notify.Received().find("STATUS=Stopped"), std::string::npos) << notify.Received();
    // The process group is empty: no helper program outlived the failed start.
    EXPECT_NE(::kill(-server.Pid(), 0), 0);
}

TEST_F(ForegroundRun, ExpandedLogOverridesTheSettingAndSigintEndsItWithTheEndBanner) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    ::unsetenv("NOTIFY_SOCKET");
    SetLogging(false);
    const std::string logs = CDBConfig::GetLogsPath();
    tsm::test::ServerProcess server({"FOREGROUND", "ExpandedLog"});
    ASSERT_TRUE(server.WaitForOutput("Running with command line parameter: FOREGROUND", 60000)) << server.Output();
    server.Signal(SIGINT);
    ASSERT_EQ(server.Wait(60000), 0) << server.Output();
    std::vector<std::string> files = LogFiles(logs);
    ASSERT_EQ(files.size(), 2u);
    std::sort(files.begin(), files.end());
    // One start time for both files of the run.
    const std::string stamp = files[0].substr(std::string("TesmarinMediaServerLog_").size());
    EXPECT_EQ(files[0], "TesmarinMediaServerLog_" + stamp);
    EXPECT_EQ(files[1], "TesmarinMediaServerTranscoder_" + stamp);
    const std::string log = tsm::test::ReadFile(logs + files[0]);
    for (const char* line : {"=============== Tesmarin Media Server ================", "Version: ", " (64 bits)",
                             "======================== End ========================="})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// In the child, before the program starts: its standard error is the journal's
// stream, as systemd tells a service whose output it keeps.
void MakeStandardErrorTheJournal() {
    struct stat status;
    if (::fstat(STDERR_FILENO, &status) != 0) return;
    const std::string stream = std::to_string(static_cast<unsigned long long>(status.st_dev)) + ":" +
                               std::to_string(static_cast<unsigned long long>(status.st_ino));
    ::setenv("JOURNAL_STREAM", stream.c_str(), 1);
}

TEST_F(ForegroundRun, WhereStandardErrorIsTheJournalOnlyTheFilesGetTheLines) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    ::unsetenv("NOTIFY_SOCKET");
    const std::string logs = CDBConfig::GetLogsPath();
    tsm::test::ServerProcess server({"foreground", "expandedlog"}, MakeStandardErrorTheJournal);
    const auto logged = [&] {
        for (const std::string& name : LogFiles(logs))
            if (tsm::test::ReadFile(logs + name).find("Running with command line parameter") != std::string::npos)
                return true;
        return false;
    };
    for (int i = 0; i < 3000 && !logged(); ++i) tsm::SleepMs(10);
    ASSERT_TRUE(logged()) << server.Output();
    server.Signal(SIGINT);
    ASSERT_EQ(server.Wait(60000), 0) << server.Output();
    EXPECT_EQ(server.Output().find("Running with command line parameter"), std::string::npos) << server.Output();
    EXPECT_EQ(server.Output().find("= End ="), std::string::npos) << server.Output();
}

TEST_F(ForegroundRun, LoggingOffWritesNoFileAndSigtermEndsIt) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    ::unsetenv("NOTIFY_SOCKET");
    SetLogging(false);
    const std::string logs = CDBConfig::GetLogsPath();
    tsm::test::ServerProcess server({"foreground"});
    // Nothing is logged: the library file the start creates shows the run is up.
    const std::string library = CDBConfig::GetDBPath() + "TesmarinMediaHelper.tsm";
    for (int i = 0; i < 3000 && ::access(library.c_str(), F_OK) != 0; ++i) tsm::SleepMs(10);
    ASSERT_EQ(::access(library.c_str(), F_OK), 0) << server.Output();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60000), 0) << server.Output();
    EXPECT_TRUE(LogFiles(logs).empty());
}

}  // namespace
