// The status pane of the real program while our server program, on the same data
// folder, sends one film to a player and transcodes another for it: curl in a
// peer namespace reads the first at a player's pace and the second as a
// rendition the encoder writes. The pane names the player, its address and the
// progress of both, shows the transcode converting, and shows the Transcoding
// group idle again once the encoder has ended. Under Xvfb the screen is saved
// while both run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "DesktopTestSupport.h"
#include "RealTimeDefinitions.h"
#include "RemotePlaybackRows.h"
#include "ShownMarkup.h"
#include "WelcomeDecliner.h"
#include "core/Database/Main/DB.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Status/StatusModel.h"
#include "desktop/Status/StatusView.h"
#include "server/ServerTestSupport.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

using Shown = ShownMarkup;

constexpr const char* kChild = "TSM_STATUS_SERVING_SHOT";
constexpr const char* kStreamed = "Concert in the Park";
constexpr const char* kTranscoded = "Harbour at Night";

// A film of `seconds` with picture and sound: MPEG-2 in a program stream, which
// every player takes as it is, at `megabits` a second; or MPEG-4 Part 2 in
// Matroska, which a player gets transcoded.
bool MakeFilm(const std::string& path, int seconds, bool native, int megabits = 1) {
    std::vector<std::string> argv = {"ffmpeg",    "-nostdin",
                                     "-loglevel", "error",
                                     "-f",        "lavfi",
                                     "-i",        "testsrc2=size=320x240:rate=25",
                                     "-f",        "lavfi",
                                     "-i",        "sine=frequency=330",
                                     "-t",        std::to_string(seconds),
                                     "-pix_fmt",  "yuv420p"};
    const std::string rate = std::to_string(megabits) + "M";
    if (native)
        argv.insert(argv.end(), {"-c:v", "mpeg2video", "-b:v", rate, "-minrate", rate, "-maxrate", rate, "-bufsize",
                                 "2M", "-c:a", "mp2", "-f", "vob"});
    else
        argv.insert(argv.end(), {"-c:v", "mpeg4", "-c:a", "aac"});
    argv.insert(argv.end(), {"-y", path});
    const ProcessResult made = RunProcess(argv, 120000);
    return made.exitCode == 0 && std::filesystem::exists(path);
}

// The "address:port" the server logged for its peer-side address; "" before it did.
std::string ServedAddress(const std::string& output, const std::string& address) {
    const std::string mark = "on IP " + address + ":";
    const size_t at = output.find(mark);
    if (at == std::string::npos) return {};
    const size_t end = output.find_first_not_of("0123456789", at + mark.size());
    return output.substr(at + 6, end - at - 6);
}

std::string Group(const CStatusView& view, CStatusModel::Group group) { return view.Model().Markup(group, 1); }

void RunScenario(const std::string& shot) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    DataDirScope data;
    TempDir media;
    ::unsetenv("NOTIFY_SOCKET");
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    const std::string films = media.Path() + "Films";
    std::filesystem::create_directories(films);
    // 40 MB, read for longer than the transcode below lasts.
    ASSERT_TRUE(MakeFilm(films + "/" + kStreamed + ".mpg", 40, true, 8));
    ASSERT_TRUE(MakeFilm(films + "/" + kTranscoded + ".mkv", 20, false));
    // The shipped profiles in the data folder, where the server reads them first.
    ASSERT_TRUE(WriteRealTimeDefinitions(SourceDir() + "/data/TesmarinDevices.tsmx",
                                         data.Path() + "TesmarinDevices.tsmx", "-nostdin ?INPATH"));
    const ProcessResult added = RunProcess({TSM_ADD_FOLDER_TOOL, "--video", films}, 60000);
    ASSERT_EQ(added.exitCode, 0) << added.output;

    // Its whole log on its output: the test reads the address it serves on.
    ServerProcess server({"foreground", "expandedlog"});
    ASSERT_TRUE(server.WaitForOutput("Adding server", 60000)) << server.Output();
    std::string served;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return !(served = ServedAddress(server.Output(), peer.LocalAddress())).empty(); }, 30000))
        << server.Output();

    EnsureApplication();
    QSettings("Quendral", "Tesmarin Media").clear();
    ScriptedDialogService::Install();
    WelcomeDecliner welcome;
    CTesmarinMediaApp app(CMainFrame::Factory(), {.configureLogging = false});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = CMainFrame::Of(app);
    frame->show();
    frame->resize(1280, 800);
    const CStatusView* status = frame->findChild<CStatusView*>();
    ASSERT_NE(status, nullptr);

    ASSERT_TRUE(ProcessEventsUntil([] { return LibraryFileIds().size() == 2; }, 60000)) << server.Output();
    // Path order: the concert, then the harbour.
    const std::vector<long long> ids = LibraryFileIds();
    const auto url = [&](long long file, int kind) {
        return "http://" + served + "/0I" + std::to_string(file) + "I" + std::to_string(kind);
    };
    // Socket buffers of a few kilobytes on both sides, as a player's are, instead of
    // the tens of megabytes a kernel may grow them to between two namespaces: the server
    // then sends the film as the player takes it, and its progress follows the player.
    WriteFile("/proc/sys/net/ipv4/tcp_wmem", "4096 16384 65536");
    const ProcessResult small = RunProcess(peer.Exec({"sysctl", "-w", "net.ipv4.tcp_rmem=4096 16384 65536"}), 10000);
    ASSERT_EQ(small.exitCode, 0) << small.output;
    // The player reads the film at 1 MB/s, a player's pace, and the rendition as it is written.
    PeerProcess player(peer.Exec({"curl", "-s", "-o", "/dev/null", "--limit-rate", "1000k", url(ids[0], 11)}));
    PeerProcess transcodingPlayer(peer.Exec({"curl", "-s", "-N", "-o", "/dev/null", url(ids[1], 41)}));
    ASSERT_TRUE(player.Started() && transcodingPlayer.Started());

    // Both streams with their player and progress, and the transcode converting with its progress.
    std::set<std::string> shown;  // every text of the two groups, for a failure's message
    Shown streaming, transcoding;
    const auto busy = [&] {
        streaming = Show(Group(*status, CStatusModel::kStreaming));
        transcoding = Show(Group(*status, CStatusModel::kTranscoding));
        shown.insert(streaming.text.toStdString() + "\n" + transcoding.text.toStdString());
        // Each stream's line with its rate: bytes have gone since the stream started.
        const QString player =
            QStringLiteral(" \u2068Generic DLNA renderer\u2069, %1 (").arg(peer.PeerAddress().c_str());
        const QRegularExpression line(
            QStringLiteral("^\\W*(.+)%1.*\\) [0-9,.]+ kB/s $").arg(QRegularExpression::escape(player)),
            QRegularExpression::MultilineOption);
        QStringList rated;
        for (auto match = line.globalMatch(streaming.text); match.hasNext();) rated << match.next().captured(1);
        rated.sort();
        return rated == QStringList{kStreamed, kTranscoded} &&
               transcoding.text.contains(QStringLiteral("Converting: %1 to: ").arg(kTranscoded)) &&
               transcoding.text.contains(QStringLiteral(" fps ("));
    };
    const bool bothShown = ProcessEventsUntil(busy, 60000);
    ASSERT_TRUE(bothShown) << ::testing::PrintToString(shown) << "\n" << server.Output();
    if (!shot.empty()) {
        ProcessEventsFor(300);
        QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(shot));
    }
    // What the pane showed then, the moment of the picture.
    const QStringList lines = streaming.text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << streaming.text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Status: Streaming"));
    for (const QString& line : lines.mid(1)) {
        // "<title> <player>, <address> (<bytes sent>[, <share>%]) <rate> kB/s": a share of
        // the film's known size; none of the rendition, which grows while it is read.
        EXPECT_TRUE(line.contains(QStringLiteral(" \u2068Generic DLNA renderer\u2069, 192.168.0.2 (")))
            << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral(" kB/s "))) << line.toStdString();
        EXPECT_EQ(line.contains(QStringLiteral("%) ")), line.contains(QLatin1String(kStreamed))) << line.toStdString();
    }
    EXPECT_TRUE(transcoding.text.startsWith(QStringLiteral("Status: Transcoding\n"))) << transcoding.text.toStdString();
    EXPECT_EQ(transcoding.text.count(QLatin1Char('\n')), 1) << "one transcode: " << transcoding.text.toStdString();
    ASSERT_EQ(transcoding.anchors.size(), 2) << "Stop and Pause";
    EXPECT_TRUE(transcoding.anchors[0].startsWith(QStringLiteral("TS-")));
    EXPECT_TRUE(transcoding.anchors[1].startsWith(QStringLiteral("TP-")));

    // The encoder ends with the film: its row goes, and the group says Idle again.
    const std::string idle = "Status: Idle";
    EXPECT_TRUE(ProcessEventsUntil(
        [&] { return Show(Group(*status, CStatusModel::kTranscoding)).text == idle.c_str(); }, 90000))
        << Group(*status, CStatusModel::kTranscoding);

    app.StopAll();
    app.ExitInstance();
    player.Stop();
    transcodingPlayer.Stop();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60000), 0);
    CDialogService::Install(nullptr);
}

TEST(StatusPaneWhileServing, ShowsTheStreamsAndTheTranscodeThenIdleOnceItEnds) {
    RunWithScreenshot(kChild, RunScenario, "desktop-status-pane-serving.png", "StatusPaneWhileServing.*", 300, 300000);
}

}  // namespace
}  // namespace tsm::test
