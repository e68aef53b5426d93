// Every command the running program offers, walked as a user would: each entry
// of the menu bar, of the toolbar's drop-downs, of the tray's menu and of each
// view's context menu (the tree's for every folder kind, the list's, the devices
// pane's and the remote player's), run in the real main window over a real
// library with the program's own dialogs. Every dialog that opens is closed as
// the user closes it. Each command has to open a dialog of its own class or
// change the state it names, and nothing may log "not available" or an error.
// The menus are read from the window, so a new entry is walked without a change
// here; the table below names the dialog each command opens.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <sstream>

#include "DesktopTestSupport.h"
#include "LibraryRows.h"
#include "ModelTester.h"
#include "WelcomeDecliner.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRemotePlayerFile.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Library/FolderTreeItem.h"
#include "desktop/Library/MediaListCommands.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/MainFrame/MainFrameCommands.h"
#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"
#include "desktop/Player/TesmarinMediaPlayerFrame.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Remote/ThreadRemotePlayer.h"
#include "platform/os/ServiceManager.h"
#include "platform/runtime/Log.h"
#include "server/ServerTestSupport.h"
#include "support/GeneratedMedia.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

using tsm::test::Number;
using tsm::test::ProcessEventsUntil;

// The program's own dialog service, but an address handed to the desktop is
// noted instead of starting a browser.
class NotingUrls : public CDialogService {
public:
    std::vector<std::string> opened;
    void OpenUrl(const QUrl& url) override { opened.push_back(url.toString().toStdString()); }
};

// The service manager's tool, answering for an installed server that is stopped.
class StoppedServer : public tsm::os::ServiceCommandRunner {
public:
    int Run(const std::vector<std::string>&, std::string& output, int& error) override {
        output = "LoadState=loaded\nActiveState=inactive\nUnitFileState=enabled\n";
        error = 0;
        return 0;
    }
};

// Closes every modal window as it comes up, as the user closes it (Esc, the
// close box), and notes its class.
class ModalCloser {
public:
    ModalCloser() {
        QObject::connect(&m_Timer, &QTimer::timeout, [this] { Close(); });
        m_Timer.start(15);
    }
    std::vector<std::string> opened;  // class names, in order
    std::vector<std::string> errors;  // texts of error boxes
    int stuck = 0;                    // modals that would not close

private:
    void Close() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (modal != m_Last) {
            m_Last = modal;
            m_Tries = 0;
            opened.push_back(modal->metaObject()->className());
            if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->icon() == QMessageBox::Critical)
                errors.push_back(box->text().toStdString());
        }
        if (++m_Tries > 20) {
            // A window that refuses its close box is a fault of its own; the walk goes on.
            ++stuck;
            modal->hide();
            return;
        }
        modal->close();
    }
    QTimer m_Timer;
    QPointer<QWidget> m_Last;
    int m_Tries = 0;
};

// The dialogs each command opens, one of which has to come up (a command shows
// the one of what it acts on: a file, a folder of some kind, a selection). A
// command not listed has to change something the state probe sees.
const std::map<unsigned, std::set<std::string>>& DialogsOf() {
    static const std::map<unsigned, std::set<std::string>> table{
        // Add
        {CommandId::kAddDiskFolder, {"CDlgDiskFolder"}},
        {CommandId::kAddPlaylist, {"CDlgPlaylist"}},
        {CommandId::kAddDynamicPlaylist, {"CTaskDialog"}},
        {CommandId::kAddExternalPlaylist, {"CDlgExternalPlaylist"}},
        {CommandId::kAddFile, {"CDlgAddFile"}},
        {CommandId::kAddOnlineUrl, {"CDlgOnlineURL"}},
        {CommandId::kAddPredefinedPlaylist, {"CDlgPredefinedPlaylist"}},
        // Actions, and the tree's and the list's own menus
        {CommandId::kProperties,
         {"CDlgFile", "CDlgPlaylist", "CDlgDiskFolder", "CDlgExternalPlaylist", "CDlgDynamicList"}},
        {CommandId::kDelete, {"CTaskDialog"}},
        {CommandId::kUpdateFolder, {"CDlgUpdateFolder"}},
        {CommandId::kShuffleFolder, {"CTaskDialog"}},
        {CommandId::kTranscode, {"CDlgTranscodeFiles", "CDlgTranscodeFileVideo"}},
        {CommandId::kClearTranscodingQueue, {"CTaskDialog"}},
        {CommandId::kFileInformation, {"CDlgGetFileInformation"}},
        {CommandId::kMoveToDiskFolder, {"CTaskDialog"}},
        {CommandId::kCopyToDiskFolder, {"QFileDialog"}},
        {CommandId::kRenameOnDisk, {"CDlgEdit"}},
        // Tools
        {CommandId::kOptions, {"CPSOptions"}},
        {CommandId::kMaintenance, {"CTaskDialog"}},
        {CommandId::kResetAllPlayCounts, {"CTaskDialog"}},
        {CommandId::kEditMetadata, {"CDlgDynamicCriteriaEdit"}},
        {CommandId::kPrepareFilesForDevice, {"CDlgIncompatibleFiles"}},
        {CommandId::kToggleLogging, {"CTaskDialog"}},
        // Help
        {CommandId::kCheckForUpdates, {"CTaskDialog"}},
        {CommandId::kAbout, {"CAboutDlg"}},
        // The devices pane: Edit, and the questions before Delete, Delete All and Delete Transcoded Files
        {CommandId::kEditDevice, {"CDlgDevice"}},
        {CommandId::kDeleteDevice, {"CTaskDialog"}},
        {CommandId::kDeleteAllDevices, {"CTaskDialog"}},
        {CommandId::kDeleteTranscodedFiles, {"CTaskDialog"}},
    };
    return table;
}

// Commands the walk leaves alone: they end the program.
bool Ends(unsigned id) { return id == CommandId::kFileExit || id == CommandId::kExitProgram; }

unsigned CommandOf(const QAction* action) {
    if (const unsigned id = action->data().toUInt()) return id;
    const QString name = action->objectName();
    int digits = name.size();
    while (digits > 0 && name[digits - 1].isDigit()) --digits;
    return name.mid(digits).toUInt();
}

class CommandWalk : public ::testing::Test {
protected:
    void SetUp() override {
        TSM_REQUIRE_PRIVATE_NETWORK();
        tsm::test::EnsureApplication();
        // Each walk starts the program on a data folder of its own: a first run.
        if (const char* shared = std::getenv("TESMARIN_DATA_DIR")) sharedData = shared;
        ::setenv("TESMARIN_DATA_DIR", data.Path().c_str(), 1);
        tsm::test::UseLibraryFolder("");
        // Their timers need the application.
        welcome = std::make_unique<tsm::test::WelcomeDecliner>();
        closer = std::make_unique<ModalCloser>();
        QSettings("Quendral", "Tesmarin Media").clear();
        // The maker's pages have an address (nothing answers it inside the test's network).
        for (const char* page : {"siteAddress", "forumAddress", "newsPageAddress", "supportAddress", "tutorialsAddress",
                                 "socialAddress", "updateAddress"})
            QSettings("Quendral", "Tesmarin Media").setValue(QString("Settings/") + page, "http://127.0.0.1:9/");
        auto service = std::make_unique<NotingUrls>();
        urls = service.get();
        CDialogService::Install(std::move(service));
        // No service manager runs here: it answers for an installed, stopped server.
        tsm::os::ServiceManager::Instance().SetRunner(std::make_shared<StoppedServer>());
        windowThread = static_cast<long>(::syscall(SYS_gettid));
        CMainFrame::Environment window;
        window.launcher = [this](const std::string& verb) { verbs.push_back(verb); };
        app = std::make_unique<CTesmarinMediaApp>(CMainFrame::Factory(window),
                                                  CTesmarinMediaApp::Environment{.configureLogging = false});
        ASSERT_TRUE(app->InitInstance());
        frame = CMainFrame::Of(*app);
        // The first run's welcome dialog: declined, or closed by the closer, whichever timer meets it first.
        const auto welcomed = [&] {
            return welcome->declined + std::count(closer->opened.begin(), closer->opened.end(), "CDlgWelcome");
        };
        if (firstRun) ASSERT_TRUE(ProcessEventsUntil([&] { return welcomed() >= 1; }, 60000));
        frame->show();
        QApplication::setActiveWindow(frame);
        // The desktop's file manager is noted, not started.
        frame->ListCommands()->showInFolder = [this](const std::string& path) { shownInFolder.push_back(path); };
        tsm::test::CheckViewModels(*frame);
        MakeLibrary();
        log.Clear();  // what start-up logged is not a command's
        // A view filled again (Refresh) shows in the state.
        for (QAbstractItemView* view : frame->findChildren<QAbstractItemView*>())
            if (QAbstractItemModel* model = view->model()) {
                QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++fills; });
                QObject::connect(model, &QAbstractItemModel::layoutChanged, [this] { ++fills; });
            }
    }
    void TearDown() override {
        if (app) {
            app->StopAll();
            EXPECT_EQ(app->ExitInstance(), 0);
        }
        app.reset();
        tsm::os::ServiceManager::Instance().SetRunner(nullptr);
        if (!sharedData.empty()) ::setenv("TESMARIN_DATA_DIR", sharedData.c_str(), 1);
        CDialogService::Install(nullptr);
    }

    // Folders of every kind with clips in them, shown in the tree.
    void MakeLibrary() {
        CDB* db = CDB::GetDB(false);
        CTesmarinMediaTreeView* tree = frame->TreeView();
        root = tree->Model()->Root()->ID();
        const std::string clips = media.Path() + "/clips";
        std::filesystem::create_directories(clips);
        ASSERT_TRUE(tsm::test::MakeClip(clips + "/harbour.mp4", "testsrc=size=96x64:rate=5"));
        ASSERT_TRUE(tsm::test::MakeClip(clips + "/meadow.mp4", "color=c=green:size=96x64:rate=5"));
        std::ofstream(clips + "/Mix.m3u") << "#EXTM3U\nharbour.mp4\n";
        auto show = [&](long long id) {
            std::unique_ptr<CDBItemFolder> folder;
            ASSERT_TRUE(db->GetItemFolder(id, folder, false, nullptr) && folder);
            const long long parent = folder->ParentID;
            tree->AddFolderItem(std::move(folder), tree->FindItem(parent), false);
        };
        playlist = db->InsertFolder(30, root, 0, 0, true, "Holiday", "", 0, 0, 0, "");
        show(playlist);
        show(db->InsertFolder(30, playlist, 0, 0, true, "Day one", "", 0, 0, 0, ""));
        disk = db->InsertFolder(32, root, 0, 0, true, "Clips", "", 4, 0, 0, clips);
        show(disk);
        external = db->InsertFolder(33, root, 0, 0, true, "Mix", "", 15, 0, 0, clips + "/Mix.m3u");
        show(external);
        for (const char* name : {"harbour", "meadow"}) {
            CDBItemFile file;
            file.Type = 11;
            file.Title = file.SortTitle = file.FileName = name;
            file.Path = clips + "/" + name + ".mp4";
            const long long id = db->AddFile(&file, playlist);
            ASSERT_GT(id, 0);
            db->AddFileToFolder(id, disk);
            files.push_back(id);
        }
        dynamic = tsm::test::MakeKindList(*db, root, "Every video", 11);
        ASSERT_GT(dynamic, 0);
        show(dynamic);
    }

    // What the commands change, in one text: the library's rows, the window's
    // panes and toggles, the settings, and what went to the desktop or the server.
    std::string State() {
        sqlite3* main = CDB::GetDB(false)->GetConnection();
        sqlite3* helper = CDBHelper::GetDB(false)->GetConnection();
        std::ostringstream state;
        for (const char* sql :
             {"SELECT COUNT(*) FROM Folders", "SELECT TOTAL(Parental) FROM Folders", "SELECT COUNT(*) FROM Files",
              "SELECT TOTAL(Rating) FROM Files", "SELECT TOTAL(Parental) FROM Files",
              "SELECT TOTAL(PlayCount) FROM Files", "SELECT COUNT(*) FROM FilesToFolders",
              "SELECT group_concat(FileID) FROM FilesToFolders", "SELECT TOTAL(SortAttribute) FROM Folders",
              "SELECT group_concat(SubtitleID) FROM SubtitlesToFiles"})
            state << Number(main, sql) << ";";
        for (const char* sql : {"SELECT COUNT(*) FROM ItemsToProcess", "SELECT COUNT(*) FROM FoldersToProcess"})
            state << Number(helper, sql) << ";";
        for (unsigned pane :
             {CMainFrame::kFolders, CMainFrame::kStatus, CMainFrame::kDevices, CMainFrame::kRemotePlayer})
            state << frame->PaneWindow(pane)->isVisible();
        state << frame->isMinimized() << frame->statusBar()->isVisible() << frame->MediaView()->ShowDescriptions()
              << app->IsLoggingEnabled();
        const CFolderTreeItem* selected = frame->TreeView()->GetSelectedFolderItem();
        state << ";" << (selected ? selected->ID() : 0) << ";" << fills << ";" << urls->opened.size() << ";"
              << verbs.size() << ";" << shownInFolder.size() << ";";
        QSettings settings("Quendral", "Tesmarin Media");
        for (const QString& key : settings.allKeys())
            if (!key.startsWith("DockingPaneLayouts") && !key.startsWith("CommandBars"))
                state << key.toStdString() << "=" << settings.value(key).toString().toStdString() << ";";
        if (moreState) state << moreState();
        return state.str();
    }

    struct Outcome {
        std::string where;
        unsigned id;
        std::vector<std::string> dialogs;
        bool changed;
        bool inEffect;                    // a checked entry: the state it names holds already
        std::vector<std::string> errors;  // logged on the window's thread while it ran
        bool reachedNamed = true;         // the state the command names, where the walk knows one
    };

    // Runs one entry in the walk's context and notes what it did. An entry that
    // hands its work to a library thread gets some seconds to show it.
    void RunEntry(QAction* action, const std::string& where) {
        const unsigned id = CommandOf(action);
        if (Ends(id)) return;
        const std::string text = action->text().remove('&').toStdString();
        std::printf("walk: %s > %s (%u)\n", where.c_str(), text.c_str(), id);
        std::fflush(stdout);
        const std::string before = State();
        const bool inEffect = action->isCheckable() && action->isChecked();
        const size_t logged = log.Records().size();
        closer->opened.clear();
        // The panes an earlier entry opened are checked too.
        tsm::test::CheckViewModels(*frame);
        action->trigger();
        ProcessEventsUntil([] { return QApplication::activeModalWidget() == nullptr; }, 60000);
        tsm::test::ProcessEventsFor(30);
        // A library thread may take its time on a loaded machine.
        if (closer->opened.empty() && !inEffect) ProcessEventsUntil([&] { return State() != before; }, 15000);
        std::vector<std::string> errors;
        const std::vector<tsm::log::Record> records = log.Records();
        for (size_t i = logged; i < records.size(); ++i) {
            const tsm::log::Record& record = records[i];
            // The library threads' own reports (the analysis of a clip) are not the command's.
            if (record.threadId != windowThread) continue;
            if (record.level >= tsm::log::SEVERE || record.message.find("not available") != std::string::npos)
                errors.push_back(std::string(record.function) + ": " + record.message);
        }
        outcomes.push_back({where + " > " + text, id, closer->opened, State() != before, inEffect, errors});
        // A command handed to another thread (a renderer's) reaches its state in its time.
        if (const auto named = namedStates.find(id); named != namedStates.end())
            outcomes.back().reachedNamed = ProcessEventsUntil(named->second, 60000);
        if (context) context();
    }

    // Every enabled entry of the menu and of its sub-menus, each after the menu's
    // own update as when it opens (which may also fill a list of entries).
    void WalkMenu(QMenu* menu, const std::string& where) {
        for (int i = 0; i < 200; ++i) {
            emit menu->aboutToShow();
            const QList<QAction*> actions = menu->actions();
            if (i >= actions.size()) break;
            QAction* action = actions[i];
            if (action->isSeparator()) continue;
            if (QMenu* sub = action->menu()) {
                WalkMenu(sub, where + " > " + action->text().remove('&').toStdString());
                continue;
            }
            if (action->isEnabled())
                RunEntry(action, where);
            else
                ++disabled;
        }
    }

    // Opens the view's context menu at its current row and hands it to `use`
    // while it is up; false when the view has no menu.
    bool WithContextMenu(QAbstractItemView* view, const std::function<void(QMenu*)>& use) {
        bool done = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (done || !menu) return;
            done = true;
            poll.stop();
            QPointer<QMenu> open(menu);
            use(menu);
            if (open) open->close();
        });
        poll.start(10);
        const QPoint at = view->visualRect(view->currentIndex()).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        // A menu that is up is used by the poll in its time; no menu up and none used: the view has none.
        ProcessEventsUntil([&] { return done || !QApplication::activePopupWidget(); }, 60000);
        return done;
    }

    // The entries of a menu and its sub-menus, each by its place (an index per level).
    static void Entries(QMenu* menu, std::vector<int> place, std::vector<std::vector<int>>& found) {
        emit menu->aboutToShow();
        const QList<QAction*> actions = menu->actions();
        for (int i = 0; i < actions.size(); ++i) {
            if (actions[i]->isSeparator()) continue;
            std::vector<int> here = place;
            here.push_back(i);
            if (QMenu* sub = actions[i]->menu())
                Entries(sub, here, found);
            else
                found.push_back(here);
        }
    }

    // Every entry of the view's context menu, each from the menu opened afresh
    // (a menu may go with the window an entry opens).
    void WalkContextMenu(QAbstractItemView* view, const std::string& where) {
        std::vector<std::vector<int>> places;
        std::string name;
        if (!WithContextMenu(view, [&](QMenu* menu) {
                name = where + " (" + menu->objectName().toStdString() + ")";
                Entries(menu, {}, places);
            }))
            return;
        ++contextMenus;
        for (const std::vector<int>& place : places) {
            if (context) context();
            WithContextMenu(view, [&](QMenu* menu) {
                std::string path = name;
                for (size_t level = 0; level < place.size(); ++level) {
                    emit menu->aboutToShow();
                    const QList<QAction*> actions = menu->actions();
                    if (place[level] >= actions.size()) return;
                    QAction* action = actions[place[level]];
                    if (level + 1 < place.size()) {
                        if (!action->menu()) return;
                        path += " > " + action->text().remove('&').toStdString();
                        menu = action->menu();
                    } else if (action->isEnabled()) {
                        RunEntry(action, path);
                    } else {
                        ++disabled;
                    }
                }
            });
        }
    }

    // The folder shown in the list and the file selected there, the list focused.
    void SelectFile(long long folder, long long file) {
        CTesmarinMediaTreeView* tree = frame->TreeView();
        const CFolderTreeItem* shown = tree->GetSelectedFolderItem();
        if (!shown || shown->ID() != folder) tree->SelectFolder(folder);
        CTesmarinMediaView* list = frame->MediaView();
        ProcessEventsUntil([&] { return list->Model()->FindFileRow(file) >= 0; }, 60000);
        const int row = list->Model()->FindFileRow(file);
        ASSERT_GE(row, 0);
        list->setFocus();
        list->selectionModel()->setCurrentIndex(list->Model()->index(row, 1),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // Each noted outcome against the table and the log.
    void Check() {
        for (const Outcome& outcome : outcomes) {
            const std::string name = outcome.where + " (" + std::to_string(outcome.id) + ")";
            const auto expected = DialogsOf().find(outcome.id);
            if (expected != DialogsOf().end()) {
                const bool own =
                    std::any_of(outcome.dialogs.begin(), outcome.dialogs.end(),
                                [&](const std::string& shown) { return expected->second.count(shown) > 0; });
                EXPECT_TRUE(own) << name << " opened no dialog of its own";
            } else {
                EXPECT_TRUE(outcome.changed || outcome.inEffect || !outcome.dialogs.empty())
                    << name << " did nothing that shows";
            }
            EXPECT_TRUE(outcome.reachedNamed) << name << " did not reach the state it names";
            for (const std::string& error : outcome.errors) ADD_FAILURE() << name << " logged " << error;
        }
        EXPECT_TRUE(closer->errors.empty()) << closer->errors.front();
        EXPECT_EQ(closer->stuck, 0);
    }

    void Print() const {
        for (const Outcome& outcome : outcomes) {
            std::string shown;
            for (const std::string& dialog : outcome.dialogs) shown += dialog + " ";
            std::printf("%-70s %6u %s%s\n", outcome.where.c_str(), outcome.id, outcome.changed ? "changed " : "",
                        shown.c_str());
        }
    }

    tsm::log::Capture log;
    tsm::test::TempDir media, data;
    std::string sharedData;
    std::unique_ptr<tsm::test::WelcomeDecliner> welcome;
    std::unique_ptr<ModalCloser> closer;
    NotingUrls* urls = nullptr;
    std::vector<std::string> verbs, shownInFolder;
    std::unique_ptr<CTesmarinMediaApp> app;
    CMainFrame* frame = nullptr;
    long long root = 0, playlist = 0, disk = 0, external = 0, dynamic = 0;
    std::vector<long long> files;
    int fills = 0, disabled = 0, contextMenus = 0;
    long windowThread = 0;
    std::vector<Outcome> outcomes;
    // Brings back what the walked entries act on after each of them.
    std::function<void()> context;
    // What else the walk's commands change (a renderer's state, its queue).
    std::function<std::string()> moreState;
    // The state some commands name, by command id (a renderer playing after Play).
    std::map<unsigned, std::function<bool()>> namedStates;
    // A library made before the program starts is no first run: no welcome.
    bool firstRun = true;
};

TEST_F(CommandWalk, TheMenuBarToolbarAndTrayMenus) {
    // A file of the playlist shown is selected in the list, which has the focus,
    // so that the list's commands are offered.
    context = [this] { SelectFile(playlist, files[0]); };
    context();
    for (QAction* popup : frame->menuBar()->actions())
        if (popup->menu()) WalkMenu(popup->menu(), popup->text().remove('&').toStdString());
    for (QMenu* menu : frame->findChildren<QMenu*>())
        if (menu->objectName() == "menu32807" || menu->objectName() == "menu241")
            WalkMenu(menu, menu->objectName().toStdString());
    // The tray's menu is used while the window is down.
    context = [this] { frame->showMinimized(); };
    context();
    if (QMenu* tray = frame->findChild<QMenu*>("menu154")) WalkMenu(tray, "tray");
    Print();
    EXPECT_GT(outcomes.size(), 40u);
    Check();
}

TEST_F(CommandWalk, TheContextMenusOfEveryView) {
    CTesmarinMediaTreeView* tree = frame->TreeView();
    for (long long folder : {playlist, disk, external, dynamic}) {
        context = [tree, folder] {
            tree->SelectFolder(folder);
            tree->setFocus();
        };
        context();
        WalkContextMenu(tree, "tree " + std::to_string(folder));
    }
    context = [this] { SelectFile(playlist, files[0]); };
    context();
    WalkContextMenu(frame->MediaView(), "list");
    context = {};
    // The panes' views, each shown as the user brings it up.
    for (unsigned pane : {CMainFrame::kDevices, CMainFrame::kRemotePlayer}) {
        QDockWidget* window = frame->PaneWindow(pane);
        window->show();
        window->raise();
        ProcessEventsUntil([&] { return window->isVisible(); }, 60000);
        for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || qobject_cast<QHeaderView*>(view)) continue;
            if (view->model() && view->model()->rowCount() > 0) view->setCurrentIndex(view->model()->index(0, 0));
            WalkContextMenu(view, window->objectName().toStdString() + " " + view->metaObject()->className());
        }
    }
    Print();
    // The tree's three menus (one for two kinds), the devices pane's and the play queue's at least; the
    // entries of a pane without devices or renderers are disabled.
    EXPECT_GE(contextMenus, 6);
    Check();
}

constexpr const char* kGmediarender = "/usr/bin/gmediarender";
constexpr const char* kRendererUuid = "7c0ffee0-0000-4000-8000-0000000000f1";
constexpr int kTones = 8;  // Shuffle keeps the same order once in 40,320 times

// The walk again with a renderer present: gmediarender on a peer's network and
// our server on the same data folder, so that the devices pane has its row and
// the remote player's commands play, pause, stop and move its queue for real.
class CommandWalkWithRenderer : public CommandWalk {
protected:
    void SetUp() override {
        TSM_REQUIRE_PRIVATE_NETWORK();
        if (::access(kGmediarender, X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
        ::unsetenv("NOTIFY_SOCKET");
        if (const char* shared = std::getenv("TESMARIN_DATA_DIR")) outerData = shared;
        // The server and the folder tool run on the data folder the walk's program gets.
        ::setenv("TESMARIN_DATA_DIR", data.Path().c_str(), 1);
        tsm::test::UseLibraryFolder("");
        peer = std::make_unique<tsm::test::PeerNamespace>();
        ASSERT_TRUE(peer->Ok());
        const std::string music = media.Path() + "/music";
        std::filesystem::create_directories(music);
        for (int i = 0; i < kTones; ++i)
            ASSERT_TRUE(tsm::test::MakeToneClip(music + "/tone " + std::to_string(i) + ".mp3", 300 + 100 * i, 20));
        const tsm::test::ProcessResult added = tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, "--music", music}, 60000);
        ASSERT_EQ(added.exitCode, 0) << added.output;
        server = std::make_unique<tsm::test::ServerProcess>(std::vector<std::string>{"foreground", "expandedlog"});
        ASSERT_TRUE(server->WaitForOutput("Adding server", 30000)) << server->Output();
        renderer = std::make_unique<tsm::test::PeerProcess>(
            // A sink that keeps time: the tones play their 20 s rather than end at once.
            peer->Exec({kGmediarender, "-I", peer->PeerInterface(), "-u", kRendererUuid, "-f", "Kitchen",
                        "--gstout-audiopipe=fakesink sync=true", "--gstout-videosink=fakesink"}));
        ASSERT_TRUE(renderer->Started());
        firstRun = false;
        CommandWalk::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        frame->PaneWindow(CMainFrame::kRemotePlayer)->show();
        frame->PaneWindow(CMainFrame::kDevices)->show();
        players = frame->PlayerFrame()->Devices();
        ASSERT_NE(players, nullptr);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Tones().size() == kTones; }, 60000)) << server->Output();
        ASSERT_TRUE(ProcessEventsUntil([&] { return players->FindDeviceRecord(kRendererUuid) >= 0; }, 60000))
            << renderer->Output();
        std::unique_ptr<CDBDevice> row;
        ASSERT_TRUE(CDBConfig::GetDB(false, false)->GetDeviceByUUID(kRendererUuid, row) && row);
        device = row->ID;
        moreState = [this] { return RendererState(); };
        // Play, Pause, Stop All, Mute and Unmute name the renderer's state they bring about.
        const auto transport = [this](int state) {
            return [this, state] {
                CThreadRemotePlayer* player = app->GetThreadRemotePlayer(device);
                return player && player->GetTransportState() == state;
            };
        };
        const auto muted = [this](bool on) {
            return [this, on] {
                CThreadRemotePlayer* player = app->GetThreadRemotePlayer(device);
                return player && player->IsMuted() == on;
            };
        };
        namedStates = {{CommandId::kStartPlayback, transport(CThreadRemotePlayer::kPlaying)},
                       {CommandId::kPausePlayback, transport(CThreadRemotePlayer::kPaused)},
                       {CommandId::kResumePlayback, transport(CThreadRemotePlayer::kPlaying)},
                       {CommandId::kStopAllPlayback, transport(CThreadRemotePlayer::kStopped)},
                       {CommandId::kStopPlayback, transport(CThreadRemotePlayer::kStopped)},
                       {CommandId::kMute, muted(true)},
                       {CommandId::kUnmute, muted(false)}};
        log.Clear();
    }
    void TearDown() override {
        CommandWalk::TearDown();
        renderer.reset();
        if (server) {
            server->Signal(SIGTERM);
            EXPECT_EQ(server->Wait(60000), 0);
        }
        if (!outerData.empty()) ::setenv("TESMARIN_DATA_DIR", outerData.c_str(), 1);
    }

    // The tones the server has analysed, in path order.
    std::vector<long long> Tones() const {
        std::vector<long long> ids;
        tsm::db::Statement rows(CDB::GetDB(false)->GetConnection(),
                                "SELECT ID FROM Files WHERE Path LIKE '%/music/tone %' AND Duration > 0 ORDER BY Path");
        while (rows.StepRow()) ids.push_back(rows.Int64(0));
        return ids;
    }

    // The renderer's transport and mute state, as its thread reads them, and its queue's rows.
    std::string RendererState() const {
        std::ostringstream state;
        if (CThreadRemotePlayer* player = app->GetThreadRemotePlayer(device))
            state << "transport " << player->GetTransportState() << " muted " << player->IsMuted() << ";";
        tsm::db::Statement rows(CDB::GetDB(false)->GetConnection(),
                                ("SELECT FileID, FileStatus, FileOrder FROM RemotePlayerFiles WHERE DeviceID=" +
                                 std::to_string(device) + " ORDER BY FileOrder")
                                    .c_str());
        while (rows.StepRow()) state << rows.Int64(0) << ":" << rows.Int64(1) << ":" << rows.Int64(2) << ",";
        return state.str();
    }

    // The renderer selected in the pane with its whole queue, its second entry selected.
    void SelectRendererAndQueue() {
        CDB* db = CDB::GetDB(false);
        std::list<std::unique_ptr<CDBRemotePlayerFile>> entries;
        db->GetRemotePlayerFiles(device, entries);
        std::set<long long> queued;
        for (const auto& entry : entries) queued.insert(entry->FileID);
        for (long long tone : Tones())
            if (!queued.count(tone)) db->AddRemotePlayerFile(tone, device, db->GetNextRemotePlayerFileOrder(device));
        players->Table()->selectRow(players->FindDeviceRecord(kRendererUuid));
        CTesmarinMediaPlayerView* queue = frame->PlayerFrame()->Queue();
        queue->PopulateView();
        QTableView* table = queue->Table();
        table->setFocus();
        table->selectionModel()->setCurrentIndex(table->model()->index(1, 1),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    std::string outerData;
    std::unique_ptr<tsm::test::PeerNamespace> peer;
    std::unique_ptr<tsm::test::ServerProcess> server;
    std::unique_ptr<tsm::test::PeerProcess> renderer;
    CTesmarinMediaPlayerDevicesView* players = nullptr;
    long long device = 0;
};

TEST_F(CommandWalkWithRenderer, TheDevicesPaneAndTheRemotePlayersMenus) {
    // The devices pane's context menu on the renderer's row.
    context = [this] {
        frame->PaneWindow(CMainFrame::kDevices)->show();
        QAbstractItemView* devices = frame->PaneWindow(CMainFrame::kDevices)->findChild<QTableView*>("DevicesView");
        ASSERT_NE(devices, nullptr);
        ProcessEventsUntil([&] { return devices->model()->rowCount() > 0; }, 60000);
        devices->setFocus();
        devices->selectionModel()->setCurrentIndex(devices->model()->index(0, 1),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    context();
    WalkContextMenu(frame->PaneWindow(CMainFrame::kDevices)->findChild<QTableView*>("DevicesView"), "devices");
    // The remote player's: its queue's context menu, its toolbars and the menu bar's menu of its commands.
    context = [this] { SelectRendererAndQueue(); };
    context();
    WalkContextMenu(frame->PlayerFrame()->Queue()->Table(), "queue");
    // The toolbars' state entries show another command after theirs ran (Play then
    // Stop, Pause then Resume, Mute then Unmute): each command an entry shows is run
    // once, Stop and then Loop Playback last, so that the others still find the
    // renderer playing a queue that loops.
    std::set<unsigned> ranOnToolbar;
    const QList<QToolBar*> bars = frame->PaneWindow(CMainFrame::kRemotePlayer)->findChildren<QToolBar*>();
    const unsigned offered[] = {CommandId::kStartPlayback,  CommandId::kStopPlayback, CommandId::kPausePlayback,
                                CommandId::kResumePlayback, CommandId::kMute,         CommandId::kUnmute,
                                CommandId::kNextFile,       CommandId::kPreviousFile};
    const auto tier = [](unsigned id) {
        return id == CommandId::kStopPlayback ? 1 : id == CommandId::kLoopPlayback ? 2 : 0;
    };
    const auto nextOnToolbar = [&]() -> QAction* {
        for (int last : {0, 1, 2})
            for (QToolBar* bar : bars)
                for (QAction* action : bar->actions()) {
                    const unsigned id = CommandOf(action);
                    if (!action->isSeparator() && !action->menu() && action->isEnabled() && !ranOnToolbar.count(id) &&
                        tier(id) <= last)
                        return action;
                }
        return nullptr;
    };
    for (int round = 0; round < 30; ++round) {
        context();
        tsm::test::ProcessEventsFor(600);  // the renderer's thread reports its state to the toolbars
        QAction* next = nextOnToolbar();
        // A loaded machine may take longer to get the renderer's state to the toolbars.
        const bool allRan = std::all_of(std::begin(offered), std::end(offered),
                                        [&](unsigned id) { return ranOnToolbar.count(id) > 0; });
        if (!next && !allRan) ProcessEventsUntil([&] { return (next = nextOnToolbar()) != nullptr; }, 60000);
        if (!next) break;
        ranOnToolbar.insert(CommandOf(next));
        RunEntry(next, "remote player toolbar");
    }
    for (unsigned id : offered) EXPECT_TRUE(ranOnToolbar.count(id)) << "the toolbar never offered command " << id;
    for (QAction* popup : frame->menuBar()->actions()) {
        if (!popup->menu()) continue;
        const QList<QAction*> entries = popup->menu()->actions();
        if (std::any_of(entries.begin(), entries.end(),
                        [](QAction* each) { return CommandOf(each) == CommandId::kStartPlayback; }))
            WalkMenu(popup->menu(), popup->text().remove('&').toStdString());
    }
    Print();
    // Something played on the renderer, paused and stopped, and its queue moved.
    std::set<unsigned> ran;
    for (const Outcome& outcome : outcomes)
        if (outcome.changed || !outcome.dialogs.empty()) ran.insert(outcome.id);
    for (unsigned id : {CommandId::kEditDevice, CommandId::kStartPlayback, CommandId::kPausePlayback,
                        CommandId::kStopAllPlayback, CommandId::kRemoveFromPlaylist, CommandId::kClearPlaylist,
                        CommandId::kMoveUp, CommandId::kMoveDown, CommandId::kShufflePlaylist})
        EXPECT_TRUE(ran.count(id)) << "command " << id << " was not walked with an effect";
    Check();
}

}  // namespace
