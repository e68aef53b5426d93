#pragma once
// The media list's commands on its selected rows: delete, properties, file
// information, ranking, MPAA rating (optionally down whole folder trees), play
// counts, the reload requests to the library threads, burned-in subtitles, and
// the disk operations (open the containing folder, move, copy, rename on disk).
// The playback and transcoding commands are not here.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/Base/CommandIds.h"
#include "desktop/Library/LibraryFolderCommands.h"

struct CmdUI;
struct CFolderTreeItem;
class CDBItemFile;
class CDBItemFolder;
class CDBUpdateFolderSettings;
class CFileDiskActions;
class CTesmarinMediaTreeView;
class CTesmarinMediaView;
class QWidget;

class CMediaListCommands {
public:
    enum Command : unsigned {
        kDelete = CommandId::kDelete,
        kFileInformation = CommandId::kFileInformation,
        kProperties = CommandId::kProperties,
        kNoRanking = CommandId::kNoRanking,
        kRanking10 = CommandId::kRanking10,
        kNoRating = CommandId::kNoRating,
        kLastRating = CommandId::kLastRating,
        kResetPlayCount = CommandId::kResetPlayCount,
        kIncreasePlayCount = CommandId::kIncreasePlayCount,
        kReloadThumbnail = CommandId::kReloadThumbnail,
        kReloadMetadata = CommandId::kReloadMetadata,
        kReloadSubtitles = CommandId::kReloadSubtitles,
        kReloadOnlineThumbnail = CommandId::kReloadOnlineThumbnail,
        kReloadOnlineMetadata = CommandId::kReloadOnlineMetadata,
        kEnableBurnedIn = CommandId::kEnableBurnedInSubtitles,
        kDisableBurnedIn = CommandId::kDisableBurnedInSubtitles,
        kOpenContainingFolder = CommandId::kOpenContainingFolder,
        kMoveToDiskFolder = CommandId::kMoveToDiskFolder,
        kCopyToDiskFolder = CommandId::kCopyToDiskFolder,
        kRenameOnDisk = CommandId::kRenameOnDisk,
    };
    // The long rating loops commit and let the window breathe this often.
    static constexpr int kBatch = 100;

    CMediaListCommands(CTesmarinMediaView* list, CTesmarinMediaTreeView* tree, QWidget* parent);
    ~CMediaListCommands();

    void Update(unsigned id, CmdUI& ui) const;
    void Run(unsigned id);

    // The library threads of the moment (they start after the window).
    std::function<CLibraryThreads()> threads;
    // Shows a file's folder in the desktop's file manager (a test replaces it).
    std::function<void(const std::string& path)> showInFolder;
    // Properties of a folder row: the tree's own command on the folder's node.
    std::function<bool(CFolderTreeItem* node)> folderProperties;
    // Told of every commit of a rating batch, with the step count reached (tests).
    std::function<void(int step)> batchCommitted;

    void OnActionsDelete();
    void OnActionsProperties();
    void OnActionsFileInformation();
    void OnRanking(int rating);
    void OnMPAARating(int level);
    void OnPlayCount(bool reset);
    void OnReload(unsigned command);
    void OnReloadOnline(unsigned command);
    void OnBurnedIn(bool enable);
    void OnActionsOpenContainingFolder();
    void OnActionsMoveToDiskFolder();
    void OnActionsCopyToDiskFolder();
    void OnActionsRenameOnDisk();

    // Asks whether a new rating goes to every subfolder and file; true for "yes".
    bool AskApplyRatingRecursively();
    // Gives a folder's new level to everything below it (its own row is stored).
    void ApplyParentalToFolder(long long folderID, int level);
    // After a folder's dialog changed its rating: asks, and on "yes" gives it below.
    void ApplyChangedRating(long long folderID, int level);
    // The update settings of a reload request (the stored ones, overridden).
    static CDBUpdateFolderSettings ReloadSettings(unsigned command, const CDBUpdateFolderSettings& stored);
    // The desktop's file manager with the file selected, else the folder opened.
    static void ShowInFileManager(const std::string& path);

private:
    struct Row {
        const CDBItemFolder* folder = nullptr;
        const CDBItemFile* file = nullptr;
    };
    std::vector<Row> Selection() const;
    void RefreshKeepingSelection();
    void Refresh();
    // Each step of a rating loop; commits every kBatch steps.
    void Step(int& count);
    int CollectFolderContent(long long folderID, std::vector<long long>& folders,
                             std::map<long long, long long>& files);
    void ApplyParentalBelow(long long folderID, int level, std::map<long long, long long>& files);
    // Stores the level on the collected files in the open transaction (the count goes
    // on from `count`), ends it, and queues the files for their dynamic folders.
    void RateCollectedFiles(const std::map<long long, long long>& files, int level, int count);
    long long SelectedTreeFolder() const;
    // The disk operations the file dialog's Actions menu runs too, their failures shown over the window.
    CFileDiskActions DiskActions(long long selectedFolder) const;

    CTesmarinMediaView* m_List;
    CTesmarinMediaTreeView* m_Tree;
    QWidget* m_Parent;
};
