// The devices pane: the markup of its rows and its commands over the
// configuration and library databases, with scripted answers and no network.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "DesktopTestSupport.h"
#include "LibraryCommandsFixture.h"
#include "ModalScript.h"
#include "ShownMarkup.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Devices/DeviceMarkup.h"
#include "desktop/Devices/TesmarinMediaDevicesView.h"
#include "desktop/Devices/TranscodedFilesRemover.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Properties/DlgDevice.h"
#include "desktop/Properties/DlgDevicePPGeneral.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/DeviceData.h"
#include "support/LibraryFolder.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

// Gives each device the same address and MAC, which is enough where a test builds or stores a
// single one. Tests that store several go through Add(), which overwrites both.
CDBDevice Named(const std::string& name) {
    CDBDevice device;
    device.DeviceFriendlyName = name;
    device.IPAddress = "192.168.0.2";
    device.MACAddress = "02:00:00:00:00:02";
    return device;
}

// Each case changes a fresh "Living Room" device, builds its row and looks for substrings in what
// Show() reports as visible text, so a case names just the placeholder it is about.
TEST(DeviceMarkupTest, ShowsEachPlaceholderWithNetworkTextsLiterally) {
    auto online = std::make_shared<upnp::DeviceData>();
    // Stored in upper case while the cases below set the same UUID in lower case, so the renderer
    // is found only if the comparison ignores case.
    online->SetUUID("ABCDEF00-0000-4000-8000-000000000001");
    const std::vector<std::shared_ptr<upnp::DeviceData>> renderers{online};
    struct Case {
        const char* name;
        std::function<void(CDBDevice&)> set;
        // Null stands for having no controller at all. The row then drops the "Media Renderer"
        // text even for a device with a UUID, as the "no controller" case checks.
        const std::vector<std::shared_ptr<upnp::DeviceData>>* renderers;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"no name",
         [](CDBDevice& d) { d.DeviceFriendlyName.clear(); },
         nullptr,
         {"Unrecognized Device, IP: 192.168.0.2"},
         {}},
        {"escapes",
         [](CDBDevice& d) {
             // Markup goes into each text that comes from the network. If any of it were parsed
             // instead of shown, its tags would vanish from the text, the Hyperlink would count as
             // an anchor and the Image as an image.
             d.DeviceFriendlyName = "A&B <Bold>'x'</Bold>";
             d.IPAddress = "1.2.3.4</Bold><Hyperlink Tag='t'>x</Hyperlink>";
             d.MACAddress = "<Image Source='1'/>";
             d.DeviceManufacturer = "M&M";
             d.DeviceModel = "<i>";
         },
         nullptr,
         // The names a device gave itself are isolated runs (U+2068 ... U+2069).
         {"\u2068A&B <Bold>'x'</Bold>\u2069, IP: 1.2.3.4</Bold><Hyperlink Tag='t'>x</Hyperlink>, "
          "MAC: <Image Source='1'/>",
          "Manufacturer: \u2068M&M\u2069, Model: \u2068<i>\u2069"},
         {}},
        {"online, other case",
         [](CDBDevice& d) { d.DeviceUUID = "abcdef00-0000-4000-8000-000000000001"; },
         &renderers,
         {"Media Renderer: Yes"},
         {}},
        {"no controller",
         [](CDBDevice& d) { d.DeviceUUID = "abcdef00-0000-4000-8000-000000000001"; },
         nullptr,
         {},
         {"Media Renderer"}},
        {"no UUID", [](CDBDevice&) {}, &renderers, {}, {"Media Renderer"}},
        {"blocked", [](CDBDevice& d) { d.DeviceAccess = false; }, nullptr, {"02:00:00:00:00:02, Blocked"}, {}},
        {"Japan", [](CDBDevice& d) { d.DeviceRegion = 3; }, nullptr, {"Region: Japan"}, {}},
        {"Korea", [](CDBDevice& d) { d.DeviceRegion = 4; }, nullptr, {"Region: Korea"}, {}},
        {"region 5", [](CDBDevice& d) { d.DeviceRegion = 5; }, nullptr, {"Enabled, Region: "}, {"PAL", "NTSC"}},
        {"aspect 3",
         [](CDBDevice& d) { d.TranscodingAspectRatio = 3; },
         nullptr,
         {"Aspect Ratio: Wide US (1.85:1)"},
         {}},
        {"aspect 5", [](CDBDevice& d) { d.TranscodingAspectRatio = 5; }, nullptr, {"Aspect Ratio: 4:3 (1.33:1)"}, {}},
        {"aspect 9", [](CDBDevice& d) { d.TranscodingAspectRatio = 9; }, nullptr, {"Aspect Ratio: "}, {"(1."}},
        {"settings",
         [](CDBDevice& d) {
             // DeviceAccess is left at its default here, so "Blocked" must be absent:
             // "Transcoding: Disabled" must not be mistaken for a blocked device.
             d.DeviceTranscoding = false;
             d.TranscodingUpscale = true;
             d.SubtitlesBurn = true;
             d.AutoTranscode = true;
         },
         nullptr,
         {"Transcoding: Disabled, Upscale to 1920x1080, Burned in subtitles: Enabled, Automatic Pretranscoding: "
          "Enabled"},
         {"Blocked"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew on each pass, so a setting from one case cannot leak into the next.
        CDBDevice device = Named("Living Room");
        c.set(device);
        const ShownMarkup shown = Show(CDeviceMarkup::Build(device, c.renderers));
        for (const std::string& text : c.shown)
            EXPECT_TRUE(shown.text.contains(QString::fromStdString(text))) << shown.text.toStdString();
        for (const std::string& text : c.absent)
            EXPECT_FALSE(shown.text.contains(QString::fromStdString(text))) << shown.text.toStdString();
        // Holds for all cases, but bites in "escapes", where the IP address carries a Hyperlink
        // and the MAC address an Image.
        EXPECT_EQ(shown.images, 0);
        EXPECT_TRUE(shown.anchors.isEmpty());
    }
    // Colour does not appear in the shown text, so the red of a blocked device needs a check of
    // its own beside the "blocked" case.
    CDBDevice blocked = Named("x");
    blocked.DeviceAccess = false;
    EXPECT_TRUE(Show(CDeviceMarkup::Build(blocked, nullptr)).colours.contains("#aa0000"));
}

// Runs the view without the main window over fresh databases. A test adds its rows first and then
// calls MakeView(), after which the rows can be read at once; commands are called directly or
// looked up through Enabled().
class DevicesViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        // Must come before the first GetDB() calls, so that both databases open in this test's
        // folder.
        UseLibraryFolder(m_Data.Path());
        // A failed assertion here ends SetUp() and skips the test body, but TearDown() still runs,
        // so it has to cope with a view that was never made.
        ASSERT_NE(CDBConfig::GetDB(false, true)->GetConnection(), nullptr);
        ASSERT_NE(CDB::GetDB(false)->GetConnection(), nullptr);
        m_Dialogs = &ScriptedDialogService::Install();
    }
    void TearDown() override {
        // The view goes first because it works with the dialog service and both databases, which
        // are taken away in the lines after it.
        m_View.reset();
        CDialogService::Install(nullptr);
        CDB::ReleaseDB(true);
        CDBConfig::ReleaseDB(true);
    }
    // Stores a device and returns its row ID, which the tests use as DeviceID in the queue and
    // forced file tables.
    long long Add(const std::string& name, const std::string& uuid = "") {
        CDBDevice device = Named(name);
        device.DeviceUUID = uuid;
        // Rows of one address and MAC are one renderer to the Devices table.
        device.IPAddress = "192.168.0." + std::to_string(10 + ++m_Added);
        device.MACAddress = "02:00:00:00:00:" + std::to_string(10 + m_Added);
        return CDBConfig::GetDB(false, false)->AddDevice(device);
    }
    // The player hook is always replaced by the counter, so a caller can pass other hooks, such as
    // deletePause, but not this one.
    void MakeView(CTesmarinMediaDevicesView::Hooks hooks = {}) {
        hooks.playerDevicesChanged = [this] { ++m_PlayerUpdates; };
        m_View = std::make_unique<CTesmarinMediaDevicesView>(hooks);
        CheckModel(m_View->Model());
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int row = 0; row < m_View->Model().rowCount(); ++row)
            names.push_back(m_View->Model().Record(row)->Device()->DeviceFriendlyName);
        return names;
    }
    // Queries the library database, not the configuration one. Without a result row it returns -1,
    // so a query that yields nothing cannot pass for a count of 0.
    static int Count(const std::string& sql) {
        tsm::db::Statement count(CDB::GetDB(false)->GetConnection(), sql.c_str());
        return count.StepRow() ? count.Int(0) : -1;
    }
    // Through the commands as the window adds them; the pane is the front tab.
    bool Enabled(unsigned id) {
        if (!m_Router) {
            m_Router = std::make_unique<CCommandRouter>(m_View.get());
            m_View->Register(*m_Router);
            m_View->show();
        }
        return m_Router->Update(id).enabled;
    }

    // Declared first and therefore destroyed last, so the folder outlives the view, the router and
    // the databases released in TearDown().
    DataDirScope m_Data;
    // Borrowed from the service that Install() put in place; it is of no use after TearDown()
    // installs null.
    ScriptedDialogService* m_Dialogs = nullptr;
    std::unique_ptr<CTesmarinMediaDevicesView> m_View;
    std::unique_ptr<CCommandRouter> m_Router;
    int m_PlayerUpdates = 0;
    int m_Added = 0;
};

TEST_F(DevicesViewTest, EditRefillsBothViewsAndCommandsFollowTheSelection) {
    const long long id = Add("Kitchen");
    Add("Hall");
    MakeView();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Kitchen", "Hall"}));
    EXPECT_FALSE(Enabled(CommandId::kEditDevice));
    EXPECT_FALSE(Enabled(CommandId::kDeleteDevice));
    EXPECT_FALSE(Enabled(CommandId::kDeleteTranscodedFiles));
    EXPECT_TRUE(Enabled(CommandId::kRefreshDevices));
    // Two selected rows disable Edit and Delete just as an empty selection does, since both act on
    // one device. Delete Transcoded Files accepts several.
    m_View->selectAll();
    EXPECT_FALSE(Enabled(CommandId::kEditDevice));
    EXPECT_FALSE(Enabled(CommandId::kDeleteDevice));
    EXPECT_TRUE(Enabled(CommandId::kDeleteTranscodedFiles));

    // The device dialog: Cancel stores nothing; OK stores the row and refills this view and the player devices view.
    m_View->selectRow(0);
    {
        // The script has to exist before OnDevicesEdit(), because the modal dialog keeps that call
        // from returning until a button closes it. Done() then confirms that the dialog really
        // appeared.
        tsm::test::ModalScript script({[](QWidget* dialog) {
            auto* device = qobject_cast<CDlgDevice*>(dialog);
            ASSERT_NE(device, nullptr);
            device->GeneralPage()->NameEdit()->setText("Pantry");
            device->Buttons()->button(QDialogButtonBox::Cancel)->click();
        }});
        m_View->OnDevicesEdit();
        EXPECT_TRUE(script.Done());
    }
    // Gives a refill that is wrongly posted after Cancel time to arrive; checking at once would
    // miss it.
    ProcessEventsFor(50);
    EXPECT_EQ(Names()[0], "Kitchen");
    EXPECT_EQ(m_PlayerUpdates, 0);
    {
        tsm::test::ModalScript script({[](QWidget* dialog) {
            auto* device = qobject_cast<CDlgDevice*>(dialog);
            ASSERT_NE(device, nullptr);
            device->GeneralPage()->NameEdit()->setText("Pantry");
            device->Buttons()->button(QDialogButtonBox::Ok)->click();
        }});
        m_View->OnDevicesEdit();
        EXPECT_TRUE(script.Done());
    }
    // After OK the view is refilled through the event loop, so the new name may not be there when
    // the command returns.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Names()[0] == "Pantry"; }, 60000));
    std::unique_ptr<CDBDevice> row;
    // Reads the row back from the database, because the view alone could show a name that was
    // never stored.
    CDBConfig::GetDB(false, false)->GetDevice(id, row);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->DeviceFriendlyName, "Pantry");
    // Counted over both dialogs: none from Cancel and exactly one from OK.
    EXPECT_EQ(m_PlayerUpdates, 1);
}

TEST_F(DevicesViewTest, DeleteRemovesTheRowAndItsQueueOnlyOnYes) {
    const long long kitchen = Add("Kitchen");
    const long long hall = Add("Hall", "7c0ffee0-0000-4000-8000-0000000000aa");
    // Each device gets one queued file, so the counts below can tell the deleted device's queue
    // from the one that must stay.
    CDB::GetDB(false)->AddRemotePlayerFile(5, kitchen, 1);
    CDB::GetDB(false)->AddRemotePlayerFile(6, hall, 1);
    MakeView();

    // The Delete key in this pane asks about the device; the window's own Delete (library items) stays quiet.
    QMainWindow window;
    int libraryDeletes = 0;
    // A rival for the same key. A window shortcut can take a key press before the focused widget
    // handles it, and libraryDeletes counts the presses lost that way.
    QAction* libraryDelete = window.addAction("Delete");
    libraryDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    QObject::connect(libraryDelete, &QAction::triggered, [&] { ++libraryDeletes; });
    m_View->setParent(&window);
    window.setCentralWidget(m_View.get());
    window.show();
    m_View->setFocus();
    m_View->selectRow(0);
    m_Dialogs->answers = {CTesmarinMediaDevicesView::kNo};
    QTest::keyClick(m_View.get(), Qt::Key_Delete);
    EXPECT_EQ(libraryDeletes, 0);
    ASSERT_EQ(m_Dialogs->asked.size(), 1u);
    EXPECT_EQ(Names().size(), 2u);

    m_Dialogs->answers = {CTesmarinMediaDevicesView::kYes};
    // Row 0 is still selected after the No, so this asks about Kitchen again.
    m_View->OnDevicesDelete();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Hall"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RemotePlayerFiles WHERE DeviceID=" + std::to_string(kitchen)), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RemotePlayerFiles WHERE DeviceID=" + std::to_string(hall)), 1);

    // Delete All takes unselected rows too; on an empty list it asks and changes nothing.
    m_View->clearSelection();
    m_Dialogs->answers = {CTesmarinMediaDevicesView::kYes};
    m_View->OnDevicesDeleteAll();
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RemotePlayerFiles"), 0);
    // Questions add up over the test, so the next check compares with the number so far: one more
    // question even though the list is empty.
    const size_t asked = m_Dialogs->asked.size();
    m_Dialogs->answers = {CTesmarinMediaDevicesView::kYes};
    m_View->OnDevicesDeleteAll();
    EXPECT_EQ(m_Dialogs->asked.size(), asked + 1);
    EXPECT_TRUE(Names().empty());

    // A device found later comes with the update message, as the renderer listener posts it.
    Add("Porch");
    m_View->OnDevicesRefresh();
    // Refresh only posts the update, so the row shows up once events are processed, unlike the
    // deletions above, whose result is read straight after the call.
    EXPECT_TRUE(ProcessEventsUntil([&] { return Names() == std::vector<std::string>{"Porch"}; }, 60000));
    // As a child and central widget the view would be deleted by the window at the end of this
    // scope, and again by m_View. Detaching it leaves m_View as the sole owner.
    m_View->setParent(nullptr);
}

// The real main window over a library of its own: the media list's Delete would
// remove the selected file, so the pane must keep the key to itself.
class DevicesPaneInMainWindow : public LibraryCommandsFixture {};

TEST_F(DevicesPaneInMainWindow, DeleteInThePaneRemovesTheDeviceAndNoLibraryItem) {
    const long long shown = Folder(30, root, "Shown");
    const long long clip = File(11, shown, "clip");
    ASSERT_GT(CDBConfig::GetDB(false, true)->AddDevice(Named("Kitchen")), 0);
    Open(shown);
    // The selected clip is the bait: a Delete that reached the media list would act on this file.
    SelectRows({}, {clip});
    // The window's idle update enables its Delete action (and shortcut) for the selected file.
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame->Action(CommandId::kDelete)->isEnabled(); }, 60000));

    frame->PaneWindow(CMainFrame::kDevices)->raise();
    CTesmarinMediaDevicesView* view = frame->GetDevicesView();
    // The pane must be visible to take the focus and the key, and its row must exist before
    // selectRow(0) can pick it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->isVisible() && view->Model().rowCount() == 1; }, 60000));
    view->setFocus();
    view->selectRow(0);
    dialogs->answers = {CTesmarinMediaDevicesView::kYes};
    QTest::keyClick(view, Qt::Key_Delete);

    ASSERT_EQ(dialogs->asked.size(), 1u) << "only the device question, never the library's delete dialog";
    // The question isolates the device's own name in U+2068 and U+2069, as the rows do.
    EXPECT_EQ(dialogs->asked.back(), "\u2068Kitchen\u2069");
    EXPECT_EQ(view->Model().rowCount(), 0);
    std::vector<std::unique_ptr<CDBDevice>> devices;
    CDBConfig::GetDB(false, false)->GetDevices(devices);
    EXPECT_TRUE(devices.empty());
    // Checks the file and its folder link separately, since removing an item from a folder could
    // drop the link and keep the file.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(clip)), 1);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FileID=" + std::to_string(clip)), 1);
    const int listed = List()->Model()->FindFileRow(clip);
    ASSERT_GE(listed, 0);
    EXPECT_TRUE(List()->selectionModel()->isRowSelected(listed));

    // Elsewhere in the window the same key is the library's Delete: it asks (Cancel here).
    List()->setFocus();
    ASSERT_TRUE(ProcessEventsUntil([&] { return List()->hasFocus(); }, 60000));
    QTest::keyClick(List(), Qt::Key_Delete);
    // The specs list includes the device question too, so 2 means exactly one new dialog for this
    // key press.
    ASSERT_EQ(dialogs->specs.size(), 2u) << "the device question, then the library's delete dialog";
    EXPECT_EQ(dialogs->specs.back().content,
              "Files on disk are never removed or modified, so these operations only apply to your media library.");
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FileID=" + std::to_string(clip)), 1);
}

TEST_F(DevicesViewTest, DeleteTranscodedFilesTakesOnlyTheDevicesCopies) {
    namespace fs = std::filesystem;
    // Only the first folder is set as the transcoding path. The second lies outside it and can be
    // reached just through the links made below.
    TempDir transcoding, home;
    CDBConfig::GetDB(false, false)->SetPathToTranscoding(transcoding.Path());
    const long long device = Add("Kitchen");
    // This record ties file 42 to the device, and so makes the copies whose names start with "42-"
    // the ones to delete.
    CDBForcedFile forced;
    forced.FileID = 42;
    forced.DeviceID = device;
    CDB::GetDB(false)->AddForcedFile(forced);
    auto write = [](const std::string& path) { std::ofstream(path) << "x"; };
    // Has to precede the writes, because an ofstream does not create missing folders and write()
    // would fail silently.
    fs::create_directories(transcoding.File("sub"));
    write(transcoding.File("42-1.tsmv"));
    write(transcoding.File("sub/42-2.tsma"));
    write(transcoding.File("42-notes.txt"));  // a user's file of that name
    write(transcoding.File("43-1.tsmv"));     // another file's copy
    write(home.File("42-home.tsmv"));
    write(home.File("precious.tsmv"));
    // Name and extension both match a copy, but the entry is a link, so neither the link nor the
    // file behind it may go.
    ASSERT_EQ(::symlink(home.File("precious.tsmv").c_str(), transcoding.File("42-link.tsmv").c_str()), 0);
    // Following this link would lead to 42-home.tsmv, which matches by name but lies outside the
    // transcoding folder.
    ASSERT_EQ(::symlink(home.Path().c_str(), transcoding.File("42-dir").c_str()), 0);
    // Stays at 0, since the pause belongs to retries and each copy here goes at the first try.
    int pauses = 0;
    CTesmarinMediaDevicesView::Hooks hooks;
    hooks.deletePause = [&] { ++pauses; };
    MakeView(hooks);
    m_View->selectRow(0);
    m_Dialogs->answers = {CTesmarinMediaDevicesView::kNo};
    m_View->OnDevicesDeleteTranscodedFiles();
    EXPECT_TRUE(fs::exists(transcoding.File("42-1.tsmv")));

    m_Dialogs->answers = {CTesmarinMediaDevicesView::kYes};
    m_View->OnDevicesDeleteTranscodedFiles();
    EXPECT_FALSE(fs::exists(transcoding.File("42-1.tsmv")));
    EXPECT_FALSE(fs::exists(transcoding.File("sub/42-2.tsma")));
    EXPECT_TRUE(fs::exists(transcoding.File("42-notes.txt")));
    EXPECT_TRUE(fs::exists(transcoding.File("43-1.tsmv")));
    EXPECT_TRUE(fs::exists(home.File("precious.tsmv")));
    // Tests the link itself; exists() would follow it and answer for precious.tsmv instead.
    EXPECT_TRUE(fs::is_symlink(transcoding.File("42-link.tsmv")));
    EXPECT_TRUE(fs::exists(home.File("42-home.tsmv")));
    EXPECT_EQ(pauses, 0);
    // The forced file records go with the copies, while the device keeps its row.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ForcedFile"), 0);
    EXPECT_EQ(Names().size(), 1u);
}

// Delete Transcoded Files from the real window's Devices menu: the copies go on a
// thread of their own (the window keeps its events), and only a busy copy is tried
// again; one the system refuses is tried once, logged, and left.
TEST_F(DevicesPaneInMainWindow, DeleteTranscodedFilesRetriesOnlyBusyCopiesOffTheWindowsThread) {
    TempDir transcoding;
    CDBConfig::GetDB(false, false)->SetPathToTranscoding(transcoding.Path());
    const long long device = CDBConfig::GetDB(false, false)->AddDevice(Named("Kitchen"));
    ASSERT_GT(device, 0);
    CDBForcedFile forced;
    forced.FileID = 7;
    forced.DeviceID = device;
    CDB::GetDB(false)->AddForcedFile(forced);
    struct Case {
        const char* name;
        std::vector<int> answers;  // what each try gets; the last one repeats
        // Counts the first try as well, so a copy that stays busy gets kMaxRetries + 1.
        int tries;
        bool deleted;
    };
    // EBUSY and ETXTBSY lead to another try, EACCES and EROFS do not. "7-busy" gets EBUSY, EBUSY
    // and 0, so it is gone at the third try. ENOENT counts as deleted, because a copy that has
    // already vanished leaves nothing to do or log.
    const Case cases[] = {
        {"7-refused.tsmv", {EACCES}, 1, false},
        {"7-readonly.tsma", {EROFS}, 1, false},
        {"7-busy.tsmv", {EBUSY, EBUSY, 0}, 3, true},
        {"7-stuck.tsmv", {ETXTBSY}, CTranscodedFilesRemover::kMaxRetries + 1, false},
        {"7-gone.tsmv", {ENOENT}, 1, true},
    };
    // The files must exist for the folder search to find them. The hook below answers in place of
    // the real deletion, so the outcome is read from the tries and the log, not from the disk.
    for (const Case& c : cases) std::ofstream(transcoding.File(c.name)) << "x";

    const std::thread::id windowThread = std::this_thread::get_id();
    // Guards tries and threads, which the hook changes from the deleting thread.
    std::mutex lock;
    std::map<std::string, int> tries;
    std::set<std::thread::id> threads;
    // An empty pause lets the retries follow each other without waiting.
    environment.deletePause = [] {};
    environment.deleteCopy = [&](const std::string& path) {
        std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
        const std::string name = std::filesystem::path(path).filename().string();
        // The old value is used, so the first try of a copy is number 0 and picks its first
        // answer.
        const int attempt = tries[name]++;
        // The index stops at the last answer: try 2 of "7-busy" reads entry 2, while each try of
        // "7-stuck" reads entry 0. A name outside the table falls through to EINVAL.
        for (const Case& c : cases)
            if (name == c.name) return c.answers[std::min<size_t>(attempt, c.answers.size() - 1)];
        return EINVAL;
    };
    Open();
    frame->PaneWindow(CMainFrame::kDevices)->raise();
    CTesmarinMediaDevicesView* view = frame->GetDevicesView();
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->isVisible() && view->Model().rowCount() == 1; }, 60000));
    view->selectRow(0);
    tsm::log::Capture capture;
    dialogs->answers = {CTesmarinMediaDevicesView::kYes};
    ASSERT_TRUE(Enabled(CommandId::kDeleteTranscodedFiles));
    // The checks below follow without a wait, so they rely on the deletion being finished when
    // this returns.
    Run(CommandId::kDeleteTranscodedFiles);

    // One thread handles all the copies; a thread for each copy or each retry would show up as
    // more IDs.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(windowThread), 0u) << "the deletion ran on the window's thread";
    for (const Case& c : cases) {
        EXPECT_EQ(tries[c.name], c.tries) << c.name;
        // A copy that stays is logged once, after its last try, not once per try: "7-stuck" also
        // gives a single line.
        EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Unable to delete transcoded file: " + transcoding.File(c.name)),
                  c.deleted ? 0 : 1)
            << c.name;
    }
    // The records are removed even though the refused, read-only and stuck copies remain.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM ForcedFile"), 0);
}

}  // namespace
}  // namespace tsm::test
