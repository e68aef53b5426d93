#pragma once
// The main window: the menu bar and the Main toolbar built from the menu data,
// the status bar with its message, counts and brand panes, the four docking panes
// (folders, status, devices, remote player), the tray icon, the colour theme and
// the layout lock. Every entry is the entry of a command object in the router; a
// command's rule is applied as its menu opens and once after each change of a
// state the rules follow (focus, panes, service, selection). It takes the
// registered messages posted to it and keeps its placement ("Settings/mainFrame",
// 44 bytes) and its bars and panes ("TSMBars", "TSMLayout").

#include <QMainWindow>
#include <map>
#include <memory>

#include "desktop/App/MainWindow.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/RendererListEntries.h"
#include "desktop/Devices/TesmarinMediaDevicesView.h"
#include "desktop/Library/LibraryFolderCommands.h"
#include "desktop/MainFrame/StatusPaneTexts.h"
#include "desktop/MainFrame/UpdateCheck.h"
#include "desktop/Options/ServerVerbLauncher.h"
#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"

class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class CTesmarinMediaTreeView;
class CTesmarinMediaView;
class CFolderTreeCommands;
class CMediaListCommands;
class CMediaListPlayCommands;
class CLibraryCommands;
class CFolderTreeDrag;
class CQuickFilterEdit;
class CServiceStatePoller;
class CTrayIcon;
class CLanguageSupport;
class CControlServer;
class CTesmarinMediaPlayerFrame;
class CMainFrameCommands;
class CTesmarinMediaApp;
struct MenuEntry;

class CMainFrame : public QMainWindow, public IMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "Tesmarin Media Main Window";
    // The main window's page of the help.
    static constexpr int kHelpTopic = 19;
    enum Pane : unsigned { kFolders = 201, kStatus = 202, kDevices = 203, kRemotePlayer = 211 };

    // What the window takes from its surroundings; the program's window takes the
    // defaults. Every member has an initializer: a caller names only what it changes.
    struct Environment {
        // The service's state (1 stopped, 4 running, -1 unknown ...); none: the service manager's answer.
        std::function<int()> serviceQuery{};
        // Sends the server program a verb; none: the server program beside this one.
        tsm::options::ServerVerbLauncher launcher{};
        // The library threads the commands hand work to; none: the application's.
        std::function<CLibraryThreads()> libraryThreads{};
        // Delete Transcoded Files: the pause between tries of a busy copy and the
        // deletion of one copy (0 or an error number); none: the remover's own.
        std::function<void()> deletePause{};
        std::function<int(const std::string&)> deleteCopy{};
        CUpdateCheck::Sources updateCheck{};
        // What the remote-player pane reaches of the application; none: the program's.
        std::function<CTesmarinMediaPlayerDevicesView::Hooks()> playerHooks{};
    };

    CMainFrame();
    explicit CMainFrame(Environment environment);
    ~CMainFrame() override;

    // What main hands the application object to make the program's window.
    static MainWindowFactory Factory();
    static MainWindowFactory Factory(Environment environment);
    const Environment& GetEnvironment() const { return m_Environment; }
    // The application's window as this class (null while it has none).
    static CMainFrame* Of(const CTesmarinMediaApp& app);

    QWidget* Widget() override { return this; }
    // The window handle worker threads post to.
    void* Handle() const override { return const_cast<CMainFrame*>(this); }
    void* DevicesViewHandle() const override;
    void* PlayerDevicesViewHandle() const override;

    // Fills the folder tree and the devices view; true when both are filled. The
    // periodic update check starts from here.
    bool InitialPopulate() override;
    // Applies the saved placement (hidden when asked); false when none was applied.
    bool LoadPlacement(bool hidden) override;
    // Writes placement, bars and panes, unless the layout was reset meanwhile.
    void SavePlacement() override;
    // "Reset Layout" in the options: this run writes no placement or layout at exit.
    void SkipSaveState() { m_SkipSaveState = true; }
    void SetSkipSaveState(bool skip) { m_SkipSaveState = skip; }
    // The service's state as last polled (1 stopped, 4 running, -1 unknown ...).
    int ServiceState() const;
    // Shows the tray icon when "alwaysShowTrayIcon" is on (made first when needed), else hides it.
    void ApplyTrayIconSetting();
    // The library's default folders take their names in the interface language.
    void ApplyDefaultFolderNames();
    CMainFrameCommands& Commands() const { return *m_Commands; }
    // File > Exit and the close box: minimises when "minimizeOnClose" is on, else ends the program.
    void OnFileExit();
    // The tray's Exit: stops the timers, saves the window, stops the program's services and closes.
    void OnExitProgram();
    // The update check (silent from the periodic timer); the check itself is installed
    // by whoever provides it, until then nothing is checked.
    using UpdateCheck = std::function<void(bool silent)>;
    void SetUpdateCheck(UpdateCheck check) { m_UpdateCheck = std::move(check); }
    void CheckForUpdates(bool silent);
    // Opens the forum's news page two seconds from now (after an update-check choice).
    void ShowNewsPageLater();
    static constexpr int kFirstUpdateCheckMs = 5000;
    static constexpr int kUpdateCheckPeriodMs = 43200 * 1000;
    static constexpr int kNewsPageDelayMs = 2000;
    QTimer* UpdateCheckTimer() const { return m_UpdateTimer; }
    QTimer* NewsPageTimer() const { return m_NewsTimer; }
    // Comes to the front for a second instance of the program.
    void Activate() override;

    void SetColorTheme(int index);
    void LockLayout(bool lock);
    bool IsLayoutLocked() const { return m_Locked; }
    // Hides the window behind the tray icon ("minimizeToSystemTray" or "alwaysShowTrayIcon"
    // on); without a tray the window stays where it is.
    void MinimizeToTray() override;
    void RestoreFromTray();

    // The languages of View > Language come from here (none: English alone).
    void SetLanguageSupport(CLanguageSupport* support) override { m_Language = support; }
    // A language entry (kFirstLanguageCommand + index) was chosen: select it and show every text again.
    void OnLanguage(unsigned commandId);
    static constexpr unsigned kFirstLanguageCommand = CommandId::kFirstLanguage;

    // The renderers the media controller knows (nullopt: no controller).
    using RendererSource = std::function<std::optional<std::vector<RendererName>>()>;
    void SetRendererSource(RendererSource source) { m_Renderers = std::move(source); }

    CCommandRouter& Router() { return m_Router; }
    QAction* Action(unsigned commandId) const;
    QDockWidget* PaneWindow(unsigned paneId) const;
    CTesmarinMediaDevicesView* GetDevicesView() const { return m_DevicesView; }
    QToolBar* MainToolBar() const { return m_MainToolBar; }
    QMenu* TrayMenu() const { return m_TrayMenu; }
    // The media list's context menu.
    QMenu* ListMenu() const { return m_ListMenu; }
    // A new context menu of the folder tree for a kind of folder (CFolderTreeMenus), of
    // the commands' own entries as every menu of the window; the caller owns it.
    QMenu* TreeContextMenu(unsigned menuId);
    CQuickFilterEdit* QuickFilter() const { return m_QuickFilter; }
    CTesmarinMediaTreeView* TreeView() const { return m_Tree; }
    CTesmarinMediaView* MediaView() const { return m_List; }
    CFolderTreeCommands* TreeCommands() const { return m_TreeCommands.get(); }
    CMediaListCommands* ListCommands() const { return m_ListCommands.get(); }
    CFolderTreeDrag* TreeDrag() const { return m_TreeDrag; }
    // The selected folder's counts, until the folder tree supplies them.
    void SetSelectedFolderCounts(std::optional<CStatusPaneTexts::FolderCounts> counts);

    int ToolBarLayouts() const;
    CTesmarinMediaPlayerFrame* PlayerFrame() const { return m_PlayerFrame; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The command an entry shows; a menu entry without one is a fault of the program (std::logic_error).
    CCommand& CommandOf(unsigned commandId);
    QAction* MenuEntryOf(QMenu* menu, unsigned commandId, unsigned textId);
    void AddEntries(QMenu* menu, const std::vector<MenuEntry>& entries);
    QMenu* BuildMenu(const std::vector<MenuEntry>& entries, QWidget* parent);
    void UpdateMenu(QMenu* menu);
    void ApplyUpdate(QAction* action, unsigned commandId);
    void BuildMenuBar();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildPanes();
    void EnsureStatusView();
    CTesmarinMediaDevicesView::Hooks DevicesViewHooks();
    void RegisterOwnCommands();
    void ConnectLibraryViews();
    void ConnectRefreshes();
    void FollowLibraryChanges();
    void ShowSelectedFolderCounts();
    void ShowServerState(int state);
    void AddListControl(QMenu* menu, QAction* placeholder, unsigned listId);
    void Retranslate();
    void RunExitSequence();
    void OpenNewsPage();

    const Environment m_Environment;
    CCommandRouter m_Router;
    std::unique_ptr<CMainFrameCommands> m_Commands;
    CTesmarinMediaView* m_List;
    CTesmarinMediaTreeView* m_Tree = nullptr;
    std::unique_ptr<CFolderTreeCommands> m_TreeCommands;
    std::unique_ptr<CMediaListCommands> m_ListCommands;
    std::shared_ptr<CMediaListPlayCommands> m_ListPlay;
    std::unique_ptr<CLibraryCommands> m_LibraryCommands;
    CFolderTreeDrag* m_TreeDrag = nullptr;
    QToolBar* m_MainToolBar = nullptr;
    std::unique_ptr<CControlServer> m_ServerButton;
    CQuickFilterEdit* m_QuickFilter = nullptr;
    QLabel* m_CountsPane = nullptr;
    QLabel* m_BrandPane = nullptr;
    std::optional<CStatusPaneTexts::FolderCounts> m_SelectedCounts;
    std::map<unsigned, QDockWidget*> m_Panes;
    QMenu* m_TrayMenu = nullptr;
    QMenu* m_ListMenu = nullptr;
    std::unique_ptr<CTrayIcon> m_Tray;
    CServiceStatePoller* m_ServiceState = nullptr;
    CLanguageSupport* m_Language = nullptr;
    RendererSource m_Renderers;
    QTimer* m_LibraryWatchTimer = nullptr;
    QTimer* m_TrayTimer = nullptr;
    QTimer* m_UpdateTimer = nullptr;
    QTimer* m_NewsTimer = nullptr;
    UpdateCheck m_UpdateCheck;
    bool m_Exiting = false;
    bool m_SkipSaveState = false;
    bool m_Locked = false;
    bool m_WasMaximized = false;
    CTesmarinMediaDevicesView* m_DevicesView = nullptr;
    CTesmarinMediaPlayerFrame* m_PlayerFrame = nullptr;
    // The receiver of the changes that ask for a refresh; last, so that it goes first:
    // the window's children, deleted after the router, report changes as they go.
    QObject m_RefreshRequests;
};
