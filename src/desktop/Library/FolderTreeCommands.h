#pragma once
// The commands of the folder tree, on the tree's selected folder: adding disk
// folders, playlists, dynamic and external playlists, files, online URLs and
// ready-made playlists; properties, delete, update from disk, shuffle, transcode;
// and the edit operations other code calls (unique names, metadata and rating
// renames). Each command asks through the dialog service and the library dialogs,
// stores in the library, tells the tree and starts or wakes the library threads.

#include <functional>
#include <string>
#include <vector>

#include "desktop/Library/FolderWalk.h"
#include "desktop/Library/LibraryDialogs.h"
#include "desktop/Library/LibraryFolderCommands.h"

class CCommandRouter;
struct CFolderTreeItem;
class CDBItemFolder;
class CDBUpdateFolderSettings;
class CTesmarinMediaTreeView;
class QWidget;

class CFolderTreeCommands {
public:
    using Walk = CFolderWalk;
    using WalkStarter = CFolderWalk::Starter;

    CFolderTreeCommands(CTesmarinMediaTreeView* tree, QWidget* parent);
    ~CFolderTreeCommands();

    // Each command on the tree's folder: its id, its handler and its rule, by name.
    struct Command {
        unsigned id;
        void (CFolderTreeCommands::*run)();
        bool (CFolderTreeCommands::*can)() const;
        bool listToo;  // the list offers it too: CLibraryCommands adds it
    };
    static const std::vector<Command>& Commands();
    // Adds the commands of the tree alone.
    void Register(CCommandRouter& router);

    // Add To Device Queue sends the files the media list shows (CLibraryCommands fills these).
    std::function<void()> addToDeviceQueue;
    std::function<bool()> canAddToDeviceQueue;
    // Gives a folder's new rating to what lies below it, as the media list's
    // MPAA command does (it asks first); CLibraryCommands wires it to the list.
    std::function<void(long long folderID, int level)> applyRating;
    // The library threads of the moment (they start after the window).
    std::function<CLibraryThreads()> threads;
    // The walks start real library threads unless a test replaces this.
    WalkStarter startWalk;

    // The commands on the tree's folder, each with the rule that enables it there.
    void OnAddDiskFolder();
    void OnAddPlaylist();
    void OnAddDynamicPlaylist();
    void OnAddExternalPlaylist();
    void OnAddFile();
    void OnAddOnlineUrl();
    void OnAddPredefinedPlaylist();
    // A folder that takes new folders, playlists and files.
    bool CanAddHere() const;
    void OnActionsProperties();
    void OnActionsDelete();
    // Any folder but the root.
    bool CanEditFolder() const;
    void OnActionsUpdateFolder();
    bool CanUpdateFolder() const;
    void OnActionsShuffleFolder();
    bool CanShuffleFolder() const;
    void OnActionsTranscode();
    bool CanTranscode() const;
    void OnAddToDeviceQueue();
    bool CanAddToDeviceQueue() const;
    void OnRefresh();
    void OnGoBack();
    bool CanGoBack() const;
    void OnGoUp();
    bool CanGoUp() const;

    // Properties of a folder of the tree, from the tree's command or a folder row
    // of the media list: the dialog of its kind, the store, the tree's item and the
    // list, a new rating given below. True when a change was stored; a change the
    // library refused is told and the tree keeps the stored record.
    bool EditFolderProperties(CFolderTreeItem* node);

    // Edit operations.
    void UpdateFolderFromDisk(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings);
    long long AddExternalPlaylist(std::unique_ptr<CDBItemFolder> folder, const std::string& playlistPath,
                                  CFolderTreeItem* parent);
    void UpdateMetadataFolders(const std::string& oldValue, const std::string& newValue, int metadataType, bool merge);
    void RenameRatingFolders(int level, const std::string& name);
    // The hierarchical tree a generated folder belongs to (itself for a tree).
    static CFolderTreeItem* GetTreeRootFolder(CFolderTreeItem* node);
    // The files of the folder and of its whole subtree, in tree order.
    std::vector<long long> CollectFolderFileIDs(CFolderTreeItem* node) const;

    // The Subtype of an external playlist by its file's extension, else `current`.
    static int ExternalPlaylistSubtype(const std::string& path, int current);
    // The stored update tasks over the record's own defaults.
    static CDBUpdateFolderSettings StoredUpdateSettings();
    // The criteria level of a metadata type in a hierarchical tree; -1 for none.
    static int FindCriteriaLevel(const CDBItemFolder& folder, int metadataType);

private:
    CFolderTreeItem* Selected() const;
    std::unique_ptr<CDBItemFolder> NewFolderUnderSelection() const;
    // Queues every library file for criteria evaluation (a tree builds its levels).
    void QueueAllFilesForCriteria();
    // The stored values of the fields the dialogs edit, back in the tree's record.
    void TakeStoredRecord(CFolderTreeItem& node);
    // Reads a stored folder into the tree under the parent, unless the tree holds it.
    void AddStoredFolder(long long id, CFolderTreeItem* parent);

    CTesmarinMediaTreeView* m_Tree;
    QWidget* m_Parent;
};
