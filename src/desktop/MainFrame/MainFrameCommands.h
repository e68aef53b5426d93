#pragma once
// The main window's own commands that do work: the server's start and stop and
// the pending notice, Enable Logging, Tools > Options and what follows it, the
// media library's upkeep, Edit Metadata and Prepare Files, the help and web
// pages, the update check and the first run. The window keeps only their entries.
#include <functional>
#include <memory>
#include <string>

#include "desktop/Library/LibraryFolderCommands.h"
#include "desktop/Options/ServerVerbLauncher.h"

class CMainFrame;
class CUpdateCheck;

class CMainFrameCommands {
public:
    explicit CMainFrameCommands(CMainFrame& frame);
    ~CMainFrameCommands();

    // Adds each command of this class to the window's router, once.
    void Register();

    void OnStartServer();
    void OnStopServer();
    void OnServerPending();
    void OnToggleLogging();
    // The options sheet on the pages of `mask`; after OK the window takes the
    // tray, lock, rating and restart outcomes, after any close the columns,
    // layout and theme ones. Returns the sheet's result (1 OK).
    int OnOptions(unsigned mask = kAllPages);
    void OnMaintenance();
    void OnResetAllPlayCounts();
    void OnRemoveOrphans();
    void OnUpdateAllDiskFolders();
    void OnEditMetadata();
    void OnPrepareFilesForDevice();
    void CheckForUpdates(bool silent);
    CUpdateCheck* UpdateCheck() const { return m_UpdateCheck; }
    // The first run: default folder names, the welcome dialog and what it asked for.
    void OnMsgWelcomeDialog();

    static constexpr unsigned kAllPages = 0x377;

    // The library threads and the verb launcher of the window's environment.
    CLibraryThreads LibraryThreads() const;
    tsm::options::ServerVerbLauncher Launcher(const char* function) const;
    // The program's launcher: the server program beside this one, a failed start logged.
    static tsm::options::ServerVerbLauncher ProgramLauncher(const char* function);

private:
    void OpenPage(int address, const char* function);
    void AfterOptions(bool ok, bool shutDown, bool resetColumns, bool resetLayout, bool ratingsRenamed);

    CMainFrame& m_Frame;
    CUpdateCheck* m_UpdateCheck;
};
