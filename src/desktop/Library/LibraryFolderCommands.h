#pragma once
// The folder dialogs' own steps for Add > Disk Folder, Add > Playlist and the
// Properties of a playlist or disk folder, and the stream dialogs of Add > Online
// URL and a stream's Properties. The tree's commands call them with the selected
// folder; the dialogs leave the record to these steps, which store it, start the
// scan of a new or changed disk folder with the chosen tasks and wake the folder
// watcher. What the tree shows and a changed rating are the tree commands' part.
#include <functional>
#include <memory>

#include "desktop/Dialogs/FolderNames.h"
#include "desktop/Library/FolderWalk.h"

class CDB;
class CDBCriteriaQueue;
class CDBFileQueue;
class CDBItemFile;
class CDBItemFolder;
class CDBUpdateFolderSettings;
class CThreadProcessFiles;
class CThreadProcessFolders;
class CThreadWatchFolders;
class CThreadWatchMutex;
class QWidget;

// The library threads a scan hands its work to; any may be null (tests, or a
// program whose threads did not start), and a scan needs the file queue.
struct CLibraryThreads {
    CThreadProcessFiles* files = nullptr;
    CThreadProcessFolders* folders = nullptr;
    CDBCriteriaQueue* criteria = nullptr;
    CThreadWatchMutex* watcher = nullptr;
    CThreadWatchFolders* watch = nullptr;
    // The running program's threads.
    static CLibraryThreads OfApp();
};

class CLibraryFolderCommands {
public:
    // names: the siblings' titles (the tree's); null asks the library.
    CLibraryFolderCommands(QWidget* parent, CLibraryThreads threads, IFolderNames* names = nullptr);
    ~CLibraryFolderCommands();

    // Each returns the new folder's id, 0 when cancelled or not stored.
    long long OnAddDiskFolder(long long parentID);
    long long OnAddPlaylist(long long parentID);

    // Properties of a playlist or a disk folder (other kinds: nothing, not ok).
    struct PropertiesResult {
        bool ok = false;             // the dialog closed with OK
        bool changed = false;        // ... reporting a change
        bool stored = false;         // ... which the library took
        bool ratingChanged = false;  // the change holds a new rating
    };
    // A stored change of a disk folder's extensions asks about the reload.
    PropertiesResult OnProperties(CDBItemFolder& folder);

    // Add > Online URL: the new file's id (linked to the folder when above 0), 0
    // when cancelled; raises the library-changed signal.
    long long OnAddOnlineURL(long long folderID);
    // Properties of a file of Type 50 (online URL) or 60 (captured stream): true
    // when the dialog was accepted with a change, which is then stored.
    bool OnFileProperties(CDBItemFile& file);

    // The first walk of a folder (update false) or an update walk; false when it
    // could not start.
    bool StartFolderScan(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings, bool update);
    // Set: starts the walks through `starter`; `countFirstWalks` adds a count-only
    // walk to a first one, which gives the tree's progress its total.
    void SetWalkStarter(CFolderWalk::Starter starter, bool countFirstWalks) {
        m_StartWalk = std::move(starter);
        m_CountFirstWalks = countFirstWalks;
    }
    // With the walks' own starter: whether a first walk comes with a count-only one.
    void SetCountFirstWalks(bool countFirstWalks) { m_CountFirstWalks = countFirstWalks; }

    // Inserts the folder (its walk listed in `progress` when given); the row keeps
    // the picture the dialog stored, though the insert looks for a cover itself.
    static long long StoreNewFolder(CDB& db, CDBItemFolder& folder, CDBFileQueue* progress);

private:
    // The stored default tasks, or the record's own defaults when none are stored.
    static CDBUpdateFolderSettings DefaultTasks();
    void WakeWatcher();

    QWidget* m_Parent;
    CLibraryThreads m_Threads;
    CDB* m_DB;
    std::unique_ptr<IFolderNames> m_OwnNames;
    IFolderNames* m_Names;
    CFolderWalk::Starter m_StartWalk;
    bool m_CountFirstWalks = false;
};
