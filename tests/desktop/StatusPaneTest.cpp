// The status pane over real helper and library rows: the four texts, the links
// and what they do, and the refresh timer.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "DesktopTestSupport.h"
#include "ModelTester.h"
#include "ShownMarkup.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Library/Intake/ThreadAddFolder.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/LanguagePack.h"
#include "desktop/Base/LanguageSupport.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Markup/MarkupDocument.h"
#include "desktop/Status/StatusLinkActions.h"
#include "desktop/Status/StatusMarkup.h"
#include "desktop/Status/StatusView.h"
#include "platform/runtime/Log.h"
#include "support/LibraryFolder.h"
#include "support/TempDir.h"

namespace {

using tsm::OleDateTime;

// Holds quotes, an ampersand, a closing tag and a complete link. Put into the markup unescaped, it
// would lose characters from the shown text and add an anchor "TS-1", and the cases below look for
// both.
constexpr const char* kHostile = "/m/Tom & Jerry <'x'>/</TextBlock><Hyperlink Tag='TS-1'>";

using Shown = tsm::test::ShownMarkup;
using tsm::test::Show;

// Opens the library and helper databases on a new data folder for each case and offers short ways
// to plant queue rows. The two pointers belong to the database classes: TearDown releases them
// there, so no case may delete them or use them afterwards.
class StatusPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        tsm::test::EnsureApplication();
        tsm::test::UseLibraryFolder(data.Path());
        CDBHelper::ForgetFirstOpenForTests();
        db = CDB::GetDB(false);
        helper = CDBHelper::GetDB(false);
        ASSERT_TRUE(db && helper);
    }
    void TearDown() override {
        CDB::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
    }

    // Reads the databases anew on each call. A snapshot does not follow later changes, so cases
    // take another one after each change.
    StatusSnapshot Snapshot() {
        StatusSnapshot snapshot;
        snapshot.Fill(*db, *helper);
        return snapshot;
    }
    void AddItem(long long id, const std::string& path, int status) {
        CDBItemToProcess item;
        item.ItemID = id;
        item.ItemType = 11;
        item.Path = path;
        helper->AddItemToProcessed(item);
        // A newly added item already is in state 1; any other state has to be set in a second
        // step.
        if (status != 1) helper->SetFileProcessed(id, "", 0, status);
    }
    void AddFolder(long long id, const std::string& path, int fileCount, int currentCount, int action = 1) {
        CDBFolderToProcess folder;
        folder.FolderID = id;
        folder.Path = path;
        folder.FileCount = fileCount;
        folder.CurrentCount = currentCount;
        folder.ActionType = action;
        helper->AddItemToProcessed(folder);
    }
    // Returns the row's ID, the number that follows the prefix in link tags. The clock moves on
    // with each call, so start times and paths differ; with a repeated path the rows would not
    // stay separate.
    long long AddTranscode(int status, int type = 11, const std::string& title = "Film") {
        CDBTranscoding t;
        t.FileTitle = title;
        t.FileType = type;
        t.Status = status;
        t.ContainerName = "MPEG-TS";
        t.VideoCodecName = "H.264";
        t.AudioCodecName = "AAC";
        t.StartTime = OleDateTime(46000.0 + ++m_Clock);
        t.TranscodingPath = "/t/" + std::to_string(m_Clock);  // one row per rendition path
        return helper->AddTranscoding(t);
    }
    void ClearTranscodes() {
        std::vector<std::unique_ptr<CDBTranscoding>> rows;
        helper->GetTranscodings(rows, false, true);
        for (const auto& row : rows) helper->DeleteTranscoding(row->ID);
    }
    int TranscodeStatus(long long id) {
        std::unique_ptr<CDBTranscoding> row;
        helper->GetTranscoding(id, row);
        // -1 is no state, so a row that has gone cannot be mistaken for one in state 0.
        return row ? row->Status : -1;
    }

    // Fixed answers for what the view reads outside the databases: server running, logging off, no
    // devices and no file queue. What it then shows depends only on the rows a case has planted.
    static StatusSources Sources() {
        StatusSources sources;
        sources.serviceStatus = [] { return 4; };
        sources.loggingFlag = [] { return false; };
        sources.loggingActive = [] { return false; };
        sources.devices = []() -> CDevices* { return nullptr; };
        sources.fileQueue = []() -> CThreadProcessFiles* { return nullptr; };
        sources.now = [] { return OleDateTime::GetCurrentTime(); };
        return sources;
    }

    tsm::test::DataDirScope data;
    CDB* db = nullptr;
    CDBHelper* helper = nullptr;
    int m_Clock = 0;
};

TEST_F(StatusPaneTest, NothingGoingOnIsIdleAndGreen) {
    const StatusSnapshot s = Snapshot();
    // The folder count is taken from the snapshot because a new library already has its default
    // folders. A duration of nothing reads <n/a>, whose brackets must arrive escaped in the
    // markup.
    EXPECT_EQ(CStatusMarkup::System(s, 4, false, false),
              "<StackPanel VerticalAlignment='Top' HorizontalAlignment='Left'><TextBlock Padding='0,0,0,0'>Media "
              "Server: <Bold><Run Foreground='#00AA00'>Running</Run></Bold>, Logging: <Bold><Run "
              "Foreground='#00AA00'>Disabled</Run></Bold></TextBlock><TextBlock Padding='0,0,0,0'>Total Videos: "
              "<Bold>0</Bold>, Photos: <Bold>0</Bold>, Music: <Bold>0</Bold>, Folders: <Bold>" +
                  std::to_string(s.folders) +
                  "</Bold>, Duration: <Bold>&lt;n/a&gt;</Bold>, Size: <Bold>0 bytes</Bold></TextBlock></StackPanel>");
    const std::string idle =
        "<StackPanel VerticalAlignment='Top' HorizontalAlignment='Left'><TextBlock "
        "Padding='0,0,0,0'>Status: <Bold><Run Foreground='#00AA00'>Idle</Run></Bold>";
    // The three idle texts share their beginning, but this one has a space before the closing tag;
    // the comparison is exact and notices it.
    EXPECT_EQ(CStatusMarkup::Files(s), idle + " </TextBlock></StackPanel>");
    EXPECT_EQ(CStatusMarkup::Streaming(s, OleDateTime::GetCurrentTime()), idle + "</TextBlock></StackPanel>");
    EXPECT_EQ(CStatusMarkup::Transcoding(s), idle + "</TextBlock></StackPanel>");
    EXPECT_EQ(CStatusMarkup::GroupHeader("System"),
              "<StackPanel Margin='2,0,0,0' MinHeight='36' VerticalAlignment='Top' HorizontalAlignment='Left'>"
              "<TextBlock Padding='5,0,2,2'><Bold>System</Bold></TextBlock></StackPanel>");

    // The flag decides the word and its colour, and a difference between flag and active adds the
    // restart note. Flag true with active false gives "Enabled (pending restart)", and false with
    // true gives "Disabled (pending restart)".
    struct Case {
        int service;
        bool flag, active;
        const char* service_word;
        const char* logging_word;
    };
    const Case cases[] = {
        {1, true, true, "#AA0000'>Stopped", "#AA0000'>Enabled<"},
        {2, true, false, "#0000AA'>Starting...", "#AA0000'>Enabled (pending restart)"},
        {3, false, true, "#0000AA'>Stopping...", "#00AA00'>Disabled (pending restart)"},
        {-1, false, false, "Server: <Bold>&lt;Unknown&gt;</Bold>", "#00AA00'>Disabled<"},
    };
    for (const Case& c : cases) {
        const std::string text = CStatusMarkup::System(s, c.service, c.flag, c.active);
        EXPECT_NE(text.find(c.service_word), std::string::npos) << text;
        EXPECT_NE(text.find(c.logging_word), std::string::npos) << text;
    }
}

TEST_F(StatusPaneTest, FilesGroupByQueueState) {
    // Only failed items: idle, the clear link, one red line per file shown literally.
    AddItem(1, kHostile, 6);
    AddItem(2, "/m/b.mkv", 6);
    Shown shown = Show(CStatusMarkup::Files(Snapshot()));
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Status: Idle"))) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(QStringLiteral("Failed: ") + QString::fromUtf8(kHostile)));
    EXPECT_EQ(shown.anchors, QStringList{QStringLiteral("ClearFailedFiles")});

    // 12 queued of which 2 failed: processing, with all 12.
    for (int id = 3; id <= 12; ++id) AddItem(id, "/m/" + std::to_string(id), 1);
    const std::string processing = CStatusMarkup::Files(Snapshot());
    EXPECT_NE(processing.find("<Run Foreground='#0000AA'>Processing</Run></Bold>  files (<Bold>12</Bold> left)"),
              std::string::npos)
        << processing;

    // Folders being added: without a count no link; counting with the Stop link.
    AddFolder(40, "/m/new & <folder>", 0, 0);
    shown = Show(CStatusMarkup::Files(Snapshot()));
    EXPECT_TRUE(shown.text.contains(QStringLiteral("Adding: /m/new & <folder>")));
    EXPECT_FALSE(shown.anchors.contains(QStringLiteral("FS-40")));
    // A current count without a total means that the folder is still being counted. Only from here
    // on is there a walk to stop, so the link appears now.
    helper->SetFolderCurrentCount(40, 5);
    shown = Show(CStatusMarkup::Files(Snapshot()));
    EXPECT_TRUE(shown.text.contains(QStringLiteral("(5, counting...)"))) << shown.text.toStdString();
    EXPECT_TRUE(shown.anchors.contains(QStringLiteral("FS-40")));
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Status: Adding file 12 (counting files in folders...)")))
        << shown.text.toStdString();
    // With the total known, the line turns to the folder's own figures, 5 of 9, and no longer
    // speaks of counting.
    helper->SetFolderFileCount(40, 9);
    EXPECT_TRUE(Show(CStatusMarkup::Files(Snapshot())).text.contains(QStringLiteral("Adding file 5 out of 9")));
}

TEST_F(StatusPaneTest, StreamLines) {
    // A fixed moment in place of the real time, so that rates come out as exact numbers.
    const OleDateTime now(46000.5);
    CDBStreaming stream;
    stream.FileID = 1;
    stream.FileTitle = "A <b>&</b> title";
    stream.FileType = 11;
    stream.DeviceID = 99;  // no such device
    stream.CurrentByte = 2048000;
    stream.TotalBytes = 0;
    stream.StartTime = OleDateTime(now.Value() - 0.4 / 86400);
    helper->AddStreaming(stream);
    stream.FileID = 2;
    stream.FileTitle = "B";
    stream.FileType = 41;
    stream.TotalBytes = 4096000;
    // Ten seconds before now: 2048000 bytes are 2000 kB, which makes 200.0 kB/s, and against a
    // total of 4096000 bytes 50.0%.
    stream.StartTime = OleDateTime(now.Value() - 10.0 / 86400);
    helper->AddStreaming(stream);

    // A rendition read as fast as its transcode writes it: as much sent as written so far.
    stream.FileID = 3;
    stream.FileTitle = "C";
    stream.FileType = 11;
    // Equal to the bytes sent, which would read as 100% at once. The running transcode in the next
    // line is what must hold the percentage back.
    stream.TotalBytes = stream.CurrentByte;
    stream.TranscodingID = AddTranscode(3);
    helper->AddStreaming(stream);

    Shown shown = Show(CStatusMarkup::Streaming(Snapshot(), now));
    QStringList lines = shown.text.split(QLatin1Char('\n'));
    // The status line and one line for each of the three streams.
    ASSERT_EQ(lines.size(), 4) << shown.text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Status: Streaming"));
    // Under half a second no rate; without a total no percentage.
    EXPECT_EQ(lines[1], QStringLiteral("\uFFFC A <b>&</b> title <Unknown>, <Unknown> (2,000.0 kBs) "));
    EXPECT_EQ(lines[2], QStringLiteral("B <Unknown>, <Unknown> (2,000.0 kBs, 50.0%) 200.0 kB/s (transcoded)"));
    // While its transcode runs the rendition has no size to give a share of; once it ended, it has.
    EXPECT_EQ(lines[3], QStringLiteral("\uFFFC C <Unknown>, <Unknown> (2,000.0 kBs) 200.0 kB/s "));
    // The first and third streams have a kind icon, which plain text shows as the object
    // replacement character; the second, of type 41, has none.
    EXPECT_EQ(shown.images, 2);
    // Deleting the row stands for the transcode's end: the stream still carries the old ID, but
    // nothing is found for it, and the share of 100.0% appears.
    ClearTranscodes();
    lines = Show(CStatusMarkup::Streaming(Snapshot(), now)).text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[3], QStringLiteral("\uFFFC C <Unknown>, <Unknown> (2,000.0 kBs, 100.0%) 200.0 kB/s "));
}

TEST_F(StatusPaneTest, AStreamsDeviceNameAndAddressShowLiterally) {
    // The name and address come from the device's own description and request.
    CDBDevice device;
    device.DeviceFriendlyName = kHostile;
    device.IPAddress = "192.168.0.9</Run><Hyperlink Tag='TG-1'>";
    device.DeviceDefinition = "0";
    // Stored in the configuration database, which is why TearDown releases that one too. The
    // returned ID ties the stream below to this device.
    const long long deviceId = CDBConfig::GetDB(false, false)->AddDevice(device);
    ASSERT_GT(deviceId, 0);
    CDBStreaming stream;
    stream.FileID = 1;
    stream.FileTitle = "Clip";
    stream.FileType = 11;
    stream.DeviceID = deviceId;
    helper->AddStreaming(stream);

    CDevices devices(false);
    StatusSnapshot snapshot = Snapshot();
    // Filling from the databases alone leaves a stream's player as <Unknown>, as in the case
    // above; the name and address come in only through this call.
    snapshot.FillPlayers(&devices);
    const Shown shown = Show(CStatusMarkup::Streaming(snapshot, OleDateTime(46000.5)));
    EXPECT_TRUE(shown.text.contains(QString::fromUtf8(kHostile))) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(QStringLiteral("192.168.0.9</Run><Hyperlink Tag='TG-1'>")));
    // Had either text been taken as markup, "TS-1" or "TG-1" would be listed here.
    EXPECT_TRUE(shown.anchors.isEmpty());
}

TEST_F(StatusPaneTest, TranscodeLinesByState) {
    // The links are prefixes in the order they appear, completed with the row's ID below. The
    // whole list is compared, so a link too many fails as well as one missing. A null word means
    // that the wording of that state is not checked.
    struct Case {
        int status;
        const char* word;
        QStringList links;
    };
    const Case cases[] = {
        {0, nullptr, {"TS-"}},
        {1, "Queued:", {"TR-", "TG-"}},
        {2, "Preparing:", {}},
        {3, "Converting:", {"TS-", "TP-"}},
        {4, "Paused:", {"TS-", "TG-"}},
        {5, "Failed:", {"TR-"}},
        {6, "Deleting:", {}},
        {7, "Done:", {}},
        {8, "Resuming:", {"TS-", "TR-"}},
        {9, "Paused:", {"TS-", "TG-"}},
        {10, nullptr, {"TS-"}},
    };
    for (const Case& c : cases) {
        // One row at a time, so that all anchors found belong to the state under test.
        ClearTranscodes();
        const long long id = AddTranscode(c.status);
        const Shown shown = Show(CStatusMarkup::Transcoding(Snapshot()));
        QStringList expected;
        for (const QString& prefix : c.links) expected << prefix + QString::number(id);
        EXPECT_EQ(shown.anchors, expected) << c.status;
        if (c.word) EXPECT_TRUE(shown.text.contains(QString::fromLatin1(c.word))) << c.status;
        EXPECT_TRUE(shown.text.contains(QStringLiteral("Film to: MPEG-TS (Video: H.264, Audio: AAC)")))
            << shown.text.toStdString();
    }
    ClearTranscodes();
    // The same check for a title on a transcode of type 10, since the loop above used only type
    // 11.
    AddTranscode(3, 10, "Song</Run><Hyperlink Tag='TS-1'>");
    const std::string remuxText = CStatusMarkup::Transcoding(Snapshot());
    EXPECT_TRUE(Show(remuxText).text.contains(QStringLiteral("Song</Run><Hyperlink Tag='TS-1'>")));

    // Kind icons only below 100 transcodes.
    ClearTranscodes();
    // Exactly 99 rows give 99 icons; the one added afterwards makes 100, and all icons go.
    for (int i = 0; i < 99; ++i) AddTranscode(7, i % 2 ? 10 : 11);
    EXPECT_EQ(Show(CStatusMarkup::Transcoding(Snapshot())).images, 99);
    AddTranscode(7);
    EXPECT_EQ(Show(CStatusMarkup::Transcoding(Snapshot())).images, 0);
}

TEST_F(StatusPaneTest, LinksActAsTheyShould) {
    tsm::test::ScriptedDialogService& dialogs = tsm::test::ScriptedDialogService::Install();
    // No file queue and no transcoder are handed over, so the links can act only on the database
    // rows, where the checks look.
    CStatusLinkActions actions(*db, *helper, nullptr, nullptr);
    const long long a = AddTranscode(3), b = AddTranscode(1);

    // Start and pause act at once, prefixes ignoring case.
    actions.OnLink("tg-" + std::to_string(b));
    // Starting the queued row makes it 8, resuming; pausing the converting one makes it 9, paused.
    EXPECT_EQ(TranscodeStatus(b), 8);
    actions.OnLink("TP-" + std::to_string(a));
    EXPECT_EQ(TranscodeStatus(a), 9);
    EXPECT_TRUE(dialogs.asked.empty());
    // Tags that name nothing do nothing.
    for (const char* tag : {"TS-", "TS-x", "TS-0", "TX-1", "ts", ""}) actions.OnLink(tag);
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(TranscodeStatus(a), 9);

    // Stop and remove ask; only Yes acts.
    dialogs.answers = {7, 2};
    actions.OnLink("TS-" + std::to_string(a));
    actions.OnLink("tr-" + std::to_string(a));
    // Both links must have asked. The answers were 7 and 2, the usual codes for No and Cancel, so
    // the state stays 9.
    EXPECT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(TranscodeStatus(a), 9);
    dialogs.answers = {6};
    actions.OnLink("Tr-" + std::to_string(b));
    // Removing with Yes, code 6, only marks the row as deleting; the row itself is still there to
    // be read.
    EXPECT_EQ(TranscodeStatus(b), 6);

    // Clearing the failed files.
    AddItem(1, "/m/f", 6);
    actions.OnLink("ClearFailedFiles");
    EXPECT_EQ(Snapshot().failedCount, 0);

    // Stopping a folder: unknown ids are logged; a known one asks, then its row goes.
    tsm::log::Capture log;
    actions.OnLink("FS-0");
    actions.OnLink("FS-777");
    // Both wrong IDs are logged once each, with different texts: 0 is reported as such, while 777
    // is looked up first and reported as not found.
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Clicked on folder ID: 0"), 1);
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Clicked on folder ID: 777, not found in database!"), 1);
    // The folder needs a row in the library as well as the queue row added next, because an ID the
    // library does not know ends at the log message above.
    const long long folder = db->InsertFolder(32, 1, 0, 19, true, "New", "", 4, 0, 0, "/m/new/");
    ASSERT_GT(folder, 0);
    AddFolder(folder, "/m/new/", 0, 3);
    const size_t before = dialogs.asked.size();
    dialogs.answers = {2};
    actions.OnLink("fs-" + std::to_string(folder));
    EXPECT_EQ(Snapshot().processingFolders.size(), 1u);
    dialogs.answers = {6};
    actions.OnLink("FS-" + std::to_string(folder));
    EXPECT_EQ(dialogs.asked.size(), before + 2);
    EXPECT_TRUE(Snapshot().processingFolders.empty());
    CDialogService::Install(nullptr);
}

TEST_F(StatusPaneTest, TheViewRefreshesAfterEachRefreshEnds) {
    StatusSources sources = Sources();
    // The status function is called from the view's reading thread while the case looks at the
    // list from its own, so each access to the start times takes this lock.
    std::mutex lock;
    QElapsedTimer clock;
    std::vector<qint64> starts;
    sources.serviceStatus = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            starts.push_back(clock.elapsed());
        }
        // Slept outside the lock; otherwise each look at the count would wait for the slow reading
        // too.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a slow refresh
        return 4;
    };
    auto refreshes = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return starts.size();
    };
    clock.start();
    CStatusView view(sources);
    tsm::test::CheckModel(view.Model());
    view.resize(700, 400);
    view.show();
    // There are no rows until the first reading has ended; then all four come together.
    EXPECT_EQ(view.Model().rowCount(), 0);
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return refreshes() >= 2; }, 60000));
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return view.Model().rowCount() == 4; }, 60000));
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_GE(starts[0], 450);
        // The pause runs from the end of a refresh to the start of the next. The 300 ms slept
        // above therefore add to the 1800 ms, and with 20 ms allowed for timer slack the starts
        // lie at least 2080 ms apart. A pause counted from start to start would fall short of
        // this.
        EXPECT_GE(starts[1] - starts[0], 1800 + 300 - 20);
    }
    EXPECT_NE(view.Model().Markup(CStatusModel::kFiles, 1).find("Idle"), std::string::npos);
    EXPECT_NE(view.Model().Markup(CStatusModel::kTranscoding, 0).find("<Bold>Transcoding</Bold>"), std::string::npos);
}

// A reading that hangs (a library or service manager that does not answer) leaves
// the window answering keys at once; the texts follow when the reading ends, and
// a reading that changes nothing repaints nothing.
TEST_F(StatusPaneTest, AHangingReadingLeavesTheWindowAnswering) {
    StatusSources sources = Sources();
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> readings{0};
    std::atomic<Qt::HANDLE> readingThread{nullptr};
    sources.serviceStatus = [&] {
        readingThread = QThread::currentThreadId();
        // Only the first reading hangs. The wait is limited to 20 s, so an assertion that fails
        // before the release cannot keep the reading thread waiting for good.
        if (readings++ == 0) {
            std::unique_lock<std::mutex> guard(lock);
            released.wait_for(guard, std::chrono::seconds(20), [&] { return release; });
        }
        return 1;
    };
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* view = new CStatusView(sources, &window);
    tsm::test::CheckModel(view->Model());
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(view);
    window.resize(700, 500);
    window.show();
    edit->setFocus();
    // The keys mean something only once the reading has really begun to hang.
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return readings >= 1; }, 60000));
    // Each key handled while the reading hangs: within 50 ms of the window thread's processor time,
    // and within half the 20 s the reading hangs (a loaded machine may keep the thread waiting for a
    // processor for a while, which is not the window's doing).
    const auto threadCpu = [] {
        // Processor time used by the calling thread alone, in milliseconds, so time spent waiting
        // for a processor does not count.
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    };
    for (const char key : {'a', 'b', 'c'}) {
        QElapsedTimer handled;
        handled.start();
        const double cpuBefore = threadCpu();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (key - 'a'), Qt::NoModifier, QString(QChar(key)));
        // Delivered directly and handled before the call returns; the events processed next cover
        // the painting that follows from it.
        QCoreApplication::sendEvent(edit, &press);
        QCoreApplication::processEvents();
        EXPECT_LT(threadCpu() - cpuBefore, 50.0);
        EXPECT_LT(handled.elapsed(), 10000);
    }
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    EXPECT_NE(readingThread.load(), QThread::currentThreadId());
    EXPECT_EQ(view->Model().rowCount(), 0);
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock the waiting reading uses, so that the change cannot slip in between
        // its check and its sleep.
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return view->Model().rowCount() == 4; }, 60000));
    EXPECT_NE(view->Model().Markup(CStatusModel::kSystem, 1).find("Stopped"), std::string::npos);

    int changes = 0;
    QObject::connect(&view->Model(), &QAbstractItemModel::dataChanged, [&] { ++changes; });
    // The counter goes up when a reading begins. Two more beginnings thus mean that at least one
    // further reading has run to its end, and the 100 ms after them let any change it caused
    // arrive.
    const int before = readings;
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return readings >= before + 2; }, 60000));
    tsm::test::ProcessEventsFor(100);
    EXPECT_EQ(changes, 0);
}

TEST_F(StatusPaneTest, AClickOnALinkInTheViewActs) {
    AddItem(1, "/m/failed.mkv", 6);
    CStatusView view(Sources());
    tsm::test::CheckModel(view.Model());
    view.resize(700, 400);
    view.show();
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return view.Model().rowCount() == 4; }, 60000));
    tsm::test::ProcessEventsFor(50);
    // Where the link lies in the Files text, laid out as the delegate lays it out.
    const QRect cell = view.visualRect(view.model()->index(CStatusModel::kFiles, 1));
    CMarkupDocument document;
    document.setDefaultFont(view.font());
    document.SetMarkup(view.Model().Markup(CStatusModel::kFiles, 1));
    document.setTextWidth(cell.width());
    QPoint link(-1, -1);
    // Tries points 2 pixels apart and stops at the first one on the link. The x of -1 serves as
    // "not found yet" in both loops, and the assertion below catches a search without a hit.
    for (int y = 0; y < cell.height() && link.x() < 0; y += 2)
        for (int x = 0; x < cell.width() && link.x() < 0; x += 2)
            if (document.LinkAt(QPointF(x, y)) == QLatin1String("ClearFailedFiles")) link = QPoint(x, y);
    ASSERT_GE(link.x(), 0);
    // The found point is relative to the cell, while the click needs viewport coordinates, hence
    // the added corner.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.topLeft() + link);
    // The row has gone as soon as the click returns; only the shown text has to wait for the next
    // reading.
    EXPECT_EQ(Snapshot().failedCount, 0);
    // The next periodic reading shows the failed files gone, in the rows the first one made.
    EXPECT_TRUE(tsm::test::ProcessEventsUntil(
        [&] { return view.Model().Markup(CStatusModel::kFiles, 1).find("ClearFailedFiles") == std::string::npos; },
        15000))
        << view.Model().Markup(CStatusModel::kFiles, 1);
    EXPECT_EQ(view.Model().rowCount(), 4);
}

TEST_F(StatusPaneTest, TheMainWindowHostsTheViewAndItsCaptionsFollowTheLanguage) {
    tsm::test::TempDir packs;
    LanguagePack pack;
    pack.languageId = 0x0407;
    pack.texts = {{520, "Dateien"}};
    // The stream is a temporary, so the file is complete and closed at the end of this statement,
    // before the language support is given the folder.
    std::ofstream(packs.File("TesmarinMediaDEU.lng"), std::ios::binary) << pack.Serialize();
    CLanguageSupport language(packs.Path());
    // English is chosen explicitly, so that the first caption does not depend on the machine's
    // language.
    language.SelectLanguage({0x0409});
    CMainFrame frame;
    frame.SetLanguageSupport(&language);
    frame.show();
    CStatusView* view = nullptr;
    ASSERT_TRUE(tsm::test::ProcessEventsUntil(
        [&] {
            // The pane's widget may not be the status view yet, in which case the cast gives null
            // and the wait goes on.
            view = qobject_cast<CStatusView*>(frame.PaneWindow(CMainFrame::kStatus)->widget());
            return view && view->Model().rowCount() == 4;
        },
        3000));
    tsm::test::CheckModel(view->Model());
    auto filesCaption = [&] { return view->Model().Markup(CStatusModel::kFiles, 0); };
    EXPECT_NE(filesCaption().find("Files"), std::string::npos) << filesCaption();
    frame.OnLanguage(CommandId::kFirstLanguage + 1);
    // No events are processed between the command and this check, so the caption must change
    // within the command itself and not with a later reading.
    EXPECT_NE(filesCaption().find("Dateien"), std::string::npos) << filesCaption();
    frame.OnLanguage(CommandId::kFirstLanguage);
    EXPECT_NE(filesCaption().find("Files"), std::string::npos) << filesCaption();
}

TEST_F(StatusPaneTest, StopOnAFolderStopsItsRunningWalk) {
    tsm::test::TempDir media;
    // A thousand subfolders make the walk long enough to be caught in the middle.
    for (int i = 0; i < 1000; ++i) std::filesystem::create_directories(media.File("d" + std::to_string(i)));
    const long long folder = db->InsertFolder(32, 1, 0, 19, true, "Walked", "", 4, 0, 0, media.Path());
    ASSERT_GT(folder, 0);
    AddFolder(folder, media.Path(), 0, 0);
    CThreadProcessFiles files(false, nullptr, nullptr);
    // The walk is given the file queue object, whose folder thread count is how the case sees it
    // running and later gone.
    auto* walk = new CThreadAddFolder(media.Path(), ".mp3;", folder, false, false, &files, nullptr, nullptr, nullptr,
                                      false, CDBUpdateFolderSettings(), true);
    ASSERT_EQ(walk->Start(), 0);
    auto subfolders = [&] {
        tsm::db::Statement count(db->GetConnection(), "SELECT COUNT(*) FROM Folders WHERE ParentID=?1");
        count.BindInt64(1, folder);
        // The count query should give a row; -1 marks a failure and keeps the wait below from
        // taking it for progress.
        return count.StepRow() ? count.Int64(0) : -1;
    };
    ASSERT_TRUE(tsm::test::ProcessEventsUntil([&] { return subfolders() > 10; }, 60000));
    ASSERT_EQ(files.GetFolderThreadCount(), 1) << "the walk ended before the stop";

    auto& dialogs = tsm::test::ScriptedDialogService::Install();
    dialogs.answers = {6};
    QElapsedTimer stopping;
    stopping.start();
    // Unlike in the links case, the actions get the file queue here, so that the stop can reach
    // the running thread and not just the queue row.
    CStatusLinkActions(*db, *helper, &files, nullptr).OnLink("FS-" + std::to_string(folder));
    // The window waits while the walk stops, not while it walks on: a bound only a hang misses.
    std::cout << "[ FIGURE   ] the stop took " << stopping.elapsed() << " ms\n";
    EXPECT_LT(stopping.elapsed(), 30000) << "the window waits while the walk stops";
    EXPECT_TRUE(tsm::test::ProcessEventsUntil([&] { return files.GetFolderThreadCount() == 0; }, 60000));
    EXPECT_TRUE(Snapshot().processingFolders.empty());
    // Fewer subfolders in the library than on the disk show that the walk was cut short and did
    // not simply finish.
    EXPECT_LT(subfolders(), 1000);
    CDialogService::Install(nullptr);
}

}  // namespace
