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

#include "desktop/Library/LibraryFolderCommands.h"

struct CmdUI;
class CCommandRouter;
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
    // The long rating loops commit and let the window breathe this often.
    static constexpr int kBatch = 100;

    CMediaListCommands(CTesmarinMediaView* list, CTesmarinMediaTreeView* tree, QWidget* parent);
    ~CMediaListCommands();

    // Adds the commands on the list's selection alone; Delete and Properties, which the
    // tree offers too, are CLibraryCommands'.
    void Register(CCommandRouter& router);

    // The library threads of the moment (they start after the window).
    std::function<CLibraryThreads()> threads;
    // Shows a file's folder in the desktop's file manager (a test replaces it).
    std::function<void(const std::string& path)> showInFolder;
    // Properties of a folder row: the tree's own command on the folder's node.
    std::function<bool(CFolderTreeItem* node)> folderProperties;
    // Told of every commit of a rating batch, with the step count reached (tests).
    std::function<void(int step)> batchCommitted;

    // The commands, each with the rule that enables it on the selected rows.
    void OnActionsDelete();
    bool CanDelete() const;
    void OnActionsProperties();
    bool CanEditProperties() const;
    void OnActionsFileInformation();
    bool CanShowFileInformation() const;
    void OnRanking(int rating);
    void RankingState(int rating, CmdUI& ui) const;
    void OnMPAARating(int level);
    void RatingState(int level, CmdUI& ui) const;
    void OnResetPlayCount() { OnPlayCount(true); }
    void OnIncreasePlayCount() { OnPlayCount(false); }
    bool CanCountPlays() const;
    void OnReloadThumbnail() { OnReload(Reload::kThumbnail); }
    void OnReloadMetadata() { OnReload(Reload::kMetadata); }
    void OnReloadSubtitles() { OnReload(Reload::kSubtitles); }
    void OnReloadOnlineThumbnail() { OnReloadOnline(Reload::kThumbnail); }
    bool CanReloadOnlineThumbnail() const;
    void OnReloadOnlineMetadata() { OnReloadOnline(Reload::kMetadata); }
    bool CanReloadOnlineMetadata() const;
    void OnEnableBurnedIn() { OnBurnedIn(true); }
    void EnableBurnedInState(CmdUI& ui) const;
    void OnDisableBurnedIn() { OnBurnedIn(false); }
    void DisableBurnedInState(CmdUI& ui) const;
    void OnActionsOpenContainingFolder();
    void OnActionsMoveToDiskFolder();
    void OnActionsCopyToDiskFolder();
    // Only files selected (reloads, the disk operations).
    bool FilesOnly() const;
    void OnActionsRenameOnDisk();
    bool CanRenameOnDisk() const;

    // Asks whether a new rating goes to every subfolder and file; true for "yes".
    bool AskApplyRatingRecursively();
    // Gives a folder's new level to everything below it (its own row is stored).
    void ApplyParentalToFolder(long long folderID, int level);
    // After a folder's dialog changed its rating: asks, and on "yes" gives it below.
    void ApplyChangedRating(long long folderID, int level);
    // What a reload request reads again.
    enum class Reload { kThumbnail, kMetadata, kSubtitles };
    // The update settings of a reload request (the stored ones, overridden).
    static CDBUpdateFolderSettings ReloadSettings(Reload what, const CDBUpdateFolderSettings& stored);
    // The desktop's file manager with the file selected, else the folder opened.
    static void ShowInFileManager(const std::string& path);

private:
    void OnPlayCount(bool reset);
    void OnReload(Reload what);
    void OnReloadOnline(Reload what);
    void OnBurnedIn(bool enable);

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
