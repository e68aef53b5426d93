#pragma once
// The desktop program's one application object: it owns every long-lived service
// (library threads, device profiles, UPnP engine with control point and renderer
// listener, splash, remote-player threads), brings them up in InitInstance and
// takes them down in StopAll and ExitInstance. It is a plain object; main runs
// InitInstance, Qt's event loop, then ExitInstance.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "desktop/Remote/RemotePlayerMap.h"
#include "desktop/Remote/ThreadRemotePlayer.h"
#include "desktop/App/MainWindow.h"
#include "desktop/Base/LanguageSupport.h"
#include "desktop/App/SplashFactory.h"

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
    // makeMainWindow: the program's window, made once the services are up.
    explicit CTesmarinMediaApp(MainWindowFactory makeMainWindow);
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

    // What was started and stopped, in order ("start <piece>", "stop <piece>").
    const std::vector<std::string>& Journal() const { return m_Journal; }
    void Record(const std::string& line) { m_Journal.push_back(line); }

    // Tests: another device-definition file, another folder of the server
    // program, a library thread (1 to 9 in start order) whose start fails, a
    // shorter wait for the remote players at exit.
    void SetDeviceDefinitionPathForTesting(const std::string& path) { m_DevicesPath = path; }
    void SetProgramFolderForTesting(const std::string& folder) { m_ProgramFolder = folder; }
    void SetFailingThreadForTesting(int order) { m_FailingThread = order; }
    // Tests keep the log set up as it is (their captures stay attached).
    void KeepLoggingForTesting() { m_ConfigureLogging = false; }
    int FailingThreadForTesting() const { return m_FailingThread; }
    CServerObjects& Objects();
    const std::string& DeviceDefinitionPath() const { return m_DevicesPath; }

    static constexpr int kRemotePlayerJoinMs = 5000;

private:
    bool Fail(const char* message);
    void LogBanner();

    std::string m_PendingDatabasesFolder;
    bool m_LoggingEnabled = false;
    bool m_FirstRun = false;
    bool m_SecondInstance = false;
    bool m_Stopped = true;
    std::string m_DevicesPath;
    std::string m_ProgramFolder;
    int m_FailingThread = 0;
    bool m_ConfigureLogging = true;
    std::unique_ptr<CSingleInstance> m_Instance;
    // The ordered start and stop of the library's pieces and the objects they share.
    std::unique_ptr<CTesmarinMediaServer> m_Pieces;
    MainWindowFactory m_MakeMainWindow;
    std::unique_ptr<IMainWindow> m_MainWindow;
    CSplashFactory m_Splash;
    std::unique_ptr<CLanguageSupport> m_Language;
    CRemotePlayerMap m_RemotePlayers;
    std::unique_ptr<CDesktopUpnp> m_Upnp;
    std::vector<std::string> m_Journal;
};
