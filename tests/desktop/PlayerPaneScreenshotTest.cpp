// The remote-player pane under Xvfb for review: a renderer listed, its queue
// with the playing entry in green, and the Play To Device menu listing the
// renderer. Scripted renderers; nothing goes over a network.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <filesystem>

#include "DesktopTestSupport.h"
#include "ScriptedPlayerHooks.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/RendererListEntries.h"
#include "desktop/Player/TesmarinMediaPlayerFrame.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Widgets/ControlRendererList.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

// Splits the one test into two roles. Unset, the test starts its own binary again under a virtual
// display; set, it is the child, and the value is the path the picture is saved to.
constexpr const char* kPlayerPaneScreenshotChild = "TSM_PLAYER_SHOT";

// Child side: fills the databases, shows the pane and menu, and grabs the screen while the event
// loop runs. Returns 0 on success, 2 if a database did not open, 4 if the picture could not be
// saved.
int ShowPaneAndSave(const std::string& out) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // QApplication keeps references to argc and argv, so both must stay valid as long as it lives.
    static int argc = 1;
    static char name[] = "player-shot";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    DataDirScope data;
    tsm::test::UseLibraryFolder(data.Path());
    CDBConfig* config = CDBConfig::GetDB(false, true);
    CDB* db = CDB::GetDB(false);
    if (!config || !db) return 2;
    CDBDevice row;
    row.DeviceUUID = kRendererUUID;
    row.IPAddress = "192.168.0.2";
    row.DeviceFriendlyName = "Living Room";
    const long long device = config->AddDevice(row);
    std::vector<long long> files;
    for (const char* title : {"Morning Raga", "Harbour Lights", "Quiet Hours", "Night Train"}) {
        CDBItemFile file;
        file.Type = 10;
        file.Title = file.SortTitle = file.FileName = title;
        file.Path = std::string("/m/") + title + ".mp3";
        file.Duration = 215000;
        // Ids are kept in title order, so files[1] below is "Harbour Lights". The next order
        // number is asked for after the previous row is in the queue.
        files.push_back(db->AddFile(&file, 1));
        db->AddRemotePlayerFile(files.back(), device, db->GetNextRemotePlayerFileOrder(device));
    }
    // Declared outside the inner block so that they outlive the frame, whose hooks are built from
    // them.
    VirtualClock clock;
    ScriptedLink link(clock);
    RecordingUi ui;
    CRemotePlayerMap players;
    int result = 0;
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Remote Player"));
        window.setGeometry(0, 0, 560, 420);
        CTesmarinMediaPlayerFrame frame(ScriptedPlayerHooks(link, players, ui, clock), &window);
        frame.setGeometry(0, 0, 560, 420);
        window.show();
        frame.Devices()->Table()->selectRow(0);
        frame.Queue()->SetFileState(files[1], device, 2);
        QMenu menu(QStringLiteral("Play To Device"));
        QAction* placeholder = menu.addAction(QStringLiteral("renderers"));
        // Play To Device as the window adds it: its entries enabled.
        CCommandRouter router;
        router.Add(
            CommandId::kRendererList, 0, [](int) {}, [](int, CmdUI&) {});
        CControlRendererList list(
            &menu, placeholder,
            [] {
                std::vector<RendererName> names{RendererName{"Living Room", "192.168.0.2"}};
                return std::optional<std::vector<RendererName>>(names);
            },
            router);
        list.Rebuild();
        // Timers fire only once exec() runs. The menu opens at x = 580, right of the 560-wide
        // pane, so it hides nothing there; the grab follows 1200 ms later, leaving it time to
        // paint.
        QTimer::singleShot(800, &application, [&] { menu.popup(QPoint(580, 40)); });
        QTimer::singleShot(2000, &application, [&] {
            // Window 0 is the whole screen, needed because the menu is a top-level window of its
            // own. A failed save is only noted, so the loop still quits.
            if (!QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(out))) result = 4;
            menu.close();
            application.quit();
        });
        application.exec();
    }
    // The frame is gone by now. Players are told to stop and joined before the databases are
    // released.
    players.RequestStopAll();
    link.Drain();
    players.JoinAll(60000);
    CDB::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
    return result;
}

TEST(PlayerPaneScreenshot, PlayingEntryAndPlayToDeviceMenu) {
    // The child takes this branch and returns before the launch below, so it cannot start another
    // child. A failed assertion here gives it a nonzero exit code, which the parent checks.
    if (const char* out = std::getenv(kPlayerPaneScreenshotChild)) {
        ASSERT_EQ(ShowPaneAndSave(out), 0);
        return;
    }
    if (std::system("command -v xvfb-run >/dev/null") != 0)
        GTEST_SKIP() << "xvfb-run missing (scripts/install-deps.sh)";
    const std::string shot = std::string(TSM_TEST_BUILD_DIR) + "desktop-remote-player.png";
    // Otherwise a picture from an earlier run could pass for this one.
    std::remove(shot.c_str());
    // Displays from 270 on: other screenshot tests may look for a free one at the same time.
    const ProcessResult run =
        RunProcess({"/usr/bin/env", std::string(kPlayerPaneScreenshotChild) + "=" + shot, "xvfb-run", "-a", "-n", "270",
                    "-s", "-screen 0 800x440x24", std::filesystem::read_symlink("/proc/self/exe").string(),
                    "--gtest_filter=PlayerPaneScreenshot.PlayingEntryAndPlayToDeviceMenu"},
                   60000);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull()) << run.output;
    // The playing entry's text is green (0, 170, 0 or near it).
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 560; ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Adds 1 for a match, 0 otherwise. (0, 170, 0) counts, as 170 > 120 and 0 < 80; white
            // fails on red and blue, and so does an edge pixel half blended with white, about
            // (127, 212, 127).
            green += qGreen(pixel) > 120 && qRed(pixel) < 80 && qBlue(pixel) < 80;
        }
    EXPECT_GT(green, 20);
}

}  // namespace
}  // namespace tsm::test
