// The program started as the user starts it and then left alone: its window's
// periodic work (the server button's service state, the status pane's readings,
// the idle updates) starts no program and keeps the library's queries off the
// window's thread.
#include <dirent.h>
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "DesktopTestSupport.h"
#include "WelcomeDecliner.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Status/StatusView.h"
#include "platform/os/SpawnCommandRunner.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

using tsm::test::ProcessEventsUntil;

// The children this process has now, as the kernel lists them per thread.
int ChildCount() {
    int children = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return -1;
    while (dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
        std::string pid;
        while (list >> pid) ++children;
    }
    ::closedir(tasks);
    return children;
}

TEST(IdleWindow, StartsNoProgramAndReadsTheStatusOffTheWindowsThread) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::test::EnsureApplication();
    // A data folder of its own: a first run, as a new user meets it.
    tsm::test::TempDir data;
    const char* shared = std::getenv("TESMARIN_DATA_DIR");
    const std::string sharedData = shared ? shared : "";
    ::setenv("TESMARIN_DATA_DIR", data.Path().c_str(), 1);
    tsm::test::ScriptedDialogService::Install();
    tsm::test::WelcomeDecliner welcome;
    // The window as the program makes it: the service's state is the service manager's answer.
    CTesmarinMediaApp app(CMainFrame::Factory(), {.configureLogging = false});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = CMainFrame::Of(app);
    ASSERT_TRUE(ProcessEventsUntil([&] { return welcome.declined == 1; }, 60000));
    frame->PaneWindow(CMainFrame::kStatus)->show();
    frame->PaneWindow(CMainFrame::kStatus)->raise();
    CStatusView* status = nullptr;
    ASSERT_TRUE(ProcessEventsUntil([&] { return (status = frame->findChild<CStatusView*>()) != nullptr; }, 60000));

    // Where each reading is made: the reader's signal, received where it is sent.
    std::mutex lock;
    std::set<Qt::HANDLE> readingThreads;
    int readings = 0;
    QObject::connect(
        &status->Reader(), &CStatusReader::Read, &status->Reader(),
        [&](const StatusReading&) {
            std::lock_guard<std::mutex> guard(lock);
            readingThreads.insert(QThread::currentThreadId());
            ++readings;
        },
        Qt::DirectConnection);
    // Whatever the start-up itself ran has ended.
    ASSERT_TRUE(ProcessEventsUntil([] { return ChildCount() == 0; }, 60000));

    // Ten seconds of idling, with the children looked for every few milliseconds
    // besides the count of programs started.
    const unsigned long long startedBefore = tsm::os::SpawnCommandRunner::StartedCount();
    std::atomic<bool> watching{true};
    std::atomic<int> childrenSeen{0};
    std::thread watcher([&] {
        while (watching) {
            childrenSeen = std::max(childrenSeen.load(), ChildCount());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    tsm::test::ProcessEventsFor(10000);
    watching = false;
    watcher.join();

    EXPECT_EQ(tsm::os::SpawnCommandRunner::StartedCount(), startedBefore);
    EXPECT_EQ(childrenSeen.load(), 0);
    // The server button was told the state (no service manager here: stopped).
    EXPECT_EQ(frame->ServiceState(), 1);
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_GE(readings, 2);
        EXPECT_EQ(readingThreads.count(QThread::currentThreadId()), 0u);
    }
    app.StopAll();
    EXPECT_EQ(app.ExitInstance(), 0);
    CDialogService::Install(nullptr);
    if (!sharedData.empty()) ::setenv("TESMARIN_DATA_DIR", sharedData.c_str(), 1);
}

}  // namespace
