#pragma once
// The first run, answering the welcome request start-up posts: the default
// folders named in the interface language, the welcome dialog, then what it asked
// for: the file-processing options, the server's start, and each chosen folder
// added as a disk folder and walked by the library threads.
#include <string>

class CMainFrame;
class CMainFrameCommands;
class CDB;
struct CPredefinedFolders;
class CDBUpdateFolderSettings;

class CFirstRun {
public:
    CFirstRun(CMainFrame& frame, CMainFrameCommands& commands);
    void Run();

    static constexpr unsigned kUpdateFoldersPage = 0x4;
    static constexpr unsigned kAdvancedPage = 0x40;

private:
    // The new disk folder's id, 0 when the entry was skipped.
    long long AddFolder(CDB& db, const CPredefinedFolders& entry, const CDBUpdateFolderSettings& settings);
    long long ParentOf(CDB& db, long long kind);

    CMainFrame& m_Frame;
    CMainFrameCommands& m_Commands;
};
