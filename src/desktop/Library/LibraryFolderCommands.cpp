/*
 * Runs the commands that add or edit folders, online URLs and captured streams: a dialog fills a
 * record, the database stores it, then the background threads are told. A new folder has to be
 * stored before its scan starts, because the walk carries the row's id. Disk folders go on to
 * StartFolderScan and WakeWatcher, while file items signal kDesktopLibraryChanged instead. The
 * methods share the database pointer, the thread pointers and the name checker set up in the
 * constructor.
 */
#include "desktop/Library/LibraryFolderCommands.h"

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "core/Library/Intake/ContainerUpdates.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Library/Intake/ThreadWatchFolders.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/DesktopSide.h"
#include "desktop/Dialogs/DlgDiskFolder.h"
#include "desktop/Dialogs/DlgOnlineURL.h"
#include "desktop/Dialogs/DlgPlaylist.h"
#include "desktop/Dialogs/DlgVideoStream.h"
#include "desktop/Dialogs/LibraryFolderNames.h"
#include "desktop/Library/LibraryDialogs.h"
#include "desktop/Widgets/DialogService.h"

namespace {
// The id of the one button that starts a reload; OnProperties treats every other result, a closed
// question included, as no.
constexpr int kUpdateNow = 101;
using tsm::desktop::kServerFlag;

TaskDialogContent ReloadQuestion() {
    TaskDialogContent spec;
    spec.icon = TaskDialogContent::kQuestion;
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

CLibraryThreads CLibraryThreads::OfApp() {
    CLibraryThreads threads;
    // Without an app object the struct is returned as constructed.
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
    // A name checker passed in is only borrowed and must outlive this object; without one,
    // m_OwnNames owns the default and m_Names points to it.
    if (!m_Names) {
        m_OwnNames = std::make_unique<CLibraryFolderNames>(m_DB);
        m_Names = m_OwnNames.get();
    }
}

CLibraryFolderCommands::~CLibraryFolderCommands() = default;

CDBUpdateFolderSettings CLibraryFolderCommands::DefaultTasks() {
    CDBUpdateFolderSettings settings;
    // Without a configuration database the settings keep the values they were constructed with.
    if (CDBConfig* config = CDBConfig::GetDB(kServerFlag, false)) config->GetUpdateFolderSettings(settings);
    return settings;
}

// Gives the new folder's id, or 0 when the dialog was cancelled or the insert failed.
long long CLibraryFolderCommands::OnAddDiskFolder(long long parentID) {
    CDBItemFolder folder;
    folder.ParentID = parentID;
    CDlgDiskFolder dialog(&folder, m_Parent, m_Names);
    if (dialog.DoModal() != CDlgDiskFolder::IDOK) return 0;
    // Set before the insert because both the stored row and the walk built from this record take
    // their extensions from it.
    folder.FileExtensions = dialog.Presenter().ExtensionsText();
    CDBUpdateFolderSettings settings = DefaultTasks();
    // Cancel there leaves the stored defaults: the folder is scanned either way.
    if (dialog.Presenter().Configure()) CLibraryDialogs::Instance().UpdateTasks(m_Parent, settings);
    const long long id = StoreNewFolder(*m_DB, folder, m_Threads.files);
    if (id <= 0) return 0;
    // A folder with no disk path entered is still stored, but there is nothing to walk.
    if (!dialog.Presenter().FolderText().empty()) StartFolderScan(folder, settings, false);
    WakeWatcher();
    return id;
}

long long CLibraryFolderCommands::OnAddPlaylist(long long parentID) {
    CDBItemFolder folder;
    folder.ParentID = parentID;
    CDlgPlaylist dialog(&folder, m_Parent, m_Names);
    if (dialog.DoModal() != CDlgPlaylist::IDOK) return 0;
    // No file queue is passed, which also makes StoreNewFolder hand true to AddFolder as its last
    // argument.
    return StoreNewFolder(*m_DB, folder, nullptr);
}

long long CLibraryFolderCommands::StoreNewFolder(CDB& db, CDBItemFolder& folder, CDBFileQueue* progress) {
    // Kept from before the insert, since AddFolder can put another thumbnail id into the record.
    const long long dialogThumbnailID = folder.ThumbnailID;
    const long long id = db.AddFolder(&folder, progress, progress == nullptr);
    if (id <= 0) return 0;
    // The id has to be in the record before UpdateFolder below and before a caller starts a scan
    // with it.
    folder.ID = id;
    // If the dialog left 7 and the insert made it 12, thumbnail 12 is deleted, the record goes
    // back to 7 and the row is updated. With equal ids the first insert stands.
    if (folder.ThumbnailID != dialogThumbnailID) {
        // The insert stored the cover it found as a row of its own, which nothing
        // names once the dialog's picture is back: removed so that it does not linger.
        if (folder.ThumbnailID > 0) db.DeleteThumbnail(folder.ThumbnailID);
        folder.ThumbnailID = dialogThumbnailID;
        db.UpdateFolder(&folder);
    }
    return id;
}

// Edits user playlists and disk folders; for another type no dialog opens and the result stays not
// ok. The flags build on each other: changed needs OK, ratingChanged needs changed, and stored
// needs a successful update.
CLibraryFolderCommands::PropertiesResult CLibraryFolderCommands::OnProperties(CDBItemFolder& folder) {
    PropertiesResult result;
    bool extensionsChanged = false;
    if (folder.Type == kUserPlaylistFolder) {
        CDlgPlaylist dialog(&folder, m_Parent, m_Names);
        result.ok = dialog.DoModal() == CDlgPlaylist::IDOK;
        result.changed = result.ok && dialog.Presenter().Changed();
        result.ratingChanged = result.changed && dialog.Presenter().RatingChanged();
    } else if (folder.Type == kDiskFolder) {
        CDlgDiskFolder dialog(&folder, m_Parent, m_Names);
        result.ok = dialog.DoModal() == CDlgDiskFolder::IDOK;
        result.changed = result.ok && dialog.Presenter().Changed();
        result.ratingChanged = result.changed && dialog.Presenter().RatingChanged();
        extensionsChanged = result.changed && dialog.Presenter().ExtensionsChanged();
    }
    // OK without a change ends here, so the row is not written and no thread is woken.
    if (!result.changed) return result;
    result.stored = m_DB->UpdateFolder(&folder);
    if (!result.stored) return result;
    if (folder.Type == kDiskFolder) {
        // Asked only once the row is stored, and only if the extensions changed; the reload is an
        // update walk with the default tasks.
        if (extensionsChanged && CDialogService::Instance().ShowTaskDialog(m_Parent, ReloadQuestion()) == kUpdateNow)
            StartFolderScan(folder, DefaultTasks(), true);
        // The watcher is woken for each stored change of a disk folder, whatever the reload answer
        // was.
        WakeWatcher();
    }
    return result;
}

long long CLibraryFolderCommands::OnAddOnlineURL(long long folderID) {
    CDBItemFile file;
    CDlgOnlineURL dialog(&file, m_Parent);
    if (dialog.DoModal() != CDlgOnlineURL::IDOK) return 0;
    // The path is looked up first so that a URL already in the library keeps its one row. If it is
    // found as id 40 and folderID is 5, file 40 is just linked to folder 5; if it is not found, a
    // new row is added. A folderID of 0 or less links to no folder.
    long long id = m_DB->GetFileID(file.Path);
    if (id <= 0)
        id = m_DB->AddFile(&file, folderID > 0 ? folderID : 0);
    else if (folderID > 0)
        m_DB->AddFileToFolder(id, folderID);
    CThreadWatchMutex::TriggerMutex(CThreadWatchMutex::kDesktopLibraryChanged);
    return id;
}

// True only when a changed item was written; Cancel, an unchanged OK and other file types give
// false.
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
    if (changed) {
        m_DB->UpdateFile(&file);
        // The library signal is sent only when RecordFileFolders reports true for this file.
        if (CContainerUpdates::RecordFileFolders(false, file.ID))
            CThreadWatchMutex::TriggerMutex(CThreadWatchMutex::kDesktopLibraryChanged);
    }
    return changed;
}

bool CLibraryFolderCommands::StartFolderScan(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings,
                                             bool update) {
    // An installed m_StartWalk replaces the real threads, so the file queue and the path are
    // required only without it.
    if (!m_StartWalk && (!m_Threads.files || folder.Path.empty())) return false;
    const auto start = [&](CFolderWalk::Kind kind) {
        // The walk holds its own copies of the path and extensions, taken from the record as it is
        // now.
        const CFolderWalk walk{kind, folder.ID, folder.Path, folder.FileExtensions};
        return m_StartWalk ? m_StartWalk(walk, folder, settings) : walk.Start(folder, settings, m_Threads);
    };
    if (update) return start(CFolderWalk::kUpdate);
    // A first scan starts kAdd and then, if m_CountFirstWalks is set, kCount. The return value
    // reports the adding walk alone; the outcome of the counting walk is not passed on.
    const bool added = start(CFolderWalk::kAdd);
    if (m_CountFirstWalks) start(CFolderWalk::kCount);
    return added;
}

void CLibraryFolderCommands::WakeWatcher() {
    // Does nothing when there is no watch thread.
    if (m_Threads.watch) m_Threads.watch->UpdateNow();
}
