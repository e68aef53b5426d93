#include "desktop/App/TesmarinMediaApp.h"

#include <QCoreApplication>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include "common/RegisteredMessages.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Devices.h"
#include "desktop/App/DesktopParts.h"
#include "desktop/App/SingleInstance.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/DesktopLogging.h"
#include "desktop/Base/MessageBus.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/MsgText.h"
#include "desktop/Base/Profile.h"
#include "desktop/Remote/DBCtrlPoint.h"
#include "desktop/Remote/DesktopUpnp.h"
#include "desktop/Remote/ThreadRemotePlayer.h"
#include "desktop/Widgets/DialogService.h"
#include "platform/os/DataFolder.h"
#include "platform/os/ProgramPath.h"
#include "platform/os/SpawnCommandRunner.h"
#include "server/ServerObjects.h"
#include "server/TesmarinMediaServer.h"

namespace {

constexpr const char* kTesmarinMediaAppSource = "TesmarinMedia";
constexpr const char* kServerProgram = "TesmarinMediaServer";
constexpr const char* kDeviceProfiles = "device profiles";
CTesmarinMediaApp* s_App = nullptr;

using tsm::desktop::Text;

}  // namespace

CTesmarinMediaApp::CTesmarinMediaApp(MainWindowFactory makeMainWindow)
    : CTesmarinMediaApp(std::move(makeMainWindow), Environment()) {}

CTesmarinMediaApp::CTesmarinMediaApp(MainWindowFactory makeMainWindow, Environment environment)
    : m_Environment(std::move(environment)),
      m_ProgramFolder(m_Environment.programFolder.value_or(tsm::os::GetProgramFolder())),
      m_MakeMainWindow(std::move(makeMainWindow)) {
    s_App = this;
}

CTesmarinMediaApp::~CTesmarinMediaApp() {
    StopAll();
    if (s_App == this) s_App = nullptr;
}

CTesmarinMediaApp* CTesmarinMediaApp::Get() { return s_App; }

CServerObjects& CTesmarinMediaApp::Objects() { return m_Pieces->GetObjects(); }

CDevices* CTesmarinMediaApp::GetDevices() const { return m_Pieces ? m_Pieces->GetObjects().devices.get() : nullptr; }
CThreadProcessFiles* CTesmarinMediaApp::GetThreadProcessFiles() const {
    return m_Pieces ? m_Pieces->GetObjects().fileQueue.get() : nullptr;
}
CThreadProcessCriteria* CTesmarinMediaApp::GetThreadProcessCriteria() const {
    return m_Pieces ? m_Pieces->GetObjects().criteriaQueue.get() : nullptr;
}
CThreadProcessFolders* CTesmarinMediaApp::GetThreadProcessFolders() const {
    return m_Pieces ? m_Pieces->GetObjects().folderProcessing.get() : nullptr;
}
CThreadWatchFolders* CTesmarinMediaApp::GetThreadWatchFolders() const {
    return m_Pieces ? m_Pieces->GetObjects().folderWatching.get() : nullptr;
}
CThreadWatchMutex* CTesmarinMediaApp::GetThreadWatchMutex() const {
    return m_Pieces ? m_Pieces->GetObjects().eventWatcher.get() : nullptr;
}
CThreadTranscoders* CTesmarinMediaApp::GetThreadTranscoders() const {
    return m_Pieces ? m_Pieces->GetObjects().transcoders.get() : nullptr;
}
tsm::upnp::TaskManager* CTesmarinMediaApp::GetTaskManager() const {
    return m_Pieces ? m_Pieces->GetObjects().taskManager.get() : nullptr;
}
CDBCtrlPoint* CTesmarinMediaApp::GetCtrlPoint() const {
    // The desktop's start-up makes its control point a CDBCtrlPoint.
    return m_Pieces ? static_cast<CDBCtrlPoint*>(m_Pieces->GetObjects().controlPoint.get()) : nullptr;
}

CTSMMediaController* CTesmarinMediaApp::GetMediaController() const { return m_Upnp ? m_Upnp->Controller() : nullptr; }

void CTesmarinMediaApp::SetUpnp(std::unique_ptr<CDesktopUpnp> upnp) { m_Upnp = std::move(upnp); }

int CTesmarinMediaApp::WatchMutexCallback(uint32_t index) {
    // Folders the library threads stored (3, 5) or the server's did (4, 6) wait
    // as rows for the tree, which the window hands this message on to. Runs on
    // the watcher's thread: the window exists from before the watcher starts
    // until after it has ended, and a post to a window gone is dropped.
    if (index >= 3 && index <= 6 && m_MainWindow) tsm::msg::PostToWindow(m_MainWindow->Handle(), msgUpdateFolders);
    return 0;
}

bool CTesmarinMediaApp::Fail(const char* message) {
    m_Splash.Close(nullptr);
    if (message) CDialogService::Instance().ShowError(m_MainWindow ? m_MainWindow->Widget() : nullptr, message);
    // A failed start leaves nothing running behind it.
    StopAll();
    m_MainWindow.reset();
    return false;
}

void CTesmarinMediaApp::LogBanner() {
    DESKTOP_LOG(INFO, kTesmarinMediaAppSource, "CTesmarinMediaApp::InitInstance",
                "================= Tesmarin Media GUI =================");
    DESKTOP_LOG(INFO, kTesmarinMediaAppSource, "CTesmarinMediaApp::InitInstance",
                "================ www.quendral.example ================");
    DESKTOP_LOG(INFO, kTesmarinMediaAppSource, "CTesmarinMediaApp::InitInstance",
                "======================================================");
    DESKTOP_LOG(INFO, kTesmarinMediaAppSource, "CTesmarinMediaApp::InitInstance", "Version: %s, %s %s",
                CDBFuncs::GetFileVersion().c_str(), tsm::os::GetProgramPath().c_str(), " (64 bits)");
}

bool CTesmarinMediaApp::InitInstance() {
    CDBFuncs::SetLocale();
    CMessageBus::Instance().Install();

    // One instance per data folder: a second one brings the first to the front and ends.
    m_Instance = std::make_unique<CSingleInstance>(tsm::os::GetDataFolder());
    switch (m_Instance->Acquire()) {
        case CSingleInstance::Result::kFirst:
            break;
        case CSingleInstance::Result::kActivatedOther:
            m_SecondInstance = true;
            return true;
        case CSingleInstance::Result::kOtherUnreachable:
            m_SecondInstance = true;
            CDialogService::Instance().ShowError(
                nullptr,
                "Another instance of Tesmarin Media is running, but cannot be found! Please check other user "
                "accounts on this machine.");
            return true;
    }

    const std::string logsFolder = CDBConfig::GetLogsPath();
    CDBConfig* config = CDBConfig::GetDB(false, false);
    if (!config) {
        CDialogService::Instance().ShowError(nullptr, "Failed to open the config db!");
        return false;
    }
    const bool configured = config->GetLogging();
    const int logSetting = tsm::desktop::profile::GetInt("Settings", "logSetting", 0);
    const tsm::server::RunLogging logging = tsm::desktop::ChooseRunLogging(logSetting, configured);
    m_LoggingEnabled = logging != tsm::server::RunLogging::kOff;
    CDBConfig::ReleaseDB(false);
    if (m_Environment.configureLogging) tsm::desktop::ConfigureDesktopLogging(logging, logsFolder, std::time(nullptr));
    LogBanner();
    CDBConfig::GetDB(false, true);
    CImageHelper::InitialiseLibrary();
    // From here on every text comes in the chosen language.
    m_Language = std::make_unique<CLanguageSupport>(QCoreApplication::applicationDirPath().toStdString());
    m_Language->SelectLanguage(
        CLanguageSupport::SystemCandidates(tsm::desktop::profile::GetInt("Settings", "languageId", 0)));

    const bool startMinimized = tsm::desktop::profile::GetInt("Settings", "startMinimized", 0) != 0;
    const bool showSplash =
        tsm::desktop::profile::GetInt("Settings", "showSplashWhileLoading", 1) != 0 && !startMinimized;

    // Step 18's connection also tells the first run: it created the library file.
    CDB* db = CDB::GetDB(false);
    if (!db || !db->GetConnection()) {
        CDialogService::Instance().ShowError(nullptr, "Failed to open the library database!");
        return false;
    }
    m_FirstRun = !db->Existed();

    if (!m_Splash.Create(showSplash)) {
        CDialogService::Instance().ShowError(nullptr, "Failed to create splash screen");
        return false;
    }
    m_Splash.SetTexts("Tesmarin Media", "Welcome!", Text(477));

    m_Splash.SetStatusText(Text(478));
    m_Pieces = std::make_unique<CTesmarinMediaServer>(false);
    m_Stopped = false;
    const std::string& devicesPath = m_Environment.deviceDefinitionPath;
    auto devices =
        devicesPath.empty() ? std::make_unique<CDevices>(false) : std::make_unique<CDevices>(false, devicesPath);
    if (!devices->IsLoaded()) return Fail("Failed to load device definitions!");
    m_Pieces->GetObjects().devices = std::move(devices);
    if (m_Environment.observer) m_Environment.observer->Starting(kDeviceProfiles);

    m_Splash.SetStatusText(Text(479));
    CDBHelper::GetDB(false);

    m_MainWindow = m_MakeMainWindow();
    m_MainWindow->SetLanguageSupport(m_Language.get());
    if (!m_MainWindow->InitialPopulate()) return Fail("Failed to populate main window!");
    m_Instance->SetActivateHandler([this] {
        if (m_MainWindow) m_MainWindow->Activate();
    });
    // A saved placement shows the window as it was left. Without one (and always when
    // starting minimised) it is shown, then sent to the notification area when asked.
    bool placed = false;
    if (startMinimized) {
        m_MainWindow->LoadPlacement(true);
        m_MainWindow->Widget()->showMinimized();
    } else if (!(placed = m_MainWindow->LoadPlacement(false))) {
        m_MainWindow->Widget()->show();
    }
    if (!placed && tsm::desktop::profile::GetInt("Settings", "minimizeToSystemTray", 0) != 0)
        m_MainWindow->MinimizeToTray();

    // Steps 27 to 30: the nine library threads, the UPnP engine and the renderer
    // listener; a piece that fails takes down those before it.
    tsm::desktop::AddDesktopParts(*m_Pieces, *this);
    m_Splash.SetStatusText(Text(481));
    if (!m_Pieces->Start()) return Fail(nullptr);

    m_Splash.SetStatusText(Text(480));
    m_Splash.Close(m_MainWindow->Widget());

    if (m_FirstRun)
        tsm::msg::PostToWindow(m_MainWindow->Handle(), msgWelcomeDialog);
    else
        db->ResetRemotePlayerFiles();
    return true;
}

void CTesmarinMediaApp::StopAll() {
    if (m_Stopped) return;
    m_Stopped = true;
    m_RemotePlayers.RequestStopAll();
    // The pieces stop in the reverse of their start; the media controller goes with the
    // renderer listener, after the UPnP engine's stop, so no answer reaches it half deleted.
    if (m_Pieces) {
        m_Pieces->Stop();
        if (m_Pieces->GetObjects().devices) {
            if (m_Environment.observer) m_Environment.observer->Stopping(kDeviceProfiles);
            m_Pieces->GetObjects().devices.reset();
        }
    }
}

int CTesmarinMediaApp::ExitInstance() {
    StopAll();
    if (m_MainWindow) m_MainWindow->SavePlacement();
    m_MainWindow.reset();
    // The remote players use the library's connections: they end before those close.
    // One still running after its time keeps them open (closed under it, its next read
    // would use a freed connection); it releases its own as it ends, and the end of
    // the process closes the rest.
    const bool playersEnded = m_RemotePlayers.JoinAll(kRemotePlayerJoinMs);
    CImageHelper::DeInitialiseLibrary();
    if (playersEnded) {
        CDB::ReleaseDB(true);
        CDBHelper::ReleaseDB(true);
        CDBConfig::ReleaseDB(true);
    } else {
        CDB::ReleaseDB(false);
        CDBHelper::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
        DESKTOP_LOG(WARNING, kTesmarinMediaAppSource, "CTesmarinMediaApp::ExitInstance",
                    "Databases left open for the remote player threads still running");
    }
    if (!m_PendingDatabasesFolder.empty()) {
        DESKTOP_LOG(INFO, kTesmarinMediaAppSource, "CTesmarinMediaApp::ExitInstance", "Special server request: %s",
                    m_PendingDatabasesFolder.c_str());
        // The folder is one argument of its own: no quoting, no shell.
        StartServerVerb({"movedbs", m_PendingDatabasesFolder}, "CTesmarinMediaApp::ExitInstance");
    }
    DESKTOP_LOG(INFO, kTesmarinMediaAppSource, "CTesmarinMediaApp::ExitInstance",
                "======================================================");
    DESKTOP_LOG(INFO, kTesmarinMediaAppSource, "CTesmarinMediaApp::ExitInstance",
                "======================== End =========================");
    DESKTOP_LOG(INFO, kTesmarinMediaAppSource, "CTesmarinMediaApp::ExitInstance",
                "======================================================");
    return 0;
}

void CTesmarinMediaApp::StartServerVerb(const std::vector<std::string>& verbAndArguments, const char* function) {
    // Only the server program beside this one, never one found through PATH.
    std::vector<std::string> argv{m_ProgramFolder + kServerProgram};
    argv.insert(argv.end(), verbAndArguments.begin(), verbAndArguments.end());
    const int error = m_ProgramFolder.empty() ? ENOENT : tsm::os::SpawnCommandRunner::StartDetached(argv);
    if (error != 0)
        DESKTOP_LOG(SEVERE, kTesmarinMediaAppSource, function, "Execution error: %ld", static_cast<long>(error));
}

bool CTesmarinMediaApp::executeCommandLine(const std::vector<std::string>& argv, unsigned* exitCode) {
    const std::string commandLine = [&] {
        std::string line;
        for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + arg;
        return line;
    }();
    tsm::os::SpawnCommandRunner runner(std::numeric_limits<int>::max());
    std::string output;
    int error = 0;
    const int code = runner.Run(argv, output, error);
    if (error == 0 && code >= 0) {
        if (exitCode) *exitCode = static_cast<unsigned>(code);
        return true;
    }
    if (error == ECHILD) {
        DESKTOP_LOG(WARNING, kTesmarinMediaAppSource, "CTesmarinMediaApp::executeCommandLine",
                    "Executed command but couldn't get exit code: %s", commandLine.c_str());
        return false;
    }
    char buffer[256];
    const char* message = ::strerror_r(error, buffer, sizeof buffer);
    DESKTOP_LOG(SEVERE, kTesmarinMediaAppSource, "CTesmarinMediaApp::executeCommandLine",
                "Failed at CreateProcess()\nCommand=%s\nMessage=%s\n", commandLine.c_str(), message);
    return false;
}
