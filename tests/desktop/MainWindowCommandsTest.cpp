// Commands of the real main window (offscreen, on a library of the test's own) that
// must do in the running program what their menus say: the list's context menu and
// its File Information, View > Language refilling what the panes show, and the
// placements windows and dialogs come back in.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "LibraryCommandsFixture.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/LanguagePack.h"
#include "desktop/Base/LanguageSupport.h"
#include "desktop/Base/Profile.h"
#include "desktop/Base/StringTable.h"
#include "desktop/Base/WindowPlacement.h"
#include "desktop/Devices/TesmarinMediaDevicesView.h"
#include "desktop/Dialogs/DlgDynamicCriteriaAdd.h"
#include "desktop/Dialogs/DlgOnlineURLTest.h"
#include "desktop/Properties/DlgGetFileInformation.h"
#include "desktop/Transcode/DlgIncompatibleFiles.h"
#include "desktop/Transcode/PrepareFilesPresenter.h"
#include "desktop/Widgets/DlgEdit.h"
#include "desktop/Widgets/WorkerProgress.h"

namespace tsm::test {
namespace {

class MainWindowCommands : public LibraryCommandsFixture {
protected:
    // The list's context menu as a right click on the row shows it.
    QMenu* RightClick(long long fileID) {
        const int row = List()->Model()->FindFileRow(fileID);
        EXPECT_GE(row, 0);
        const QPoint at = List()->visualRect(List()->Model()->index(row, 1)).center();
        List()->setFocus();
        QMouseEvent press(QEvent::MouseButtonPress, at, List()->viewport()->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(List()->viewport(), &press);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, List()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(List()->viewport(), &menuEvent);
        QMenu* menu = frame->findChild<QMenu*>("menu146");
        EXPECT_TRUE(menu && ProcessEventsUntil([&] { return menu->isVisible(); }, 3000));
        return menu;
    }
    static QAction* Entry(QMenu* menu, unsigned command) {
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && !action->menu() && action->data().toUInt() == command) return action;
        return nullptr;
    }
    // Runs `act`, and closes the modal dialog it opens once `check` has seen it.
    bool WithModal(const std::function<void()>& act, const std::function<void(QWidget*)>& check) {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || seen || !modal->isVisible()) return;
            seen = true;
            check(modal);
            static_cast<QDialog*>(modal)->reject();
        });
        poll.start(20);
        act();
        ProcessEventsUntil([&] { return seen; }, 5000);
        return seen;
    }
};

// The list's right click shows the list's menu (146): its entries run the window's
// commands on the rows, File Information opening the file's report.
TEST_F(MainWindowCommands, TheListsContextMenuRunsItsCommandsOnTheRows) {
    const long long shown = Folder(30, root, "Shown");
    const long long clip = File(11, shown, "clip");
    Open(shown);
    QMenu* menu = RightClick(clip);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(List()->selectionModel()->isRowSelected(List()->Model()->FindFileRow(clip)));
    struct Case {
        unsigned command;
        bool enabled;
    };
    const Case cases[] = {{CommandId::kProperties, true},       {CommandId::kFileInformation, true},
                          {CommandId::kDelete, true},           {CommandId::kResetPlayCount, true},
                          {CommandId::kMoveToDiskFolder, true}, {CommandId::kRenameOnDisk, true}};
    for (const Case& c : cases) {
        QAction* action = Entry(menu, c.command);
        ASSERT_NE(action, nullptr) << c.command;
        EXPECT_EQ(action->isEnabled(), c.enabled) << c.command;
    }
    QAction* information = Entry(menu, CommandId::kFileInformation);
    EXPECT_EQ(information->text().toStdString(), "File Information...");
    EXPECT_TRUE(WithModal([&] { information->trigger(); },
                          [](QWidget* modal) { EXPECT_NE(qobject_cast<CDlgGetFileInformation*>(modal), nullptr); }));
    menu->hide();
}

// A right click on the tree, pressed on the window as the user presses it, keeps the
// selected folder: the list is not filled again, Back gains nothing, and the menu is
// the selected folder's (a playlist's 145), not the one of the disk folder under the pointer.
TEST_F(MainWindowCommands, ARightClickOnTheTreeKeepsTheSelectionAndShowsItsFoldersMenu) {
    const long long playlist = Folder(30, root, "Playlist");
    const long long disk = Folder(32, root, "Disk", 0, 0, 4);
    File(11, playlist, "clip");
    Open(playlist);
    const std::vector<long long> history = Tree()->History();
    int fills = 0;
    QObject::connect(List()->Model(), &QAbstractItemModel::modelReset, [&] { ++fills; });
    const QRect diskRow = Tree()->visualRect(Tree()->Model()->IndexOf(Tree()->FindItem(disk)));
    ASSERT_TRUE(Tree()->viewport()->rect().contains(diskRow.center()));
    const QPoint at = Tree()->viewport()->mapTo(frame.get(), diskRow.center());
    QTest::mousePress(frame->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    QMenu* menu = frame->findChild<QMenu*>("menu145");
    ASSERT_TRUE(menu && ProcessEventsUntil([&] { return menu->isVisible(); }, 3000));
    EXPECT_EQ(frame->findChild<QMenu*>("menu728"), nullptr);
    menu->close();
    QTest::mouseRelease(frame->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(Tree()->GetSelectedFolderItem()->ID(), playlist);
    EXPECT_EQ(Tree()->History(), history);
    EXPECT_EQ(fills, 0);
}

// View > Language shows the new texts in the rows at once: the list's descriptions
// and the devices pane are filled again.
TEST_F(MainWindowCommands, ALanguageChoiceRefillsTheListAndTheDevicesPane) {
    TempDir packs;
    LanguagePack pack;
    pack.languageId = 0x0407;
    pack.texts = {{520, "Dateien"}, {497, "Gerätedefinition"}};
    std::ofstream(packs.File("TesmarinMediaDEU.lng"), std::ios::binary) << pack.Serialize();
    CLanguageSupport languages(packs.Path());
    languages.SelectLanguage({0x0409});
    const long long shown = Folder(30, root, "Shown");
    const long long inner = Folder(30, shown, "Inner");
    File(11, inner, "clip");
    CDBDevice kitchen;
    kitchen.DeviceFriendlyName = "Kitchen";
    kitchen.IPAddress = "192.168.0.2";
    kitchen.MACAddress = "02:00:00:00:00:02";
    ASSERT_GT(CDBConfig::GetDB(false, true)->AddDevice(kitchen), 0);
    Open(shown);
    frame->SetLanguageSupport(&languages);
    CTesmarinMediaDevicesView* devices = frame->GetDevicesView();
    ASSERT_EQ(devices->Model().rowCount(), 1);
    const auto listed = [&] { return List()->Model()->Caption(List()->Model()->FindFolderRow(inner), 1); };
    const auto device = [&] { return *devices->Model().Record(0)->Cell(1).caption; };
    ASSERT_NE(listed().find("Files:"), std::string::npos) << listed();
    ASSERT_NE(device().find("Device Definition:"), std::string::npos);

    frame->OnLanguage(CommandId::kFirstLanguage + 1);
    EXPECT_NE(listed().find("Dateien:"), std::string::npos) << listed();
    EXPECT_NE(device().find("Gerätedefinition:"), std::string::npos) << device();
    frame->OnLanguage(CommandId::kFirstLanguage);
    EXPECT_NE(listed().find("Files:"), std::string::npos) << listed();
    CStringTable::Instance().UsePack({});
}

// A window ended minimised (minimised, then the tray's Exit) starts normal.
TEST_F(MainWindowCommands, AWindowEndedMinimisedStartsNormal) {
    Open();
    frame->setGeometry(60, 70, 900, 600);
    frame->showMinimized();
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame->isMinimized(); }, 60000));
    frame->Router().Run(CommandId::kExitProgram);
    frame.reset();
    WindowPlacement stored;
    ASSERT_TRUE(WindowPlacement::Unpack(tsm::desktop::profile::GetBinary("Settings", "mainFrame"), stored));
    EXPECT_EQ(stored.showCommand, WindowPlacement::kShowNormal);
    frame = std::make_unique<CMainFrame>(environment);
    ASSERT_TRUE(frame->LoadPlacement(false));
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_TRUE(frame->isVisible());
}

// The dialogs that keep a placement: each comes back maximised when it was closed
// maximised, and each opening is modal (a placement shown before its exec would not
// be), the second as the first.
TEST_F(MainWindowCommands, ResizableDialogsKeepTheirPlacementAndStayModal) {
    const long long clip = File(11, root, "clip");
    std::unique_ptr<CDBItemFile> file;
    ASSERT_TRUE(db->GetItemFile(clip, file) && file);
    Open();
    struct Case {
        const char* key;
        std::function<std::unique_ptr<QDialog>()> make;
    };
    const Case cases[] = {
        {"DlgDynamicCriteriaAdd", [&] { return std::make_unique<CDlgDynamicCriteriaAdd>(*db, 11, frame.get()); }},
        {"DlgEdit", [&] { return std::make_unique<CDlgEdit>(frame.get(), "name"); }},
        {"DlgGetFileInformation", [&] { return std::make_unique<CDlgGetFileInformation>(*db, *file, frame.get()); }},
        {"DlgIncompatibleFiles",
         [&] {
             return std::make_unique<CDlgIncompatibleFiles>(
                 std::make_unique<CPrepareFilesPresenter>(std::vector<std::unique_ptr<CDBDevice>>{}, nullptr), nullptr,
                 frame.get());
         }},
        {"DlgOnlineURLTest",
         [&] {
             return std::make_unique<CDlgOnlineURLTest>(std::vector<std::string>{"http://192.168.0.9/a"}, frame.get(),
                                                        [](const std::string&, CDBItemFile&) { return std::string(); });
         }},
    };
    for (const Case& c : cases) {
        for (int opening = 1; opening <= 2; ++opening) {
            std::unique_ptr<QDialog> dialog = c.make();
            EXPECT_FALSE(dialog->isVisible()) << c.key << " shown before it runs, opening " << opening;
            bool modal = false, maximised = false;
            QTimer::singleShot(0, dialog.get(), [&] {
                modal = QApplication::activeModalWidget() == dialog.get();
                maximised = dialog->isMaximized();
                if (opening == 1) dialog->showMaximized();
                dialog->reject();
            });
            dialog->exec();
            EXPECT_TRUE(modal) << c.key << ", opening " << opening;
            EXPECT_EQ(maximised, opening == 2) << c.key << ", opening " << opening;
        }
        WindowPlacement stored;
        EXPECT_TRUE(
            WindowPlacement::Unpack(tsm::desktop::profile::GetBinary(c.key, WindowPlacement::kDialogEntry), stored))
            << c.key;
        QSettings("Quendral", "Tesmarin Media").remove(c.key);
    }
}

// Long work runs beside the window: the window's thread keeps its events while it
// runs, and the progress dialog's Cancel reaches the work.
TEST_F(MainWindowCommands, LongWorkRunsOffTheWindowsThreadAndCancels) {
    Open();
    const std::thread::id windowThread = std::this_thread::get_id();
    std::atomic<bool> onWindowThread{true}, sawCancel{false};
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    bool cancelPressed = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!progress || ticks < 5 || cancelPressed) return;
        EXPECT_EQ(progress->objectName(), "WorkerProgress");
        cancelPressed = true;
        QPushButton* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    press.start(20);
    const bool finished = CWorkerProgress::Run(frame.get(), "Working...", [&](CWorkerProgress::Progress& progress) {
        onWindowThread = std::this_thread::get_id() == windowThread;
        for (int waits = 0; waits < 3000 && !progress.Cancelled(); ++waits) {
            progress.Report(static_cast<size_t>(waits % 10), 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        sawCancel = progress.Cancelled();
    });
    EXPECT_FALSE(finished);
    EXPECT_FALSE(onWindowThread.load());
    EXPECT_TRUE(sawCancel.load());
    EXPECT_GE(ticks, 5) << "the window's thread waited for the work";
}

}  // namespace
}  // namespace tsm::test
