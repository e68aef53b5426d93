// Renderers that work against the desktop, met by the real program with our
// server on the same data folder: three renderers on a peer's network whose
// transport takes requests and never answers them, one named with 100,000
// characters and one with a right-to-left override. Their discovery costs the
// window's thread little; their names show cut and isolated (the pane is saved
// as desktop-outside-names.png in the build folder); and Play To Device on the
// silent one leaves the window answering keys while the pane shows what the
// renderer's thread waits for.
#include <gtest/gtest.h>
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DesktopTestSupport.h"
#include "RemotePlaybackRows.h"
#include "WelcomeDecliner.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/Msg.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"
#include "desktop/Player/TesmarinMediaPlayerFrame.h"
#include "desktop/Remote/LoopPlaybackSetting.h"
#include "desktop/Remote/ThreadRemotePlayer.h"
#include "server/ServerTestSupport.h"
#include "support/GeneratedMedia.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

constexpr const char* kPrefix = "7c0ffee0-0000-4000-8000-0000000002";
constexpr unsigned kPlayToDevice = CommandId::kPlayToDropDown, kRemotePlayerPane = CommandId::kShowRemotePlayer;
const std::string kIsolate = "\xE2\x81\xA8", kPop = "\xE2\x81\xA9", kOverride = "\xE2\x80\xAE";

std::string Uuid(int i) { return kPrefix + std::string(i < 10 ? "0" : "") + std::to_string(i); }

double ThreadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

double WallMsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Waits as the program's own event loop does (asleep until an event comes), so
// that the window thread's processor time is the program's, not a polling loop's.
template <class Condition>
bool IdleUntil(Condition condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Counts the key presses a widget gets and when it got the last.
class KeyProbe : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) handled = std::chrono::steady_clock::now(), ++count;
        return false;
    }
    std::chrono::steady_clock::time_point handled;
    int count = 0;
};

TEST(HostileRenderersEndToEnd, SilentHugeAndReversedRenderersCostTheWindowNothing) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    DataDirScope data;
    TempDir media;
    ::unsetenv("NOTIFY_SOCKET");
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    const std::string music = media.Path() + "Music";
    std::filesystem::create_directories(music);
    ASSERT_TRUE(MakeToneClip(music + "/tone.mp3", 440, 20));
    const ProcessResult added = RunProcess({TSM_ADD_FOLDER_TOOL, "--music", music}, 60000);
    ASSERT_EQ(added.exitCode, 0) << added.output;
    ServerProcess server({"foreground", "expandedlog"});
    ASSERT_TRUE(server.WaitForOutput("Adding server", 60000)) << server.Output();

    EnsureApplication();
    QSettings("Quendral", "Tesmarin Media").clear();
    ScriptedDialogService::Install();
    WelcomeDecliner welcome;
    CTesmarinMediaApp app(CMainFrame::Factory());
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = CMainFrame::Of(app);
    frame->show();
    frame->resize(1280, 800);
    frame->Router().Run(kRemotePlayerPane);
    CLoopPlaybackSetting::Set(false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return LibraryFileIds().size() == 1; }, 60000)) << server.Output();
    const long long clip = LibraryFileIds().front();
    CTesmarinMediaPlayerDevicesView* pane = frame->PlayerFrame()->Devices();
    ASSERT_NE(pane, nullptr);
    IdleUntil([] { return false; }, 1000);
    // The idle window's own cost (its timers, this test's polling), taken off what the discovery costs.
    const double idleCpuBefore = ThreadCpuMs();
    const auto idleStart = std::chrono::steady_clock::now();
    IdleUntil([] { return false; }, 2000);
    const double idleCpuPerMs = (ThreadCpuMs() - idleCpuBefore) / WallMsSince(idleStart);

    // Discovery of the three, from their start until their rows are drawn.
    const std::string names = media.Path() + "names.txt";
    {
        std::ofstream out(names, std::ios::binary);
        out << "Silent Kitchen\n" << std::string(100000, 'W') << "\n" << kOverride << "Reversed Hall\n";
    }
    const double cpuBefore = ThreadCpuMs();
    const auto discoveryStart = std::chrono::steady_clock::now();
    PeerProcess renderers(
        peer.Exec({"python3", SourceDir() + "/tests/support/toy_renderers.py", peer.PeerAddress(), "8080",
                   "--renderers", "3", "--uuid-prefix", kPrefix, "--names", names, "--silent", "--seconds", "300"}));
    ASSERT_TRUE(IdleUntil(
        [&] {
            for (int i = 0; i < 3; ++i)
                if (pane->FindDeviceRecord(Uuid(i)) < 0) return false;
            return true;
        },
        60000))
        << renderers.Output();
    IdleUntil([] { return false; }, 200);
    const double discoveryWallMs = WallMsSince(discoveryStart);
    const double discoveryMs = ThreadCpuMs() - cpuBefore - idleCpuPerMs * discoveryWallMs;
    // Some 35 to 55 ms of processor time on two busy cores: a bound ten times that.
    EXPECT_LT(discoveryMs, 500.0) << "the window's thread spent " << discoveryMs << " ms on the discovery";
    std::cout << "[ FIGURE   ] window thread processor time for the discovery: " << discoveryMs << " ms (over "
              << discoveryWallMs << " ms, the idle window's " << idleCpuPerMs * 1000 << " ms a second taken off)\n";

    // Stored cut; shown cut shorter and isolated, the address after the name left as it is.
    std::unique_ptr<CDBDevice> huge;
    ASSERT_TRUE(CDBConfig::GetDB(false, false)->GetDeviceByUUID(Uuid(1), huge) && huge);
    EXPECT_EQ(huge->DeviceFriendlyName, std::string(255, 'W') + "\xE2\x80\xA6");
    const std::string hugeCaption = pane->Model().Record(pane->FindDeviceRecord(Uuid(1)))->Cell(1).caption.value_or("");
    // The pane shows as much of it as the Play To Device menu, so the address stays in sight.
    EXPECT_NE(hugeCaption.find(kIsolate + std::string(39, 'W') + "\xE2\x80\xA6" + kPop + "</Bold>, IP: <Bold>"),
              std::string::npos)
        << hugeCaption;
    const std::string reversedCaption =
        pane->Model().Record(pane->FindDeviceRecord(Uuid(2)))->Cell(1).caption.value_or("");
    // The override is one of the invisible characters a kept name loses.
    std::unique_ptr<CDBDevice> reversed;
    ASSERT_TRUE(CDBConfig::GetDB(false, false)->GetDeviceByUUID(Uuid(2), reversed) && reversed);
    EXPECT_EQ(reversed->DeviceFriendlyName, "Reversed Hall");
    EXPECT_NE(reversedCaption.find(kIsolate + "Reversed Hall" + kPop + "</Bold>, IP: <Bold>" + peer.PeerAddress()),
              std::string::npos)
        << reversedCaption;
    QMenu* playTo = frame->Action(kPlayToDevice)->menu();
    ASSERT_NE(playTo, nullptr);
    emit playTo->aboutToShow();
    QAction* silent = nullptr;
    bool reversedIsolated = false;
    for (QAction* action : playTo->actions()) {
        const std::string text = action->text().toStdString();
        if (text.find("Silent Kitchen") != std::string::npos) silent = action;
        if (text.find("Reversed Hall") != std::string::npos)
            reversedIsolated = text == kIsolate + "Reversed Hall" + kPop + " (" + peer.PeerAddress() + ")";
        EXPECT_LT(action->text().size(), 300) << "a menu entry of " << action->text().size() << " characters";
    }
    EXPECT_TRUE(reversedIsolated);
    ASSERT_NE(silent, nullptr);
    IdleUntil([] { return false; }, 300);
    const std::string shot = std::string(TSM_TEST_BUILD_DIR) + "desktop-outside-names.png";
    EXPECT_TRUE(frame->grab().save(QString::fromStdString(shot)));

    // Play To Device on the renderer that never answers: the window's thread goes on
    // through the player's whole wait (the program's own 30 s for each action).
    long long device = 0;
    {
        std::unique_ptr<CDBDevice> row;
        ASSERT_TRUE(CDBConfig::GetDB(false, false)->GetDeviceByUUID(Uuid(0), row) && row);
        device = row->ID;
    }
    ASSERT_NE(app.GetThreadRemotePlayer(device), nullptr);
    pane->Table()->selectRow(pane->FindDeviceRecord(Uuid(0)));
    const long long folder = [&] {
        tsm::db::Statement statement(
            CDB::GetDB(false)->GetConnection(),
            ("SELECT f.FolderID FROM FilesToFolders f JOIN Folders d ON d.ID=f.FolderID WHERE d.Type=32 AND f.FileID=" +
             std::to_string(clip))
                .c_str());
        return statement.StepRow() ? statement.Int64(0) : -1LL;
    }();
    ASSERT_GT(folder, 0);
    frame->TreeView()->SelectFolder(folder);
    CTesmarinMediaView* list = frame->MediaView();
    ASSERT_TRUE(ProcessEventsUntil([&] { return list->Model()->FindFileRow(clip) >= 0; }, 60000));
    list->setFocus();
    list->selectRow(list->Model()->FindFileRow(clip));
    emit playTo->aboutToShow();
    silent = nullptr;
    for (QAction* action : playTo->actions())
        if (action->text().contains("Silent Kitchen") && action->isEnabled()) silent = action;
    ASSERT_NE(silent, nullptr);

    auto* typed = new QLineEdit(frame);
    typed->show();
    KeyProbe probe;
    typed->installEventFilter(&probe);
    struct Key {
        double wallMs, cpuMs;
    };
    std::vector<Key> keys;
    std::vector<int> shown;
    const auto pressed = std::chrono::steady_clock::now();
    silent->trigger();
    const double triggerMs = WallMsSince(pressed);
    // The command only hands the file over: one that waited for the renderer would take its 30 s.
    EXPECT_LT(triggerMs, 15000.0);
    // A key every 50 ms until the renderer's thread is through with the file, as its
    // own record of the steps it showed tells: the stop waited for, then the file
    // sent; a sending that ended without an answer ends it, one that ended (the
    // control point's own 30 s may end it first, as a failure) goes on to the start
    // of playback, whose wait ends it.
    CThreadRemotePlayer* player = app.GetThreadRemotePlayer(device);
    using P = CThreadRemotePlayer;
    const auto through = [](const std::vector<P::Progress>& steps) {
        const auto sending = std::find(steps.begin(), steps.end(), P::kSendingFile);
        if (sending == steps.end() || sending + 1 == steps.end()) return false;
        if (*(sending + 1) == P::kNoAnswer) return true;
        const auto starting = std::find(sending, steps.end(), P::kStartingPlayback);
        return starting != steps.end() && starting + 1 != steps.end();
    };
    const bool gaveUp = IdleUntil(
        [&] {
            const int progress = pane->GetProgress(device);
            if (shown.empty() || shown.back() != progress) shown.push_back(progress);
            const int before = probe.count;
            const auto posted = std::chrono::steady_clock::now();
            const double cpu = ThreadCpuMs();
            QApplication::postEvent(typed, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
            QApplication::postEvent(typed, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a"));
            // Processed at once rather than in the next 20 ms round of the idle wait.
            const bool handled = ProcessEventsUntil([&] { return probe.count > before; }, 30000);
            keys.push_back(
                {handled ? std::chrono::duration<double, std::milli>(probe.handled - posted).count() : 30000.0,
                 ThreadCpuMs() - cpu});
            IdleUntil([] { return false; }, 50);
            return through(player->GetProgressShown());
        },
        240000);
    const std::vector<P::Progress> steps = player->GetProgressShown();
    ASSERT_TRUE(gaveUp) << "the thread showed: " << ::testing::PrintToString(steps)
                        << ", the pane: " << ::testing::PrintToString(shown) << "\n"
                        << renderers.Output();
    // First the stop, waited for until it ended.
    ASSERT_GE(steps.size(), 4u) << ::testing::PrintToString(steps);
    EXPECT_EQ(steps[0], P::kStopping) << ::testing::PrintToString(steps);
    EXPECT_TRUE(steps[1] == P::kNoAnswer || steps[1] == P::kNoProgress) << ::testing::PrintToString(steps);
    EXPECT_EQ(steps[2], P::kSendingFile) << ::testing::PrintToString(steps);
    // The pane said what the thread waited for, in the renderer's row (each for the
    // thread's 30-s wait), and settles on how the last wait ended: "no answer" when
    // it ran out.
    EXPECT_NE(std::find(shown.begin(), shown.end(), P::kStopping), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), P::kSendingFile), shown.end());
    EXPECT_TRUE(ProcessEventsUntil([&] { return pane->GetProgress(device) == steps.back(); }, 60000))
        << pane->GetProgress(device) << " " << ::testing::PrintToString(steps);
    const std::string row = pane->Model().Record(pane->FindDeviceRecord(Uuid(0)))->Cell(1).caption.value_or("");
    EXPECT_EQ(row.find(CMsg(P::kNoAnswer).Text()) != std::string::npos, steps.back() == P::kNoAnswer) << row;
    EXPECT_NE(QueueEntryStatus(clip, device), 2);
    ASSERT_GT(keys.size(), 100u);
    std::vector<double> walls, cpus;
    for (const Key& key : keys) walls.push_back(key.wallMs), cpus.push_back(key.cpuMs);
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    const auto at = [](const std::vector<double>& sorted, double share) {
        return sorted[std::min(sorted.size() - 1, static_cast<size_t>(sorted.size() * share))];
    };
    std::cout << "[ FIGURE   ] " << keys.size() << " key presses during the renderer's waits: handled after median "
              << at(walls, 0.5) << " ms, 90th percentile " << at(walls, 0.9) << " ms, worst " << walls.back()
              << " ms; window thread processor time per key median " << at(cpus, 0.5) << " ms, worst " << cpus.back()
              << " ms\n";
    // Each key costs the window's thread next to nothing, and none waits for the
    // renderer: a key held up by a wait would take its 30 s. A loaded two-core
    // machine may keep the thread from running for seconds now and then, so the
    // bounds are the wait's half, and for the median (a tenth of a millisecond on a
    // quiet machine) a second.
    EXPECT_LT(cpus.back(), 200.0);  // the worst some 12 ms
    EXPECT_LT(at(walls, 0.5), 1000.0);
    EXPECT_LT(walls.back(), 15000.0);

    app.StopAll();
    app.ExitInstance();
    CLoopPlaybackSetting::Set(true);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60000), 0);
    CDialogService::Install(nullptr);
}

}  // namespace
}  // namespace tsm::test
