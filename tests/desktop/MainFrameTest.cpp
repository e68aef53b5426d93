// The main window as the user meets it: its menus, toolbar and shortcuts, the
// Quick Filter's keys, the panes' first arrangement and saved layout, the lock,
// the colour themes, the status panes, the server button and the tray without a
// desktop tray; and the command router beneath them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <set>

#include "DesktopTestSupport.h"
#include "core/Database/Main/DBFuncs.h"
#include "desktop/Base/ColorTheme.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/MenuResources.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/Profile.h"
#include "desktop/Base/ServerButtonState.h"
#include "desktop/Library/FolderTreeMenus.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/MainFrame/QuickFilterEdit.h"
#include "desktop/MainFrame/ServiceStatePoller.h"
#include "desktop/MainFrame/StatusPaneTexts.h"
#include "desktop/Status/StatusView.h"
#include "desktop/Widgets/ControlDeviceMute.h"
#include "desktop/Widgets/ControlDevicePause.h"
#include "desktop/Widgets/ControlDevicePlay.h"
#include "desktop/Widgets/ControlRendererList.h"
#include "platform/runtime/Log.h"

namespace {

using tsm::test::EnsureApplication;
using tsm::test::ProcessEventsUntil;

// Shared ground for the window tests: an application object, an empty settings store and an
// environment whose service query answers 1. The tests build CMainFrame themselves instead of
// finding one here, so a test can write a setting first and have the window start with it.
class MainFrame : public ::testing::Test {
protected:
    // Runs before each test of the fixture. The application has to exist before a widget is made,
    // and the store is emptied so that a layout, lock or theme left by one test cannot decide how
    // the next window starts.
    void SetUp() override {
        EnsureApplication();
        // A temporary object: its destructor at the end of the statement writes the clearing out,
        // so nothing is pending when the window opens the same store.
        QSettings("Quendral", "Tesmarin Media").clear();
    }
    // The window over a stopped service.
    CMainFrame::Environment stopped{.serviceQuery = [] { return 1; }};

    // Returns the ids in menu order, so comparing two results checks the order as well as the set.
    // Sub-menus are skipped, not descended into. An entry that carries no data reads as 0 and
    // therefore shows up as a mismatch instead of vanishing.
    static std::vector<unsigned> CommandsOf(QMenu* menu) {
        std::vector<unsigned> ids;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && !action->menu()) ids.push_back(action->data().toUInt());
        return ids;
    }
};

TEST_F(MainFrame, NinePopupsWithTheirCommandsAndTexts) {
    CMainFrame frame(stopped);
    struct Popup {
        const char* title;
        std::vector<unsigned> commands;  // direct entries, sub-menus left out
    };
    // Written out by hand and not taken from MenuResources, so that a command dropped or moved in
    // the resource fails here. The next test compares the menus with the resource itself and could
    // not notice such a change.
    const std::vector<Popup> expected{
        {"&File", {CommandId::kFileExit}},
        {"&View",
         {CommandId::kRefresh, CommandId::kShowDescriptions, CommandId::kShowStatus, CommandId::kShowDevices,
          CommandId::kShowRemotePlayer, CommandId::kShowStatusBar}},
        {"&Add",
         {CommandId::kAddDiskFolder, CommandId::kAddPlaylist, CommandId::kAddDynamicPlaylist,
          CommandId::kAddExternalPlaylist, CommandId::kAddFile, CommandId::kAddOnlineUrl,
          CommandId::kAddPredefinedPlaylist}},
        {"A&ctions",
         {CommandId::kProperties, CommandId::kResetPlayCount, CommandId::kIncreasePlayCount, CommandId::kDelete,
          CommandId::kUpdateFolder, CommandId::kShuffleFolder, CommandId::kPlayLocally, CommandId::kTranscode,
          CommandId::kClearTranscodingQueue, CommandId::kOpenContainingFolder, CommandId::kMoveToDiskFolder,
          CommandId::kCopyToDiskFolder, CommandId::kRenameOnDisk}},
        {"&Server", {CommandId::kStartServer, CommandId::kStopServer}},
        {"&Devices",
         {CommandId::kEditDevice, CommandId::kDeleteDevice, CommandId::kDeleteAllDevices, CommandId::kRefreshDevices,
          CommandId::kDeleteTranscodedFiles}},
        {"&Remote Player",
         {CommandId::kAddToDeviceQueue, CommandId::kRemoveFromPlaylist, CommandId::kClearPlaylist,
          CommandId::kStartPlayback, CommandId::kPausePlayback, CommandId::kStopAllPlayback, CommandId::kPreviousFile,
          CommandId::kNextFile, CommandId::kMute, CommandId::kMoveUp, CommandId::kMoveDown, CommandId::kShufflePlaylist,
          CommandId::kLoopPlayback, CommandId::kRefreshRenderers}},
        {"&Tools",
         {CommandId::kOptions, CommandId::kEditMetadata, CommandId::kPrepareFilesForDevice, CommandId::kToggleLogging}},
        {"&Help",
         {CommandId::kHelp, CommandId::kOnlineForum, CommandId::kOnlineSupport, CommandId::kVideoTutorials,
          CommandId::kWebSite, CommandId::kFacebook, CommandId::kCheckForUpdates, CommandId::kAbout}},
    };
    const QList<QAction*> popups = frame.menuBar()->actions();
    // Fatal on purpose: the loop below indexes popups by the position in expected, and a shorter
    // menu bar would be read past its end.
    ASSERT_EQ(popups.size(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(popups[i]->text().toStdString(), expected[i].title);
        EXPECT_EQ(CommandsOf(popups[i]->menu()), expected[i].commands) << expected[i].title;
    }
    // The part after the tab is the shortcut column of a Qt menu entry, so the expected text
    // carries the key as well as the name.
    EXPECT_EQ(frame.Action(CommandId::kDelete)->text().toStdString(), "Delete...\tDel");
    EXPECT_EQ(frame.Action(CommandId::kAbout)->text().toStdString(), "&About Tesmarin Media");
    // The list placeholders stand last in their popups.
    QMenu* actions = popups[3]->menu();
    // Found by its text because a sub-menu entry has no place in CommandsOf. The pointer stays
    // null when the text does not match, which the assertion catches before the menu is used.
    QMenu* playTo = nullptr;
    for (QAction* action : actions->actions())
        if (action->menu() && action->text() == "Play To Device") playTo = action->menu();
    ASSERT_NE(playTo, nullptr);
    EXPECT_EQ(playTo->actions().back()->objectName().toStdString(), "list32806");
}

// Every menu shows the texts its own resource gives, entry by entry, against the
// string table: a command in two menus keeps each menu's text (the list's 32867 is
// "Add To Device Queue", the menu bar's "Add To Playlist").
TEST_F(MainFrame, EveryMenuShowsItsOwnTexts) {
    CMainFrame frame(stopped);
    const auto text = [](unsigned id) { return CMsg(id).Text(); };
    // A std::function and not auto, because the body calls itself for sub-menus. It returns void,
    // as the ASSERT macros need, and a fatal failure leaves only the current call: the caller goes
    // on with its next entry.
    std::function<void(QMenu*, const std::vector<MenuEntry>&)> check = [&](QMenu* menu,
                                                                           const std::vector<MenuEntry>& entries) {
        const QList<QAction*> actions = menu->actions();
        // At least as many, not exactly as many: a menu may hold actions beyond its resource
        // entries. Since entry i is compared with action i, such extras are accepted only behind
        // the last entry; one in the middle would shift the rest and fail.
        ASSERT_GE(actions.size(), static_cast<int>(entries.size())) << menu->title().toStdString();
        for (size_t i = 0; i < entries.size(); ++i) {
            const MenuEntry& entry = entries[i];
            QAction* action = actions[static_cast<int>(i)];
            switch (entry.kind) {
                case MenuEntry::Kind::Separator:
                    EXPECT_TRUE(action->isSeparator());
                    break;
                case MenuEntry::Kind::Popup:
                    ASSERT_NE(action->menu(), nullptr) << entry.textId;
                    // The title is compared before the children, so a failure deeper down can be
                    // placed by the sub-menu it belongs to.
                    EXPECT_EQ(action->menu()->title().toStdString(), text(entry.textId));
                    check(action->menu(), entry.children);
                    break;
                case MenuEntry::Kind::Command:
                case MenuEntry::Kind::List:
                    // The id is checked for all commands and lists, including play, pause and
                    // mute, whose texts are exempt just below.
                    EXPECT_EQ(action->data().toUInt(), entry.commandId);
                    // The play, pause and mute entries show the state of the moment instead.
                    if (entry.commandId != CommandId::kStartPlayback && entry.commandId != CommandId::kPausePlayback &&
                        entry.commandId != CommandId::kMute) {
                        EXPECT_EQ(action->text().toStdString(), text(entry.textId)) << entry.commandId;
                    }
                    break;
            }
        }
    };
    const QList<QAction*> popups = frame.menuBar()->actions();
    const std::vector<MenuEntry>& bar = MenuResources::MainMenu();
    ASSERT_EQ(popups.size(), static_cast<int>(bar.size()));
    // Only the children are handed over, so the titles of the top-level popups are not compared
    // here; the test before this one covers them.
    for (size_t i = 0; i < bar.size(); ++i) check(popups[static_cast<int>(i)]->menu(), bar[i].children);
    // The list and tray menus do not hang on the menu bar, so they are looked up by object name,
    // which is "menu" followed by the menu's id.
    QMenu* list = frame.findChild<QMenu*>(QString("menu%1").arg(MenuId::kListMenu));
    ASSERT_NE(list, nullptr);
    check(list, MenuResources::ListMenu());
    QMenu* tray = frame.findChild<QMenu*>(QString("menu%1").arg(MenuId::kTrayMenu));
    ASSERT_NE(tray, nullptr);
    check(tray, MenuResources::TrayMenu());

    // The list's entry is one of its own; the menu bar's keeps its text.
    QAction* own = nullptr;
    for (QAction* action : list->actions())
        if (action->data().toUInt() == CommandId::kAddToDeviceQueue) own = action;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->text().toStdString(), "Add To Device Queue");
    // Action(id) gives the entry with the menu bar's text, while the list menu was searched for
    // its own. Two texts under one id show that the list has a separate QAction and did not
    // relabel the shared one.
    EXPECT_EQ(frame.Action(CommandId::kAddToDeviceQueue)->text().toStdString(), "Add To Playlist");
}

TEST_F(MainFrame, MainToolBarOrderDropDownsAndShortcuts) {
    CMainFrame frame(stopped);
    // Separators are recorded as 0. Other actions give the number behind the seven letters of
    // "command" in their object name, so "command40000" would be read as 40000.
    std::vector<unsigned> order;
    for (QAction* action : frame.MainToolBar()->actions())
        order.push_back(action->isSeparator() ? 0 : action->objectName().mid(7).toUInt());
    const std::vector<unsigned> expected{CommandId::kAddDropDown,
                                         0,
                                         CommandId::kProperties,
                                         CommandId::kDelete,
                                         CommandId::kUpdateFolder,
                                         0,
                                         CommandId::kGoBack,
                                         CommandId::kGoUp,
                                         0,
                                         CommandId::kPlayLocally,
                                         CommandId::kPlayToDropDown,
                                         0,
                                         CommandId::kTranscode,
                                         0,
                                         CommandId::kServerButton,
                                         0,
                                         MenuResources::kQuickFilter};
    EXPECT_EQ(order, expected);
    for (unsigned id : {CommandId::kAddDropDown, CommandId::kPlayToDropDown}) {
        // widgetForAction gives the widget the toolbar made for the action. The cast yields null
        // if that is not a tool button, and the assertion stops the test before popupMode is
        // asked.
        auto* button = qobject_cast<QToolButton*>(frame.MainToolBar()->widgetForAction(frame.Action(id)));
        ASSERT_NE(button, nullptr);
        // InstantPopup means a click anywhere on the button opens the menu. There is no separate
        // default action, so the button has to be enabled and must own a menu, as the next lines
        // check.
        EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
        ASSERT_NE(frame.Action(id)->menu(), nullptr);
        EXPECT_TRUE(frame.Action(id)->isEnabled());
    }
    EXPECT_EQ(CommandsOf(frame.Action(CommandId::kAddDropDown)->menu()).front(), CommandId::kAddDiskFolder);
    EXPECT_EQ(frame.Action(CommandId::kPlayToDropDown)->menu()->actions().front()->objectName().toStdString(),
              "list32806");
    const std::pair<unsigned, const char*> shortcuts[] = {{CommandId::kDelete, "Del"},
                                                          {CommandId::kProperties, "F3"},
                                                          {CommandId::kHelp, "F1"},
                                                          {CommandId::kAddDiskFolder, "F2"},
                                                          {CommandId::kRefresh, "F5"}};
    // Comparing through QKeySequence makes the check independent of how the key is spelled on the
    // platform; the id is printed because the loop hides which pair failed.
    for (const auto& [id, key] : shortcuts) EXPECT_EQ(frame.Action(id)->shortcut(), QKeySequence(key)) << id;
    EXPECT_EQ(frame.QuickFilter()->placeholderText().toStdString(), "Quick Filter");
}

TEST_F(MainFrame, FirstStartPanesAndTheStatusViewMadeOnce) {
    CMainFrame frame(stopped);
    frame.show();
    QDockWidget* folders = frame.PaneWindow(CMainFrame::kFolders);
    QDockWidget* status = frame.PaneWindow(CMainFrame::kStatus);
    QDockWidget* devices = frame.PaneWindow(CMainFrame::kDevices);
    QDockWidget* player = frame.PaneWindow(CMainFrame::kRemotePlayer);
    // The pane is waited for and not read right after show(), since window events have to be
    // handled first. The wait ends as soon as the condition holds, so the large limit costs time
    // only on a failure.
    ASSERT_TRUE(ProcessEventsUntil([&] { return status->isVisible(); }, 60000));
    EXPECT_EQ(frame.dockWidgetArea(folders), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(folders->features().testFlag(QDockWidget::DockWidgetClosable));
    EXPECT_EQ(folders->windowTitle().toStdString(), "My Folders");
    // tabifiedDockWidgets leaves out the pane it is asked about, so a list holding just the
    // devices pane means that exactly these two share the tab group.
    EXPECT_EQ(frame.tabifiedDockWidgets(status), QList<QDockWidget*>{devices});
    QTabBar* tabs = frame.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()).toStdString(), "Status");
    // isHidden and not !isVisible: a pane may be invisible merely because it lies behind another
    // tab, whereas isHidden is true only for one that was not shown or was closed.
    EXPECT_TRUE(player->isHidden());
    // Kept to compare pointers after the pane was closed and shown again. The same address
    // together with a single CStatusView under the window shows that the view is reused; a second
    // one would start without the first one's state.
    QWidget* view = status->widget();
    ASSERT_NE(view, nullptr);
    status->close();
    frame.Router().Run(CommandId::kShowStatus);
    ASSERT_TRUE(ProcessEventsUntil([&] { return status->isVisible(); }, 60000));
    EXPECT_EQ(status->widget(), view);
    EXPECT_EQ(frame.findChildren<CStatusView*>().size(), 1);
}

TEST_F(MainFrame, SavedLayoutComesBackAndResetWritesNothing) {
    {
        // Both changes go against the first-start arrangement, in which the player is hidden and
        // the status pane is shown. The second window can therefore only have them from the saved
        // layout. The scopes make sure that one window is gone before the next is built.
        CMainFrame frame(stopped);
        frame.show();
        frame.PaneWindow(CMainFrame::kRemotePlayer)->show();
        frame.PaneWindow(CMainFrame::kStatus)->close();
        frame.close();
    }
    {
        CMainFrame frame(stopped);
        frame.show();
        EXPECT_FALSE(frame.PaneWindow(CMainFrame::kRemotePlayer)->isHidden());
        EXPECT_TRUE(frame.PaneWindow(CMainFrame::kStatus)->isHidden());
    }
    // Without this the keys saved by the first window would still be there, and the three checks
    // at the end could not tell whether the last window wrote them.
    QSettings("Quendral", "Tesmarin Media").clear();
    {
        CMainFrame frame(stopped);
        frame.show();
        // Has to come before close(), because closing is the moment the layout is saved. With the
        // state skipped, none of the three keys may appear.
        frame.SkipSaveState();
        frame.close();
    }
    QSettings settings("Quendral", "Tesmarin Media");
    EXPECT_FALSE(settings.contains("Settings/mainFrame"));
    EXPECT_FALSE(settings.contains("CommandBars/TSMBars"));
    EXPECT_FALSE(settings.contains("DockingPaneLayouts/TSMLayout"));
}

TEST_F(MainFrame, LockOnAndOffWithoutRestart) {
    // Written before the window is built, since the first half of the test looks at what the
    // constructor made of the setting.
    tsm::desktop::profile::WriteInt("Settings", "lockCurrentLayout", 1);
    CMainFrame frame(stopped);
    EXPECT_TRUE(frame.IsLayoutLocked());
    // The features are compared as a whole and not flag by flag, so a pane that kept any one of
    // closing, moving or floating fails.
    for (unsigned id : {201u, 202u, 203u, 211u})
        EXPECT_EQ(frame.PaneWindow(id)->features(), QDockWidget::NoDockWidgetFeatures) << id;
    EXPECT_FALSE(frame.MainToolBar()->isMovable());
    // Unlocks the same window in place. Unlocking must not hand out every feature alike: the
    // folder pane may float again but stays without a close button, while the status pane gets its
    // own back.
    frame.LockLayout(false);
    EXPECT_TRUE(frame.PaneWindow(CMainFrame::kStatus)->features().testFlag(QDockWidget::DockWidgetClosable));
    EXPECT_TRUE(frame.PaneWindow(CMainFrame::kFolders)->features().testFlag(QDockWidget::DockWidgetFloatable));
    EXPECT_FALSE(frame.PaneWindow(CMainFrame::kFolders)->features().testFlag(QDockWidget::DockWidgetClosable));
    EXPECT_TRUE(frame.MainToolBar()->isMovable());
}

TEST_F(MainFrame, ThemesOutsideTheRangeAreTheDefault) {
    // One value below the range, one above it and the default itself. A window is built for each,
    // since the setting is written just before the constructor; all three must end with the
    // palette of index 0.
    for (int index : {-1, 12, 0}) {
        tsm::desktop::profile::WriteInt("Settings", "colorTheme", index);
        CMainFrame frame(stopped);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), CColorTheme::Palette(0).color(QPalette::Window))
            << index;
        EXPECT_EQ(QApplication::style()->name().toStdString(), "fusion");
    }
    // Guards the loop above: if all themes had the same window colour, comparing with palette 0
    // would hold for any index and prove nothing.
    EXPECT_NE(CColorTheme::Palette(3).color(QPalette::Window), CColorTheme::Palette(0).color(QPalette::Window));
}

TEST(StatusPaneTexts, CountsInTwoLocales) {
    EnsureApplication();
    using Counts = CStatusPaneTexts::FolderCounts;
    const QLocale english(QLocale::English, QLocale::UnitedStates), german(QLocale::German, QLocale::Germany);
    struct Case {
        std::optional<Counts> counts;
        QLocale locale;
        const char* text;
    };
    // No value means the counts are not known yet, which must not read as an empty folder, so
    // nullopt and {0, 0} have different texts. A zero part is left out: {0, 5} gives only the
    // files. Group separators follow the locale, 1,234 against 1.234. The C locale omits them by
    // default in Qt, yet 1,000 is expected there too.
    const Case cases[] = {
        {std::nullopt, english, "Loading..."},
        {Counts{0, 0}, english, "&lt;empty&gt;"},
        {Counts{2, 1234}, english, "Folders: <b>2</b>, Files: <b>1,234</b>"},
        {Counts{2, 1234}, german, "Folders: <b>2</b>, Files: <b>1.234</b>"},
        {Counts{0, 5}, english, "Files: <b>5</b>"},
        {Counts{3, 0}, english, "Folders: <b>3</b>"},
        {Counts{1000, 0}, QLocale::c(), "Folders: <b>1,000</b>"},
    };
    for (const Case& c : cases) EXPECT_EQ(CStatusPaneTexts::Counts(c.counts, c.locale).toStdString(), c.text);
    // The argument goes into rich text, so its angle brackets must come out as entities; otherwise
    // "<a>" would be taken for a tag. The trailing space is part of the expected result.
    EXPECT_EQ(CStatusPaneTexts::Brand("<a>").toStdString(),
              "<b><span style='color:#365f91'>Tesmarin Media</span></b> <span style='color:#888888'>&lt;a&gt;</span> ");
}

TEST_F(MainFrame, CountsPaneFollowsTheSelectedFolder) {
    CMainFrame frame(stopped);
    auto* pane = frame.findChild<QLabel*>("pane105");
    // Before a count is given the pane shows the text for unknown counts. The entity in the second
    // check is the label's raw text, which the label renders as rich text.
    EXPECT_EQ(pane->text().toStdString(), "Loading...");
    frame.SetSelectedFolderCounts(CStatusPaneTexts::FolderCounts{0, 0});
    EXPECT_EQ(pane->text().toStdString(), "&lt;empty&gt;");
}

TEST(ServerButton, FollowsTheServiceStateAndLaysOutOnlyOnAChange) {
    CServerButtonState button;
    struct Step {
        int state;
        unsigned command;
        bool changed;
    };
    // The steps run on one object, so the order matters: "changed" compares with the step before.
    // State 1 offers Start and 4 offers Stop, while 2, 3 and -1 all show the pending command.
    // Going from -1 to 3 is therefore no change although the state differs, and the very first
    // Show counts as one.
    const Step steps[] = {{1, CommandId::kStartServer, true},    {1, CommandId::kStartServer, false},
                          {2, CommandId::kServerPending, true},  {4, CommandId::kStopServer, true},
                          {-1, CommandId::kServerPending, true}, {3, CommandId::kServerPending, false}};
    for (const Step& step : steps) {
        EXPECT_EQ(button.Show(step.state), step.changed) << step.state;
        EXPECT_EQ(button.Command(), step.command) << step.state;
    }
    EXPECT_EQ(CServerButtonState::CaptionFor(4), 605u);
}

// No timer finds out whether a command can run: a change of the state a rule
// follows asks for one refresh pass, run once the event at hand is handled.
TEST_F(MainFrame, EntriesFollowTheirStateWithinOneEventLoopPass) {
    // Declared before the window because the query holds a reference to it and must not outlive
    // it. Atomic, so that the test can store a new state while the query reads it, whichever
    // thread asks.
    std::atomic<int> state{1};
    CMainFrame frame({.serviceQuery = [&] { return state.load(); }});
    // The poller's first answer and each later change are its only notices.
    QSignalSpy changed(frame.findChild<CServiceStatePoller*>(), &CServiceStatePoller::StateChanged);
    QAction* button = frame.Action(CommandId::kServerButton);
    QAction* start = frame.Action(CommandId::kStartServer);
    QAction* stop = frame.Action(CommandId::kStopServer);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !changed.isEmpty(); }, 60000));
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return button->data().toUInt() == CommandId::kStartServer; }, 60000));
    EXPECT_EQ(button->text().toStdString(), "Start Server");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    // Taken once the button has settled on Start, so that the layouts of the start-up do not count
    // towards the single one expected after the change.
    const int layouts = frame.ToolBarLayouts();

    state = 4;
    // wait() returns at the next signal after the state was stored. Nothing in the test asks for a
    // refresh: the change has to arrive through the poller.
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_EQ(changed.takeFirst().at(0).toInt(), 4);
    EXPECT_EQ(button->data().toUInt(), CommandId::kStopServer) << "the button follows the notice itself";
    // Read before the events are processed. The pass may already have run while the spy was
    // waiting, so the check below allows zero or one further pass and not exactly one. The toolbar
    // layout, in contrast, must have happened exactly once.
    const int passes = frame.Router().RefreshPasses();
    QCoreApplication::processEvents();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_EQ(frame.ToolBarLayouts(), layouts + 1);
    EXPECT_LE(frame.Router().RefreshPasses(), passes + 1);

    // A pane closed, then the status bar hidden: their entries follow.
    frame.show();
    QDockWidget* status = frame.PaneWindow(CMainFrame::kStatus);
    ASSERT_TRUE(ProcessEventsUntil([&] { return status->isVisible(); }, 60000));
    // Brings the entries up to date now, so that the tick is known to be set before the pane is
    // closed. After that only processEvents is called, and the change must come from the window's
    // own request.
    frame.Router().RefreshNow();
    QAction* statusEntry = frame.Action(CommandId::kShowStatus);
    ASSERT_TRUE(statusEntry->isChecked());
    status->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(statusEntry->isChecked()) << "the pane's own notice";
    frame.Router().Run(CommandId::kShowStatusBar);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame.Action(CommandId::kShowStatusBar)->isChecked()) << "a command that ran";

    // The focus moving: a rule that follows it is applied as it moves.
    frame.Router().Add(40000, 741, {}, [&frame](CmdUI& ui) { ui.enabled = frame.QuickFilter()->hasFocus(); });
    QAction* followsFocus = frame.Action(40000);
    frame.Router().RefreshNow();
    // Focus is given only inside an active window, and to a visible widget, so both are waited for
    // before setFocus is used.
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame.isActiveWindow(); }, 60000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame.QuickFilter()->isVisible(); }, 60000));
    // Moves the focus away first, so that giving it to the Quick Filter is a real change. The test
    // then goes back once more, because a rule that is only ever switched on would pass the first
    // half.
    frame.MediaView()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(followsFocus->isEnabled());
    frame.QuickFilter()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(followsFocus->isEnabled());
    frame.MediaView()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(followsFocus->isEnabled());
}

// Every command the menu data name is one object in the router, and every object is
// shown by a menu, a toolbar button or a key. The lists' items (languages, ratings,
// renderers) are entries a list makes as it opens: they run their commands by id. Stop,
// Resume and Unmute are the second states of the Play, Pause and Mute entries, which run
// the command they show. Each command has its prompt.
TEST_F(MainFrame, EachCommandOfTheMenuDataIsOneObjectWithAnEntry) {
    std::set<unsigned> named;
    std::function<void(const std::vector<MenuEntry>&)> collect = [&](const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& entry : entries) {
            // Only plain commands are collected; separators and list placeholders name none. The
            // children are visited for every entry, which does nothing for those without any.
            if (entry.kind == MenuEntry::Kind::Command) named.insert(entry.commandId);
            collect(entry.children);
        }
    };
    for (const auto* menu : {&MenuResources::MainMenu(), &MenuResources::TrayMenu(), &MenuResources::AddMenu(),
                             &MenuResources::PlayToMenu(), &MenuResources::ListMenu()})
        collect(*menu);
    for (unsigned menuId : {MenuId::kPlaylistFolderMenu, MenuId::kDiskFolderMenu, MenuId::kCriteriaFolderMenu})
        collect(CFolderTreeMenus::Entries(menuId));
    // The toolbar data marks a separator with id 0, and the Quick Filter is an edit field and no
    // command, so neither needs an object in the router.
    for (const ToolBarEntry& entry : MenuResources::MainToolBar())
        if (entry.commandId != 0 && entry.commandId != MenuResources::kQuickFilter) named.insert(entry.commandId);
    for (const Accelerator& accelerator : MenuResources::Accelerators()) named.insert(accelerator.commandId);
    // Items that a list creates itself and the menu data do not name. kNoRating is outside the
    // range on purpose of the strict comparison: it counts as having an entry only if the menu
    // data name it.
    const auto listItem = [](unsigned id) {
        return (id >= CommandId::kFirstLanguage && id <= CommandId::kLastLanguage) ||
               (id > CommandId::kNoRating && id <= CommandId::kLastRating) || id == CommandId::kRendererList;
    };
    const std::set<unsigned> secondStates = {CommandId::kStopPlayback, CommandId::kResumePlayback, CommandId::kUnmute};
    // The second states are excused from having an entry only because these three show them, so
    // the excuse is void if one of the three is missing from the data.
    for (unsigned id : {CommandId::kStartPlayback, CommandId::kPausePlayback, CommandId::kMute})
        ASSERT_EQ(named.count(id), 1u) << id;

    CMainFrame frame(stopped);
    const CCommandRouter& router = frame.Router();
    // First direction: whatever the data name must be found in the router. The loop after it goes
    // the other way and finds objects that no menu, button or key would ever reach.
    for (unsigned id : named) {
        ASSERT_NE(router.Find(id), nullptr) << id << " has no object";
        // Its prompt is what the status bar says while the entry is under the pointer.
        EXPECT_FALSE(router.Find(id)->Action()->statusTip().isEmpty()) << id << " has no prompt";
    }
    for (unsigned id : router.Ids())
        EXPECT_TRUE(named.count(id) != 0 || listItem(id) || secondStates.count(id) != 0) << id << " has no entry";
    EXPECT_EQ(router.Find(CommandId::kShowFolders), nullptr) << "the folder pane cannot be closed";
    EXPECT_EQ(router.Find(CommandId::kAddCapturedStream), nullptr);

    // Every entry of the window's menus and toolbar is an entry of its command's object.
    QList<QAction*> entries = frame.MainToolBar()->actions();
    for (QMenu* menu : frame.findChildren<QMenu*>()) entries += menu->actions();
    int checked = 0;
    // Leaves out what is no command's entry: separators, sub-menus, placeholders, list items and
    // the filter field. For the rest, IdOf leads from the action to its command, and Binds
    // confirms that the command knows this very action and does not merely share its id.
    for (QAction* entry : entries) {
        const unsigned shown = entry->data().toUInt();
        if (entry->isSeparator() || entry->menu() || entry->objectName().startsWith("list") || listItem(shown) ||
            entry->objectName() == QString("command%1").arg(MenuResources::kQuickFilter))
            continue;
        const CCommand* command = router.Find(CCommand::IdOf(entry));
        ASSERT_NE(command, nullptr) << entry->text().toStdString() << " is no command's entry";
        EXPECT_TRUE(command->Binds(entry)) << command->Id();
        ++checked;
    }
    // Keeps the loop honest: if its conditions skipped nearly everything, it would pass without
    // having looked at anything. With 101 named commands, at least 51 entries must have been
    // checked.
    EXPECT_GT(checked, static_cast<int>(named.size()) / 2);
}

TEST(CommandRouter, OneObjectPerIdAndChangesGatheredIntoOnePass) {
    tsm::test::EnsureApplication();
    QObject window;
    CCommandRouter router(&window);
    bool open = false;
    int runs = 0;
    // The action flips a flag and the rule reports it as the tick, so the tick shows whether a
    // refresh pass has run since the command did.
    CCommand& command = router.Add(
        CommandId::kAbout, 40099,
        [&] {
            ++runs;
            open = !open;
        },
        [&](CmdUI& ui) { ui.checked = open; });
    // A second Add for the same id is refused with an exception. The next line shows that the
    // failed attempt leaves the list of ids as it was.
    EXPECT_THROW(router.Add(CommandId::kAbout, 40099, {}), std::logic_error);
    EXPECT_EQ(router.Ids(), std::vector<unsigned>{CommandId::kAbout});
    // A second entry with a text of its own, bound to the same command: triggering it runs the one
    // action, and a pass updates its tick along with the main entry's.
    QAction* second = command.EntryWithText(40099, &window);
    EXPECT_TRUE(command.Binds(second));
    EXPECT_EQ(CCommand::IdOf(second), CommandId::kAbout);
    router.RefreshNow();
    EXPECT_FALSE(command.Action()->isChecked());
    const int passes = router.RefreshPasses();
    // Three requests for a pass come together here, one from the command that ran and two from the
    // RefreshSoon calls. The counter must rise by exactly one once events are processed, and until
    // then the tick stays old although the flag has already changed.
    second->trigger();  // a command that ran asks for a pass itself
    EXPECT_EQ(runs, 1);
    router.RefreshSoon();
    router.RefreshSoon();
    EXPECT_FALSE(command.Action()->isChecked()) << "not before the event at hand is handled";
    QCoreApplication::processEvents();
    EXPECT_EQ(router.RefreshPasses(), passes + 1);
    EXPECT_TRUE(command.Action()->isChecked());
    EXPECT_TRUE(second->isChecked());
}

TEST_F(MainFrame, WithoutATrayTheWindowStaysReachable) {
    tsm::desktop::profile::WriteInt("Settings", "minimizeToSystemTray", 1);
    // Started before the window is built, because the message is logged in the constructor and
    // would otherwise be missed.
    tsm::log::Capture log;
    CMainFrame frame(stopped);
    EXPECT_EQ(log.Count(600, "Failed to create tray icon"), 1);
    frame.show();
    // Without a tray icon nothing could bring a hidden window back, so the request must leave it
    // unhidden even though the setting asks for the tray.
    frame.MinimizeToTray();
    EXPECT_FALSE(frame.isHidden());
}

TEST_F(MainFrame, RendererPopupListsTheRenderersOfTheMoment) {
    CMainFrame frame(stopped);
    // No value stands for a missing controller, an empty vector for a controller that lists
    // nobody; both lead to the same line. The source reads this variable by reference, so each
    // assignment below takes effect at the next opening.
    std::optional<std::vector<RendererName>> renderers;
    frame.SetRendererSource([&] { return renderers; });
    // The renderer entries are the entries of the media list's Play To Device, each with its
    // renderer's place (the end-to-end renderer tests play through them).
    ASSERT_NE(frame.Router().Find(CommandId::kRendererList), nullptr);
    QMenu* playTo = frame.Action(CommandId::kPlayToDropDown)->menu();
    // Each entry by the renderer place it plays on (0: no place), and whether any is enabled.
    bool anyEnabled = false;
    // Emits aboutToShow by hand, which makes the popup refill itself without being put on the
    // screen. Hidden actions are passed over, and an entry whose id lies outside the renderer
    // range is reported as 0.
    auto open = [&] {
        emit playTo->aboutToShow();
        std::vector<std::pair<unsigned, std::string>> shown;
        anyEnabled = false;
        for (QAction* action : playTo->actions()) {
            if (!action->isVisible()) continue;
            const unsigned id = action->data().toUInt();
            const bool place = id >= CommandId::kFirstRenderer && id <= CommandId::kLastRenderer;
            shown.emplace_back(place ? id : 0, action->text().toStdString());
            anyEnabled = anyEnabled || action->isEnabled();
        }
        return shown;
    };
    using Shown = std::vector<std::pair<unsigned, std::string>>;
    EXPECT_EQ(open(), (Shown{{0, "No Renderer Devices Found!"}})) << "no controller: 209";
    EXPECT_FALSE(anyEnabled);
    // The ampersand comes back doubled because a single one marks the shortcut letter in Qt menu
    // texts. A renderer without an address gets no brackets at all.
    renderers = std::vector<RendererName>{{"A&B", "192.168.0.2"}, {"Kitchen", ""}};
    open();
    // The names isolated, so that a right-to-left one cannot reorder the address after it.
    EXPECT_EQ(open(), (Shown{{CommandId::kFirstRenderer, "\u2068A&&B\u2069 (192.168.0.2)"},
                             {CommandId::kFirstRenderer + 1, "\u2068Kitchen\u2069"}}))
        << "twice opened, listed once";
    EXPECT_FALSE(anyEnabled) << "no file selected in the list: nothing to play";
    // One renderer more than there are places. The entry at index 29 is the thirtieth and has id
    // 239, the last one expected to carry a place; the thirty-first only shows "..." and plays on
    // nothing.
    renderers->assign(31, RendererName{"TV", ""});
    const Shown many = open();
    ASSERT_EQ(many.size(), 31u);
    EXPECT_EQ(many[29].first, 239u);
    EXPECT_EQ(many[30], (std::pair<unsigned, std::string>{0, "..."}));
    renderers->clear();
    EXPECT_EQ(open(), (Shown{{0, "No Renderer Devices Found!"}}));
}

TEST_F(MainFrame, PlayToDeviceShowsEveryRenderersAddressWhateverItsNamePads) {
    CMainFrame frame(stopped);
    // Built by a lambda called on the spot, because repeating a string of several bytes has no
    // std::string constructor. The 230 wide spaces would push whatever follows them far to the
    // right.
    const std::string em = "\u2003", emSpaces = [&] {
        std::string run;
        for (int i = 0; i < 230; ++i) run += em;
        return run;
    }();
    // A renderer named as another's entry reads, padded so that its own address would
    // fall off the popup's edge; one padded with invisible characters; one too wide to
    // show whole (W is the widest letter).
    const std::vector<RendererName> shown = {
        {"REALRENDER2", "10.88.0.3"},
        {"REALRENDER2 (10.88.0.3)" + emSpaces, "10.88.0.9"},
        {"Living\u200B\u200B\u2800\u00A0\u202E\u3164\u2066Room\u200D\u2069", "10.88.0.10"},
        {std::string(255, 'W'), "10.88.0.11"}};
    frame.SetRendererSource([&] { return std::optional<std::vector<RendererName>>(shown); });
    QMenu* playTo = frame.Action(CommandId::kPlayToDropDown)->menu();
    emit playTo->aboutToShow();
    std::vector<std::string> texts;
    for (QAction* action : playTo->actions())
        if (action->isVisible()) texts.push_back(action->text().toStdString());
    ASSERT_EQ(texts.size(), 4u);
    // The padding at the end of the name is gone and the renderer's own address follows behind the
    // closing isolate, so the entry still differs from the real one, which ends in 10.88.0.3.
    EXPECT_EQ(texts[1], "\u2068REALRENDER2 (10.88.0.3)\u2069 (10.88.0.9)");
    // The run of invisible characters between the words shrinks to one plain space, and those at
    // the end vanish.
    EXPECT_EQ(texts[2], "\u2068Living Room\u2069 (10.88.0.10)");
    const QFontMetrics metrics(playTo->font());
    // The width, in this font, that a name may take. The address is not part of it and comes on
    // top.
    const int room = CControlRendererList::NameRoom(playTo->font());
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::string address = " (" + shown[i].host + ")";
        // Both sizes are unsigned, so without this check a text shorter than its address would
        // wrap around in the substr below.
        ASSERT_GE(texts[i].size(), address.size());
        EXPECT_EQ(texts[i].substr(texts[i].size() - address.size()), address) << texts[i];
        // Bounds the whole entry by the room for the name plus the width of the isolates and the
        // address. A long name has to give way while the address keeps its full length.
        EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(texts[i])),
                  room + metrics.horizontalAdvance(QString::fromStdString("\u2068\u2069" + address)))
            << texts[i];
    }
    // The ellipsis stands inside the isolate, before its closing mark, so it belongs to the name;
    // the address after it is complete.
    EXPECT_NE(texts[3].find("\u2026\u2069 (10.88.0.11)"), std::string::npos) << "shortened, and says so";
}

TEST_F(MainFrame, RatingPopupShowsTheNamesOfTheMoment) {
    CMainFrame frame(stopped);
    QMenu* ratings = nullptr;
    // Index 3 is the Actions popup, as the order in the first test fixes it. The sub-menu is found
    // by its text.
    for (QAction* action : frame.menuBar()->actions()[3]->menu()->actions())
        if (action->menu() && action->text() == "MPAA Rating") ratings = action->menu();
    ASSERT_NE(ratings, nullptr);
    auto open = [&] {
        emit ratings->aboutToShow();
        std::vector<std::pair<unsigned, std::string>> shown;
        for (QAction* action : ratings->actions())
            if (action->isVisible() && !action->isSeparator())
                shown.emplace_back(action->data().toUInt(), action->text().toStdString());
        return shown;
    };
    // The first set lacks level 3 and is opened once, its result unused. The second opening must
    // then show the added name, which a popup filled only once could not do. Each entry's id is
    // kNoRating plus the level, so level 3 is kNoRating + 3.
    CDBFuncs::SetParentalRatingNames({{1, "G"}, {2, "PG"}, {4, "R"}, {5, "NC-17"}, {6, "X"}, {7, "Adults"}});
    open();
    CDBFuncs::SetParentalRatingNames(
        {{1, "G"}, {2, "PG"}, {3, "PG-13 & up"}, {4, "R"}, {5, "NC-17"}, {6, "X"}, {7, "Adults"}});
    using Shown = std::vector<std::pair<unsigned, std::string>>;
    EXPECT_EQ(open(), (Shown{{CommandId::kNoRating, "No Rating"},
                             {CommandId::kNoRating + 1, "G"},
                             {CommandId::kNoRating + 2, "PG"},
                             {CommandId::kNoRating + 3, "PG-13 && up"},
                             {CommandId::kNoRating + 4, "R"},
                             {CommandId::kNoRating + 5, "NC-17"},
                             {CommandId::kNoRating + 6, "X"},
                             {CommandId::kLastRating, "Adults"}}));
    CDBFuncs::SetParentalRatingNames({});
    // With no names at all, the entry of the last level remains with an empty text, so the ids
    // stay tied to their levels.
    EXPECT_EQ(open().back(), (std::pair<unsigned, std::string>{CommandId::kLastRating, ""}))
        << "a level without a name keeps its entry";
}

TEST_F(MainFrame, RemotePlayerStateEntriesShowTheirFirstStateAndNeedARenderer) {
    // How they follow a renderer's state: PlayerPaneTest, over a scripted renderer.
    CMainFrame frame(stopped);
    // Index 6 is the Remote Player popup, and Start Playback is its fourth command, which the
    // check at index 3 confirms.
    QMenu* player = frame.menuBar()->actions()[6]->menu();
    QAction* play = frame.Action(CommandId::kStartPlayback);
    QAction* pause = frame.Action(CommandId::kPausePlayback);
    QAction* mute = frame.Action(CommandId::kMute);
    EXPECT_EQ(CommandsOf(player)[3], CommandId::kStartPlayback);
    EXPECT_EQ(play->text().toStdString(), "Play") << "shown at once in its first state";
    emit player->aboutToShow();
    // Joined with "or" inside one EXPECT_FALSE, so a single enabled entry among the three is
    // enough to fail.
    EXPECT_FALSE(play->isEnabled() || pause->isEnabled() || mute->isEnabled()) << "no renderer listed";
}

TEST_F(MainFrame, MinimizeOnCloseKeepsTheProgramUntilTheTraysExit) {
    QSettings settings("Quendral", "Tesmarin Media");
    tsm::desktop::profile::WriteInt("Settings", "minimizeOnClose", 1);
    {
        CMainFrame frame(stopped);
        frame.show();
        // QWidget::close returns false when the window declined the close event, which is how the
        // close box behaves under this setting.
        EXPECT_FALSE(frame.close()) << "the close box";
        frame.Router().Run(CommandId::kFileExit);
        ASSERT_TRUE(ProcessEventsUntil([&] { return frame.isMinimized(); }, 60000));
        // Qt counts a minimised window as visible, so the two checks together tell minimised from
        // hidden.
        EXPECT_TRUE(frame.isVisible());
        EXPECT_FALSE(settings.contains("Settings/mainFrame")) << "nothing ended, nothing saved";
        // Arms the update timer. Without it the last check of this block would find an idle timer
        // whether or not the exit stops it.
        frame.InitialPopulate();
        frame.Router().Run(CommandId::kExitProgram);
        EXPECT_FALSE(frame.isVisible());
        EXPECT_TRUE(settings.contains("Settings/mainFrame"));
        EXPECT_FALSE(frame.UpdateCheckTimer()->isActive());
    }
    // Removes the minimizeOnClose setting and the layout just saved. The second window therefore
    // starts from the defaults, and the key found at the end can only be its own.
    settings.clear();
    CMainFrame frame(stopped);
    frame.show();
    frame.Router().Run(CommandId::kFileExit);
    EXPECT_FALSE(frame.isVisible()) << "without minimizeOnClose File > Exit ends the program";
    EXPECT_TRUE(settings.contains("Settings/mainFrame"));
}

TEST_F(MainFrame, UpdateCheckAfterTheFirstFillThenTwiceADayAndTheNewsPageLater) {
    CMainFrame frame(stopped);
    std::vector<bool> checks;
    // Replaces the real check by one that records its argument, so nothing goes out to a network
    // and the silent flag can be compared.
    frame.SetUpdateCheck([&](bool silent) { checks.push_back(silent); });
    QTimer* update = frame.UpdateCheckTimer();
    EXPECT_FALSE(update->isActive()) << "armed by the first fill only";
    ASSERT_TRUE(frame.InitialPopulate());
    EXPECT_TRUE(update->isActive());
    EXPECT_EQ(update->interval(), 5000);
    // Restarts the timer with 1 ms in place of the 5 seconds checked above. This also overwrites
    // the interval, so the 43,200,000 ms found afterwards, twelve hours, must have been set when
    // the timer fired.
    update->start(1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !checks.empty(); }, 60000));
    EXPECT_EQ(checks, std::vector<bool>{true}) << "silent";
    EXPECT_TRUE(update->isActive());
    EXPECT_EQ(update->interval(), 43200 * 1000);
    // The setting is read anew at each fill: a second InitialPopulate with the check switched off
    // has to stop a timer that is already running.
    tsm::desktop::profile::WriteInt("Settings", "checkForUpdates", 0);
    frame.InitialPopulate();
    EXPECT_FALSE(update->isActive());

    auto& dialogs = tsm::test::ScriptedDialogService::Install();
    tsm::log::Capture log;
    // Shortens the 2 second delay to 1 ms after checking it, then processes events until the timer
    // is no longer active, so each address is dealt with before the next is stored.
    auto newsPage = [&] {
        frame.ShowNewsPageLater();
        EXPECT_EQ(frame.NewsPageTimer()->interval(), 2000);
        frame.NewsPageTimer()->start(1);
        ProcessEventsUntil([&] { return !frame.NewsPageTimer()->isActive(); }, 2000);
    };
    QSettings settings("Quendral", "Tesmarin Media");
    // The empty address and the file address each log one error, which makes the two counted
    // below. Only the https address reaches the dialog service's list of opened pages.
    for (const char* address : {"", "file:///etc/passwd", "https://192.168.0.9/news"}) {
        settings.setValue("Settings/newsPageAddress", address);
        newsPage();
    }
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Execution error: 2"), 2) << "no web address, nothing opened";
    EXPECT_EQ(dialogs.opened, std::vector<std::string>{"https://192.168.0.9/news"});
    // Comes after the last use of the scripted dialogs. The service is set through a static call
    // and not owned by the window, so it is taken out here and not left for later tests.
    CDialogService::Install(nullptr);
}

TEST(CommandRouter, ACommandNobodyAddedIsDisabledAndRunsNothing) {
    tsm::test::EnsureApplication();
    QObject window;
    CCommandRouter router(&window);
    int runs = 0;
    // The rule sets only the tick and leaves "enabled" alone, so the check below shows that an
    // added command is enabled unless its rule says otherwise.
    router.Add(
        CommandId::kFileExit, 57665, [&] { ++runs; }, [](CmdUI& ui) { ui.checked = true; });
    EXPECT_FALSE(router.Update(CommandId::kEditDevice).enabled);
    // Run reports whether a command was found and run; an unknown id gives false instead of
    // failing, and the counter at the end shows that nothing else ran in its place.
    EXPECT_FALSE(router.Run(CommandId::kEditDevice));
    EXPECT_TRUE(router.Update(CommandId::kFileExit).enabled);
    // The tick is optional, since not every command has one. Dereferencing it is valid here
    // because the rule above always sets it.
    EXPECT_TRUE(*router.Update(CommandId::kFileExit).checked);
    EXPECT_TRUE(router.Run(CommandId::kFileExit));
    EXPECT_EQ(runs, 1);
}

}  // namespace
