// A server run from a console on the desktop's data folder, as the README starts
// it, seen and commanded by the real main window: the server commands and the
// status pane name it as running, Stop stops it, and Start runs it again in the
// background; the state is read once a second without a log line. Everything
// runs inside the test's private network; no service manager takes part.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "DesktopTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "desktop/App/ServerRunState.h"
#include "desktop/MainFrame/CommandRouter.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Status/StatusMarkup.h"
#include "desktop/Status/StatusSnapshot.h"
#include "desktop/Status/StatusSources.h"
#include "desktop/options/ServerVerbLauncher.h"
#include "platform/os/ServerInstance.h"
#include "platform/runtime/Log.h"
#include "server/ServerTestSupport.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

constexpr unsigned kStart = 32784, kStop = 32785;

// The server a Start ran in the background is no child of the test: it is ended
// by the id in its lock whatever the test's outcome.
struct BackgroundServerGuard {
    std::string dataFolder;
    ~BackgroundServerGuard() {
        pid_t holder = 0;
        if (tsm::os::ServerInstance::IsRunning(dataFolder, &holder) && holder > 0) ::kill(holder, SIGKILL);
    }
};

std::string StatusLine() {
    return CStatusMarkup::System(StatusSnapshot{}, StatusSources::FromApplication().serviceStatus(), false, false);
}

TEST(ConsoleRunServer, TheMainWindowShowsItRunningStopsItAndStartsItAgain) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    ::unsetenv("NOTIFY_SOCKET");
    DataDirScope data;
    EnsureApplication();
    const std::string folder = CDBConfig::GetDBPath();
    BackgroundServerGuard guard{folder};
    tsm::options::SetServerProgramFolderForTesting(TSM_SERVER_PROGRAM_FOLDER);
    CMainFrame::SetServiceQueryForTesting({});
    tsm::log::Capture log;
    CMainFrame frame;
    auto enabled = [&](unsigned id) { return frame.Router().Update(id).enabled; };

    // Nothing runs on the data folder: stopped, never "pending".
    ASSERT_TRUE(ProcessEventsUntil([&] { return enabled(kStart); }, 20000));
    EXPECT_FALSE(enabled(kStop));
    EXPECT_NE(StatusLine().find("Stopped"), std::string::npos) << StatusLine();

    ServerProcess server({"foreground"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return enabled(kStop); }, 30000)) << server.Output();
    EXPECT_FALSE(enabled(kStart));
    EXPECT_NE(StatusLine().find("Running"), std::string::npos) << StatusLine();
    pid_t holder = 0;
    ASSERT_TRUE(tsm::os::ServerInstance::IsRunning(folder, &holder));
    EXPECT_EQ(holder, server.Pid());
    // A second server on the same library refuses to run.
    std::string second;
    EXPECT_EQ(RunServerProgram({"foreground"}, &second, 30000), 8) << second;
    EXPECT_NE(second.find("already runs on the data folder"), std::string::npos) << second;

    // Stop: the console run gets its stop signal and ends cleanly.
    ASSERT_TRUE(frame.Router().Run(kStop));
    EXPECT_EQ(server.Wait(40000), 0) << server.Output();
    ASSERT_TRUE(ProcessEventsUntil([&] { return enabled(kStart); }, 20000));
    EXPECT_NE(StatusLine().find("Stopped"), std::string::npos) << StatusLine();

    // Start: without a service the server runs in the background on the same folder.
    ASSERT_TRUE(frame.Router().Run(kStart));
    ASSERT_TRUE(ProcessEventsUntil([&] { return enabled(kStop); }, 60000));
    EXPECT_NE(StatusLine().find("Running"), std::string::npos) << StatusLine();
    ASSERT_TRUE(frame.Router().Run(kStop));
    EXPECT_TRUE(ProcessEventsUntil([&] { return !tsm::os::ServerInstance::IsRunning(folder); }, 40000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return enabled(kStart); }, 20000));

    // Asked every second all along, and never a line about a service manager.
    for (const auto& record : log.Records()) {
        EXPECT_EQ(record.message.find("OpenSCManager"), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find("Service manager"), std::string::npos) << record.message;
    }
    tsm::options::SetServerProgramFolderForTesting("");
}

}  // namespace
}  // namespace tsm::test
