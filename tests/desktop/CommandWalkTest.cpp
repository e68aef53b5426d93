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

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "DesktopTestSupport.h"
#include "LibraryRows.h"
#include "WelcomeDecliner.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Library/FolderTreeItem.h"
#include "desktop/Library/MediaListCommands.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/MainFrame/MainFrameCommands.h"
#include "platform/runtime/Log.h"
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

// The dialog class each command opens (its first window). A command not listed
// has to change something the state probe sees.
const std::map<unsigned, std::string>& DialogOf() {
    static const std::map<unsigned, std::string> table{
        // Add
        {32771, "CDlgDiskFolder"}, {32780, "CDlgPlaylist"}, {32794, "CTaskDialog"},
        {32852, "CDlgExternalPlaylist"}, {32772, "CDlgAddFile"}, {32860, "CDlgOnlineURL"},
        {32913, "CDlgPredefinedPlaylist"},
        // Actions
        {32779, "CTaskDialog"}, {32786, "CDlgUpdateFolder"}, {32870, "CTaskDialog"},
        {32818, "CDlgTranscodeFiles"}, {32908, "QFileDialog"}, {32910, "QFileDialog"}, {32934, "CDlgEdit"},
        // Tools
        {32787, "CPSOptions"}, {32788, "CDlgMaintenance"}, {32876, "CTaskDialog"}, {32900, "CTaskDialog"},
        {32911, "CTaskDialog"}, {32817, "CDlgEditMetadata"}, {32912, "CDlgPrepareFiles"}, {32778, "CTaskDialog"},
        // Help
        {57664, "CAboutDlg"},
    };
    return table;
}

// Commands the walk leaves alone: they end the program.
bool Ends(unsigned id) { return id == 32789 || id == 32853; }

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
        QSettings("Quendral", "Tesmarin Media").clear();
        // The maker's pages have an address (nothing answers it inside the test's network).
        QSettings("Quendral", "Tesmarin Media").setValue("Settings/siteAddress", "http://127.0.0.1:9/");
        auto service = std::make_unique<NotingUrls>();
        urls = service.get();
        CDialogService::Install(std::move(service));
        CMainFrame::SetServiceQueryForTesting([] { return 1; });  // installed, stopped
        CMainFrameCommands::SetLauncherForTesting([this](const std::string& verb) { verbs.push_back(verb); });
        app = std::make_unique<CTesmarinMediaApp>();
        app->KeepLoggingForTesting();
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_TRUE(ProcessEventsUntil([&] { return frame->WelcomeRequests() == 1; }, 10000));
        frame->show();
        QApplication::setActiveWindow(frame);
        // The desktop's file manager is noted, not started.
        frame->ListCommands()->showInFolder = [this](const std::string& path) { shownInFolder.push_back(path); };
        MakeLibrary();
        QObject::connect(frame->MediaView()->Model(), &QAbstractItemModel::modelReset, [this] { ++listFills; });
    }
    void TearDown() override {
        if (app) {
            app->StopAll();
            EXPECT_EQ(app->ExitInstance(), 0);
        }
        app.reset();
        CMainFrameCommands::SetLauncherForTesting({});
        CMainFrame::SetServiceQueryForTesting({});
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
              "SELECT TOTAL(Rating) FROM Files", "SELECT TOTAL(Parental) FROM Files", "SELECT TOTAL(PlayCount) FROM Files",
              "SELECT COUNT(*) FROM FilesToFolders", "SELECT group_concat(FileID) FROM FilesToFolders",
              "SELECT TOTAL(SortAttribute) FROM Folders"})
            state << Number(main, sql) << ";";
        for (const char* sql : {"SELECT COUNT(*) FROM ItemsToProcess", "SELECT COUNT(*) FROM FoldersToProcess"})
            state << Number(helper, sql) << ";";
        for (unsigned pane : {CMainFrame::kFolders, CMainFrame::kStatus, CMainFrame::kDevices, CMainFrame::kRemotePlayer})
            state << frame->PaneWindow(pane)->isVisible();
        state << frame->statusBar()->isVisible() << frame->MediaView()->ShowDescriptions() << app->IsLoggingEnabled();
        const CFolderTreeItem* selected = frame->TreeView()->GetSelectedFolderItem();
        state << ";" << (selected ? selected->ID() : 0) << ";" << listFills << ";" << urls->opened.size() << ";"
              << verbs.size() << ";" << shownInFolder.size() << ";";
        QSettings settings("Quendral", "Tesmarin Media");
        for (const QString& key : settings.allKeys())
            if (!key.startsWith("DockingPaneLayouts") && !key.startsWith("CommandBars"))
                state << key.toStdString() << "=" << settings.value(key).toString().toStdString() << ";";
        return state.str();
    }

    struct Outcome {
        std::string where;
        unsigned id;
        std::vector<std::string> dialogs;
        bool changed;
    };

    // Runs one entry and notes what it did.
    void RunEntry(QAction* action, const std::string& where) {
        const unsigned id = CommandOf(action);
        if (Ends(id)) return;
        const std::string before = State();
        closer.opened.clear();
        action->trigger();
        ProcessEventsUntil([] { return QApplication::activeModalWidget() == nullptr; }, 10000);
        tsm::test::ProcessEventsFor(30);
        outcomes.push_back({where + " > " + action->text().remove('&').toStdString(), id, closer.opened,
                            State() != before});
    }

    // Every enabled entry of the menu and of its sub-menus, each after the menu's
    // own update as when it opens.
    void WalkMenu(QMenu* menu, const std::string& where) {
        const QList<QPointer<QAction>> actions = [&] {
            QList<QPointer<QAction>> list;
            for (QAction* action : menu->actions()) list.push_back(action);
            return list;
        }();
        for (const QPointer<QAction>& action : actions) {
            if (!action || action->isSeparator()) continue;
            emit menu->aboutToShow();
            if (QMenu* sub = action->menu()) {
                WalkMenu(sub, where + " > " + action->text().remove('&').toStdString());
                continue;
            }
            if (action->isEnabled()) RunEntry(action, where);
            else ++disabled;
        }
    }

    // The view's context menu at its current row, walked while it is up.
    void WalkContextMenu(QAbstractItemView* view, const std::string& where) {
        bool walked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (walked || !menu) return;
            walked = true;
            poll.stop();
            ++contextMenus;
            WalkMenu(menu, where + " (" + menu->objectName().toStdString() + ")");
            menu->close();
        });
        poll.start(10);
        const QPoint at = view->visualRect(view->currentIndex()).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        ProcessEventsUntil([&] { return walked; }, 1000);
    }

    void SelectListRow(int row) {
        CTesmarinMediaView* list = frame->MediaView();
        list->setFocus();
        list->selectionModel()->setCurrentIndex(list->Model()->index(row, 1),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // Each noted outcome against the table, and the log.
    void Check() {
        for (const Outcome& outcome : outcomes) {
            const auto expected = DialogOf().find(outcome.id);
            if (expected != DialogOf().end()) {
                ASSERT_FALSE(outcome.dialogs.empty()) << outcome.where << " (" << outcome.id << ") opened nothing";
                EXPECT_EQ(outcome.dialogs.front(), expected->second) << outcome.where << " (" << outcome.id << ")";
            } else {
                EXPECT_TRUE(outcome.changed || !outcome.dialogs.empty())
                    << outcome.where << " (" << outcome.id << ") did nothing that shows";
            }
        }
        EXPECT_TRUE(closer.errors.empty()) << closer.errors.front();
        EXPECT_EQ(closer.stuck, 0);
        for (const auto& record : log.Records()) {
            EXPECT_LT(record.level, tsm::log::SEVERE) << record.function << ": " << record.message;
            EXPECT_EQ(record.message.find("not available"), std::string::npos) << record.message;
        }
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
    tsm::test::TempDir media;
    tsm::test::WelcomeDecliner welcome;
    ModalCloser closer;
    NotingUrls* urls = nullptr;
    std::vector<std::string> verbs, shownInFolder;
    std::unique_ptr<CTesmarinMediaApp> app;
    CMainFrame* frame = nullptr;
    long long root = 0, playlist = 0, disk = 0, external = 0, dynamic = 0;
    std::vector<long long> files;
    int listFills = 0, disabled = 0, contextMenus = 0;
    std::vector<Outcome> outcomes;
};

TEST_F(CommandWalk, TheMenuBarToolbarAndTrayMenus) {
    // A file of the list is selected, so that the list's commands are offered.
    frame->TreeView()->SelectFolder(playlist);
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame->MediaView()->Model()->FindFileRow(files[0]) >= 0; }, 5000));
    SelectListRow(frame->MediaView()->Model()->FindFileRow(files[0]));
    for (QAction* popup : frame->menuBar()->actions())
        if (popup->menu()) WalkMenu(popup->menu(), popup->text().remove('&').toStdString());
    for (QMenu* menu : frame->findChildren<QMenu*>())
        if (menu->objectName() == "menu32807" || menu->objectName() == "menu241" || menu->objectName() == "menu154")
            WalkMenu(menu, menu->objectName().toStdString());
    Print();
    EXPECT_GT(outcomes.size(), 40u);
    Check();
}

TEST_F(CommandWalk, TheContextMenusOfEveryView) {
    CTesmarinMediaTreeView* tree = frame->TreeView();
    for (long long folder : {playlist, disk, external, dynamic}) {
        tree->SelectFolder(folder);
        tree->setFocus();
        WalkContextMenu(tree, "tree " + std::to_string(folder));
    }
    tree->SelectFolder(playlist);
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame->MediaView()->Model()->FindFileRow(files[0]) >= 0; }, 5000));
    SelectListRow(frame->MediaView()->Model()->FindFileRow(files[0]));
    WalkContextMenu(frame->MediaView(), "list");
    // The panes' views, each shown as the user brings it up.
    for (unsigned pane : {CMainFrame::kDevices, CMainFrame::kRemotePlayer}) {
        QDockWidget* window = frame->PaneWindow(pane);
        window->show();
        window->raise();
        for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
            if (!view->isVisible()) continue;
            if (view->model() && view->model()->rowCount() > 0) view->setCurrentIndex(view->model()->index(0, 0));
            WalkContextMenu(view, window->objectName().toStdString() + " " + view->metaObject()->className());
        }
    }
    Print();
    EXPECT_GE(contextMenus, 4) << "the tree's menu of each kind at least";
    Check();
}

}  // namespace
