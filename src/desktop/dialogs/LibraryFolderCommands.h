#pragma once
// The library tree's commands that open the folder dialogs and store what they
// return: Add > Disk Folder, Add > Playlist, Properties... on a playlist or disk
// folder, and Update Folder... . The tree calls them with the selected folder; the
// dialogs leave the record to these commands, which store it, start the scan of a
// new or changed disk folder with the chosen tasks, give a changed rating to the
// folder's files and wake the folder watcher.
#include <functional>
#include <memory>

#include "desktop/dialogs/FolderNames.h"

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
    // Add > Dynamic Playlist, "Dynamic File List" chosen: the dialog stores the
    // folder with its criteria.
    long long OnAddDynamicList(long long parentID);
    // Add > Dynamic Playlist, "Hierarchical Tree Playlist" chosen: the dialog
    // stores the folder with its levels, and every file is queued so that the
    // criteria thread makes the generated folders.
    long long OnAddTreePlaylist(long long parentID);
    // Add > External Playlist: the folder stored with the subtype of its file's
    // extension, then the file read in (its code page) with the default tasks.
    long long OnAddExternalPlaylist(long long parentID);
    // Add > Predefined Playlist: the ready-made folder chosen, with the chosen
    // rating; files are queued for it when it builds subfolders from metadata.
    long long OnAddPredefinedPlaylist(long long parentID);
    // Add > File: the file (or folder) chosen is added to the library and linked to
    // the folder (0: none); its id, 0 when nothing was added.
    long long OnAddFile(long long folderID);
    // True when the dialog was accepted with a change, which is then stored. A
    // dynamic file list stores its criteria itself, also without a change; on a
    // folder generated under a tree playlist the tree playlist is edited.
    bool OnProperties(CDBItemFolder& folder);
    // True when an update of the disk folder (or a re-read of the external
    // playlist's file) was started.
    bool OnActionsUpdateFolder(const CDBItemFolder& folder);

    // Add > Online URL: the new file's id (linked to the folder when above 0), 0
    // when cancelled; raises the library-changed signal.
    long long OnAddOnlineURL(long long folderID);
    // Properties of a file of Type 50 (online URL) or 60 (captured stream): true
    // when the dialog was accepted with a change, which is then stored.
    bool OnFileProperties(CDBItemFile& file);

    // The first walk of a folder (update false) or an update walk; false when it
    // could not start.
    bool StartFolderScan(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings, bool update);
    // The import of an external playlist's file (update: a re-read); false when it
    // could not start.
    bool StartPlaylistImport(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings, bool update);
    // Set: starts the walks instead (the tree adds a count-only walk to a first one).
    using ScanStarter = std::function<bool(const CDBItemFolder&, const CDBUpdateFolderSettings&, bool update)>;
    void SetScanStarter(ScanStarter starter) { m_ScanStarter = std::move(starter); }

private:
    // The stored default tasks, or the record's own defaults when none are stored.
    static CDBUpdateFolderSettings DefaultTasks();
    // The folder's level on each of its files, which are then queued for the
    // criteria folders. (The list view will ask first and reach subfolders too.)
    void GiveRatingToFiles(const CDBItemFolder& folder);
    // Every library file to the criteria thread.
    void QueueAllFilesForCriteria();
    // Properties of a tree playlist, or of the one a generated folder lies under.
    bool OnTreePlaylistProperties(CDBItemFolder& folder, bool& changed, bool& ratingChanged);
    // Inserts the folder (its walk listed in `progress` when given); the row keeps
    // the picture the dialog stored, though the insert looks for a cover itself.
    long long StoreNewFolder(CDBItemFolder& folder, CDBFileQueue* progress);
    void WakeWatcher();

    QWidget* m_Parent;
    CLibraryThreads m_Threads;
    CDB* m_DB;
    std::unique_ptr<IFolderNames> m_OwnNames;
    IFolderNames* m_Names;
    ScanStarter m_ScanStarter;
};
