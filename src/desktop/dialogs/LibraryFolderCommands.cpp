/*
 * Carries out the folder and file commands of the library: a command opens its dialog, and after
 * OK the result goes to the database and follow-up work to the background threads. Disk folders,
 * playlists and external playlists are stored through StoreNewFolder, which sets the id that a
 * scan or import then needs. The threads come together in one CLibraryThreads, and its pointers
 * may be null. Adding commands return 0 when the user cancels.
 */
#include "desktop/dialogs/LibraryFolderCommands.h"

#include <list>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "core/Library/Intake/ThreadAddFolder.h"
#include "core/Library/Intake/ThreadExternalPlaylist.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Library/Intake/ThreadWatchFolders.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/App/DesktopLog.h"
#include "desktop/App/DialogService.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/dialogs/DlgAddFile.h"
#include "desktop/dialogs/DlgDiskFolder.h"
#include "desktop/dialogs/DlgOnlineURL.h"
#include "desktop/dialogs/DlgDynamicList.h"
#include "desktop/dialogs/DlgDynamicTree.h"
#include "desktop/dialogs/DlgExternalPlaylist.h"
#include "desktop/dialogs/DlgPlaylist.h"
#include "desktop/dialogs/DlgPredefinedPlaylist.h"
#include "desktop/dialogs/DlgUpdateFolder.h"
#include "desktop/dialogs/DlgVideoStream.h"
#include "desktop/dialogs/LibraryFolderNames.h"

namespace {
// The numbers 30 to 33 are compared with a folder's Type, 7 and 8 with the Subtype of a
// kCriteriaFolder, and 50 and 60 with a file's Type.
constexpr int kPlaylist = 30;
constexpr int kCriteriaFolder = 31;
constexpr int kTreePlaylist = 7;
constexpr int kGeneratedFolder = 8;
constexpr int kDiskFolder = 32;
constexpr int kExternalPlaylist = 33;
constexpr int kUpdateNow = 101;
constexpr int kOnlineURL = 50;
constexpr int kCapturedStream = 60;
// Shares its number with kTreePlaylist but has nothing to do with it: this one is the argument of
// TriggerMutex.
constexpr int kLibraryChanged = 7;
constexpr bool kServerFlag = false;  // the desktop program's side of the shared queues

// OnProperties asks this after the extensions of a disk folder have changed. Only the answer
// kUpdateNow starts a scan; any other one leaves the folder stored but not read again.
TaskDialogSpec ReloadQuestion() {
    TaskDialogSpec spec;
    spec.icon = TaskDialogSpec::kQuestion;
    spec.mainInstruction =
        "You have changed file extensions for the folder, would you like to reload it from disk now?";
    spec.buttons = {{kUpdateNow, "Update folder now\nStart reloading this folder from disk now"},
                    {102,
                     "Do not update folder\nThe folder will be updated by automatic update or you can update it "
                     "manually later"}};
    spec.cancellable = true;
    return spec;
}
}  // namespace

// Collects the threads of the running application. Without an application object nothing is filled
// in and the struct keeps its initial values.
CLibraryThreads CLibraryThreads::OfApp() {
    CLibraryThreads threads;
    if (CTesmarinMediaApp* app = CTesmarinMediaApp::Get()) {
        threads.files = app->GetThreadProcessFiles();
        threads.folders = app->GetThreadProcessFolders();
        threads.criteria = app->GetThreadProcessCriteria();
        threads.watcher = app->GetThreadWatchMutex();
        threads.watch = app->GetThreadWatchFolders();
    }
    return threads;
}

CLibraryFolderCommands::CLibraryFolderCommands(QWidget* parent, CLibraryThreads threads, IFolderNames* names)
    : m_Parent(parent), m_Threads(threads), m_DB(CDB::GetDB(kServerFlag)), m_Names(names) {
    // A names object given by the caller is only borrowed; without one the class makes and owns
    // its own, so m_Names is set from here on.
    if (!m_Names) {
        m_OwnNames = std::make_unique<CLibraryFolderNames>(m_DB);
        m_Names = m_OwnNames.get();
    }
}

CLibraryFolderCommands::~CLibraryFolderCommands() = default;

// Reads the stored update settings anew at each call. If there is no configuration to ask, the
// settings stay as constructed.
CDBUpdateFolderSettings CLibraryFolderCommands::DefaultTasks() {
    CDBUpdateFolderSettings settings;
    if (CDBConfig* config = CDBConfig::GetDB(kServerFlag, false)) config->GetUpdateFolderSettings(settings);
    return settings;
}

// Stores the folder before starting its scan, because the scan is given the id that StoreNewFolder
// writes into folder. A folder without path text is stored but not scanned. The result speaks for
// the stored row alone: a scan that fails to start does not turn it into 0.
long long CLibraryFolderCommands::OnAddDiskFolder(long long parentID) {
    CDBItemFolder folder;
    folder.ParentID = parentID;
    CDlgDiskFolder dialog(&folder, m_Parent, m_Names);
    if (dialog.DoModal() != CDlgDiskFolder::IDOK) return 0;
    folder.FileExtensions = dialog.Presenter().ExtensionsText();
    CDBUpdateFolderSettings settings = DefaultTasks();
    if (dialog.Presenter().Configure()) {
        // Cancel there leaves the stored defaults: the folder is scanned either way.
        CDlgUpdateFolder tasks(&settings, m_Parent);
        tasks.DoModal();
    }
    const long long id = StoreNewFolder(folder, m_Threads.files);
    if (id <= 0) return 0;
    if (!dialog.Presenter().FolderText().empty()) StartFolderScan(folder, settings, false);
    WakeWatcher();
    return id;
}

long long CLibraryFolderCommands::OnAddPlaylist(long long parentID) {
    CDBItemFolder folder;
    folder.ParentID = parentID;
    CDlgPlaylist dialog(&folder, m_Parent, m_Names);
    if (dialog.DoModal() != CDlgPlaylist::IDOK) return 0;
    return StoreNewFolder(folder, nullptr);
}

long long CLibraryFolderCommands::OnAddDynamicList(long long parentID) {
    CDBItemFolder folder;
    folder.ParentID = parentID;
    CDlgDynamicList dialog(&folder, m_Parent, m_Names);
    if (dialog.DoModal() != CDlgDynamicList::IDOK) return 0;
    // StoreNewFolder is not called here: the id is the one the dialog left in folder.
    return folder.ID;
}

long long CLibraryFolderCommands::OnAddExternalPlaylist(long long parentID) {
    CDBItemFolder folder;
    folder.ParentID = parentID;
    CDlgExternalPlaylist dialog(&folder, m_Parent, m_Names);
    if (dialog.DoModal() != CDlgExternalPlaylist::IDOK) return 0;
    // The subtype is derived from the path and must be set before the row is written.
    folder.Subtype = CExternalPlaylistPresenter::SubtypeOf(folder.Path);
    const long long id = StoreNewFolder(folder, nullptr);
    if (id <= 0) return 0;
    // Its result is not passed on: the playlist is stored by now, and its id is returned even if
    // the import cannot start.
    StartPlaylistImport(folder, DefaultTasks(), false);
    return id;
}

// True means that the import thread has started, not that it has finished. After a successful
// Start the object looks after its own deletion, so the pointer must not be used again. An empty
// path starts nothing.
bool CLibraryFolderCommands::StartPlaylistImport(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings,
                                                 bool update) {
    if (folder.Path.empty()) return false;
    auto* import = new CThreadExternalPlaylist(folder.Path, folder.ID, kServerFlag, m_Threads.files,
                                               m_Threads.folders, m_Threads.criteria, m_Threads.watcher, update,
                                               settings, folder.ExtraData);
    if (import->Start() != 0) {
        // The import deletes itself only once it has run.
        delete import;
        DESKTOP_LOG(SEVERE, "LibraryFolderCommands", "CLibraryFolderCommands::StartPlaylistImport",
                    "Could not start the import of playlist %lld", folder.ID);
        return false;
    }
    return true;
}

long long CLibraryFolderCommands::OnAddPredefinedPlaylist(long long parentID) {
    CDlgPredefinedPlaylist dialog(parentID, m_Parent, m_Names);
    if (dialog.DoModal() != CDlgPredefinedPlaylist::IDOK) return 0;
    const CPredefinedPlaylistPresenter& chosen = dialog.Presenter();
    // Number 0 (no line chosen) creates nothing, as the library answers it.
    const long long id = m_DB->CreateDefaultFolder(chosen.Number(), parentID, chosen.GetView().title,
                                                   chosen.GetView().description);
    if (id <= 0) return 0;
    // The creation takes no rating: the chosen one would otherwise be lost.
    if (chosen.Parental() > 0) m_DB->SetFolderParental(id, chosen.Parental());
    // The new folder's criteria concern files that are already in the library, so these are queued
    // again on request.
    if (chosen.Metadata()) QueueAllFilesForCriteria();
    return id;
}

long long CLibraryFolderCommands::OnAddTreePlaylist(long long parentID) {
    CDBItemFolder folder;
    folder.ParentID = parentID;
    CDlgDynamicTree dialog(&folder, m_Parent, m_Names);
    if (dialog.DoModal() != CDlgDynamicTree::IDOK) return 0;
    // As with the dynamic list, the dialog leaves the id in folder. Files already in the library
    // would not reach the criteria thread through this command otherwise.
    QueueAllFilesForCriteria();
    return folder.ID;
}

// Hands the id of each file that GetAllFileIDs lists to the criteria thread. Without that thread
// it returns before asking the database, so the possibly long list is not read for nothing.
void CLibraryFolderCommands::QueueAllFilesForCriteria() {
    if (!m_Threads.criteria) return;
    std::vector<long long> files;
    m_DB->GetAllFileIDs(files);
    for (long long fileID : files) m_Threads.criteria->AddItem(fileID, 0);
}

// Edits the tree playlist behind folder and tells OnProperties whether to go on with folder
// itself. False stands for Cancel, for a tree playlist that was not found, and for a change
// already stored here on a folder further up. If such a folder was confirmed without a change, the
// result is true with changed false, and OnProperties stops there.
bool CLibraryFolderCommands::OnTreePlaylistProperties(CDBItemFolder& folder, bool& changed, bool& ratingChanged) {
    std::unique_ptr<CDBItemFolder> above;
    CDBItemFolder* edited = &folder;
    // A generated folder stands for the tree playlist it was made under.
    for (long long parentID = folder.ParentID; edited->Subtype == kGeneratedFolder && parentID > 0;
         parentID = above->ParentID) {
        // Say folder 12 is generated under 11, which is generated under tree playlist 10: the loop
        // loads 11, then 10, and stops because the subtype of 10 is not kGeneratedFolder. The next
        // parent id is read from above before this call refills it.
        if (!m_DB->GetItemFolder(parentID, above, false, nullptr) || !above) return false;
        edited = above.get();
    }
    if (edited->Subtype != kTreePlaylist) return false;
    CDlgDynamicTree dialog(edited, m_Parent, m_Names);
    if (dialog.DoModal() != CDlgDynamicTree::IDOK) return false;
    changed = dialog.Presenter().Changed();
    ratingChanged = dialog.Presenter().RatingChanged();
    if (edited != &folder && changed) {
        // OnProperties would write folder, not the one edited here, so the row and the ratings are
        // dealt with on the spot.
        m_DB->UpdateFolder(edited);
        if (ratingChanged) GiveRatingToFiles(*edited);
        return false;  // the generated folder itself is unchanged
    }
    return true;
}

// Adds the chosen files one by one and returns the id of the last one stored, or 0 if none was. A
// file that fails does not stop the others: the results 41, 0 and 43 give 43.
long long CLibraryFolderCommands::OnAddFile(long long folderID) {
    CAddFilePresenter::FileList files;
    CDlgAddFile dialog(&files, m_Parent);
    if (dialog.DoModal() != CDlgAddFile::IDOK) return 0;
    long long added = 0;
    const CDBUpdateFolderSettings settings = DefaultTasks();
    for (const std::unique_ptr<CDBItemFile>& file : files) {
        // Both serve the AddFile call only; nothing reads them afterwards.
        int type = 0;
        long long duration = 0;
        const long long id = m_DB->AddFile(CDBFuncs::GetUNCPath(file->Path), folderID, m_Threads.files,
                                           m_Threads.criteria, type, duration, settings);
        if (id > 0) added = id;
    }
    return added;
}

// Inserts the folder, writes the new id into it and keeps the picture chosen in the dialog. If the
// dialog left thumbnail 5 and the insert put 9 in its place, 9 is deleted and a second write
// brings 5 back. On failure it returns 0 and leaves folder.ID alone.
long long CLibraryFolderCommands::StoreNewFolder(CDBItemFolder& folder, CDBFileQueue* progress) {
    // Must be read before AddFolder, which may change the field.
    const long long dialogThumbnailID = folder.ThumbnailID;
    // The last argument is true exactly when there is no queue: for both kinds of playlist, and
    // for a disk folder if the file thread is missing.
    const long long id = m_DB->AddFolder(&folder, progress, progress == nullptr);
    if (id <= 0) return 0;
    folder.ID = id;
    if (folder.ThumbnailID != dialogThumbnailID) {
        // The insert stored the cover it found as a row of its own, which nothing
        // names once the dialog's picture is back: removed so that it does not linger.
        if (folder.ThumbnailID > 0) m_DB->DeleteThumbnail(folder.ThumbnailID);
        folder.ThumbnailID = dialogThumbnailID;
        m_DB->UpdateFolder(&folder);
    }
    return id;
}

// Chooses the dialog by Type, and for criteria folders by Subtype as well. Tree playlists and
// generated folders have to be tested before the general criteria branch, which would open the
// list dialog for them. True is returned only after folder itself has been passed to UpdateFolder;
// an unknown type, Cancel and OK without a change give false.
bool CLibraryFolderCommands::OnProperties(CDBItemFolder& folder) {
    bool changed = false, ratingChanged = false, extensionsChanged = false;
    if (folder.Type == kPlaylist) {
        CDlgPlaylist dialog(&folder, m_Parent, m_Names);
        if (dialog.DoModal() != CDlgPlaylist::IDOK) return false;
        changed = dialog.Presenter().Changed();
        ratingChanged = dialog.Presenter().RatingChanged();
    } else if (folder.Type == kCriteriaFolder && (folder.Subtype == kTreePlaylist || folder.Subtype == kGeneratedFolder)) {
        if (!OnTreePlaylistProperties(folder, changed, ratingChanged)) return false;
    } else if (folder.Type == kCriteriaFolder) {
        CDlgDynamicList dialog(&folder, m_Parent, m_Names);
        if (dialog.DoModal() != CDlgDynamicList::IDOK) return false;
        changed = dialog.Presenter().Changed();
        ratingChanged = dialog.Presenter().RatingChanged();
    } else if (folder.Type == kExternalPlaylist) {
        CDlgExternalPlaylist dialog(&folder, m_Parent, m_Names);
        if (dialog.DoModal() != CDlgExternalPlaylist::IDOK) return false;
        changed = dialog.Presenter().Changed();
        ratingChanged = dialog.Presenter().RatingChanged();
    } else if (folder.Type == kDiskFolder) {
        CDlgDiskFolder dialog(&folder, m_Parent, m_Names);
        if (dialog.DoModal() != CDlgDiskFolder::IDOK) return false;
        changed = dialog.Presenter().Changed();
        ratingChanged = dialog.Presenter().RatingChanged();
        extensionsChanged = dialog.Presenter().ExtensionsChanged();
    } else {
        return false;
    }
    if (!changed) return false;
    // Written before the reload question, so the new extensions are kept even if the user declines
    // the scan.
    m_DB->UpdateFolder(&folder);
    if (folder.Type == kDiskFolder) {
        if (extensionsChanged && CDialogService::Instance().ShowTaskDialog(m_Parent, ReloadQuestion()) == kUpdateNow)
            StartFolderScan(folder, DefaultTasks(), true);
    }
    // Files take the folder's rating only when that rating was edited; renaming a folder, say,
    // leaves the ratings of its files alone.
    if (ratingChanged) GiveRatingToFiles(folder);
    if (folder.Type == kDiskFolder) WakeWatcher();
    return true;
}

// Reads a disk folder or an external playlist again; other types are refused before a dialog
// opens. The dialog works on a local copy of the default settings, and the choices made there are
// passed to this one update.
bool CLibraryFolderCommands::OnActionsUpdateFolder(const CDBItemFolder& folder) {
    if (folder.Type != kDiskFolder && folder.Type != kExternalPlaylist) return false;
    CDBUpdateFolderSettings settings = DefaultTasks();
    CDlgUpdateFolder dialog(&settings, m_Parent);
    if (dialog.DoModal() != CDlgUpdateFolder::IDOK) return false;
    if (folder.Type == kExternalPlaylist) return StartPlaylistImport(folder, settings, true);
    return StartFolderScan(folder, settings, true);
}

long long CLibraryFolderCommands::OnAddOnlineURL(long long folderID) {
    CDBItemFile file;
    CDlgOnlineURL dialog(&file, m_Parent);
    if (dialog.DoModal() != CDlgOnlineURL::IDOK) return 0;
    // A URL the library already knows keeps its id and is only linked to the folder. An unknown
    // one is added, with 0 in place of a folderID that is not positive.
    long long id = m_DB->GetFileID(file.Path);
    if (id <= 0)
        id = m_DB->AddFile(&file, folderID > 0 ? folderID : 0);
    else if (folderID > 0)
        m_DB->AddFileToFolder(id, folderID);
    // Comes after the database calls, so that whoever is woken by it can already find the new
    // entry.
    CThreadWatchMutex::TriggerMutex(kLibraryChanged);
    return id;
}

// Handles online URLs and captured streams; other types give false without a dialog. The result is
// what the presenter reports as changed, and only then is the row updated.
bool CLibraryFolderCommands::OnFileProperties(CDBItemFile& file) {
    bool changed = false;
    if (file.Type == kOnlineURL) {
        CDlgOnlineURL dialog(&file, m_Parent);
        if (dialog.DoModal() != CDlgOnlineURL::IDOK) return false;
        changed = dialog.Presenter().Changed();
        // The row's own update leaves Path alone; a changed URL is written too.
        if (dialog.Presenter().PathChanged()) m_DB->SetFilePath(file.ID, file.Path);
    } else if (file.Type == kCapturedStream) {
        CDlgVideoStream dialog(&file, m_Parent);
        if (dialog.DoModal() != CDlgVideoStream::IDOK) return false;
        changed = dialog.Presenter().Changed();
    } else {
        return false;
    }
    if (changed) m_DB->UpdateFile(&file);
    return changed;
}

// If m_ScanStarter is set it takes the place of the walk, and its answer is returned without the
// checks below. Otherwise true means that the walk has started, not that it is done, and from then
// on the pointer must not be used.
bool CLibraryFolderCommands::StartFolderScan(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings,
                                             bool update) {
    if (m_ScanStarter) return m_ScanStarter(folder, settings, update);
    // The walk is not created without a file thread to feed or a path to read.
    if (!m_Threads.files || folder.Path.empty()) return false;
    auto* walk = new CThreadAddFolder(folder.Path, folder.FileExtensions, folder.ID, kServerFlag, false,
                                      m_Threads.files, m_Threads.folders, m_Threads.criteria, m_Threads.watcher, update,
                                      settings, folder.ProcessSubfolders);
    if (walk->Start() != 0) {
        // The walk deletes itself only once it has run.
        delete walk;
        DESKTOP_LOG(SEVERE, "LibraryFolderCommands", "CLibraryFolderCommands::StartFolderScan",
                    "Could not start the walk of folder %lld", folder.ID);
        return false;
    }
    return true;
}

// Gives the folder's rating to each file that GetFolderFileIDs lists, replacing a rating the file
// had of its own. Without a criteria thread the ratings are still stored.
void CLibraryFolderCommands::GiveRatingToFiles(const CDBItemFolder& folder) {
    std::list<long long> files;
    m_DB->GetFolderFileIDs(folder.ID, files);
    for (long long fileID : files) {
        // Stored before the file is queued, since the criteria thread may take it up at once and
        // should meet the new level.
        m_DB->SetFileParental(fileID, folder.Parental);
        // The rating folders and dynamic lists take the file again by its new level.
        if (m_Threads.criteria) m_Threads.criteria->AddItem(fileID, 0);
    }
}

// Called once a disk folder has been added or changed, so that the watch thread takes notice; does
// nothing if there is no such thread.
void CLibraryFolderCommands::WakeWatcher() {
    if (m_Threads.watch) m_Threads.watch->UpdateNow();
}
