// The main window's own commands as the user reaches them through its router:
// the server's start and stop by the service's state, Enable Logging, the options
// sheet's outcomes, the media library's upkeep, the update check against version
// files served by a stand-in download, and the pieces beneath them without a window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "LibraryFixture.h"
#include "ModalScript.h"
#include "common/RegisteredMessages.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Database/Main/DBFileQueue.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBFuncsVersion.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/MessageBus.h"
#include "desktop/Base/Profile.h"
#include "desktop/Dialogs/DlgDynamicCriteriaEdit.h"
#include "desktop/MainFrame/LibraryMaintenance.h"
#include "desktop/MainFrame/LoggingToggle.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/MainFrame/MainFrameCommands.h"
#include "desktop/MainFrame/UpdateCheck.h"
#include "desktop/MainFrame/VersionCompare.h"
#include "desktop/MainFrame/VersionFile.h"
#include "desktop/Options/PSOptions.h"
#include "desktop/Player/TesmarinMediaPlayerFrame.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Welcome/DlgWelcome.h"
#include "platform/os/ServiceManager.h"

namespace {

using tsm::test::ModalScript;
using tsm::test::ProcessEventsUntil;

TEST(VersionCompare, FieldsCompareAsNumbersAndOnlyTheFirstFourCount) {
    struct Case {
        const char* published;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"2,5,0,0", "2.5.0.0", false},
        {"2.5.0.10", "2.5.0.9", true},
        {"3", "2.9.9.9", true},
        {"2.5", "2.5.0.1", false},
        {"", "1.0", false},
        {"2.5.0.0.9", "2.5.0.0", false},
        {"2.x.1", "2.0.0", true},
        {"99999999999", "4294967294", true},
        {"1.0", "1.1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(CVersionCompare::IsNewer(c.published, c.current), c.newer) << c.published;
}

// Section and key are found in any case, with spaces, quotes and carriage returns taken off. A
// value with any other character is refused whole and not cut down to its good part: "3.0<script>"
// gives an empty string, not "3.0".
TEST(VersionFile, OnlyTheVersionOfTheTsmSectionAndOnlyDigitsDotsAndCommas) {
    EXPECT_EQ(CVersionFile::ParsePublishedVersion("[Other]\nVersion=9.9\n[TSM]\r\nName=x\r\nVersion = 2,5,0,1\r\n"),
              "2,5,0,1");
    EXPECT_EQ(CVersionFile::ParsePublishedVersion("[tsm]\nversion=\"3.0\"\n"), "3.0");
    EXPECT_EQ(CVersionFile::ParsePublishedVersion("[TSM]\nVersion=3.0<script>\n"), "");
    EXPECT_EQ(CVersionFile::ParsePublishedVersion("Version=3.0\n"), "");
    tsm::test::TempDir dir;
    const std::string big = dir.File("big.ini");
    // The filler alone is kMaxBytes long, so the two lines before it push the file over the limit.
    // It is refused although its version stands at the very start.
    std::ofstream(big) << "[TSM]\nVersion=9.0\n" << std::string(CVersionFile::kMaxBytes, ';');
    EXPECT_EQ(CVersionFile::ReadPublishedVersion(big), "");
    EXPECT_EQ(CVersionFile::ReadPublishedVersion(dir.File("missing.ini")), "");
}

// Text and action part ways for a service in between states. The text offers a stop only for state
// 4 and a start for everything else, so state 2 still reads "Start the server", while ActionFor
// acts on 4 and 1 alone and gives kNone for 2.
TEST(LoggingToggle, TheLinkNamesTheServersStepAndTheNewSetting) {
    EXPECT_EQ(CLoggingToggle::LinkText(4, true),
              "Stop the server to enable logging\nTesmarin Media needs to be restarted by hand");
    EXPECT_EQ(CLoggingToggle::LinkText(4, false),
              "Stop the server to disable logging\nTesmarin Media needs to be restarted by hand");
    EXPECT_EQ(CLoggingToggle::LinkText(1, true),
              "Start the server to enable logging\nTesmarin Media needs to be restarted by hand");
    EXPECT_EQ(CLoggingToggle::LinkText(2, false),
              "Start the server to disable logging\nTesmarin Media needs to be restarted by hand");
    EXPECT_EQ(CLoggingToggle::ActionFor(4), CLoggingToggle::ServerAction::kStop);
    EXPECT_EQ(CLoggingToggle::ActionFor(1), CLoggingToggle::ServerAction::kStart);
    for (int pending : {-1, 0, 2, 3})
        EXPECT_EQ(CLoggingToggle::ActionFor(pending), CLoggingToggle::ServerAction::kNone);
}

// Records what the orphan sweep hands the file queue.
struct RecordingFileQueue : CDBFileQueue {
    struct Item {
        long long id;
        std::string path;
        bool maintain;
        CDBUpdateFolderSettings settings;
    };
    std::vector<Item> items;
    void AddFolder(long long, const std::string&, int, long long, int) override {}
    void AddItem(long long id, const std::string& path, int, int, long long, bool maintain,
                 const CDBUpdateFolderSettings& settings) override {
        items.push_back({id, path, maintain, settings});
    }
};

// Stands in for the criteria queue and keeps the ids in the order they came.
struct RecordingCriteria : CDBCriteriaQueue {
    std::vector<long long> ids;
    void AddItem(long long id, int) override { ids.push_back(id); }
};

// Runs the real main window against a service that is only a number and a list: the window reads
// `state` as the service's state, and the verbs it would launch land in `verbs`. The window is
// made at the first call of Frame, so a test can still change the environment, the profile or the
// rows before that.
class FrameCommands : public tsm::test::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // Stored settings outlive a test, so they are cleared before a window can read them.
        QSettings("Quendral", "Tesmarin Media").clear();
        environment.serviceQuery = [this] { return state.load(); };
        environment.launcher = [this](const std::string& verb) { verbs.push_back(verb); };
        // No library threads: the commands that hand them work do nothing.
        environment.libraryThreads = [] { return CLibraryThreads(); };
    }
    void TearDown() override {
        // The window uses the databases, so it has to go before the base class releases them.
        frame.reset();
        LibraryFixture::TearDown();
    }
    // The window, made with the environment at the first call.
    CMainFrame& Frame() {
        if (!frame) {
            frame = std::make_unique<CMainFrame>(environment);
            frame->InitialPopulate();
            // Stopped so that an update check of the window's own cannot add dialogs to those a
            // test counts.
            frame->UpdateCheckTimer()->stop();
        }
        return *frame;
    }
    // Changing the number alone does nothing until the window has asked again, so this waits until
    // the window itself reports the new state. False means it did not do so within 60 seconds.
    bool StateSeen(int expected) {
        state = expected;
        return ProcessEventsUntil([&] { return Frame().ServiceState() == expected; }, 60000);
    }
    std::string Value(const std::string& sql) {
        tsm::db::Statement query(db->GetConnection(), sql.c_str());
        return query.StepRow() ? query.Text(0) : "<none>";
    }
    long long Count(const std::string& sql) { return std::stoll(Value(sql)); }

    // Atomic, so the state query may read it from another thread while a test changes it. It
    // starts as 1, a stopped service.
    std::atomic<int> state{1};
    std::vector<std::string> verbs;
    // Its functions capture this fixture, which therefore has to outlive the window; TearDown sees
    // to that.
    CMainFrame::Environment environment;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(FrameCommands, StartAndStopFollowTheServiceAndSendTheirVerbs) {
    struct Case {
        int state;
        bool start, stop;
    };
    // Only a settled service offers a command: 1 can be started and 4 can be stopped. The unknown
    // state -1 and the pending 2 offer neither.
    for (const Case& c : {Case{-1, false, false}, Case{1, true, false}, Case{2, false, false}, Case{4, false, true}}) {
        ASSERT_TRUE(StateSeen(c.state)) << c.state;
        EXPECT_EQ(Frame().Router().Update(CommandId::kStartServer).enabled, c.start) << c.state;
        EXPECT_EQ(Frame().Router().Update(CommandId::kStopServer).enabled, c.stop) << c.state;
    }
    // The loop ended with state 4, in which the start command is disabled, and its verb is sent
    // all the same. Run does not look at the enabled state; that only governs what the user can
    // reach.
    Frame().Router().Run(CommandId::kStartServer);
    Frame().Router().Run(CommandId::kStopServer);
    EXPECT_EQ(verbs, (std::vector<std::string>{"start", "stop"}));
    // The server button runs what it shows; while the service is on its way, the notice.
    QAction* button = Frame().Action(CommandId::kServerButton);
    ASSERT_TRUE(StateSeen(2));
    // Waited for separately, since the window can know the new state before the button has been
    // brought up to date.
    ASSERT_TRUE(ProcessEventsUntil([&] { return button->data().toUInt() == CommandId::kServerPending; }, 60000));
    Frame().Router().Run(CommandId::kServerButton);
    EXPECT_EQ(verbs.size(), 2u);
    EXPECT_EQ(dialogs->specs.back().mainInstruction, "Please wait while the media server is being started or stopped.");
    ASSERT_TRUE(StateSeen(4));
    ASSERT_TRUE(ProcessEventsUntil([&] { return button->data().toUInt() == CommandId::kStopServer; }, 60000));
    // Pressed through its action this time, as a click on the toolbar would do, and not through
    // the router.
    button->trigger();
    EXPECT_EQ(verbs, (std::vector<std::string>{"start", "stop", "stop"}));
}

TEST_F(FrameCommands, EnableLoggingStoresTheFlagAndItsLinkStopsOrStartsTheServer) {
    CDBConfig* config = CDBConfig::GetDB(false, false);
    ASSERT_TRUE(config);
    // Starts from a known value, because the command flips the flag: the three runs below give
    // true, false and true.
    config->SetLogging(false);
    ASSERT_TRUE(StateSeen(4));
    // 101 is the id of the link that stops or starts the server. The flag is stored whatever the
    // answer; the link only adds the server's step.
    dialogs->answers = {101};
    Frame().Router().Run(CommandId::kToggleLogging);
    EXPECT_TRUE(config->GetLogging());
    ASSERT_EQ(dialogs->specs.size(), 1u);
    EXPECT_EQ(dialogs->specs[0].mainInstruction,
              "Changes to logging will only take effect after you restart the server and/or Tesmarin Media.");
    EXPECT_EQ(dialogs->specs[0].buttons[0].text, CLoggingToggle::LinkText(4, true));
    EXPECT_EQ(verbs, std::vector<std::string>{"stop"});

    ASSERT_TRUE(StateSeen(1));
    dialogs->answers = {101};
    Frame().Router().Run(CommandId::kToggleLogging);
    EXPECT_FALSE(config->GetLogging());
    EXPECT_EQ(verbs, (std::vector<std::string>{"stop", "start"}));

    // A pending service: the link is offered and does nothing.
    ASSERT_TRUE(StateSeen(2));
    dialogs->answers = {101};
    Frame().Router().Run(CommandId::kToggleLogging);
    EXPECT_TRUE(config->GetLogging());
    // Still the two verbs from before, although the link was chosen.
    EXPECT_EQ(verbs.size(), 2u);
}

// A file waiting in the helper database blocks maintenance, and then nothing may be written at
// all. Once the queue is empty and the question is answered with 101, the row with empty data goes
// and 'Jazz' stays, so the count falls from 2 to 1.
TEST_F(FrameCommands, MaintenanceWaitsForEmptyQueuesThenCompactsAndDropsEmptyMetadata) {
    Sql("INSERT INTO Metadata(DataType, Data) VALUES(1, ''), (1, 'Jazz')");
    Sql("INSERT INTO ItemsToProcess(ItemID, Path) VALUES(1, '/m/a.mkv')", helper->GetConnection());
    Frame();
    // The database files and their logs, byte for byte (the shared-memory index aside).
    auto snapshot = [&] {
        std::map<std::string, size_t> files;
        for (const auto& entry : std::filesystem::directory_iterator(data.Path())) {
            if (entry.path().string().ends_with("-shm")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().filename()] =
                std::hash<std::string>()(std::string(std::istreambuf_iterator<char>(in), {}));
        }
        return files;
    };
    // Taken after the window was opened, so that what it writes at its start is not blamed on the
    // command.
    const auto before = snapshot();
    dialogs->answers = {101};
    Frame().Router().Run(CommandId::kMaintenance);
    EXPECT_EQ(dialogs->asked.back(), "Please try again later when all files have been processed.");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Metadata"), 2);

    Sql("DELETE FROM ItemsToProcess", helper->GetConnection());
    // With the queue empty the question is really asked, and cancelling it must leave both rows in
    // place.
    dialogs->answers = {TaskDialogContent::kCancel};
    Frame().Router().Run(CommandId::kMaintenance);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Metadata"), 2);
    dialogs->answers = {101};
    Frame().Router().Run(CommandId::kMaintenance);
    EXPECT_EQ(dialogs->asked.back(), "Database maintenance successfully finished!");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Metadata"), 1);
}

// The answer 7 is No and leaves the counts, 6 is Yes and clears both the count and the date. The
// orphan sweep is then called directly with recording queues, because the window here has no
// threads to pass work to.
TEST_F(FrameCommands, PlayCountsResetOnYesAndOrphansAreQueuedForThePathCheckOnly) {
    const long long folder = Folder(32, root, "Films", 0, 0, 4);
    const long long a = File(1, folder, "a"), b = File(1, folder, "b");
    Sql("UPDATE Files SET PlayCount=3, DateLastPlayed=5");
    dialogs->answers = {7};
    Frame().Router().Run(CommandId::kResetAllPlayCounts);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Files WHERE PlayCount=3"), 2);
    dialogs->answers = {6};
    Frame().Router().Run(CommandId::kResetAllPlayCounts);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Files WHERE PlayCount=0 AND DateLastPlayed=0"), 2);

    Frame().Router().Run(CommandId::kRemoveOrphans);         // without the file queue thread: nothing
    Frame().Router().Run(CommandId::kUpdateAllDiskFolders);  // without the folder watcher: nothing

    // The stored settings are set against what the sweep needs: Setting2 is off here but must
    // arrive switched on, and Setting9 gets an unusual value to show that it is carried over
    // unchanged.
    CDBUpdateFolderSettings stored;
    stored.Setting2 = false;
    stored.Setting9 = 0x89;
    RecordingFileQueue files;
    RecordingCriteria criteria;
    // Returns the number of files queued, here both of them.
    EXPECT_EQ(CLibraryMaintenance::QueueOrphanCheck(*db, stored, files, &criteria), 2);
    ASSERT_EQ(files.items.size(), 2u);
    EXPECT_EQ(criteria.ids, (std::vector<long long>{a, b}));
    for (const auto& item : files.items) {
        const CDBUpdateFolderSettings& s = item.settings;
        EXPECT_TRUE(item.maintain);
        EXPECT_TRUE(s.Setting2);
        // Whatever is stored, the steps behind these settings must not run for a mere path check.
        EXPECT_FALSE(s.Setting1 || s.Setting3 || s.Setting4 || s.Setting5 || s.Setting6 || s.Setting7 || s.Setting8);
        EXPECT_EQ(s.Setting9, 0x89);
    }
    EXPECT_EQ(files.items[0].path, "/m/a.mkv");
}

TEST_F(FrameCommands, EditMetadataOpensItsDialogAndPrepareFilesNeedsTheDeviceDefinitions) {
    bool opened = false;
    {
        // The command blocks while its dialog is open, so the script is set up first and acts on
        // the dialog when it appears. It has to close it, or Run would not return.
        tsm::test::ModalScript script({[&](QWidget* modal) {
            opened = qobject_cast<CDlgDynamicCriteriaEdit*>(modal) != nullptr;
            static_cast<QDialog*>(modal)->reject();
        }});
        Frame().Router().Run(CommandId::kEditMetadata);
    }
    EXPECT_TRUE(opened);
    // Without the program's device definitions there is no device to prepare files for.
    Frame().Router().Run(CommandId::kPrepareFilesForDevice);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(FrameCommands, OptionsOutcomesActAfterTheSheet) {
    // Written before the first call of Frame, because the views take their column widths from the
    // profile when they are made.
    tsm::desktop::profile::WriteInt("Settings_MainView", "columnWidth_3", 300);
    tsm::desktop::profile::WriteInt("Settings_PlayerView", "columnWidth_1", 300);
    Frame();
    // Builds a script step that puts the sheet into the wanted state and then ends it with OK or
    // Cancel. The setter is captured by value, since the step runs long after this call has
    // returned.
    auto sheetStep = [](std::function<void(CPSOptions&)> set, bool ok) {
        return [set, ok](QWidget* modal) {
            auto* sheet = qobject_cast<CPSOptions*>(modal);
            ASSERT_TRUE(sheet);
            EXPECT_EQ(sheet->PageCount(), 8);
            set(*sheet);
            if (ok)
                sheet->accept();
            else
                sheet->reject();
        };
    };
    // "Reset Columns", even when the sheet is cancelled: the saved widths are gone and the open views show the
    // defaults.
    ASSERT_EQ(Frame().MediaView()->ColumnWidths()[3], 300);
    ASSERT_TRUE(Frame().PlayerFrame()->Queue());
    ASSERT_EQ(Frame().PlayerFrame()->Queue()->ColumnWidth(1), 300);
    {
        // The sheet's controls carry their numbers as object names, which is how the test finds
        // the button.
        ModalScript script({sheetStep([](CPSOptions& s) { s.findChild<QPushButton*>("1034")->click(); }, false)});
        Frame().Router().Run(CommandId::kOptions);
    }
    // Checked twice, in the list's own record of widths and in the column as shown, since
    // resetting only one would leave the open window out of step.
    EXPECT_EQ(Frame().MediaView()->ColumnWidths()[3], 70);
    EXPECT_EQ(Frame().MediaView()->columnWidth(3), 70);
    EXPECT_EQ(Frame().PlayerFrame()->Queue()->ColumnWidth(1), 170);
    // The default -1 comes back only when the key is gone; a stored 70 would show as 70.
    EXPECT_EQ(tsm::desktop::profile::GetInt("Settings_MainView", "columnWidth_3", -1), -1);
    EXPECT_EQ(tsm::desktop::profile::GetInt("Settings_PlayerView", "columnWidth_1", -1), -1);

    // Cancel after "Reset Layout": the frame still skips saving, and the theme is put back.
    tsm::desktop::profile::WriteInt("Settings", "colorTheme", 3);
    {
        ModalScript script({sheetStep([](CPSOptions& s) { s.m_bResetLayout = true; }, false)});
        Frame().Router().Run(CommandId::kOptions);
    }
    // Saving is asked for explicitly and must still leave no layout behind, or the next start
    // would bring the old one back.
    Frame().SavePlacement();
    EXPECT_TRUE(tsm::desktop::profile::GetBinary("DockingPaneLayouts", "TSMLayout").isEmpty());

    // Renamed ratings reach the rating folders in the library and the tree; the lock follows the setting.
    const long long tree = Folder(31, root, "By Rating", 0, 0, 7);
    const long long pg = db->InsertFolder(31, tree, 0, 0, true, "Old", "", 8, 0, 0, "");
    db->SetFolderParental(pg, 3);
    // The folders were inserted behind the window's back, so it is made anew and its tree reads
    // them.
    frame.reset();
    Frame().TreeView()->SelectFolder(tree);
    CDBConfig::GetDB(false, false)->SetParentalRatingName(3, "Teens");
    tsm::desktop::profile::WriteInt("Settings", "lockCurrentLayout", 1);
    {
        // The flag alone tells the window that ratings were renamed; the new name was put into the
        // configuration above, as the page would have done.
        ModalScript script({sheetStep([](CPSOptions& s) { s.m_bRatingsRenamed = true; }, true)});
        Frame().Router().Run(CommandId::kOptions);
    }
    EXPECT_EQ(Value("SELECT Title FROM Folders WHERE ID=" + std::to_string(pg)), "Teens");
    ASSERT_TRUE(Frame().TreeView()->FindItem(pg));
    EXPECT_EQ(Frame().TreeView()->FindItem(pg)->folder->Title, "Teens");
    EXPECT_TRUE(Frame().IsLayoutLocked());

    // A restart request: the notice, then the tray's Exit runs once the events are handled.
    {
        ModalScript script({sheetStep([](CPSOptions& s) { s.m_bShutDown = true; }, true)});
        // Shown, because the exit is recognised below by the window disappearing.
        Frame().show();
        Frame().Router().Run(CommandId::kOptions);
    }
    EXPECT_EQ(dialogs->specs.back().mainInstruction,
              "One of the changes you made requires Tesmarin Media to shut down.");
    EXPECT_FALSE(dialogs->specs.back().cancellable);
    // Still visible straight after the command: the exit is only queued, so that the command can
    // finish before the window goes. Handling events then carries it out.
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_TRUE(ProcessEventsUntil([&] { return !Frame().isVisible(); }, 60000));
}

// The service manager's answer for a server whose service is not installed.
class NoServiceInstalled : public tsm::os::ServiceCommandRunner {
public:
    // Reports success with exit code 0, because the question itself was answered; that there is no
    // service stands only in the text, as LoadState=not-found.
    int Run(const std::vector<std::string>&, std::string& output, int& error) override {
        output = "LoadState=not-found\nActiveState=inactive\nUnitFileState=\n";
        error = 0;
        return 0;
    }
};

// OK also sets the service's start type from the box: with no start type to read, the
// box shows clear and the server program is asked for a manual start.
TEST_F(FrameCommands, ToolsOptionsStoresTheServersNameAndPortInTheConfigRow) {
    tsm::os::ServiceManager::Instance().SetRunner(std::make_shared<NoServiceInstalled>());
    // Starts as true, so the final false proves that the box was found and was clear.
    bool startBoxTicked = true;
    ModalScript script({[&](QWidget* modal) {
        auto* sheet = qobject_cast<CPSOptions*>(modal);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->SelectPage(1));
        sheet->findChild<QLineEdit*>("1000")->setText("Den Server");
        sheet->findChild<QLineEdit*>("1001")->setText("9123");
        for (const QCheckBox* box : sheet->findChildren<QCheckBox*>())
            if (box->text() == "Start server when the system starts") startBoxTicked = box->isChecked();
        tsm::test::PressOK(sheet);
    }});
    Frame().Router().Run(CommandId::kOptions);
    tsm::os::ServiceManager::Instance().SetRunner(nullptr);
    std::string name;
    int port = 0;
    CDBConfig::GetDB(false, false)->GetServerNamePort(name, port);
    EXPECT_EQ(name, "Den Server");
    EXPECT_EQ(port, 9123);
    EXPECT_FALSE(startBoxTicked);
    // No start verb: storing the name and port does not start the server, it only sets how the
    // service starts.
    EXPECT_EQ(verbs, std::vector<std::string>{"setrunmanual"});
}

// Replaces the two outside parts of the update check, the program's own version and the download.
// Serve queues the texts to come, Check runs one check to its end, and the dialogs are then read
// from the scripted service.
class UpdateCheckCommand : public FrameCommands {
protected:
    void SetUp() override {
        FrameCommands::SetUp();
        // Read afresh at every check, so a test may change the version while the window is open.
        environment.updateCheck.version = [this] { return version; };
        environment.updateCheck.download = [this] {
            // Takes one text for each download, so Serve must have queued at least as many as the
            // checks will ask for.
            std::optional<std::string> text = served.front();
            served.erase(served.begin());
            const std::string path = data.File("td_" + std::to_string(++downloads));
            // The job gets copies of the text, the path and the gate, so it uses nothing of the
            // fixture while it runs.
            return CUpdateCheck::Download([text, path, gate = gate] {
                // Without `held` the gate is empty and there is no wait. The limit of 20 seconds
                // keeps a failed test from hanging on a gate nobody opens.
                if (gate.valid()) gate.wait_for(std::chrono::seconds(20));
                // An empty path tells the check that nothing was downloaded.
                if (!text) return std::string();
                std::ofstream(path) << *text;
                return path;
            });
        };
    }
    // Each download serves the next text as a version file; nullopt: nothing came. With `held`, a download
    // waits until the test calls Release (or 20 s pass), as a slow site would.
    void Serve(std::vector<std::optional<std::string>> texts, bool held = false) {
        served = std::move(texts);
        // A promise gives out its future only once, so a test can hold downloads in one Serve call
        // only, and Release may be called once.
        gate = held ? release.get_future().share() : std::shared_future<void>();
    }
    void Release() { release.set_value(); }
    bool Check(bool silent) {
        Frame().CheckForUpdates(silent);
        // The check runs on after CheckForUpdates returns, so the dialogs may be read only when it
        // has stopped running.
        return ProcessEventsUntil([&] { return !Frame().Commands().UpdateCheck()->Running(); }, 60000);
    }
    // The program's own version, as the check reads it.
    std::string version;
    std::vector<std::optional<std::string>> served;
    std::shared_future<void> gate;
    int downloads = 0;
    std::promise<void> release;
};

TEST_F(UpdateCheckCommand, TheDialogsByVersionAndSilence) {
    version = "2.5.0.0";
    // One text for each of the six checks below, in pairs of silent and asked for: the same
    // version twice, no answer twice, then a newer version for a silent check and an unreadable
    // one for the last.
    Serve({"[TSM]\nVersion=2,5,0,0\n", "[TSM]\nVersion=2,5,0,0\n", std::nullopt, std::nullopt, "[TSM]\nVersion=2.6\n",
           "[TSM]\nVersion=junk\n"});
    ASSERT_TRUE(Check(true));
    EXPECT_TRUE(dialogs->specs.empty());
    ASSERT_TRUE(Check(false));
    EXPECT_EQ(dialogs->specs.back().mainInstruction, "The version you currently have is up-to-date!");
    EXPECT_EQ(dialogs->specs.back().content, "You are using version 2.5.0.0");
    ASSERT_TRUE(Check(true));
    EXPECT_EQ(dialogs->specs.size(), 1u);  // a silent failure says nothing
    ASSERT_TRUE(Check(false));
    EXPECT_EQ(dialogs->specs.back().mainInstruction, "Unable to retrieve version information!");
    ASSERT_TRUE(Check(true));
    // Three dialogs after five checks: up to date, the failed retrieval, and this one. A silent
    // check speaks up only when there is something new.
    ASSERT_EQ(dialogs->specs.size(), 3u);
    EXPECT_EQ(dialogs->specs.back().mainInstruction, "There is a new version 2.6 available!");
    std::vector<int> links;
    for (const auto& button : dialogs->specs.back().buttons) links.push_back(button.id);
    EXPECT_EQ(links, (std::vector<int>{103, 101, 102, 2}));
    // The file came, but "junk" yields no version. An empty version is never newer, so the answer
    // is "up-to-date" and not the failed retrieval.
    ASSERT_TRUE(Check(false));
    EXPECT_EQ(dialogs->specs.back().mainInstruction, "The version you currently have is up-to-date!");
    // Every downloaded file is gone.
    for (int i = 1; i <= downloads; ++i) EXPECT_FALSE(std::filesystem::exists(data.File("td_" + std::to_string(i))));

    // Without its own version the check must stop before it asks for a download; all six texts are
    // used up by now. This error appears even in a silent check.
    version.clear();
    dialogs->specs.clear();
    Frame().CheckForUpdates(true);
    EXPECT_EQ(dialogs->errors, std::vector<std::string>{"Internal error: unable to retrieve current version!"});
    EXPECT_TRUE(dialogs->specs.empty());
}

// The three links differ in what they open: 101 the download page at once, 102 the news page later
// through the timer, and 103 both.
TEST_F(UpdateCheckCommand, TheLinksOpenTheDownloadPageAndTheNewsLater) {
    QSettings("Quendral", "Tesmarin Media").setValue("Settings/siteAddress", "https://example.test/tsm/");
    version = "2.5.0.1";
    Serve({"[TSM]\nVersion=3\n", "[TSM]\nVersion=3\n", "[TSM]\nVersion=3\n"});
    const std::string page = "https://example.test/tsm/download.php?rsn=upd&v=2.5.0.1";
    dialogs->answers = {101};
    ASSERT_TRUE(Check(false));
    EXPECT_EQ(dialogs->opened, std::vector<std::string>{page});
    EXPECT_FALSE(Frame().NewsPageTimer()->isActive());
    dialogs->answers = {102};
    ASSERT_TRUE(Check(false));
    EXPECT_EQ(dialogs->opened.size(), 1u);
    EXPECT_TRUE(Frame().NewsPageTimer()->isActive());
    EXPECT_EQ(Frame().NewsPageTimer()->interval(), 2000);
    // Stopped, so that the news page does not open during the test and the last check can show
    // that link 103 started the timer again.
    Frame().NewsPageTimer()->stop();
    dialogs->answers = {103};
    ASSERT_TRUE(Check(false));
    EXPECT_EQ(dialogs->opened, (std::vector<std::string>{page, page}));
    EXPECT_TRUE(Frame().NewsPageTimer()->isActive());
}

// Holds the download open and shows that the window goes on handling events, which a wait in the
// window's own thread would prevent.
TEST_F(UpdateCheckCommand, TheWindowKeepsAnsweringDuringALongDownload) {
    version = "2.5.0.0";
    Serve({"[TSM]\nVersion=2.5.0.0\n"}, true);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    // The download is held until released: a call that waited for it would come back only after 20 s, finished.
    Frame().CheckForUpdates(false);
    // Reached while the gate is still shut, so CheckForUpdates has returned without waiting for
    // the download.
    EXPECT_TRUE(Frame().Commands().UpdateCheck()->Running());
    // The window's events go on meanwhile, and a second request while the first runs is dropped.
    EXPECT_TRUE(ProcessEventsUntil([&] { return ticks > 5; }, 60000));
    Frame().CheckForUpdates(false);
    Release();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Frame().Commands().UpdateCheck()->Running(); }, 60000));
    EXPECT_EQ(dialogs->specs.size(), 1u);
    // A second download would also have found no text to serve, since only one was queued.
    EXPECT_EQ(downloads, 1);
}

}  // namespace

namespace {

// A private home with the XDG media folders named, for the welcome dialog's proposals.
class PrivateHome {
public:
    explicit PrivateHome(std::initializer_list<const char*> folders) {
        m_Saved = std::getenv("HOME") ? std::getenv("HOME") : "";
        for (const char* folder : folders) std::filesystem::create_directories(m_Home.File(folder));
        ::setenv("HOME", m_Home.Path().c_str(), 1);
    }
    // Runs before the members are destroyed, so HOME points back before the temporary folder goes.
    ~PrivateHome() { ::setenv("HOME", m_Saved.c_str(), 1); }
    std::string Folder(const char* name) const { return m_Home.File(name); }

private:
    tsm::test::TempDir m_Home;
    std::string m_Saved;
};

// Each line of the list as a pair: the kind kept in the item's user data and the path it shows.
// The proposed folders have a kind such as 10 for music; a folder added by hand has 0.
std::vector<std::pair<long long, std::string>> Lines(const CDlgWelcome& dialog) {
    std::vector<std::pair<long long, std::string>> lines;
    for (int row = 0; row < dialog.FolderList()->count(); ++row)
        lines.emplace_back(dialog.FolderList()->item(row)->data(Qt::UserRole).toLongLong(),
                           dialog.FolderList()->item(row)->text().toStdString());
    return lines;
}

// A title is the last part of the path with " Folder" behind it, also when the path ends in a
// slash; the root has no last part and stays "/".
TEST(WelcomeFolders, TitlesAndTheLinesOkTakes) {
    EXPECT_EQ(CWelcomeFolders::Title("/"), "/");
    EXPECT_EQ(CWelcomeFolders::Title("/home/ann/Videos"), "Videos Folder");
    EXPECT_EQ(CWelcomeFolders::Title("/srv/media/"), "media Folder");
    tsm::test::TempDir dir;
    std::filesystem::create_directories(dir.File("a|b"));
    std::optional<std::string> refused;
    const auto entries = CWelcomeFolders::Accept({{11, dir.Path()}, {0, ""}, {0, "/"}}, refused);
    EXPECT_FALSE(refused);
    // Three lines went in and two came out: the empty one is passed over without being refused.
    EXPECT_EQ(entries.size(), 2u);
    // A path the folder walk would split is refused as a missing one is.
    for (const std::string& bad : {dir.File("a|b"), dir.File("missing")}) {
        // One bad line refuses the whole list, even though "/" before it is fine, and `refused`
        // names the path to show to the user. "a|b" does exist, so it can only be its bar that
        // rules it out.
        EXPECT_TRUE(CWelcomeFolders::Accept({{0, "/"}, {0, bad}}, refused).empty());
        EXPECT_EQ(refused, bad);
    }
}

TEST_F(FrameCommands, TheWelcomeDialogProposesOnlyTheMediaFoldersThatExist) {
    // There is no Videos folder, so kind 11 has to be absent from the proposals.
    PrivateHome home({"Music", "Pictures"});
    CDlgWelcome dialog;
    EXPECT_EQ(Lines(dialog), (std::vector<std::pair<long long, std::string>>{{10, home.Folder("Music")},
                                                                             {12, home.Folder("Pictures")}}));
    EXPECT_TRUE(dialog.StartServerBox()->isChecked());
    EXPECT_FALSE(dialog.ConfigureBox()->isChecked() || dialog.AdvancedBox()->isChecked());
    // The folder the scripted picker will hand to the Add button. It is one that is listed
    // already, and it is added again with kind 0.
    dialogs->chosen = {home.Folder("Music")};
    dialog.AddButton()->click();
    EXPECT_EQ(Lines(dialog).back(), (std::pair<long long, std::string>{0, home.Folder("Music")}));
    // The new line, third in the list, becomes the current one, so the Remove button takes away
    // just that line and the two proposals remain.
    EXPECT_EQ(dialog.FolderList()->currentRow(), 2);
    dialog.RemoveButton()->click();
    EXPECT_EQ(dialog.FolderList()->count(), 2);
}

TEST_F(FrameCommands, TheFirstRunAddsTheChosenFoldersStartsTheServerAndOpensTheAskedPages) {
    PrivateHome home({"Music", "Pictures"});
    const long long mine = Folder(30, root, "Mine");
    // Selected because a folder added by hand goes under the tree's current folder, while the
    // proposed ones go under the folders of their kind.
    Frame().TreeView()->SelectFolder(mine);
    const std::string missing = home.Folder("Gone");
    std::vector<tsm::options::OptionsPage> pages;
    // Each step gets the modal window open at its turn. The first two see the welcome dialog, as
    // the refused OK leaves it open, and the third sees the options sheet that the two ticked
    // boxes ask for.
    ModalScript script({
        [&](QWidget* modal) {
            auto* welcome = qobject_cast<CDlgWelcome*>(modal);
            ASSERT_TRUE(welcome);
            welcome->AddLine(0, missing);
            tsm::test::PressOK(welcome);  // refused: the dialog stays open
        },
        [&](QWidget* modal) {
            auto* welcome = qobject_cast<CDlgWelcome*>(modal);
            ASSERT_TRUE(welcome);
            // Row 2 is the missing folder, behind the two proposals. Deleting an item of a list
            // widget also takes it out of the list.
            delete welcome->FolderList()->item(2);
            welcome->AddLine(0, "/");
            welcome->ConfigureBox()->setChecked(true);
            welcome->AdvancedBox()->setChecked(true);
            tsm::test::PressOK(welcome);
        },
        [&](QWidget* modal) {
            auto* sheet = qobject_cast<CPSOptions*>(modal);
            ASSERT_TRUE(sheet);
            for (int i = 0; i < sheet->PageCount(); ++i) pages.push_back(sheet->PageKind(i));
            sheet->reject();
        },
    });
    // Posted as a message, as the program does it, so the dialog opens only once events are
    // handled. The wait therefore needs both: all steps done and no modal window left.
    CMessageBus::Instance().Post(Frame().Handle(), msgWelcomeDialog);
    ASSERT_TRUE(ProcessEventsUntil([&] { return script.Done() && !QApplication::activeModalWidget(); }, 60000));
    EXPECT_EQ(dialogs->specs.at(0).mainInstruction, "The path you have specified doesn't exist:");
    EXPECT_EQ(dialogs->specs.at(0).content, missing);
    // Only the pages that were ticked, not the full sheet of eight.
    EXPECT_EQ(pages, (std::vector{tsm::options::OptionsPage::UpdateFolders, tsm::options::OptionsPage::Advanced}));
    EXPECT_EQ(verbs, std::vector<std::string>{"start"});
    auto parentOf = [&](const std::string& title) {
        return Value("SELECT ParentID FROM Folders WHERE Type=32 AND Subtype=4 AND Title='" + title + "'");
    };
    // The kind decides the parent: music, kind 10, goes under the folder of subtype 3 and
    // pictures, kind 12, under that of subtype 2. The root folder came with kind 0 and lands under
    // "Mine".
    EXPECT_EQ(parentOf("Music Folder"), std::to_string(db->GetFolderIDBySubtype(3)));
    EXPECT_EQ(parentOf("Pictures Folder"), std::to_string(db->GetFolderIDBySubtype(2)));
    EXPECT_EQ(parentOf("/"), std::to_string(mine));
    EXPECT_EQ(Value("SELECT Path FROM Folders WHERE Title='Music Folder'"), home.Folder("Music"));
    const long long music = std::stoll(Value("SELECT ID FROM Folders WHERE Title='Music Folder'"));
    // The open tree knows the new folder too, without the window being made again.
    ASSERT_TRUE(Frame().TreeView()->FindItem(music));

    // An empty list still starts the server when asked; nothing is added.
    const long long folders = Count("SELECT COUNT(*) FROM Folders");
    ModalScript empty({[](QWidget* modal) {
        auto* welcome = qobject_cast<CDlgWelcome*>(modal);
        ASSERT_TRUE(welcome);
        welcome->FolderList()->clear();
        tsm::test::PressOK(welcome);
    }});
    CMessageBus::Instance().Post(Frame().Handle(), msgWelcomeDialog);
    ASSERT_TRUE(ProcessEventsUntil([&] { return empty.Done() && !QApplication::activeModalWidget(); }, 60000));
    // One more start than before, while the number of folders below has not changed.
    EXPECT_EQ(verbs, (std::vector<std::string>{"start", "start"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Folders"), folders);
}

}  // namespace
