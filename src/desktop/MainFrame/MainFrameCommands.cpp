/*
 * Carries out the main window's menu commands: Register binds each command id to a handler and,
 * for some, to a rule that enables or checks the menu entry. Handlers fetch the database,
 * configuration and library threads at the moment they run, and return without a message when one
 * they require is absent. Where a choice is needed they ask through a task dialog first, then pass
 * the work to helper classes and refresh the window's views. Server start and stop leave as verbs
 * through a launcher that the window's environment can replace.
 */
#include "desktop/MainFrame/MainFrameCommands.h"

#include <QApplication>
#include <cerrno>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Library/Intake/ThreadWatchFolders.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/Profile.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Dialogs/DlgDynamicCriteriaEdit.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/FirstRun.h"
#include "desktop/MainFrame/LibraryMaintenance.h"
#include "desktop/MainFrame/LoggingToggle.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/MainFrame/MakerAddresses.h"
#include "desktop/MainFrame/RatingFolderTitles.h"
#include "desktop/MainFrame/UpdateCheck.h"
#include "desktop/Options/PSOptions.h"
#include "desktop/Player/TesmarinMediaPlayerFrame.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Transcode/DlgIncompatibleFiles.h"
#include "desktop/Widgets/DialogService.h"
#include "platform/os/ServiceManager.h"

namespace {

constexpr const char* kMainFrameCommandsSource = "MainFrm";
constexpr int kOk = 1;
constexpr int kYes = 6;
// Both custom button ids are 101. They can share the value because each belongs to a different
// dialog and is compared only with that dialog's answer.
constexpr int kStartMaintenance = 101;
constexpr int kLoggingLink = 101;

// Builds a dialog with a single OK button from string-table ids. Callers that need other choices
// overwrite spec.buttons afterwards, as OnToggleLogging and OnMaintenance do.
TaskDialogContent Notice(int icon, unsigned mainInstruction, std::string content = {}) {
    TaskDialogContent spec;
    spec.icon = icon;
    spec.mainInstruction = CMsg(mainInstruction).Text();
    spec.content = std::move(content);
    spec.buttons = {{kOk, "OK"}};
    return spec;
}

int Ask(QWidget* parent, const TaskDialogContent& spec) {
    return CDialogService::Instance().ShowTaskDialog(parent, spec);
}

}  // namespace

CLibraryThreads CMainFrameCommands::LibraryThreads() const {
    // The environment's provider may be an empty function; the application's own threads are used
    // then. Callers still check the individual pointers they need.
    const auto& threads = m_Frame.GetEnvironment().libraryThreads;
    return threads ? threads() : CLibraryThreads::OfApp();
}

// A launcher from the environment takes precedence, and `function` is then ignored; it only labels
// the log entry of the program's own launcher.
tsm::options::ServerVerbLauncher CMainFrameCommands::Launcher(const char* function) const {
    if (const auto& launcher = m_Frame.GetEnvironment().launcher) return launcher;
    return ProgramLauncher(function);
}

// The returned closure keeps the bare `function` pointer, not a copy of the text, so pass a string
// literal or something else that outlives the launcher.
tsm::options::ServerVerbLauncher CMainFrameCommands::ProgramLauncher(const char* function) {
    return [function](const std::string& verb) {
        // The button keeps the state it shows; the user learns of the failure from the log.
        if (const int error = tsm::options::SendServerVerb(verb))
            DESKTOP_LOG(SEVERE, kMainFrameCommandsSource, function, "Execution error: %ld", static_cast<long>(error));
    };
}

// The update check gets its settings from the frame's environment here, so that environment has to
// be in place before this object is built.
CMainFrameCommands::CMainFrameCommands(CMainFrame& frame)
    : m_Frame(frame),
      m_UpdateCheck(new CUpdateCheck(
          &frame, [&frame] { frame.ShowNewsPageLater(); }, frame.GetEnvironment().updateCheck)) {}

CMainFrameCommands::~CMainFrameCommands() = default;

void CMainFrameCommands::Register() {
    CCommandRouter& router = m_Frame.Router();
    const auto add = [&router](unsigned id, CCommand::Handler handler, CCommand::Rule rule = {}) {
        router.Add(id, CCommand::MenuTextOf(id), std::move(handler), std::move(rule));
    };
    // Start and Stop follow the service's state as last polled; the window refreshes
    // them when the poller reports a change.
    add(
        CommandId::kStartServer, [this] { OnStartServer(); },
        [this](CmdUI& ui) { ui.enabled = m_Frame.ServiceState() == tsm::os::kServiceStopped; });
    // The two rules test for different states, so a state that is neither stopped nor running
    // leaves both Start and Stop disabled.
    add(
        CommandId::kStopServer, [this] { OnStopServer(); },
        [this](CmdUI& ui) { ui.enabled = m_Frame.ServiceState() == tsm::os::kServiceRunning; });
    add(
        CommandId::kToggleLogging, [this] { OnToggleLogging(); },
        [](CmdUI& ui) {
            CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
            ui.checked = app && app->IsLoggingEnabled();
        });
    add(CommandId::kOptions, [this] { OnOptions(); });
    add(CommandId::kMaintenance, [this] { OnMaintenance(); });
    add(CommandId::kResetAllPlayCounts, [this] { OnResetAllPlayCounts(); });
    add(CommandId::kRemoveOrphans, [this] { OnRemoveOrphans(); });
    add(CommandId::kUpdateAllDiskFolders, [this] { OnUpdateAllDiskFolders(); });
    add(CommandId::kEditMetadata, [this] { OnEditMetadata(); });
    add(CommandId::kPrepareFilesForDevice, [this] { OnPrepareFilesForDevice(); });
    add(CommandId::kCheckForUpdates, [this] { CheckForUpdates(false); });
    add(CommandId::kOnlineForum, [this] { OpenPage(CMakerAddresses::kForum, "CMainFrame::OnHelpOnlineforum"); });
    add(CommandId::kOnlineSupport, [this] { OpenPage(CMakerAddresses::kSupport, "CMainFrame::OnHelpOnlinesupport"); });
    add(CommandId::kWebSite, [this] { OpenPage(CMakerAddresses::kSite, "CMainFrame::OnHelpWwwsite"); });
    add(CommandId::kFacebook, [this] { OpenPage(CMakerAddresses::kSocial, "CMainFrame::OnHelpFacebook"); });
    add(CommandId::kVideoTutorials,
        [this] { OpenPage(CMakerAddresses::kTutorials, "CMainFrame::OnHelpVideoTutorials"); });
}

// Sends the verb at once without looking at the service's state. The router rule guards the menu
// entry only; OnToggleLogging calls this method directly.
void CMainFrameCommands::OnStartServer() { Launcher("CMainFrame::OnStartServer")("start"); }

void CMainFrameCommands::OnStopServer() { Launcher("CMainFrame::OnStopServer")("stop"); }

void CMainFrameCommands::OnServerPending() { Ask(&m_Frame, Notice(TaskDialogContent::kInformation, 625)); }

// Flips logging first and asks afterwards, so closing the dialog keeps the new setting. The
// running application's flag decides the current state; the stored one counts only without an
// application. With the flag off, `enable` becomes true and goes to both the configuration and the
// application. The dialog's link then offers the server action that suits the service's state.
void CMainFrameCommands::OnToggleLogging() {
    CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
    CDBConfig* config = CDBConfig::GetDB(false, false);
    const bool current = app ? app->IsLoggingEnabled() : (config && config->GetLogging());
    const bool enable = !current;
    if (config) config->SetLogging(enable);
    if (app) app->SetLoggingEnabled(enable);
    // Read once, so that the link's text and the action taken after the dialog rest on the same
    // state even if the service changes while the dialog is open.
    const int state = m_Frame.ServiceState();
    TaskDialogContent spec = Notice(TaskDialogContent::kInformation, 612);
    spec.buttons = {{kLoggingLink, CLoggingToggle::LinkText(state, enable)}, {kOk, "OK"}};
    if (Ask(&m_Frame, spec) != kLoggingLink) return;
    switch (CLoggingToggle::ActionFor(state)) {
        case CLoggingToggle::ServerAction::kStop:
            OnStopServer();
            break;
        case CLoggingToggle::ServerAction::kStart:
            OnStartServer();
            break;
        case CLoggingToggle::ServerAction::kNone:
            break;
    }
}

int CMainFrameCommands::OnOptions(unsigned mask) {
    CPSOptions sheet(&m_Frame, mask, 0, Launcher("CPPOptionsServer::OnOK"));
    const bool ok = sheet.exec() == QDialog::Accepted;
    // A sheet opened on a subset of the pages reports only its result; the window's follow-up work
    // runs for the full set alone.
    if (mask == kAllPages)
        AfterOptions(ok, sheet.m_bShutDown, sheet.m_bResetColumns, sheet.m_bResetLayout, sheet.m_bRatingsRenamed);
    return ok ? kOk : TaskDialogContent::kCancel;
}

// Splits the outcomes in two: tray icon, layout lock, rating names and shutdown count only after
// OK, while column reset, layout reset and theme are handled however the sheet was closed.
void CMainFrameCommands::AfterOptions(bool ok, bool shutDown, bool resetColumns, bool resetLayout,
                                      bool ratingsRenamed) {
    if (ok) {
        m_Frame.ApplyTrayIconSetting();
        m_Frame.LockLayout(tsm::desktop::profile::GetInt("Settings", "lockCurrentLayout", 0) != 0);
        if (ratingsRenamed) {
            // The new names go into the library and the tree before the devices view refreshes.
            if (CDB* db = CDB::GetDB(false)) CRatingFolderTitles::Apply(*db, m_Frame.TreeView());
            if (m_Frame.GetDevicesView()) m_Frame.GetDevicesView()->OnDevicesRefresh();
        }
        if (shutDown) {
            TaskDialogContent spec = Notice(TaskDialogContent::kInformation, 614, CMsg(615).Text());
            spec.cancellable = false;
            Ask(&m_Frame, spec);
            // Queued rather than run here, so the exit command starts only once control is back in
            // the event loop. The remaining steps below are carried out first, and the options
            // sheet on the caller's stack is not torn down under a running exit.
            QMetaObject::invokeMethod(
                &m_Frame, [frame = &m_Frame] { frame->Router().Run(CommandId::kExitProgram); }, Qt::QueuedConnection);
        }
    }
    if (resetColumns) {
        // The sheet removed the saved widths; the open views still hold them until they take the defaults.
        if (CTesmarinMediaView* list = m_Frame.MediaView()) {
            list->ResetColumnWidths();
            list->PopulateView(nullptr);
        }
        m_Frame.PlayerFrame()->Queue()->ResetColumnWidths();
    }
    // Passed on every time, false included, so a later sheet without a layout reset withdraws an
    // earlier request to skip saving.
    m_Frame.SetSkipSaveState(resetLayout);
    m_Frame.SetColorTheme(tsm::desktop::profile::GetInt("Settings", "colorTheme", 0));
}

// Compacts the databases after a confirmation. Both the library and the helper database must be
// open, and the helper's queues must be empty; otherwise nothing is compacted. Compact receives a
// callback that brings the generated folders' counts in the tree up to date.
void CMainFrameCommands::OnMaintenance() {
    TaskDialogContent spec = Notice(TaskDialogContent::kInformation, 628, CMsg(629).Text());
    spec.buttons = {{kStartMaintenance, CMsg(627).Text()}, {TaskDialogContent::kCancel, CMsg(335).Text()}};
    if (Ask(&m_Frame, spec) != kStartMaintenance) return;
    CDB* db = CDB::GetDB(false);
    CDBHelper* helper = CDBHelper::GetDB(false);
    if (!db || !helper) return;
    // Checked after the confirmation, so entries queued while the dialog stood open still block
    // the compaction.
    if (!CLibraryMaintenance::QueuesEmpty(*helper)) {
        Ask(&m_Frame, Notice(TaskDialogContent::kWarning, 630, CMsg(631).Text()));
        return;
    }
    CWaitCursor wait;
    CLibraryMaintenance::Compact(*db, *helper, [this] {
        if (m_Frame.TreeView()) m_Frame.TreeView()->RefreshGeneratedFolderCounts();
    });
    Ask(&m_Frame, Notice(TaskDialogContent::kInformation, 632));
}

void CMainFrameCommands::OnResetAllPlayCounts() {
    TaskDialogContent spec;
    spec.icon = TaskDialogContent::kQuestion;
    spec.mainInstruction = CMsg(719).Text();
    spec.content = CMsg(720).Text();
    spec.buttons = TaskDialogContent::YesNo();
    if (Ask(&m_Frame, spec) != kYes) return;
    CDB* db = CDB::GetDB(false);
    if (!db) return;
    CWaitCursor wait;
    db->ResetAllPlayCounts();
    // The list still shows the old counts until it is filled again.
    if (m_Frame.MediaView()) m_Frame.MediaView()->PopulateView(nullptr);
}

// Hands the orphan check to the files thread, which is therefore required along with the database.
// The criteria pointer is passed on as it is.
void CMainFrameCommands::OnRemoveOrphans() {
    const CLibraryThreads threads = LibraryThreads();
    CDB* db = CDB::GetDB(false);
    if (!threads.files || !db) return;
    CWaitCursor wait;
    // Without a configuration the check works with this structure's default values.
    CDBUpdateFolderSettings stored;
    if (CDBConfig* config = CDBConfig::GetDB(false, false)) config->GetUpdateFolderSettings(stored);
    CLibraryMaintenance::QueueOrphanCheck(*db, stored, *threads.files, threads.criteria);
}

void CMainFrameCommands::OnUpdateAllDiskFolders() {
    if (CThreadWatchFolders* watch = LibraryThreads().watch) watch->UpdateAllNow();
}

// Lets the user edit metadata values, with tree folders following through the afterCommit
// callback. Without tree commands that callback stays empty and the dialog still opens. The
// callback holds a plain pointer to the tree commands, so they must outlive the modal dialog.
void CMainFrameCommands::OnEditMetadata() {
    CDB* db = CDB::GetDB(false);
    if (!db) return;
    CDynamicCriteriaEditPresenter::AfterCommit afterCommit;
    if (CFolderTreeCommands* tree = m_Frame.TreeCommands())
        afterCommit.updateFolders = [tree](const std::string& oldText, const std::string& newText, int dataType,
                                           bool merge) {
            tree->UpdateMetadataFolders(oldText, newText, dataType, merge);
        };
    afterCommit.criteria = LibraryThreads().criteria;
    CDlgDynamicCriteriaEdit dialog(*db, std::move(afterCommit), &m_Frame);
    if (dialog.DoModal() != CDlgDynamicCriteriaEdit::IDOK) return;
    CWaitCursor wait;
    if (CTesmarinMediaTreeView* tree = m_Frame.TreeView()) {
        // The tree is refreshed before the counts, so that the counts are worked out for the
        // folders it now holds.
        tree->OnRefreshView();
        tree->RefreshGeneratedFolderCounts();
    }
}

void CMainFrameCommands::OnPrepareFilesForDevice() { CDlgIncompatibleFiles::Run(&m_Frame); }

void CMainFrameCommands::CheckForUpdates(bool silent) { m_UpdateCheck->Run(silent); }

// The header takes the address as an int because it does not include CMakerAddresses; callers must
// pass one of that enum's values for the cast to hold.
void CMainFrameCommands::OpenPage(int address, const char* function) {
    const std::optional<QUrl> page = CMakerAddresses::Page(static_cast<CMakerAddresses::Address>(address));
    // This build names no site of its own: without an address there is nothing to open.
    if (!page) {
        // A setting that is filled in but malformed or not http(s) ends here too, logged as ENOENT
        // just like an empty one.
        DESKTOP_LOG(SEVERE, kMainFrameCommandsSource, function, "Execution error: %ld", static_cast<long>(ENOENT));
        return;
    }
    CDialogService::Instance().OpenUrl(*page);
}

void CMainFrameCommands::OnMsgWelcomeDialog() {
    CFirstRun firstRun(m_Frame, *this);
    firstRun.Run();
}
