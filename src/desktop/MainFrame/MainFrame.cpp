#include "desktop/MainFrame/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidgetAction>
#include <cerrno>
#include <stdexcept>

#include "common/RegisteredMessages.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/ColorTheme.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/DefaultFolderNames.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/LanguageIds.h"
#include "desktop/Base/LanguageSupport.h"
#include "desktop/Base/MenuResources.h"
#include "desktop/Base/MessageBus.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/MsgText.h"
#include "desktop/Base/Profile.h"
#include "desktop/Base/ServerRunState.h"
#include "desktop/Base/StringTable.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Base/WindowPlacement.h"
#include "desktop/Devices/TesmarinMediaDevicesView.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Library/FolderTreeDrag.h"
#include "desktop/Library/FolderTreeMenus.h"
#include "desktop/Library/LibraryCommands.h"
#include "desktop/Library/MediaListCommands.h"
#include "desktop/Library/MediaListPlayCommands.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrameCommands.h"
#include "desktop/MainFrame/MakerAddresses.h"
#include "desktop/MainFrame/QuickFilterEdit.h"
#include "desktop/MainFrame/ServiceStatePoller.h"
#include "desktop/MainFrame/TrayIcon.h"
#include "desktop/Player/PostedRemotePlayerUi.h"
#include "desktop/Player/TesmarinMediaPlayerFrame.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Status/StatusView.h"
#include "desktop/Widgets/AboutDlg.h"
#include "desktop/Widgets/ControlLanguageList.h"
#include "desktop/Widgets/ControlParentalRatings.h"
#include "desktop/Widgets/ControlRendererList.h"
#include "desktop/Widgets/ControlServer.h"
#include "desktop/Widgets/DialogService.h"

namespace {

constexpr const char* kMainFrameSource = "MainFrm";
// The list follows the library while its folder stays selected: looked at once a second.
constexpr int kLibraryWatchMs = 1000;
constexpr int kTrayRefreshMs = 60000;

using tsm::desktop::Text;

int Setting(const char* name, int defaultValue) {
    return tsm::desktop::profile::GetInt("Settings", name, defaultValue);
}

}  // namespace

CMainFrame::CMainFrame() : CMainFrame(Environment()) {}

CMainFrame::CMainFrame(Environment environment)
    : m_Environment(std::move(environment)), m_Router(this), m_List(new CTesmarinMediaView(this)) {
    setObjectName(kObjectName);
    setWindowTitle(Text(57344));
    setDockOptions(AnimatedDocks | AllowTabbedDocks);
    setCentralWidget(m_List);
    // Wide enough for the whole Main toolbar with its captions and the Quick Filter.
    resize(1180, 720);

    std::function<int()> serviceQuery = m_Environment.serviceQuery;
    if (!serviceQuery) serviceQuery = [] { return tsm::desktop::QueryServerRunState(); };
    m_ServiceState = new CServiceStatePoller(std::move(serviceQuery), this);
    // Every command is added before the first entry is built: the entries are the commands' own.
    RegisterOwnCommands();
    m_Commands = std::make_unique<CMainFrameCommands>(*this);
    m_Commands->Register();
    SetUpdateCheck([this](bool silent) { m_Commands->CheckForUpdates(silent); });
    BuildStatusBar();
    BuildPanes();
    ConnectLibraryViews();
    BuildMenuBar();
    BuildToolBar();
    m_ListMenu = BuildMenu(MenuResources::ListMenu(), this);
    m_ListMenu->setObjectName(QString("menu%1").arg(MenuId::kListMenu));
    m_TrayMenu = BuildMenu(MenuResources::TrayMenu(), this);
    m_TrayMenu->setObjectName(QString("menu%1").arg(MenuId::kTrayMenu));
    // The main entries carry the keys: the window holds them so that a key works with every menu closed.
    for (unsigned id : m_Router.Ids()) addAction(m_Router.Find(id)->Action());
    restoreState(tsm::desktop::profile::GetBinary("DockingPaneLayouts", "TSMLayout"));

    m_Tray = std::make_unique<CTrayIcon>(m_TrayMenu, this);
    connect(m_Tray.get(), &CTrayIcon::Activated, this, [this] {
        if (isHidden() || isMinimized())
            RestoreFromTray();
        else
            Activate();
    });
    const bool toTray = Setting("minimizeToSystemTray", 0) != 0;
    const bool alwaysTray = Setting("alwaysShowTrayIcon", 1) != 0;
    if ((toTray || alwaysTray) && m_Tray->Create("CMainFrame::OnCreate", true) && !alwaysTray)
        m_Tray->SetVisible(false);
    // Shows an existing icon again, in case the tray was restarted under it.
    m_TrayTimer = new QTimer(this);
    connect(m_TrayTimer, &QTimer::timeout, this, [this] {
        if (!m_Tray->Exists()) return;
        m_Tray->SetVisible(false);
        m_Tray->SetVisible(true);
    });
    m_TrayTimer->start(kTrayRefreshMs);
    m_UpdateTimer = new QTimer(this);
    m_UpdateTimer->setSingleShot(true);
    connect(m_UpdateTimer, &QTimer::timeout, this, [this] {
        CheckForUpdates(true);
        m_UpdateTimer->start(kUpdateCheckPeriodMs);
    });
    m_NewsTimer = new QTimer(this);
    m_NewsTimer->setSingleShot(true);
    connect(m_NewsTimer, &QTimer::timeout, this, &CMainFrame::OpenNewsPage);

    SetColorTheme(Setting("colorTheme", 0));
    LockLayout(Setting("lockCurrentLayout", 0) != 0);
    installEventFilter(this);

    ConnectRefreshes();
    m_LibraryWatchTimer = new QTimer(this);
    m_LibraryWatchTimer->setObjectName("libraryWatch");
    connect(m_LibraryWatchTimer, &QTimer::timeout, this, &CMainFrame::FollowLibraryChanges);
    m_LibraryWatchTimer->start(kLibraryWatchMs);
    ShowServerState(m_ServiceState->State());
    ShowSelectedFolderCounts();
    m_Router.RefreshNow();
    CMessageBus::Instance().Register(this);
}

MainWindowFactory CMainFrame::Factory() { return Factory(Environment()); }

MainWindowFactory CMainFrame::Factory(Environment environment) {
    return [environment] { return std::make_unique<CMainFrame>(environment); };
}

CMainFrame* CMainFrame::Of(const CTesmarinMediaApp& app) { return dynamic_cast<CMainFrame*>(app.MainWindow()); }

void* CMainFrame::DevicesViewHandle() const { return m_DevicesView ? m_DevicesView->Handle() : nullptr; }
void* CMainFrame::PlayerDevicesViewHandle() const {
    return m_PlayerFrame ? m_PlayerFrame->Devices()->Handle() : nullptr;
}

CMainFrame::~CMainFrame() { CMessageBus::Instance().Unregister(this); }

void CMainFrame::RegisterOwnCommands() {
    const auto add = [this](unsigned id, CCommand::Handler handler, CCommand::Rule rule = {}) {
        return &m_Router.Add(id, CCommand::MenuTextOf(id), std::move(handler), std::move(rule));
    };
    // The drop-down buttons only open their menus; they stay enabled.
    add(CommandId::kAddDropDown, {});
    add(CommandId::kPlayToDropDown, {});
    add(CommandId::kFileExit, [this] { OnFileExit(); });
    add(CommandId::kExitProgram, [this] { OnExitProgram(); });
    add(CommandId::kRestoreWindow, [this] { RestoreFromTray(); });
    add(
        CommandId::kShowStatusBar, [this] { statusBar()->setVisible(statusBar()->isHidden()); },
        [this](CmdUI& ui) { ui.checked = !statusBar()->isHidden(); });
    // The folder pane cannot be closed, so it has no toggle.
    const std::pair<unsigned, unsigned> toggles[] = {{CommandId::kShowStatus, kStatus},
                                                     {CommandId::kShowDevices, kDevices},
                                                     {CommandId::kShowRemotePlayer, kRemotePlayer}};
    for (const auto& [command, pane] : toggles) {
        add(
            command, [this, pane = pane] { m_Panes.at(pane)->toggleViewAction()->trigger(); },
            [this, pane = pane](CmdUI& ui) { ui.checked = m_Panes.at(pane)->toggleViewAction()->isChecked(); });
    }
    // The server button runs what it shows: Start, Stop, or the notice that the service is on its way.
    add(CommandId::kServerButton, [this] {
        const unsigned shown = m_ServerButton ? m_ServerButton->Command() : CommandId::kServerPending;
        if (shown == CommandId::kServerPending)
            m_Commands->OnServerPending();
        else
            m_Router.Run(shown);
    });
    add(CommandId::kAbout, [this] {
        CAboutDlg about(CDBFuncs::GetFileVersion(), QCoreApplication::applicationDirPath(), this);
        about.exec();
    });
    add(CommandId::kHelp, [] { CDialogService::Instance().OpenHelpTopic(kHelpTopic); });
    // The entries View > Language lists run through the router as every entry does
    // (an id the router does not know is disabled); each is named by the list itself.
    constexpr unsigned kLanguagePopupText = 40012;
    for (unsigned id = kFirstLanguageCommand; id <= CommandId::kLastLanguage; ++id)
        m_Router.Add(id, kLanguagePopupText, [this, id] { OnLanguage(id); });
}

CCommand& CMainFrame::CommandOf(unsigned commandId) {
    // Every entry of the menu data is a command some feature added before the menus were built.
    if (CCommand* command = m_Router.Find(commandId)) return *command;
    throw std::logic_error("no command for the menu entry " + std::to_string(commandId));
}

QAction* CMainFrame::MenuEntryOf(QMenu* menu, unsigned commandId, unsigned textId) {
    CCommand& command = CommandOf(commandId);
    if (command.Action()->property("entryTextId").toUInt() == textId) return command.Action();
    // This menu names the command with a text of its own (the list's "Add To Device
    // Queue" where the menu bar says "Add To Playlist"): an entry of the menu's own,
    // running and updated as the command's other entries.
    return command.EntryWithText(textId, menu);
}

QAction* CMainFrame::Action(unsigned commandId) const {
    const CCommand* command = m_Router.Find(commandId);
    return command ? command->Action() : nullptr;
}

void CMainFrame::AddEntries(QMenu* menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
            case MenuEntry::Kind::Separator:
                menu->addSeparator();
                break;
            case MenuEntry::Kind::Popup: {
                QMenu* popup = BuildMenu(entry.children, menu);
                popup->setTitle(Text(entry.textId));
                popup->setProperty("textId", entry.textId);
                menu->addMenu(popup);
                break;
            }
            case MenuEntry::Kind::Command:
                menu->addAction(MenuEntryOf(menu, entry.commandId, entry.textId));
                break;
            case MenuEntry::Kind::List: {
                QAction* placeholder = menu->addAction(Text(entry.textId));
                placeholder->setObjectName(QString("list%1").arg(entry.commandId));
                placeholder->setData(entry.commandId);
                placeholder->setProperty("textId", entry.textId);
                placeholder->setEnabled(false);
                AddListControl(menu, placeholder, entry.commandId);
                break;
            }
        }
    }
}

QMenu* CMainFrame::BuildMenu(const std::vector<MenuEntry>& entries, QWidget* parent) {
    auto* menu = new QMenu(parent);
    AddEntries(menu, entries);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
    return menu;
}

void CMainFrame::UpdateMenu(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->menu() || action->objectName().startsWith("list")) continue;
        if (CCommand* command = m_Router.Find(CCommand::IdOf(action)))
            command->Refresh();
        else
            ApplyUpdate(action, action->data().toUInt());
    }
}

void CMainFrame::ApplyUpdate(QAction* action, unsigned commandId) {
    // A list's entry (a rating, a renderer) takes the rule of the command it names.
    const CmdUI ui = m_Router.Update(commandId);
    action->setEnabled(ui.enabled);
    if (ui.checked) {
        action->setCheckable(true);
        action->setChecked(*ui.checked);
    }
    if (ui.text) action->setText(QString::fromStdString(*ui.text));
}

void CMainFrame::BuildMenuBar() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MenuBar");
    for (const MenuEntry& popup : MenuResources::MainMenu()) {
        QMenu* menu = BuildMenu(popup.children, bar);
        menu->setObjectName(QString("popup%1").arg(popup.textId));
        menu->setTitle(Text(popup.textId));
        menu->setProperty("textId", popup.textId);
        bar->addMenu(menu);
    }
}

void CMainFrame::BuildToolBar() {
    m_MainToolBar = addToolBar(Text(40111));
    m_MainToolBar->setObjectName("TSMMain");
    m_MainToolBar->setIconSize(QSize(16, 16));
    m_MainToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const ToolBarEntry& entry : MenuResources::MainToolBar()) {
        if (entry.commandId == 0) {
            m_MainToolBar->addSeparator();
        } else if (entry.commandId == MenuResources::kQuickFilter) {
            m_QuickFilter = new CQuickFilterEdit(m_MainToolBar);
            auto* host = new QWidgetAction(m_MainToolBar);
            host->setDefaultWidget(m_QuickFilter);
            host->setObjectName(QString("command%1").arg(MenuResources::kQuickFilter));
            m_MainToolBar->addAction(host);
            m_List->AttachQuickFilter(m_QuickFilter);
        } else if (entry.commandId == CommandId::kServerButton) {
            QAction* server = m_Router.Find(CommandId::kServerButton)->Action();
            m_ServerButton = std::make_unique<CControlServer>(server);
            m_MainToolBar->addAction(server);
            ShowServerState(m_ServiceState->State());
        } else {
            QAction* action = CommandOf(entry.commandId).Action();
            action->setIconText(Text(entry.captionId));
            action->setProperty("iconTextId", entry.captionId);
            m_MainToolBar->addAction(action);
            if (entry.dropDownMenu) {
                const auto& items =
                    entry.dropDownMenu == MenuId::kPlayToMenu ? MenuResources::PlayToMenu() : MenuResources::AddMenu();
                QMenu* menu = BuildMenu(items, this);
                menu->setObjectName(QString("menu%1").arg(entry.dropDownMenu));
                action->setMenu(menu);
                if (auto* button = qobject_cast<QToolButton*>(m_MainToolBar->widgetForAction(action)))
                    button->setPopupMode(QToolButton::InstantPopup);
            }
        }
    }
}

void CMainFrame::ShowServerState(int state) {
    if (m_ServerButton) m_ServerButton->UpdateCommand(state);
}

int CMainFrame::ToolBarLayouts() const { return m_ServerButton ? m_ServerButton->Relayouts() : 0; }

void CMainFrame::AddListControl(QMenu* menu, QAction* placeholder, unsigned listId) {
    auto run = [this](unsigned command) { m_Router.Run(command); };
    if (listId == CommandId::kLanguageList) {
        new CControlLanguageList(
            menu, placeholder,
            [this] {
                return m_Language ? m_Language->FindLanguages() : std::vector<uint16_t>{CLanguageIds::kEnglishUS};
            },
            [this] { return m_Language ? m_Language->Current() : CLanguageIds::kEnglishUS; }, run);
    } else if (listId == CommandId::kRatingList) {
        new CControlParentalRatings(menu, placeholder, run);
    } else if (listId == CommandId::kRendererList) {
        new CControlRendererList(
            menu, placeholder, [this] { return m_Renderers ? m_Renderers() : std::nullopt; }, m_Router);
    }
}

void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString& message) {
        if (message.isEmpty()) bar->showMessage(Text(59392));
    });
    bar->showMessage(Text(59392));
    m_CountsPane = new QLabel(bar);
    m_CountsPane->setObjectName("pane105");
    m_CountsPane->setTextFormat(Qt::RichText);
    m_CountsPane->setContentsMargins(0, 0, 30, 0);
    m_BrandPane = new QLabel(bar);
    m_BrandPane->setObjectName("pane106");
    m_BrandPane->setTextFormat(Qt::RichText);
    // The maker's address is a setting; without one the pane shows the name alone.
    m_BrandPane->setText(CStatusPaneTexts::Brand(tsm::desktop::profile::GetString("Settings", "siteAddress", "")));
    bar->addPermanentWidget(m_CountsPane);
    bar->addPermanentWidget(m_BrandPane);
}

void CMainFrame::BuildPanes() {
    auto make = [this](unsigned id, Qt::DockWidgetArea area) {
        auto* pane = new QDockWidget(Text(id), this);
        pane->setObjectName(QString("pane%1").arg(id));
        addDockWidget(area, pane);
        m_Panes[id] = pane;
        return pane;
    };
    // The folder tree, devices and player views are made with the window; the status
    // view waits until its pane is first shown.
    QDockWidget* folders = make(kFolders, Qt::LeftDockWidgetArea);
    m_Tree = new CTesmarinMediaTreeView(folders);
    folders->setWidget(m_Tree);
    QDockWidget* status = make(kStatus, Qt::BottomDockWidgetArea);
    QDockWidget* devices = make(kDevices, Qt::BottomDockWidgetArea);
    m_DevicesView = new CTesmarinMediaDevicesView(DevicesViewHooks(), devices);
    devices->setWidget(m_DevicesView);
    m_DevicesView->Register(m_Router);
    QDockWidget* player = make(kRemotePlayer, Qt::RightDockWidgetArea);
    const CTesmarinMediaPlayerDevicesView::Hooks playerHooks =
        m_Environment.playerHooks ? m_Environment.playerHooks() : CTesmarinMediaPlayerDevicesView::ProgramHooks();
    m_PlayerFrame = new CTesmarinMediaPlayerFrame(playerHooks, player);
    player->setWidget(m_PlayerFrame);
    m_PlayerFrame->Register(m_Router);
    // The renderers' threads show what they report in this window's pane.
    CPostedRemotePlayerUi::Instance().ShowIn(m_PlayerFrame->Devices(), m_PlayerFrame->Queue());
    // The media list's playback commands have a class of their own.
    CMediaListPlayCommands::Hooks playHooks = CMediaListPlayCommands::ProgramHooks();
    playHooks.owner = [this] { return static_cast<QWidget*>(this); };
    CTesmarinMediaPlayerFrame* playerFrame = m_PlayerFrame;
    playHooks.renderers = [playerFrame] { return static_cast<const IRendererSelection*>(playerFrame->Devices()); };
    playHooks.queue = [playerFrame] { return static_cast<IPlayQueuePane*>(playerFrame->Queue()); };
    auto play = std::make_shared<CMediaListPlayCommands>(m_List, std::move(playHooks));
    m_ListPlay = play;
    // Play To Device lists the renderers its entries play on; a test may set its own source.
    if (!m_Renderers) m_Renderers = [play] { return play->RendererNames(); };
    // A double click on a file plays it here or queues it, as the user chose.
    m_List->SetFileAction([play](DoubleClickAction action, long long fileID) { play->OnFileAction(action, fileID); });
    tabifyDockWidget(status, devices);
    status->raise();
    player->hide();
    resizeDocks({folders}, {200}, Qt::Horizontal);
    resizeDocks({status}, {220}, Qt::Vertical);
    // The status view comes to exist the first time its pane is shown, and only once.
    connect(status, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible) EnsureStatusView();
    });
}

CTesmarinMediaDevicesView::Hooks CMainFrame::DevicesViewHooks() {
    CTesmarinMediaDevicesView::Hooks hooks;
    hooks.ctrlPoint = [] { return CTesmarinMediaApp::Get() ? CTesmarinMediaApp::Get()->GetCtrlPoint() : nullptr; };
    hooks.mediaController = [] {
        return CTesmarinMediaApp::Get() ? CTesmarinMediaApp::Get()->GetMediaController() : nullptr;
    };
    hooks.devices = [] { return CTesmarinMediaApp::Get() ? CTesmarinMediaApp::Get()->GetDevices() : nullptr; };
    hooks.owner = [this] { return static_cast<QWidget*>(this); };
    hooks.deletePause = m_Environment.deletePause;
    hooks.deleteCopy = m_Environment.deleteCopy;
    // The player pane is made after this view: looked at when the message comes.
    hooks.playerDevicesChanged = [this] {
        if (m_PlayerFrame) CMessageBus::Instance().Post(m_PlayerFrame->Devices()->Handle(), msgUpdateDevices);
    };
    return hooks;
}

void CMainFrame::EnsureStatusView() {
    QDockWidget* pane = m_Panes.at(kStatus);
    if (pane->widget()) return;
    auto* view = new CStatusView(StatusSources::FromApplication(), pane);
    view->setObjectName("StatusView");
    pane->setWidget(view);
}

QDockWidget* CMainFrame::PaneWindow(unsigned paneId) const {
    const auto found = m_Panes.find(paneId);
    return found == m_Panes.end() ? nullptr : found->second;
}

void CMainFrame::ConnectRefreshes() {
    // A rule follows the focus (tree or list), the panes, the service and the
    // library views' selection: each change asks for one refresh pass.
    const auto refresh = [this] { m_Router.RefreshSoon(); };
    connect(qApp, &QApplication::focusChanged, &m_RefreshRequests, refresh);
    for (const auto& [id, pane] : m_Panes) connect(pane, &QDockWidget::visibilityChanged, &m_RefreshRequests, refresh);
    connect(m_ServiceState, &CServiceStatePoller::StateChanged, &m_RefreshRequests, [this](int state) {
        ShowServerState(state);
        m_Router.RefreshSoon();
    });
    connect(m_Tree->selectionModel(), &QItemSelectionModel::currentChanged, &m_RefreshRequests, [this] {
        // The status bar counts the selected folder's sub-folders and files ("Loading..." without one).
        const CFolderTreeItem* node = m_Tree->GetSelectedFolderItem();
        if (!node || !node->folder) m_SelectedCounts.reset();
        ShowSelectedFolderCounts();
        m_Router.RefreshSoon();
    });
    connect(m_List->selectionModel(), &QItemSelectionModel::selectionChanged, &m_RefreshRequests, refresh);
    QAbstractItemModel* rows = m_List->model();
    connect(rows, &QAbstractItemModel::rowsInserted, &m_RefreshRequests, refresh);
    connect(rows, &QAbstractItemModel::rowsRemoved, &m_RefreshRequests, refresh);
    connect(rows, &QAbstractItemModel::modelReset, &m_RefreshRequests, refresh);
}

void CMainFrame::FollowLibraryChanges() {
    // A dialog opened from the list (File Properties, File Information) works on the
    // list's own rows: filling the list again under it would free the row it edits.
    // The change is still there to be seen once the dialog has closed.
    if (QApplication::activeModalWidget()) return;
    if (!m_Tree->SelectedFolderChangedInLibrary()) return;
    m_Tree->OnRefreshView();
    ShowSelectedFolderCounts();
}

void CMainFrame::ShowSelectedFolderCounts() {
    if (const CFolderTreeItem* node = m_Tree ? m_Tree->GetSelectedFolderItem() : nullptr; node && node->folder)
        m_SelectedCounts = CStatusPaneTexts::FolderCounts{node->folder->ChildFolderCount, node->folder->ChildFileCount};
    m_CountsPane->setText(CStatusPaneTexts::Counts(m_SelectedCounts, QLocale()));
}

void CMainFrame::SetSelectedFolderCounts(std::optional<CStatusPaneTexts::FolderCounts> counts) {
    m_SelectedCounts = counts;
    ShowSelectedFolderCounts();
}

void CMainFrame::OnLanguage(unsigned commandId) {
    if (m_Language) {
        const std::vector<uint16_t> languages = m_Language->FindLanguages();
        const size_t index = commandId - kFirstLanguageCommand;
        // An entry no longer in the list keeps the language; the texts are shown again all the same.
        if (index < languages.size()) {
            tsm::desktop::profile::WriteInt("Settings", "languageId", languages[index]);
            m_Language->SelectLanguage(CLanguageSupport::SystemCandidates(languages[index]));
        }
    }
    Retranslate();
    ApplyDefaultFolderNames();
    // The rows' descriptions are made as the rows are filled: fill again in the new language.
    m_List->PopulateView(nullptr);
    m_List->UpdateColumnCaptions();
    m_DevicesView->PopulateView();
}

void CMainFrame::ApplyDefaultFolderNames() {
    // The library's default folders take the new names; players learn it through the update ids.
    if (CTesmarinMediaApp::Get()) {
        CDB* db = CDB::GetDB(false);
        CDBHelper* helper = CDBHelper::GetDB(false);
        if (db && helper)
            CDefaultFolderNames::Apply(
                *db,
                [this, helper](long long id) {
                    helper->AddUpdateID(id);
                    if (m_Tree) m_Tree->RereadItem(id);
                },
                [] { CThreadWatchMutex::TriggerMutex(CThreadWatchMutex::kDesktopLibraryChanged); });
    }
}

void CMainFrame::Retranslate() {
    for (QAction* action : findChildren<QAction*>()) {
        if (const QVariant id = action->property("textId"); id.isValid()) action->setText(Text(id.toUInt()));
        if (const QVariant id = action->property("iconTextId"); id.isValid()) action->setIconText(Text(id.toUInt()));
    }
    for (QMenu* menu : findChildren<QMenu*>())
        if (const QVariant id = menu->property("textId"); id.isValid()) menu->setTitle(Text(id.toUInt()));
    for (const auto& [id, pane] : m_Panes)
        pane->setWindowTitle(QString::fromStdString(CStringTable::Instance().CaptionOrMissing(id)));
    if (QDockWidget* pane = PaneWindow(kStatus))
        if (auto* status = qobject_cast<CStatusView*>(pane->widget())) status->UpdateGroupCaptions();
    m_QuickFilter->setPlaceholderText(Text(MenuResources::kQuickFilterHint));
    m_MainToolBar->setWindowTitle(Text(40111));
    if (m_ServerButton) m_ServerButton->Retranslate();
    // The state entries' prompts in the new language too.
    m_Router.RefreshNow();
    m_PlayerFrame->Devices()->Retranslate();
    m_PlayerFrame->Queue()->ReloadColumnCaptions();
    statusBar()->showMessage(Text(59392));
}

int CMainFrame::ServiceState() const { return m_ServiceState->State(); }

void CMainFrame::ApplyTrayIconSetting() {
    if (Setting("alwaysShowTrayIcon", 1) != 0) {
        if (m_Tray->Create("CMainFrame::OnOptions", false)) m_Tray->SetVisible(true);
    } else if (m_Tray->Exists()) {
        m_Tray->SetVisible(false);
    }
}

void CMainFrame::SetColorTheme(int index) { CColorTheme::Apply(index); }

void CMainFrame::LockLayout(bool lock) {
    m_Locked = lock;
    for (const auto& [id, pane] : m_Panes) {
        QDockWidget::DockWidgetFeatures features = QDockWidget::NoDockWidgetFeatures;
        if (!lock) {
            features = QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
            if (id != kFolders) features |= QDockWidget::DockWidgetClosable;
        }
        pane->setFeatures(features);
    }
    m_MainToolBar->setMovable(!lock);
    m_MainToolBar->setFloatable(!lock);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // The separators between panes belong to the window itself: while the layout is
    // locked, presses and drags on them do nothing.
    if (watched == this && m_Locked) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::HoverMove:
                return true;
            default:
                break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::ConnectLibraryViews() {
    m_Tree->SetMediaView(m_List);
    m_List->SetTreeView(m_Tree);
    m_TreeCommands = std::make_unique<CFolderTreeCommands>(m_Tree, this);
    m_ListCommands = std::make_unique<CMediaListCommands>(m_List, m_Tree, this);
    m_LibraryCommands =
        std::make_unique<CLibraryCommands>(*m_Tree, *m_List, *m_TreeCommands, *m_ListCommands, *m_ListPlay);
    m_LibraryCommands->Register(m_Router);
    m_TreeDrag = new CFolderTreeDrag(m_Tree, m_List);
    m_List->dragStarted = [this] { m_TreeDrag->StartDragTimer(); };
    m_List->dragEnded = [this](Qt::DropAction action) { m_TreeDrag->ListDragEnded(action); };
    // The list's context menu holds the main window's commands (built with the other menus).
    m_List->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_List, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_ListMenu->popup(m_List->viewport()->mapToGlobal(at)); });
    connect(m_Tree, &CTesmarinMediaTreeView::ContextMenuRequested, this, [this](unsigned menuId, const QPoint& at) {
        // The commands both views offer act on the view with the focus: the tree's folder here.
        m_Tree->setFocus(Qt::PopupFocusReason);
        QMenu* menu = TreeContextMenu(menuId);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
}

QMenu* CMainFrame::TreeContextMenu(unsigned menuId) {
    QMenu* menu = BuildMenu(CFolderTreeMenus::Entries(menuId), this);
    menu->setObjectName(QStringLiteral("menu%1").arg(menuId));
    return menu;
}

bool CMainFrame::InitialPopulate() {
    if (CTesmarinMediaApp* app = CTesmarinMediaApp::Get())
        m_Tree->SetProgress([app](const QString& text) { app->GetSplashFactory()->SetStatusText(text); });
    const bool filled = m_Tree->InitialPopulate();
    m_UpdateTimer->stop();
    if (Setting("checkForUpdates", 1) != 0) m_UpdateTimer->start(kFirstUpdateCheckMs);
    return filled;
}

void CMainFrame::CheckForUpdates(bool silent) {
    if (m_UpdateCheck) m_UpdateCheck(silent);
}

void CMainFrame::ShowNewsPageLater() { m_NewsTimer->start(kNewsPageDelayMs); }

void CMainFrame::OpenNewsPage() {
    const std::optional<QUrl> page = CMakerAddresses::Page(CMakerAddresses::kNewsPage);
    // Without a web address to open, the desktop cannot show the page either.
    if (!page) {
        DESKTOP_LOG(SEVERE, kMainFrameSource, "CMainFrame::OnTimer", "Execution error: %ld", static_cast<long>(ENOENT));
        return;
    }
    CDialogService::Instance().OpenUrl(*page);
}

bool CMainFrame::LoadPlacement(bool hidden) {
    WindowPlacement placement;
    if (!WindowPlacement::Unpack(tsm::desktop::profile::GetBinary("Settings", "mainFrame"), placement)) return false;
    if (hidden) placement.showCommand = WindowPlacement::kHide;
    placement.ApplyTo(*this);
    return true;
}

void CMainFrame::SavePlacement() {
    if (m_SkipSaveState) return;
    tsm::desktop::profile::WriteBinary("Settings", "mainFrame", WindowPlacement::Of(*this).Pack());
    const QByteArray layout = saveState();
    tsm::desktop::profile::WriteBinary("CommandBars", "TSMBars", layout);
    tsm::desktop::profile::WriteBinary("DockingPaneLayouts", "TSMLayout", layout);
}

void CMainFrame::Activate() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void CMainFrame::MinimizeToTray() {
    const bool toTray = Setting("minimizeToSystemTray", 0) != 0;
    if (!toTray && Setting("alwaysShowTrayIcon", 1) == 0) return;
    // Without an icon the window stays minimised where the user can reach it.
    if (!m_Tray->Create("CMainFrame::MinimizeToTray", false)) return;
    m_WasMaximized = isMaximized();
    m_Tray->SetVisible(true);
    hide();
}

void CMainFrame::RestoreFromTray() {
    const bool alwaysTray = Setting("alwaysShowTrayIcon", 1) != 0;
    if (Setting("minimizeToSystemTray", 0) == 0 && !alwaysTray) return;
    m_Tray->Create("CMainFrame::OnRestore", false);
    if (m_WasMaximized)
        showMaximized();
    else
        showNormal();
    raise();
    activateWindow();
    if (!alwaysTray) m_Tray->SetVisible(false);
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && Setting("minimizeToSystemTray", 0) != 0)
        QTimer::singleShot(0, this, &CMainFrame::MinimizeToTray);
}

bool CMainFrame::event(QEvent* event) {
    CMessageBus& bus = CMessageBus::Instance();
    if (event->type() == bus.EventType(msgWelcomeDialog)) {
        m_Commands->OnMsgWelcomeDialog();
        return true;
    }
    if (event->type() == bus.EventType(msgUpdateFolders)) {
        m_Tree->OnMsgUpdateFolders();
        return true;
    }
    if (event->type() == bus.EventType(msgUpdateDevices)) return true;
    return QMainWindow::event(event);
}

void CMainFrame::OnFileExit() { close(); }

void CMainFrame::OnExitProgram() {
    RunExitSequence();
    close();
}

void CMainFrame::RunExitSequence() {
    if (m_Exiting) return;
    m_Exiting = true;
    m_TrayTimer->stop();
    m_UpdateTimer->stop();
    const CWaitCursor wait;
    SavePlacement();
    if (CTesmarinMediaApp* app = CTesmarinMediaApp::Get()) app->StopAll();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The close box is File > Exit: with "minimizeOnClose" the window only goes
    // out of the way (into the tray when that is chosen), and only the tray's
    // Exit ends the program.
    if (!m_Exiting && Setting("minimizeOnClose", 0) != 0) {
        event->ignore();
        QTimer::singleShot(0, this, &QWidget::showMinimized);
        return;
    }
    RunExitSequence();
    event->accept();
}
