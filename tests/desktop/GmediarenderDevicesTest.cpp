// The desktop's UPnP side against a real renderer: gmediarender (audio and
// video to fakesink) in a peer network namespace. It is recorded once with its
// icon, listed as an online renderer, controlled, deleted from the devices pane
// and found again by Refresh; and the pane listing it is saved under Xvfb.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "DesktopTestSupport.h"
#include "ModelTester.h"
#include "RendererSubscriptions.h"
#include "ShownMarkup.h"
#include "WaitingSink.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Devices/DeviceMarkup.h"
#include "desktop/Devices/TesmarinMediaDevicesView.h"
#include "desktop/Remote/ActionResultSink.h"
#include "desktop/Remote/DesktopUpnp.h"
#include "desktop/Remote/TSMMediaController.h"
#include "platform/http/HttpRequestHandler.h"
#include "platform/http/HttpResponse.h"
#include "platform/http/HttpResult.h"
#include "platform/http/HttpServer.h"
#include "platform/http/MemoryInputStream.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/UpnpEngine.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

// Passed to gmediarender with -u and matched again in Renderer() and Row(), so the tests single
// out their own renderer by this value and not by its name or address.
constexpr const char* kGmediarenderDevicesUuid = "7c0ffee0-0000-4000-8000-0000000000c7";
constexpr const char* kGmediarenderDevicesGmediarender = "/usr/bin/gmediarender";
// Set only for the process that PaneScreenshot starts. Its value is the path the screenshot is
// saved to, and its mere presence switches the tests into their child behaviour.
constexpr const char* kGmediarenderDevicesChild = "TSM_DEVICES_SHOT";
// Device 0 is the generic entry; gmrender carries an Identity pattern that matches the model name
// gmediarender. The first test expects the recorded row to name gmrender, so changing an ID or the
// pattern here changes that check.
const char* const kDevicesFile =
    R"(<TSM><Version>1</Version><Transcoders/><MimeTypes/><FileExtensions/><Formats/><Devices>
  <Device ID="0"><Description manufacturer="Generic" model="renderer"/></Device>
  <Device ID="gmrender"><Description manufacturer="Open" model="Renderer"><Identity model="^gmediarender$"/></Description></Device>
</Devices></TSM>)";

// Thirty seconds of silence as a WAV file.
std::string SilentWav() {
    // 8000 samples a second of 2 bytes each for 30 seconds make 480000 bytes of sound.
    const uint32_t rate = 8000, bytes = rate * 2 * 30;
    std::string wav = "RIFF";
    // Appends the lowest byte first, as WAV wants, whatever the byte order of the machine: put(16,
    // 2) adds 0x10, then 0x00.
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) wav += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    // The RIFF size leaves out the first 8 bytes of the file: 4 for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header give 36, so 480036 here in a file of 480044 bytes.
    put(36 + bytes, 4);
    wav += "WAVEfmt ";
    // In order: chunk size 16, format 1 (PCM), one channel, 8000 samples a second, 16000 bytes a
    // second, 2 bytes a frame, 16 bits a sample.
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    wav += "data";
    put(bytes, 4);
    wav.append(bytes, '\0');
    return wav;
}

// Sends about as fast as the sound plays: fakesink does not keep time, so a file sent
// at once would end at once and the renderer would stop before it could be paused.
class TrickleStream : public http::MemoryInputStream {
public:
    using MemoryInputStream::MemoryInputStream;
    // At most 1600 bytes after each 100 ms sleep is 16000 bytes a second, the rate SilentWav
    // declares, so the 480000 bytes take at least 300 reads and some 30 seconds. The sleep blocks
    // the thread that reads. A change of sample rate needs a matching change of the 1600.
    int Read(void* buffer, std::size_t bytesToRead, std::size_t& bytesRead) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return MemoryInputStream::Read(buffer, std::min<std::size_t>(bytesToRead, 1600), bytesRead);
    }
};

class WavHandler : public http::HttpRequestHandler {
public:
    int SetupResponse(http::HttpRequest&, const http::HttpRequestContext&, http::HttpResponse& response) override {
        response.SetContentType("audio/wav");
        // Each request gets a stream of its own, so a renderer that asks twice starts at the first
        // byte both times.
        response.SetBodyStream(std::make_unique<TrickleStream>(m_Wav), true);
        return kResultSuccess;
    }

private:
    const std::string m_Wav = SilentWav();
};

// The command runs inside the peer's namespace. The friendly name is what the first test expects
// in the database row, and the fakesinks make sound and video hardware unnecessary.
std::vector<std::string> RendererCommand(const PeerNamespace& peer) {
    return peer.Exec({kGmediarenderDevicesGmediarender, "-I", peer.PeerInterface(), "-u", kGmediarenderDevicesUuid,
                      "-f", "Living Room", "--gstout-audiosink=fakesink", "--gstout-videosink=fakesink"});
}

// The databases, the definitions and the desktop's UPnP side, in this process's network.
class DesktopUpnpScope {
public:
    // Callers must check ok before using the scope. The library folder is set before the databases
    // are opened, and the temporary ofstream closes at the end of its statement, so the
    // definitions are complete on disk when CDevices loads them. The path must end in a slash,
    // since the file name is appended directly.
    explicit DesktopUpnpScope(const std::string& dataPath) {
        tsm::test::UseLibraryFolder(dataPath);
        ok = CDBConfig::GetDB(false, true)->GetConnection() && CDB::GetDB(false)->GetConnection();
        std::ofstream(dataPath + "devices.tsmx") << kDevicesFile;
        devices = std::make_unique<CDevices>(false, dataPath + "devices.tsmx");
        ok = ok && devices->IsLoaded();
        upnp = std::make_unique<CDesktopUpnp>(devices.get(), engine.GetTaskManager(), [this] { ++changed; });
        // The control point is added before the engine starts. The && chain skips both once an
        // earlier step has failed.
        ok = ok && engine.AddCtrlPoint(upnp->ControlPoint()) == kResultSuccess && engine.Start() == kResultSuccess;
    }
    // The engine stops while the control point still exists. The explicit reset then destroys the
    // UPnP side before the databases are released; left to the member destructors, it would go
    // only after them.
    ~DesktopUpnpScope() {
        engine.Stop();
        upnp.reset();
        CDB::ReleaseDB(true);
        CDBConfig::ReleaseDB(true);
    }
    std::shared_ptr<upnp::DeviceData> Renderer() const {
        std::vector<CTSMMediaController::Device> renderers;
        upnp->Controller()->GetRenderers(renderers);
        for (const auto& each : renderers)
            if (each->GetUUID() == kGmediarenderDevicesUuid) return each;
        return nullptr;
    }
    // The caller owns the row, which is null if the lookup sets none. It is a snapshot: call again
    // to see what discovery has written since.
    static std::unique_ptr<CDBDevice> Row() {
        std::unique_ptr<CDBDevice> row;
        CDBConfig::GetDB(false, false)->GetDeviceByUUID(kGmediarenderDevicesUuid, row);
        return row;
    }
    // The hooks capture this scope and hand out raw pointers, so a view built on them must be
    // destroyed first. Both users declare the view after the scope.
    CTesmarinMediaDevicesView::Hooks ViewHooks() {
        CTesmarinMediaDevicesView::Hooks hooks;
        hooks.ctrlPoint = [this] { return upnp->ControlPoint().get(); };
        hooks.mediaController = [this] { return upnp->Controller(); };
        hooks.devices = [this] { return devices.get(); };
        return hooks;
    }

    bool ok = false;
    std::atomic<int> changed{0};
    std::unique_ptr<CDevices> devices;
    upnp::UpnpEngine engine;
    std::unique_ptr<CDesktopUpnp> upnp;
};

// Gives -1 when the query yields no row, which keeps a failed query apart from an empty table.
int Thumbnails() {
    tsm::db::Statement count(CDB::GetDB(false)->GetConnection(), "SELECT COUNT(*) FROM Thumbnails");
    return count.StepRow() ? count.Int(0) : -1;
}

TEST(GmediarenderDevicesTest, RecordedControlledDeletedAndFoundAgain) {
    if (std::getenv(kGmediarenderDevicesChild)) GTEST_SKIP() << "the screenshot's child";
    TSM_REQUIRE_PRIVATE_NETWORK();
    if (::access(kGmediarenderDevicesGmediarender, X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
    EnsureApplication();
    auto& dialogs = ScriptedDialogService::Install();
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    DataDirScope data;
    DesktopUpnpScope scope(data.Path());
    ASSERT_TRUE(scope.ok);
    // Set before the renderer starts, because the row recorded for it is expected below to carry
    // exactly these values: no access and rating 3.
    CDBConfig::GetDB(false, false)->SetAccessSettings(false, 3);
    WavHandler wav;
    http::HttpServerConfig config;
    // The renderer fetches the file from the other namespace, so the server listens on this side's
    // address of the link between them.
    config.address = peer.LocalAddress();
    http::HttpServer server(config);
    server.AddHandler("/", &wav, true);
    ASSERT_EQ(server.Start(), kResultSuccess);
    PeerProcess renderer(RendererCommand(peer));
    ASSERT_TRUE(renderer.Started());

    ASSERT_TRUE(WaitUntil([&] { return scope.Renderer() != nullptr; }, 60000)) << renderer.Output();
    auto row = scope.Row();
    // The renderer can be listed before its icon is stored. The row is read anew on each round, so
    // the checks below see the one that has the thumbnail.
    ASSERT_TRUE(WaitUntil(
        [&] {
            row = scope.Row();
            return row && row->ThumbnailID > 0;
        },
        15000));
    EXPECT_EQ(row->IPAddress, peer.PeerAddress());
    const ProcessResult link = RunProcess({"ip", "-n", peer.Name(), "-o", "link", "show", peer.PeerInterface()}, 5000);
    std::smatch mac;
    ASSERT_TRUE(std::regex_search(link.output, mac, std::regex("link/ether ([0-9a-f:]{17})"))) << link.output;
    EXPECT_EQ(row->MACAddress, tsm::str::ToUpperAscii(mac[1].str()));
    EXPECT_EQ(row->DeviceDefinition, "gmrender");
    EXPECT_EQ(row->DeviceFriendlyName, "Living Room");
    EXPECT_FALSE(row->DeviceAccess);
    EXPECT_EQ(row->DeviceRating, 3);
    std::vector<CTSMMediaController::Device> renderers;
    scope.upnp->Controller()->GetRenderers(renderers);
    EXPECT_TRUE(Show(CDeviceMarkup::Build(*row, &renderers)).text.contains("Media Renderer: Yes"));

    // Commands reach it; its events tell the new state.
    auto device = scope.Renderer();
    // The states checked below come from events, so no command is sent until every service is
    // subscribed.
    ASSERT_TRUE(WaitUntil([&] { return SubscribedToEveryService(*scope.upnp->ControlPoint(), *device); }, 60000))
        << renderer.Output();
    CTSMMediaController& controller = *scope.upnp->Controller();
    WaitingSink player;
    const std::string uri = "http://" + peer.LocalAddress() + ":" + std::to_string(server.GetPort()) + "/silence.wav";
    // The return value and the result that reaches the sink are checked separately. One sink
    // serves all commands, so each Wait must come before the next command.
    ASSERT_EQ(controller.PushFileToDevice(device, uri, "", &player), 0);
    ASSERT_EQ(player.Wait(), kResultSuccess);
    // A failed query counts as not there yet, so the wait goes on until the wanted state is
    // reported or 60 seconds are over.
    auto stateBecomes = [&](const char* wanted) {
        std::string state;
        return WaitUntil(
            [&] { return controller.GetTransportState(kGmediarenderDevicesUuid, state) == 0 && state == wanted; },
            60000);
    };
    ASSERT_EQ(controller.Play(device, &player), kResultSuccess);
    EXPECT_EQ(player.Wait(), kResultSuccess);
    EXPECT_TRUE(stateBecomes("PLAYING")) << renderer.Output();
    ASSERT_EQ(controller.Pause(device, &player), kResultSuccess);
    EXPECT_EQ(player.Wait(), kResultSuccess);
    EXPECT_TRUE(stateBecomes("PAUSED_PLAYBACK"));
    // Neither 0 nor 1, so a value that was never filled in shows up in the failure message.
    unsigned mute = 9;
    for (unsigned wanted : {1u, 0u}) {
        ASSERT_EQ(wanted ? controller.Mute(device, &player) : controller.Unmute(device, &player), kResultSuccess);
        EXPECT_EQ(player.Wait(), kResultSuccess);
        EXPECT_TRUE(WaitUntil(
            [&] { return controller.GetMuteState(kGmediarenderDevicesUuid, mute) == 0 && mute == wanted; }, 60000))
            << mute;
    }
    ASSERT_EQ(controller.Stop(device, &player), kResultSuccess);
    EXPECT_EQ(player.Wait(), kResultSuccess);
    EXPECT_TRUE(stateBecomes("STOPPED"));
    EXPECT_EQ(Thumbnails(), 1);

    // Deleted in the pane: the row and the renderer go; Refresh brings it back as a new row with fresh settings.
    row->DeviceRegion = 3;
    // Region 3 marks the old row. After Refresh the region must be 0, which shows that a new row
    // was made and the old one was not restored.
    CDBConfig::GetDB(false, false)->UpdateDevice(*row);
    CTesmarinMediaDevicesView view(scope.ViewHooks());
    CheckModel(view.Model());
    ASSERT_EQ(view.Model().rowCount(), 1);
    view.selectRow(0);
    // The answer must be queued before the delete, which asks for confirmation.
    dialogs.answers = {CTesmarinMediaDevicesView::kYes};
    view.OnDevicesDelete();
    EXPECT_FALSE(scope.Row());
    EXPECT_FALSE(scope.Renderer());
    EXPECT_EQ(view.Model().rowCount(), 0);
    view.OnDevicesRefresh();
    ASSERT_TRUE(WaitUntil([&] { return scope.Row() && scope.Renderer(); }, 60000)) << renderer.Output();
    EXPECT_EQ(scope.Row()->DeviceRegion, 0);
    // Processes events while it waits, so that the view in this thread can take up the new row.
    EXPECT_TRUE(ProcessEventsUntil([&] { return view.Model().rowCount() == 1; }, 60000));
    server.Stop();
    CDialogService::Install(nullptr);
}

// Runs under Xvfb in the test's network: finds the renderer, shows the pane, saves the screen.
int ShowPaneAndSave(const std::string& out) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // QApplication keeps references to argc and argv for its whole life, so they are static, and
    // the name is a writable array.
    static int argc = 1;
    static char name[] = "devices-shot";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    DataDirScope data;
    DesktopUpnpScope scope(data.Path());
    // The exit codes tell the parent what failed: 2 for the setup, 3 for a renderer or icon not
    // found in 30 seconds.
    if (!scope.ok) return 2;
    const bool found = WaitUntil(
        [&] {
            auto row = scope.Row();
            return scope.Renderer() && row && row->ThumbnailID > 0;
        },
        30000);
    if (!found) return 3;
    CTesmarinMediaDevicesView view(scope.ViewHooks());
    view.setWindowTitle(QStringLiteral("Devices"));
    // The same size as the Xvfb screen the parent asks for, so the grab of the whole screen is
    // filled by the pane.
    view.setGeometry(0, 0, 900, 200);
    view.show();
    // The delay lets the event loop show and paint the window before the grab; quitting then ends
    // exec below.
    QTimer::singleShot(1500, &application, [&] {
        QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(out));
        application.quit();
    });
    application.exec();
    return 0;
}

TEST(GmediarenderDevicesTest, PaneScreenshot) {
    // The child branch comes first because the child shares the parent's network and renderer and
    // must not set up its own.
    if (const char* out = std::getenv(kGmediarenderDevicesChild)) {
        ASSERT_EQ(ShowPaneAndSave(out), 0);
        return;
    }
    TSM_REQUIRE_PRIVATE_NETWORK();
    if (::access(kGmediarenderDevicesGmediarender, X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
    if (std::system("command -v xvfb-run >/dev/null") != 0)
        GTEST_SKIP() << "xvfb-run missing (scripts/install-deps.sh)";
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    PeerProcess renderer(RendererCommand(peer));
    ASSERT_TRUE(renderer.Started());
    const std::string shot = std::string(TSM_TEST_BUILD_DIR) + "desktop-devices-pane.png";
    // An image left from an earlier run would otherwise pass the checks below.
    std::remove(shot.c_str());
    // Displays from 260 on: other screenshot tests may look for a free one at the same time.
    const ProcessResult run =
        RunProcess({"/usr/bin/env", std::string(kGmediarenderDevicesChild) + "=" + shot, "xvfb-run", "-a", "-n", "260",
                    "-s", "-screen 0 900x200x24", std::filesystem::read_symlink("/proc/self/exe").string(),
                    "--gtest_filter=GmediarenderDevicesTest.PaneScreenshot"},
                   90000);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull()) << run.output;
    // Every second pixel each way gives 450 x 100 = 45000 samples at full size. More than 200 of
    // them must be darker than grey 100, which a blank light window would not reach.
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 200);
}

}  // namespace
}  // namespace tsm::test
