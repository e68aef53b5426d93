#pragma once
// The desktop program's one application object: it owns every long-lived service
// (library threads, device profiles, UPnP engine with control point and renderer
// listener, splash, remote-player threads), brings them up in InitInstance and
// takes them down in StopAll and ExitInstance. It is a plain object; main runs
// InitInstance, Qt's event loop, then ExitInstance.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/App/MainWindow.h"
#include "desktop/App/PieceObserver.h"
#include "desktop/App/SplashFactory.h"
#include "desktop/Base/LanguageSupport.h"
#include "desktop/Remote/RemotePlayerMap.h"
#include "desktop/Remote/ThreadRemotePlayer.h"

class CDBCtrlPoint;
class CDevices;
class CSingleInstance;
class CDesktopUpnp;
class CTSMMediaController;
class CTesmarinMediaServer;
class CThreadProcessCriteria;
class CThreadProcessFiles;
class CThreadProcessFolders;
class CThreadTranscoders;
class CThreadWatchFolders;
class CThreadWatchMutex;
struct CServerObjects;
namespace tsm::upnp {
class ControlPoint;
class TaskManager;
}  // namespace tsm::upnp

class CTesmarinMediaApp {
public:
    // Where the run finds what it starts, and who watches it; the program runs with
    // the defaults. Every member has an initializer: a caller names only what it changes.
    struct Environment {
        // The device-definition file (empty: the one the device profiles find themselves).
        std::string deviceDefinitionPath{};
        // The folder of the server program started beside this one, ending in "/"
        // (none: this program's own folder).
        std::optional<std::string> programFolder{};
        // Sets the log up from the settings; false keeps it as it is set up.
        bool configureLogging = true;
        // Runs the start of one piece, named as the observer hears it: 0 when it
        // started (none: the piece's own start).
        std::function<int(const std::string& piece, const std::function<int()>& start)> startPiece{};
        // Told of every start and stop (none: nobody).
        IPieceObserver* observer = nullptr;
    };

    // makeMainWindow: the program's window, made once the services are up.
    explicit CTesmarinMediaApp(MainWindowFactory makeMainWindow);
    CTesmarinMediaApp(MainWindowFactory makeMainWindow, Environment environment);
    ~CTesmarinMediaApp();
    CTesmarinMediaApp(const CTesmarinMediaApp&) = delete;
    CTesmarinMediaApp& operator=(const CTesmarinMediaApp&) = delete;

    // The process's application object while one exists, else null.
    static CTesmarinMediaApp* Get();

    // True: run the event loop while a main window exists (none for a second
    // instance, which ends at once). False: start-up failed; what it had started is
    // stopped again.
    bool InitInstance();
    // The program's exit code.
    int ExitInstance();
    // Stops every service in the fixed order; safe to repeat.
    void StopAll();

    // Runs a program (argv, no shell) without a time limit; true when it ran and
    // its exit code was read.
    bool executeCommandLine(const std::vector<std::string>& argv, unsigned* exitCode);
    // Starts the server program beside this one with a verb, detached.
    void StartServerVerb(const std::vector<std::string>& verbAndArguments, const char* function);

    CThreadRemotePlayer* GetThreadRemotePlayer(int64_t deviceID) const { return m_RemotePlayers.Get(deviceID); }
    void AddThreadRemotePlayer(std::unique_ptr<CThreadRemotePlayer> thread) { m_RemotePlayers.Add(std::move(thread)); }
    CRemotePlayerMap& RemotePlayers() { return m_RemotePlayers; }

    void SetPendingDatabasesFolder(const std::string& folder) { m_PendingDatabasesFolder = folder; }
    const std::string& GetPendingDatabasesFolder() const { return m_PendingDatabasesFolder; }

    bool IsLoggingEnabled() const { return m_LoggingEnabled; }
    void SetLoggingEnabled(bool enabled) { m_LoggingEnabled = enabled; }
    bool IsFirstRun() const { return m_FirstRun; }
    bool IsSecondInstance() const { return m_SecondInstance; }

    // Null before the window is made and after it is gone.
    IMainWindow* MainWindow() const { return m_MainWindow.get(); }
    CSplashFactory* GetSplashFactory() { return &m_Splash; }
    CLanguageSupport* GetLanguageSupport() { return m_Language.get(); }
    CDevices* GetDevices() const;
    CThreadProcessFiles* GetThreadProcessFiles() const;
    CThreadProcessCriteria* GetThreadProcessCriteria() const;
    CThreadProcessFolders* GetThreadProcessFolders() const;
    CThreadWatchFolders* GetThreadWatchFolders() const;
    CThreadWatchMutex* GetThreadWatchMutex() const;
    CThreadTranscoders* GetThreadTranscoders() const;
    tsm::upnp::TaskManager* GetTaskManager() const;
    CDBCtrlPoint* GetCtrlPoint() const;
    // Null before the UPnP start-up and after its stop.
    CTSMMediaController* GetMediaController() const;
    // The control point, renderer listener and media controller of the UPnP start-up.
    void SetUpnp(std::unique_ptr<CDesktopUpnp> upnp);

    // Called on the event watcher's thread: folder changes (3 to 6) reach the tree.
    int WatchMutexCallback(uint32_t index);

    const Environment& GetEnvironment() const { return m_Environment; }
    // The folder the server program is started from, ending in "/" (empty: unknown).
    const std::string& ProgramFolder() const { return m_ProgramFolder; }
    CServerObjects& Objects();

    static constexpr int kRemotePlayerJoinMs = 5000;

private:
    bool Fail(const char* message);
    void LogBanner();

    std::string m_PendingDatabasesFolder;
    bool m_LoggingEnabled = false;
    bool m_FirstRun = false;
    bool m_SecondInstance = false;
    bool m_Stopped = true;
    const Environment m_Environment;
    const std::string m_ProgramFolder;
    std::unique_ptr<CSingleInstance> m_Instance;
    // The ordered start and stop of the library's pieces and the objects they share.
    std::unique_ptr<CTesmarinMediaServer> m_Pieces;
    MainWindowFactory m_MakeMainWindow;
    std::unique_ptr<IMainWindow> m_MainWindow;
    CSplashFactory m_Splash;
    std::unique_ptr<CLanguageSupport> m_Language;
    CRemotePlayerMap m_RemotePlayers;
    std::unique_ptr<CDesktopUpnp> m_Upnp;
};
