#include "desktop/MainFrame/MainFrame.h"

#include <QAction>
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

#include "common/RegisteredMessages.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "desktop/App/DefaultFolderNames.h"
#include "desktop/App/DesktopLog.h"
#include "desktop/App/DialogService.h"
#include "desktop/App/LanguageIds.h"
#include "desktop/App/LanguageSupport.h"
#include "desktop/App/MessageBus.h"
#include "desktop/App/Msg.h"
#include "desktop/App/Profile.h"
#include "desktop/App/StringTable.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/App/WindowPlacement.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/ColorTheme.h"
#include "desktop/MainFrame/QuickFilterEdit.h"
#include "desktop/MainFrame/ServiceStatePoller.h"
#include "desktop/MainFrame/TrayIcon.h"
#include "desktop/res/MenuResources.h"

namespace {

constexpr const char* kSource = "MainFrm";
constexpr int kIdleUpdateMs = 250;
constexpr int kTrayRefreshMs = 60000;
constexpr unsigned kLanguageList = 32861;
constexpr unsigned kRendererList = 32806;
constexpr unsigned kRatingList = 32919;
constexpr unsigned kNoRating = 32920;
constexpr unsigned kLastLanguageCommand = 28670;

std::function<int()>& ServiceQuery() {
    static std::function<int()> query = [] { return CDBFuncs::GetServiceStatus(); };
    return query;
}

QString Text(unsigned id) { return QString::fromStdString(CMsg(id).Text()); }

int Setting(const char* name, int defaultValue) {
    return tsm::desktop::profile::GetInt("Settings", name, defaultValue);
}

// The views in the panes and the commands the frame forwards to each of them;
// while a view does not exist its commands are disabled.
struct Forwarding {
    const char* target;
    std::vector<unsigned> commands;
};
const std::vector<Forwarding>& ForwardingTable() {
    static const std::vector<Forwarding> table{
        {"tree", {32771, 32772, 32780, 32786, 32794, 32852, 32860, 32862, 32870, 32913, 32773, 32905, 32907}},
        {"list", {32873, 32874, 32878, 32879, 32881, 32895, 32902, 32908, 32909, 32910, 32934,
                  // reached through the active view
                  32777, 32779, 32781, 32802, 32805, 32818, 32829, 32830, 32831, 32832, 32833, 32834, 32835, 32836,
                  32837, 32838, 32839, 32848, 32851, 32867, 32920, 32935}},
        {"devices", {32823, 32824, 32825, 32827, 32880}},
        {"playerDevices", {32863, 32864, 32865, 32882, 32883, 32891, 32892, 32893, 32894, 32901, 32898}},
        {"playQueue", {32885, 32886, 32888, 32889, 32890}},
    };
    return table;
}

QStyle::StandardPixmap IconOf(unsigned commandId) {
    switch (commandId) {
        case 32807: return QStyle::SP_FileDialogNewFolder;
        case 32802: return QStyle::SP_FileDialogDetailedView;
        case 32779: return QStyle::SP_TrashIcon;
        case 32786: return QStyle::SP_BrowserReload;
        case 32905: return QStyle::SP_ArrowBack;
        case 32907: return QStyle::SP_ArrowUp;
        case 32805: return QStyle::SP_MediaPlay;
        case 241: return QStyle::SP_DriveNetIcon;
        case 32818: return QStyle::SP_MediaSeekForward;
        case 32784: return QStyle::SP_MediaPlay;
        case 32785: return QStyle::SP_MediaStop;
        default: return QStyle::SP_BrowserReload;
    }
}

}  // namespace

void CMainFrame::SetServiceQueryForTesting(std::function<int()> query) {
    if (!query) query = [] { return CDBFuncs::GetServiceStatus(); };
    ServiceQuery() = std::move(query);
}

CMainFrame::CMainFrame() : m_List(new CTesmarinMediaView(this)) {
    setObjectName(kObjectName);
    setWindowTitle(Text(57344));
    setDockOptions(AnimatedDocks | AllowTabbedDocks);
    setCentralWidget(m_List);
    // Wide enough for the whole Main toolbar with its captions and the Quick Filter.
    resize(1180, 720);

    m_ServiceState = new CServiceStatePoller(ServiceQuery(), this);
    RegisterOwnCommands();
    BuildMenuBar();
    BuildToolBar();
    BuildStatusBar();
    BuildPanes();
    ConnectLibraryViews();
    restoreState(tsm::desktop::profile::GetBinary("DockingPaneLayouts", "TSMLayout"));

    m_TrayMenu = BuildMenu(MenuResources::TrayMenu(), this);
    m_TrayMenu->setObjectName("menu154");
    m_Tray = std::make_unique<CTrayIcon>(m_TrayMenu, this);
    connect(m_Tray.get(), &CTrayIcon::Activated, this, [this] {
        if (isHidden() || isMinimized()) RestoreFromTray();
        else Activate();
    });
    const bool toTray = Setting("minimizeToSystemTray", 0) != 0;
    const bool alwaysTray = Setting("alwaysShowTrayIcon", 1) != 0;
    if ((toTray || alwaysTray) && m_Tray->Create("CMainFrame::OnCreate", true) && !alwaysTray)
        m_Tray->SetVisible(false);
    // Shows an existing icon again, in case the tray was restarted under it.
    auto* trayRefresh = new QTimer(this);
    connect(trayRefresh, &QTimer::timeout, this, [this] {
        if (!m_Tray->Exists()) return;
        m_Tray->SetVisible(false);
        m_Tray->SetVisible(true);
    });
    trayRefresh->start(kTrayRefreshMs);

    SetColorTheme(Setting("colorTheme", 0));
    LockLayout(Setting("lockCurrentLayout", 0) != 0);
    installEventFilter(this);

    m_IdleTimer = new QTimer(this);
    connect(m_IdleTimer, &QTimer::timeout, this, &CMainFrame::UpdateIdle);
    m_IdleTimer->start(kIdleUpdateMs);
    UpdateIdle();
    CMessageBus::Instance().Register(this);
}

CMainFrame::~CMainFrame() { CMessageBus::Instance().Unregister(this); }

void CMainFrame::RegisterOwnCommands() {
    for (const Forwarding& forwarding : ForwardingTable())
        for (unsigned id : forwarding.commands) m_Router.Forward(id, forwarding.target);
    for (unsigned level = 1; level <= 7; ++level) m_Router.Forward(kNoRating + level, "list");
    // The renderer entries play on their renderer through the library list.
    for (unsigned i = 0; i < CRendererListEntries::kMaxEntries; ++i)
        m_Router.Forward(CRendererListEntries::kFirst + i, "list");
    // The drop-down buttons only open their menus; they stay enabled.
    m_Router.Handle(32807, {});
    m_Router.Handle(241, {});
    m_Router.Handle(32789, [this] { close(); });
    m_Router.Handle(32853, [this] { close(); });
    m_Router.Handle(32791, [this] { RestoreFromTray(); });
    m_Router.Handle(
        59393, [this] { statusBar()->setVisible(statusBar()->isHidden()); },
        [this](CmdUI& ui) { ui.checked = !statusBar()->isHidden(); });
    const std::pair<unsigned, unsigned> toggles[] = {{32809, kFolders}, {32810, kStatus}, {32811, kDevices},
                                                     {32884, kRemotePlayer}};
    for (const auto& [command, pane] : toggles) {
        m_Router.Handle(
            command, [this, pane = pane] { m_Panes.at(pane)->toggleViewAction()->trigger(); },
            [this, pane = pane](CmdUI& ui) { ui.checked = m_Panes.at(pane)->toggleViewAction()->isChecked(); });
    }
    // The server commands follow the service; each update pass also refreshes the button.
    m_Router.Handle(32784, {}, [this](CmdUI& ui) {
        ShowServerState(m_ServiceState->State());
        ui.enabled = m_ServiceState->State() == 1;
    });
    m_Router.Handle(32785, {}, [this](CmdUI& ui) {
        ShowServerState(m_ServiceState->State());
        ui.enabled = m_ServiceState->State() == 4;
    });
    m_Router.Handle(32812, {}, [this](CmdUI&) { ShowServerState(m_ServiceState->State()); });
    m_Router.Handle(57664, [this] { CDialogService::Instance().RunDialog(this, "CAboutDlg"); });
    m_Router.Handle(32796, [] { CDialogService::Instance().OpenHelpTopic(kHelpTopic); });
}

QAction* CMainFrame::CommandAction(unsigned commandId, unsigned textId) {
    if (QAction* existing = Action(commandId)) return existing;
    auto* action = new QAction(Text(textId), this);
    action->setProperty("textId", textId);
    action->setObjectName(QString("command%1").arg(commandId));
    action->setData(commandId);
    if (const auto prompt = CStringTable::Instance().Find(commandId)) {
        const QString text = QString::fromStdString(*prompt);
        action->setStatusTip(text.section('\n', 0, 0));
        if (text.contains('\n')) action->setToolTip(text.section('\n', 1, 1));
    }
    connect(action, &QAction::triggered, this, [this, commandId] { m_Router.Run(commandId); });
    m_Actions[commandId] = action;
    addAction(action);
    return action;
}

QAction* CMainFrame::Action(unsigned commandId) const {
    const auto found = m_Actions.find(commandId);
    return found == m_Actions.end() ? nullptr : found->second;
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
                menu->addAction(CommandAction(entry.commandId, entry.textId));
                break;
            case MenuEntry::Kind::List: {
                QAction* placeholder = menu->addAction(Text(entry.textId));
                placeholder->setObjectName(QString("list%1").arg(entry.commandId));
                placeholder->setData(entry.commandId);
                placeholder->setProperty("textId", entry.textId);
                placeholder->setEnabled(false);
                // The languages and renderers are listed anew each time the popup opens, behind a hidden placeholder.
                if (entry.commandId == kLanguageList) {
                    placeholder->setVisible(false);
                    connect(menu, &QMenu::aboutToShow, this,
                            [this, menu, placeholder] { RebuildLanguageList(menu, placeholder); });
                } else if (entry.commandId == kRatingList) {
                    placeholder->setVisible(false);
                    connect(menu, &QMenu::aboutToShow, this, [this, menu] { RebuildRatingList(menu); });
                } else if (entry.commandId == kRendererList) {
                    placeholder->setVisible(false);
                    connect(menu, &QMenu::aboutToShow, this,
                            [this, menu, placeholder] { RebuildRendererList(menu, placeholder); });
                }
                // The other lists' entries come with their controls; until then the placeholder shows, disabled.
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
        ApplyUpdate(action, action->data().toUInt());
    }
}

void CMainFrame::ApplyUpdate(QAction* action, unsigned commandId) {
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
            host->setObjectName("command740");
            m_MainToolBar->addAction(host);
        } else if (entry.commandId == MenuResources::kServerButton) {
            m_ServerAction = new QAction(this);
            m_ServerAction->setObjectName("command32808");
            connect(m_ServerAction, &QAction::triggered, this, [this] { m_Router.Run(m_ServerButton.Command()); });
            m_MainToolBar->addAction(m_ServerAction);
            ShowServerState(m_ServiceState->State());
        } else {
            QAction* action = CommandAction(entry.commandId, entry.captionId);
            action->setIconText(Text(entry.captionId));
            action->setProperty("iconTextId", entry.captionId);
            action->setIcon(style()->standardIcon(IconOf(entry.commandId)));
            m_MainToolBar->addAction(action);
            if (entry.dropDownMenu) {
                const auto& items = entry.dropDownMenu == 241 ? MenuResources::PlayToMenu() : MenuResources::AddMenu();
                QMenu* menu = BuildMenu(items, this);
                menu->setObjectName(QString("menu%1").arg(entry.dropDownMenu));
                action->setMenu(menu);
                if (auto* button = qobject_cast<QToolButton*>(m_MainToolBar->widgetForAction(action)))
                    button->setPopupMode(QToolButton::InstantPopup);
            }
        }
    }
    for (const Accelerator& accelerator : MenuResources::Accelerators())
        if (QAction* action = Action(accelerator.commandId)) action->setShortcut(QKeySequence(accelerator.key));
}

void CMainFrame::ShowServerState(int state) {
    if (!m_ServerAction || !m_ServerButton.Show(state)) return;
    const unsigned command = m_ServerButton.Command();
    m_ServerAction->setData(command);
    m_ServerAction->setText(Text(CServerButtonState::CaptionFor(state)));
    m_ServerAction->setIcon(style()->standardIcon(IconOf(command)));
    if (const auto prompt = CStringTable::Instance().Find(command))
        m_ServerAction->setStatusTip(QString::fromStdString(*prompt).section('\n', 0, 0));
    ++m_ToolBarLayouts;
    m_MainToolBar->updateGeometry();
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
    // Stand-in views until the folder tree, status, devices and player views exist.
    QDockWidget* folders = make(kFolders, Qt::LeftDockWidgetArea);
    m_Tree = new CTesmarinMediaTreeView(folders);
    folders->setWidget(m_Tree);
    QDockWidget* status = make(kStatus, Qt::BottomDockWidgetArea);
    QDockWidget* devices = make(kDevices, Qt::BottomDockWidgetArea);
    auto* deviceList = new QListWidget(devices);
    deviceList->setObjectName("DevicesView");
    devices->setWidget(deviceList);
    QDockWidget* player = make(kRemotePlayer, Qt::RightDockWidgetArea);
    auto* playerFrame = new QWidget(player);
    playerFrame->setObjectName("PlayerFrame");
    player->setWidget(playerFrame);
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

void CMainFrame::EnsureStatusView() {
    QDockWidget* pane = m_Panes.at(kStatus);
    if (pane->widget()) return;
    auto* view = new QListWidget(pane);
    view->setObjectName("StatusView");
    pane->setWidget(view);
    ++m_StatusViewCreations;
}

QDockWidget* CMainFrame::PaneWindow(unsigned paneId) const {
    const auto found = m_Panes.find(paneId);
    return found == m_Panes.end() ? nullptr : found->second;
}

void CMainFrame::UpdateIdle() {
    for (QAction* action : m_MainToolBar->actions()) {
        const unsigned id = action->data().toUInt();
        if (id != 0 && action != m_ServerAction) ApplyUpdate(action, id);
    }
    m_Router.Update(32812);
    m_CountsPane->setText(CStatusPaneTexts::Counts(m_SelectedCounts, QLocale()));
}

void CMainFrame::SetSelectedFolderCounts(std::optional<CStatusPaneTexts::FolderCounts> counts) {
    m_SelectedCounts = counts;
    UpdateIdle();
}

void CMainFrame::RebuildLanguageList(QMenu* menu, QAction* placeholder) {
    for (QAction* action : menu->actions()) {
        const unsigned id = action->data().toUInt();
        if (action != placeholder && id >= kFirstLanguageCommand && id <= kLastLanguageCommand) {
            menu->removeAction(action);
            action->deleteLater();
        }
    }
    const std::vector<uint16_t> languages =
        m_Language ? m_Language->FindLanguages() : std::vector<uint16_t>{CLanguageIds::kEnglishUS};
    const uint16_t current = m_Language ? m_Language->Current() : CLanguageIds::kEnglishUS;
    bool checked = false;
    for (size_t i = 0; i < languages.size() && kFirstLanguageCommand + i <= kLastLanguageCommand; ++i) {
        const unsigned command = kFirstLanguageCommand + static_cast<unsigned>(i);
        // A name is text, never a mnemonic.
        QAction* action = menu->addAction(CLanguageIds::Name(languages[i]).replace("&", "&&"));
        action->setData(command);
        action->setCheckable(true);
        // The loaded form (0x0007) stands for the listed one (0x0407) when both name the same pack.
        const bool isCurrent = languages[i] == current ||
                               CLanguageIds::Abbreviation(languages[i]) == CLanguageIds::Abbreviation(current);
        action->setChecked(isCurrent && !checked);
        checked = checked || isCurrent;
        connect(action, &QAction::triggered, this, [this, command] { OnLanguage(command); });
    }
}

void CMainFrame::RebuildRendererList(QMenu* menu, QAction* placeholder) {
    for (QAction* action : menu->actions()) {
        if (action != placeholder && action->property("rendererEntry").toBool()) {
            menu->removeAction(action);
            action->deleteLater();
        }
    }
    const auto renderers = m_Renderers ? m_Renderers() : std::nullopt;
    for (const MenuListEntry& entry : CRendererListEntries::Build(renderers)) {
        QAction* action = menu->addAction(QString::fromStdString(entry.text));
        action->setProperty("rendererEntry", true);
        action->setData(entry.commandId);
        action->setEnabled(entry.enabled);
        if (entry.enabled) {
            const unsigned command = entry.commandId;
            connect(action, &QAction::triggered, this, [this, command] { m_Router.Run(command); });
        }
    }
}

void CMainFrame::RebuildRatingList(QMenu* menu) {
    for (QAction* action : menu->actions()) {
        const unsigned id = action->data().toUInt();
        if (id > kNoRating && id <= kNoRating + 7) {
            menu->removeAction(action);
            action->deleteLater();
        }
    }
    // The names of the moment: the options may have renamed a level since the last opening.
    const std::map<int, std::string> names = CDBFuncs::GetParentalRatingNames();
    for (int level = 1; level <= 7; ++level) {
        const auto name = names.find(level);
        const std::string text = name == names.end() ? "" : CRendererListEntries::MenuText(name->second);
        const unsigned command = kNoRating + static_cast<unsigned>(level);
        QAction* action = menu->addAction(QString::fromStdString(text));
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { m_Router.Run(command); });
    }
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
    // The library's default folders take the new names; players learn it through the update ids.
    if (CTesmarinMediaApp::Get()) {
        CDB* db = CDB::GetDB(false);
        CDBHelper* helper = CDBHelper::GetDB(false);
        if (db && helper)
            CDefaultFolderNames::Apply(
                *db, [helper](long long id) { helper->AddUpdateID(id); }, [] { CThreadWatchMutex::TriggerMutex(7); });
    }
}

void CMainFrame::Retranslate() {
    for (QAction* action : findChildren<QAction*>()) {
        if (const QVariant id = action->property("textId"); id.isValid()) action->setText(Text(id.toUInt()));
        if (const QVariant id = action->property("iconTextId"); id.isValid()) action->setIconText(Text(id.toUInt()));
    }
    for (QMenu* menu : findChildren<QMenu*>())
        if (const QVariant id = menu->property("textId"); id.isValid()) menu->setTitle(Text(id.toUInt()));
    for (const auto& [id, pane] : m_Panes) {
        const std::optional<std::string> caption = CStringTable::Instance().Find(id);
        pane->setWindowTitle(caption ? QString::fromStdString(*caption) : QString("MISSING STRING!"));
    }
    m_QuickFilter->setPlaceholderText(Text(MenuResources::kQuickFilterHint));
    m_MainToolBar->setWindowTitle(Text(40111));
    m_ServerButton = CServerButtonState();
    ShowServerState(m_ServiceState->State());
    statusBar()->showMessage(Text(59392));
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
    if (m_QuickFilter) m_List->AttachQuickFilter(m_QuickFilter);
    // The status bar counts the selected folder's sub-folders and files.
    connect(m_Tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        const CFolderTreeItem* node = m_Tree->GetSelectedFolderItem();
        if (!node || !node->folder) return SetSelectedFolderCounts(std::nullopt);
        SetSelectedFolderCounts(CStatusPaneTexts::FolderCounts{node->folder->ChildFolderCount, node->folder->ChildFileCount});
    });
    // Back, Up and Refresh go to the tree, Show Descriptions to the list.
    m_Router.RegisterTarget("tree", {[this](unsigned id) {
                                         if (id == 32905) m_Tree->Back();
                                         else if (id == 32907) m_Tree->Up();
                                         else if (id == 32773) m_Tree->OnRefreshView();
                                     },
                                     [this](unsigned id, CmdUI& ui) {
                                         ui.enabled = id == 32773 || (id == 32905 && m_Tree->CanBack()) ||
                                                      (id == 32907 && m_Tree->CanUp());
                                     }});
    m_Router.RegisterTarget("list", {[this](unsigned id) {
                                         if (id == 32777) m_List->OnShowDescriptions();
                                     },
                                     [this](unsigned id, CmdUI& ui) {
                                         ui.enabled = id == 32777;
                                         if (id == 32777) ui.checked = m_List->ShowDescriptions();
                                     }});
}

bool CMainFrame::InitialPopulate() {
    if (CTesmarinMediaApp* app = CTesmarinMediaApp::Get())
        m_Tree->SetProgress([app](const QString& text) { app->GetSplashFactory()->SetStatusText(text); });
    return m_Tree->InitialPopulate();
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
    ++m_Activations;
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
    if (m_WasMaximized) showMaximized();
    else showNormal();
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
        // The welcome dialog comes with the first-run work; until then the request is logged.
        ++m_WelcomeRequests;
        DESKTOP_LOG(INFO, kSource, "CMainFrame::OnWelcomeDialog", "First run: welcome requested");
        return true;
    }
    if (event->type() == bus.EventType(msgUpdateFolders)) {
        m_Tree->OnMsgUpdateFolders();
        return true;
    }
    if (event->type() == bus.EventType(msgUpdateDevices)) return true;
    return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    SavePlacement();
    event->accept();
}
