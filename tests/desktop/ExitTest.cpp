// The end of the desktop program: the remote players it owns, the programs it
// runs, and the server's "movedbs" started at exit once the desktop has gone.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "DesktopTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Remote/ThreadRemotePlayer.h"
#include "platform/runtime/Log.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

using tsm::test::EnsureApplication;

// A renderer's thread waiting 30 s for an answer that never comes.
class WaitingPlayer : public CThreadRemotePlayer {
public:
    explicit WaitingPlayer(int64_t id) : CThreadRemotePlayer(id) {}
    bool woke = false;

protected:
    void RunPlayback() override { woke = !WaitOrQuit(30000); }
};

bool Exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool WaitForFile(const std::string& path, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(RemotePlayers, AStopWakesAThreadInItsLongWaitAndTheMapJoinsIt) {
    CRemotePlayerMap map;
    auto player = std::make_unique<WaitingPlayer>(7);
    WaitingPlayer* raw = player.get();
    ASSERT_TRUE(player->Start());
    map.Add(std::move(player));
    map.Add(nullptr);
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.Get(7), raw);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto asked = std::chrono::steady_clock::now();
    map.RequestStopAll();
    EXPECT_TRUE(raw->WaitEnded(60000));
    // Woken, not at the end of its 30 s wait: half of it leaves a loaded machine room.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(15));
    EXPECT_TRUE(raw->woke);
    EXPECT_TRUE(map.JoinAll(60000));
    EXPECT_EQ(map.Size(), 0u);

    tsm::log::Capture log;
    EXPECT_EQ(map.Get(8), nullptr);
    EXPECT_EQ(log.Count(500, "Remote player thread not found for device: 8"), 1);
}

// A renderer's thread that does not heed its stop: it holds its configuration
// connection until the test lets it go, then reads through it once more.
class StubbornPlayer : public CThreadRemotePlayer {
public:
    explicit StubbornPlayer(int64_t id) : CThreadRemotePlayer(id) {}
    std::atomic<bool> holding{false}, letGo{false}, readAfterExit{false};

protected:
    void RunPlayback() override {
        CDBConfig* config = CDBConfig::GetDB(false, false);
        holding = config && config->GetConnection();
        for (int waits = 0; waits < 1200 && !letGo; ++waits) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        readAfterExit = holding && sqlite3_exec(config->GetConnection(), "SELECT COUNT(*) FROM Config", nullptr,
                                                nullptr, nullptr) == SQLITE_OK;
    }
};

TEST(RemotePlayers, AThreadStillRunningAtTheEndKeepsItsDatabasesUntilItHasEnded) {
    EnsureApplication();
    auto owned = std::make_unique<StubbornPlayer>(9);
    StubbornPlayer* player = owned.get();
    {
        CTesmarinMediaApp app(CMainFrame::Factory());
        ASSERT_TRUE(player->Start());
        app.AddThreadRemotePlayer(std::move(owned));
        ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return player->holding.load(); }, 60000));
        tsm::log::Capture log;
        app.StopAll();
        EXPECT_EQ(app.ExitInstance(), 0);  // gives the thread its time, then ends without it
        EXPECT_EQ(log.Count(600, "Remote player thread of device 9 did not end in time"), 1);
        EXPECT_GE(CDBConfig::HeldConnections(), 1u) << "the thread's connection was closed under it";
    }
    player->letGo = true;
    ASSERT_TRUE(player->WaitEnded(60000));
    EXPECT_TRUE(player->readAfterExit);
    delete player;  // the application gave it up; it has ended now
}

TEST(ExecuteCommandLine, ExitCodesAndAMissingProgram) {
    CTesmarinMediaApp app(CMainFrame::Factory());
    unsigned code = 99;
    EXPECT_TRUE(app.executeCommandLine({"/bin/sh", "-c", "exit 3"}, &code));
    EXPECT_EQ(code, 3u);
    tsm::log::Capture log;
    EXPECT_FALSE(app.executeCommandLine({"/nonexistent/encoder", "-v"}, &code));
    EXPECT_EQ(
        log.Count(600,
                  "Failed at CreateProcess()\nCommand=/nonexistent/encoder -v\nMessage=No such file or directory\n"),
        1);
}

TEST(ServerVerbs, AMissingServerProgramOnlyLogsItsError) {
    tsm::test::TempDir empty;
    CTesmarinMediaApp app(CMainFrame::Factory(), {.programFolder = empty.Path()});
    tsm::log::Capture log;
    app.StartServerVerb({"start"}, "CMainFrame::OnStartServer");
    EXPECT_EQ(log.Count(600, "Execution error: 2"), 1);
}

TEST(ServerVerbs, TheDatabasesMoveToThePendingFolderOnceTheDesktopHasEnded) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    EnsureApplication();
    tsm::test::TempDir target;
    // A quote and a blank: the folder is one argument, never parsed by a shell.
    const std::string folder = target.Path() + "new \"library\" dbs/";
    const std::string dataFolder = CDBConfig::GetDBPath();
    tsm::log::Capture log;
    {
        CTesmarinMediaApp app(CMainFrame::Factory(),
                              {.programFolder = TSM_SERVER_PROGRAM_FOLDER, .configureLogging = false});
        ASSERT_TRUE(app.InitInstance());
        app.SetPendingDatabasesFolder(folder);
        app.StopAll();
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(log.Count(400, "Special server request: " + folder), 1);
        EXPECT_EQ(log.Count(400, "======================== End ========================="), 1);
        // The server waits for the desktop's lock: nothing has moved while the desktop is there.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(Exists(folder + "TesmarinMediaMain.tsm"));
    }
    EXPECT_TRUE(WaitForFile(folder + "TesmarinMediaMain.tsm", 60000));
    EXPECT_TRUE(WaitForFile(folder + "TesmarinMediaHelper.tsm", 60000));
    EXPECT_FALSE(Exists(dataFolder + "TesmarinMediaMain.tsm"));
}

TEST(ServerVerbs, NoPendingFolderStartsNoServer) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    EnsureApplication();
    // A stand-in server program that leaves a mark when it runs.
    tsm::test::TempDir programs;
    const std::string mark = programs.Path() + "ran";
    {
        std::ofstream script(programs.Path() + "TesmarinMediaServer");
        script << "#!/bin/sh\ntouch '" << mark << "'\n";
    }
    std::filesystem::permissions(programs.Path() + "TesmarinMediaServer", std::filesystem::perms::owner_all);
    {
        CTesmarinMediaApp app(CMainFrame::Factory(), {.programFolder = programs.Path()});
        ASSERT_TRUE(app.InitInstance());
        app.StopAll();
        app.ExitInstance();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(Exists(mark));
}

}  // namespace
