// The status pane as a user sees it: shown under Xvfb over a library with all
// four groups busy (a folder being added, failed files, a stream, transcodes in
// several states), the screen saved into the build folder for review.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBStreaming.h"
#include "desktop/Status/StatusView.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

// Does two jobs: being set tells the program that it is the child under Xvfb, and its value is the
// file the picture goes to.
constexpr const char* kStatusPaneScreenshotChild = "TSM_STATUS_SHOT_OUT";

// Puts rows into each of the four groups before the pane exists, so that its first reading already
// finds them all.
void FillBusyQueues(CDB& db, CDBHelper& helper) {
    const long long folder = db.InsertFolder(32, 1, 0, 19, true, "Holidays", "", 4, 0, 0, "/srv/media/Holidays/");
    CDBFolderToProcess adding;
    adding.FolderID = folder;
    adding.Path = "/srv/media/Holidays/";
    adding.FileCount = 240;
    adding.CurrentCount = 37;
    adding.ActionType = 1;
    helper.AddItemToProcessed(adding);
    const char* paths[] = {"/srv/media/Holidays/beach.mkv", "/srv/media/Holidays/broken & <odd>.avi",
                           "/srv/media/Holidays/truncated.mp4"};
    for (int i = 0; i < 3; ++i) {
        CDBItemToProcess item;
        item.ItemID = 100 + i;
        item.ItemType = 11;
        item.Path = paths[i];
        helper.AddItemToProcessed(item);
        // The first file ends in state 2 and the other two in state 6, the failed one.
        helper.SetFileProcessed(item.ItemID, "", 0, i == 0 ? 2 : 6);
    }
    CDBStreaming stream;
    stream.FileID = 7;
    stream.DeviceID = 3;
    stream.FileTitle = "Concert in the Park";
    stream.FileType = 11;
    stream.CurrentByte = 734003200;
    stream.TotalBytes = 2147483648LL;
    // The date counts in days, so 95 seconds are 95/86400 of one. With 734003200 of 2147483648
    // bytes sent, the stream stands at about 34 percent.
    stream.StartTime = tsm::OleDateTime(tsm::OleDateTime::GetCurrentTime().Value() - 95.0 / 86400);
    helper.AddStreaming(stream);
    // State numbers and titles: 3 is converting, 1 queued, 9 paused and 5 failed. Only the
    // converting one gets a progress value below.
    const std::pair<int, const char*> states[] = {
        {3, "Evening News"}, {1, "Nature Documentary"}, {9, "Old Home Video"}, {5, "Damaged Recording"}};
    int order = 0;
    for (const auto& [status, title] : states) {
        CDBTranscoding t;
        t.FileTitle = title;
        t.FileType = 11;
        t.Status = status;
        t.ContainerName = "MPEG-TS";
        t.VideoCodecName = "H.264";
        t.AudioCodecName = "AAC";
        t.FileDuration = 1800000000LL;
        t.CurrentDuration = status == 3 ? 612 : 0;
        t.CurrentFps = 148;
        // The counter gives each row its own start time and, in the next line, its own path: 46001
        // with "/t/1" up to 46004 with "/t/4".
        t.StartTime = tsm::OleDateTime(46000.0 + ++order);
        t.TranscodingPath = "/t/" + std::to_string(order);
        helper.AddTranscoding(t);
    }
}

// Runs under Xvfb (the parent test starts it): shows the pane and saves the screen.
int ShowAndSave(const std::string& out) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // QApplication keeps references to these for its whole life, hence static storage. The
    // platform variable is set earlier because Qt chooses its platform plugin while the
    // application object is being built.
    static int argc = 1;
    static char name[] = "status-shot";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    tsm::test::DataDirScope data;
    tsm::test::UseLibraryFolder(data.Path());
    CDB* db = CDB::GetDB(false);
    CDBHelper* helper = CDBHelper::GetDB(false);
    if (!db || !helper) return 2;
    FillBusyQueues(*db, *helper);
    StatusSources sources = StatusSources::FromApplication();
    sources.serviceStatus = [] { return 4; };
    CStatusView view(sources);
    view.setWindowTitle(QStringLiteral("Status"));
    view.setGeometry(0, 0, 1024, 600);
    view.show();
    // The pane reads for the first time after kFirstRefreshMs; the extra 700 ms leave room for
    // that reading to end and be painted before the screen is taken.
    QTimer::singleShot(CStatusView::kFirstRefreshMs + 700, &application, [&] {
        // Window 0 means the whole screen, so the picture has the size of the virtual display,
        // which the view's geometry fills.
        QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(out));
        application.quit();
    });
    application.exec();
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    return 0;
}

// Runs in two processes. The parent starts its own executable again under xvfb-run with the
// variable set; the child enters the first branch, saves the picture and returns before it could
// start another child.
TEST(StatusPaneScreenshot, AllFourGroupsBusy) {
    if (const char* out = std::getenv(kStatusPaneScreenshotChild)) {
        ASSERT_EQ(ShowAndSave(out), 0);
        return;
    }
    if (std::system("command -v xvfb-run >/dev/null") != 0)
        GTEST_SKIP() << "xvfb-run missing (scripts/install-deps.sh)";
    const std::string shot = std::string(TSM_TEST_BUILD_DIR) + "desktop-status-pane.png";
    // An old picture must not stand in for one the child failed to save.
    std::remove(shot.c_str());
    // Displays from 240 on: the main window's screenshot may look for a free one at the same time.
    const tsm::test::ProcessResult run = tsm::test::RunProcess(
        {"/usr/bin/env", std::string(kStatusPaneScreenshotChild) + "=" + shot, "xvfb-run", "-a", "-n", "240", "-s",
         "-screen 0 1024x600x24", std::filesystem::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=StatusPaneScreenshot.*"},
        60000);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull()) << run.output;
    EXPECT_EQ(image.size(), QSize(1024, 600));
    // The texts are on it: dark pixels of text and the coloured state words.
    int dark = 0;
    // Looks at every second pixel both ways, 512 by 300 or 153600 samples, and adds one for each
    // dark one. An empty pane would stay under the limit of 500.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 500);
}

}  // namespace
