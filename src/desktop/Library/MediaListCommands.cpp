/*
 * Runs the commands a user gives on the selected rows of the media list and supplies the rules
 * that enable and tick them. Register ties each command id to a handler and its rule; the rules
 * read the list's shared selection summary, while the handlers fetch the rows themselves through
 * Selection. A handler writes to the library, queues work for the library threads or calls the
 * disk operations, and in most cases refills the list afterwards. The rating commands are the
 * involved ones: they collect the content of whole folder trees, then store the level in batches
 * inside a transaction that Step closes and reopens. Row pointers belong to the list's records, so
 * they must not be used after a refill.
 */
#include "desktop/Library/MediaListCommands.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QProcess>
#include <QUrl>
#include <algorithm>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/DesktopLog.h"
#include "desktop/Base/DesktopSide.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/Profile.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Library/LibraryDelete.h"
#include "desktop/Library/LibraryDialogs.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/MediaListSelection.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/Properties/DiskFileOperations.h"
#include "desktop/Properties/FileDiskActions.h"
#include "desktop/Widgets/DialogService.h"

namespace {
constexpr const char* kMediaListCommandsSource = "TesmarinMediaView";
using tsm::desktop::kServerFlag;

// The answers of the move question: the library's record alone, or the file on disk too.
enum MoveAnswer : int { kMoveInLibrary = 101, kMoveOnDisk = 102 };

// An answer that is neither kCancel nor kMoveOnDisk is taken by the caller as a move in the
// library alone, so a further button here needs its own case there.
TaskDialogContent MoveQuestion() {
    TaskDialogContent spec;
    spec.content = CMsg(783);
    spec.buttons = {{kMoveInLibrary, CMsg(784)}, {kMoveOnDisk, CMsg(785)}};
    return spec;
}

// A file record with what the disk operations read and write.
std::unique_ptr<CDBItemFile> DiskCopy(const CDBItemFile& shown) {
    // The fields not copied keep what the record's constructor gives them. A disk operation that
    // comes to need another field must have it added here, or it will work with that default.
    auto file = std::make_unique<CDBItemFile>();
    file->ID = shown.ID;
    file->Path = shown.Path;
    file->Extension = shown.Extension;
    return file;
}
}  // namespace

// The two function members are filled with the program's own defaults here and can be replaced
// from outside. A null tree is allowed: the code below tests m_Tree before it calls into it.
CMediaListCommands::CMediaListCommands(CTesmarinMediaView* list, CTesmarinMediaTreeView* tree, QWidget* parent)
    : threads(&CLibraryThreads::OfApp),
      showInFolder(&CMediaListCommands::ShowInFileManager),
      m_List(list),
      m_Tree(tree),
      m_Parent(parent) {}

CMediaListCommands::~CMediaListCommands() = default;

// Each row returned has exactly one of its two pointers set. The pointers lead into the model's
// records and hold only until the list is filled again, so a handler that lets events run or
// refreshes copies the ids first. Rows without a record, or whose record is neither folder nor
// file, are left out, which means the result can be shorter than the visible selection.
std::vector<CMediaListCommands::Row> CMediaListCommands::Selection() const {
    std::vector<Row> rows;
    for (const QModelIndex& index : m_List->selectionModel()->selectedRows()) {
        const CReportRecord* record = m_List->Model()->Record(index.row());
        if (!record) continue;
        if (record->Folder())
            rows.push_back({record->Folder(), nullptr});
        else if (record->File())
            rows.push_back({nullptr, record->File()});
    }
    return rows;
}

// Gives 0 when there is no tree or nothing is selected in it.
long long CMediaListCommands::SelectedTreeFolder() const {
    const CFolderTreeItem* node = m_Tree ? m_Tree->GetSelectedFolderItem() : nullptr;
    return node ? node->ID() : 0;
}

void CMediaListCommands::Register(CCommandRouter& router) {
    using Self = CMediaListCommands;
    // Each Add takes the handler and the rule that enables it; the state rules can set a tick as
    // well. An entry with a fourth argument hands that number to both handler and rule, so the
    // tick and the action speak of the same value.
    const CCommandRouter::Of<Self> commands(router, *this);
    commands.Add(CommandId::kFileInformation, &Self::OnActionsFileInformation, &Self::CanShowFileInformation);
    // The number passed is the distance from the first id, so the ids of this range have to stay
    // consecutive and in ascending order: kNoRanking passes 0, and the id three above it passes 3.
    // The MPAA levels below work the same way.
    for (unsigned id = CommandId::kNoRanking; id <= CommandId::kRanking10; ++id)
        commands.Add(id, &Self::OnRanking, &Self::RankingState, static_cast<int>(id - CommandId::kNoRanking));
    for (unsigned id = CommandId::kNoRating; id <= CommandId::kLastRating; ++id)
        commands.Add(id, &Self::OnMPAARating, &Self::RatingState, static_cast<int>(id - CommandId::kNoRating));
    commands.Add(CommandId::kResetPlayCount, &Self::OnResetPlayCount, &Self::CanCountPlays);
    commands.Add(CommandId::kIncreasePlayCount, &Self::OnIncreasePlayCount, &Self::CanCountPlays);
    commands.Add(CommandId::kReloadThumbnail, &Self::OnReloadThumbnail, &Self::FilesOnly);
    commands.Add(CommandId::kReloadMetadata, &Self::OnReloadMetadata, &Self::FilesOnly);
    commands.Add(CommandId::kReloadSubtitles, &Self::OnReloadSubtitles, &Self::FilesOnly);
    commands.Add(CommandId::kReloadOnlineThumbnail, &Self::OnReloadOnlineThumbnail, &Self::CanReloadOnlineThumbnail);
    commands.Add(CommandId::kReloadOnlineMetadata, &Self::OnReloadOnlineMetadata, &Self::CanReloadOnlineMetadata);
    commands.Add(CommandId::kEnableBurnedInSubtitles, &Self::OnEnableBurnedIn, &Self::EnableBurnedInState);
    commands.Add(CommandId::kDisableBurnedInSubtitles, &Self::OnDisableBurnedIn, &Self::DisableBurnedInState);
    commands.Add(CommandId::kOpenContainingFolder, &Self::OnActionsOpenContainingFolder, &Self::FilesOnly);
    commands.Add(CommandId::kMoveToDiskFolder, &Self::OnActionsMoveToDiskFolder, &Self::FilesOnly);
    commands.Add(CommandId::kCopyToDiskFolder, &Self::OnActionsCopyToDiskFolder, &Self::FilesOnly);
    commands.Add(CommandId::kRenameOnDisk, &Self::OnActionsRenameOnDisk, &Self::CanRenameOnDisk);
}

// The rules read the selection as every rule of the pass shares it (CMediaListSelection).
bool CMediaListCommands::CanDelete() const { return !m_List->Selected().Read().Empty(); }

bool CMediaListCommands::CanEditProperties() const { return m_List->Selected().Read().rows == 1; }

// Stricter than the file rules that only ask for a selection without folders: one single file, and
// with subtype 0.
bool CMediaListCommands::CanShowFileInformation() const {
    const CMediaListModel::RowFacts* file = m_List->Selected().OneFile();
    return file && file->subtype == 0;
}

// Folders carry no ranking here, so one folder in the selection disables the whole group.
// RatingState below stays enabled, as an MPAA level can be given to folders too.
void CMediaListCommands::RankingState(int rating, CmdUI& ui) const {
    const CMediaListSelection::Summary& selected = m_List->Selected().Read();
    ui.enabled = selected.NoFolder();
    ui.checked = selected.ranking == rating;
}

void CMediaListCommands::RatingState(int level, CmdUI& ui) const {
    ui.enabled = true;
    ui.checked = m_List->Selected().Read().parental == level;
}

bool CMediaListCommands::FilesOnly() const { return m_List->Selected().Read().NoFolder(); }

bool CMediaListCommands::CanCountPlays() const {
    const CMediaListSelection::Summary& selected = m_List->Selected().Read();
    return selected.NoFolder() && selected.streams == 0;
}

// The sum equals the file count only when each selected file is a video or music. With 2 videos
// and 1 music file among 4 files, 3 differs from 4 and the command is off. The metadata rule below
// counts videos alone, so a single music file disables it.
bool CMediaListCommands::CanReloadOnlineThumbnail() const {
    const CMediaListSelection::Summary& selected = m_List->Selected().Read();
    return selected.NoFolder() && selected.videos + selected.music == selected.files;
}

bool CMediaListCommands::CanReloadOnlineMetadata() const {
    const CMediaListSelection::Summary& selected = m_List->Selected().Read();
    return selected.NoFolder() && selected.videos == selected.files;
}

// The two burned-in rules count the files without burned-in subtitles. For 3 files of which 1 is
// without, neither command is ticked, since 1 is neither 0 nor 3; the test for files above 0 keeps
// this one unticked on an empty selection.
void CMediaListCommands::EnableBurnedInState(CmdUI& ui) const {
    const CMediaListSelection::Summary& selected = m_List->Selected().Read();
    ui.enabled = selected.NoFolder();
    if (ui.enabled) ui.checked = selected.files > 0 && m_List->Selected().FilesWithoutBurnedIn() == 0;
}

void CMediaListCommands::DisableBurnedInState(CmdUI& ui) const {
    const CMediaListSelection::Summary& selected = m_List->Selected().Read();
    ui.enabled = selected.NoFolder();
    // An empty selection counts as "disabled".
    if (ui.enabled) ui.checked = m_List->Selected().FilesWithoutBurnedIn() == selected.files;
}

bool CMediaListCommands::CanRenameOnDisk() const { return m_List->Selected().OneFile() != nullptr; }

// The order matters: filling the list replaces its rows, so the selection has to be saved before
// and can be restored only after. Used by commands that leave the rows in the library; those that
// may remove or move a row call Refresh.
void CMediaListCommands::RefreshKeepingSelection() {
    m_List->SaveSelection();
    m_List->PopulateView(nullptr);
    m_List->RestoreSelection();
}

void CMediaListCommands::Refresh() { m_List->PopulateView(nullptr); }

void CMediaListCommands::OnActionsDelete() {
    const std::vector<Row> rows = Selection();
    if (rows.empty()) return;
    // The ids first: the rows go with the refresh.
    std::vector<long long> folders, files;
    // Sorts the ids into two lists, since the question's text and the deletion treat folders and
    // files apart.
    for (const Row& row : rows) (row.folder ? folders : files).push_back(row.folder ? row.folder->ID : row.file->ID);
    const CLibraryDelete chosen(CDialogService::Instance().ShowTaskDialog(
        m_Parent, CLibraryDelete::ListQuestion(folders.size(), files.size())));
    // Nothing has been changed up to here, so leaving now drops the whole command.
    if (!chosen.Chosen()) return;
    chosen.Run(*CDB::GetDB(kServerFlag), m_Tree, folders, files, SelectedTreeFolder(), threads().watch);
    Refresh();
}

// Takes one of three ways for the single selected row: a stream file goes to the stream dialogs,
// any other file to the list's own property sheet, and a folder to the tree's command. It checks
// the row count itself, so it does not depend on CanEditProperties having been asked.
void CMediaListCommands::OnActionsProperties() {
    const std::vector<Row> rows = Selection();
    if (rows.size() != 1) return;
    CDB* db = CDB::GetDB(kServerFlag);
    if (const CDBItemFile* shown = rows.front().file) {
        std::unique_ptr<CDBItemFile> file;
        // The record is read anew from the library rather than taken from the row; when it can no
        // longer be read, no dialog opens.
        if (!db->GetItemFile(shown->ID, file) || !file) return;
        if (file->Type == kOnlineURL || file->Type == kCapturedStream) {
            // The stream dialogs' command stores the row and a changed address.
            CLibraryFolderCommands commands(m_Parent, threads());
            if (commands.OnFileProperties(*file)) Refresh();
            return;
        }
        // The file's own sheet walks the list, stores and refills it itself.
        m_List->OnProperties();
        return;
    }
    // A folder row is the tree's folder: one command edits it, from either view.
    CFolderTreeItem* node = m_Tree ? m_Tree->FindItem(rows.front().folder->ID) : nullptr;
    // A folder the tree holds no node for, or an unset folderProperties, leaves the command
    // without effect.
    if (node && folderProperties) folderProperties(node);
}

void CMediaListCommands::OnActionsFileInformation() {
    const std::vector<Row> rows = Selection();
    if (rows.size() == 1 && rows.front().file) m_List->OnFileInformation();
}

// Folder rows are passed over. Each file is taken out of its dynamic folders as soon as its
// ranking is stored and then queued, so that the criteria are tested against the new value and not
// the old one.
void CMediaListCommands::OnRanking(int rating) {
    CDB* db = CDB::GetDB(kServerFlag);
    for (const Row& row : Selection()) {
        if (!row.file) continue;
        db->SetFileRating(row.file->ID, rating);
        // The dynamic folders take the file again by its new ranking.
        db->RemoveFileFromCriteriaFolders(row.file->ID, 0);
        if (threads().criteria) threads().criteria->AddItem(row.file->ID, 0);
    }
    RefreshKeepingSelection();
}

bool CMediaListCommands::AskApplyRatingRecursively() {
    TaskDialogContent spec;
    spec.mainInstruction = CMsg(603);
    enum : int { kEverythingBelow = 101, kOnlyWhatIsSelected = 102 };
    spec.buttons = {{kEverythingBelow, CMsg(601)}, {kOnlyWhatIsSelected, CMsg(602)}};
    // Without a way to cancel, the dialog has to end with one of the two answers, and the callers
    // need no third case.
    spec.cancellable = false;
    return CDialogService::Instance().ShowTaskDialog(m_Parent, spec) == kEverythingBelow;
}

// Counts one stored row and commits at each multiple of kBatch: with 250 steps it does so at 100
// and 200, and RateCollectedFiles commits the remaining 50. It needs an open transaction on entry
// and leaves one open on return, so a loop calling it can go on writing without knowing whether a
// commit took place.
void CMediaListCommands::Step(int& count) {
    ++count;
    if (count % kBatch != 0) return;
    CDB* db = CDB::GetDB(kServerFlag);
    // The transaction is closed before events are handled and opened again after them, so nothing
    // that runs meanwhile finds it open. Leaving user input out keeps a second command from
    // starting in the middle of the loop.
    db->EndTransaction();
    if (batchCommitted) batchCommitted(count);
    // Other threads get the library, the window its paint, never the user's input.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    db->BeginTransaction();
}

// Adds everything below the folder to the two containers, going down through the subfolders; the
// folder itself is not added. The files are a map keyed by id, so a file lying in several folders
// is held once. The result is the size of both containers as they then stand, including what the
// caller had already put in.
int CMediaListCommands::CollectFolderContent(long long folderID, std::vector<long long>& folders,
                                             std::map<long long, long long>& files) {
    CDB* db = CDB::GetDB(kServerFlag);
    std::vector<long long> children;
    if (db->IsDynamicPlaylist(folderID)) {
        // A dynamic list holds what its criteria select.
        std::unique_ptr<CDBItemFolder> folder;
        if (db->GetItemFolder(folderID, folder, true, nullptr) && folder) {
            CDBItemFileList selected;
            db->GetItemsFiles(folder.get(), selected, 0, 0, nullptr);
            for (const auto& file : selected) files[file->ID] = file->ID;
        }
    } else {
        // Fills children with the direct subfolders, which the loop below descends into. A dynamic
        // list leaves children empty, so the descent ends there.
        db->GetFolderContentIDs(folderID, children, files);
    }
    // All child ids are handed on, but only those above 0 are descended into; ApplyParentalBelow
    // skips the others again before it writes.
    folders.insert(folders.end(), children.begin(), children.end());
    for (long long child : children)
        if (child > 0) CollectFolderContent(child, folders, files);
    return static_cast<int>(folders.size() + files.size());
}

// Stores the level on the subfolders at once but only collects the files, adding them to the
// caller's map. The files are written later by RateCollectedFiles, which lets several selected
// folders share one map and has a file found under two of them written once from it. The level of
// the starting folder itself is left to the caller.
void CMediaListCommands::ApplyParentalBelow(long long folderID, int level, std::map<long long, long long>& files) {
    CWaitCursor wait;
    std::vector<long long> folders;
    std::map<long long, long long> found;
    if (CollectFolderContent(folderID, folders, found) <= 0) return;
    files.insert(found.begin(), found.end());
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    CDB* db = CDB::GetDB(kServerFlag);
    for (long long id : folders) {
        if (id <= 0) continue;
        // The tree keeps its own record of a folder, so the level is set there as well; otherwise
        // the tree would go on holding the old one until it is read again.
        db->SetFolderParental(id, level);
        if (CFolderTreeItem* node = m_Tree ? m_Tree->FindItem(id) : nullptr; node && node->folder)
            node->folder->Parental = level;
    }
}

// Asks first and writes afterwards: the question comes up once for the whole selection, and only
// when a folder is in it. Then the ids are copied, the transaction is opened, folders and files
// are walked, and RateCollectedFiles finishes the work, including the end of the transaction.
void CMediaListCommands::OnMPAARating(int level) {
    const std::vector<Row> rows = Selection();
    const bool anyFolder = std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.folder; });
    const bool recursive = !anyFolder || AskApplyRatingRecursively();
    std::vector<std::pair<long long, bool>> items;
    // From here on the loops use ids alone, because Step and ApplyParentalBelow let events run and
    // the row pointers might not outlast that.
    for (const Row& row : rows) items.emplace_back(row.folder ? row.folder->ID : row.file->ID, row.folder != nullptr);
    CWaitCursor wait;
    CDB* db = CDB::GetDB(kServerFlag);
    // Used as a set: key and value are the same id.
    std::map<long long, long long> files;
    int count = 0;
    db->BeginTransaction();
    for (const auto& [id, isFolder] : items) {
        if (!isFolder) {
            db->SetFileParental(id, level);
            files[id] = id;
            Step(count);
            continue;
        }
        if (recursive) ApplyParentalBelow(id, level, files);
        db->SetFolderParental(id, level);
        if (CFolderTreeItem* node = m_Tree ? m_Tree->FindItem(id) : nullptr; node && node->folder)
            node->folder->Parental = level;
    }
    RateCollectedFiles(files, level, count);
}

// Must be called with a transaction open, which it ends; both callers begin one just before their
// writing. The count is passed by value and goes on from the caller's steps, so with 30 steps
// already made the first commit comes after 70 files.
void CMediaListCommands::RateCollectedFiles(const std::map<long long, long long>& files, int level, int count) {
    CDB* db = CDB::GetDB(kServerFlag);
    for (const auto& entry : files) {
        db->SetFileParental(entry.first, level);
        Step(count);
    }
    if (m_Tree) m_Tree->RefreshGeneratedFolderCounts();
    db->EndTransaction();
    if (batchCommitted) batchCommitted(count);
    // Queued only after the transaction has ended, so that a thread working through the queue
    // finds the new levels already stored.
    if (threads().criteria)
        for (const auto& entry : files) threads().criteria->AddItem(entry.first, 0);
    RefreshKeepingSelection();
}

// The folder's own row is not written, as its dialog has already stored it. The subfolders are
// written before the transaction opens, the files inside it.
void CMediaListCommands::ApplyParentalToFolder(long long folderID, int level) {
    CWaitCursor wait;
    std::map<long long, long long> files;
    ApplyParentalBelow(folderID, level, files);
    CDB* db = CDB::GetDB(kServerFlag);
    int count = 0;
    db->BeginTransaction();
    RateCollectedFiles(files, level, count);
}

void CMediaListCommands::ApplyChangedRating(long long folderID, int level) {
    if (AskApplyRatingRecursively()) ApplyParentalToFolder(folderID, level);
}

void CMediaListCommands::OnPlayCount(bool reset) {
    CWaitCursor wait;
    CDB* db = CDB::GetDB(kServerFlag);
    for (const Row& row : Selection()) {
        if (!row.file) continue;
        if (reset)
            db->ResetPlayCount(row.file->ID);
        else
            db->IncrementPlayCount(row.file->ID);
    }
    RefreshKeepingSelection();
}

// Starts from the user's stored settings and forces the switches that make up one kind of request.
// For kMetadata, Setting3 and Setting6 end up true and the other numbered ones false; for
// kThumbnail, Setting3, Setting4 and Setting7 are true while Setting5 stays as stored.
CDBUpdateFolderSettings CMediaListCommands::ReloadSettings(Reload what, const CDBUpdateFolderSettings& stored) {
    CDBUpdateFolderSettings settings = stored;
    settings.Setting1 = false;
    settings.Setting2 = false;
    settings.Setting3 = true;
    settings.Setting4 = what == Reload::kThumbnail;
    if (what != Reload::kThumbnail) settings.Setting5 = false;  // Thumbnail keeps the user's choice
    settings.Setting6 = what == Reload::kMetadata;
    settings.Setting7 = what == Reload::kThumbnail;
    settings.Setting8 = what == Reload::kSubtitles;
    return settings;
}

void CMediaListCommands::OnReload(Reload what) {
    const std::vector<Row> rows = Selection();
    if (!rows.empty()) {
        CWaitCursor wait;
        CDBUpdateFolderSettings stored;
        // When the configuration is not available, the request is built on a default-constructed
        // settings record.
        if (CDBConfig* config = CDBConfig::GetDB(kServerFlag, false)) config->GetUpdateFolderSettings(stored);
        const CDBUpdateFolderSettings settings = ReloadSettings(what, stored);
        for (const Row& row : rows) {
            if (!row.file || !threads().files) continue;
            const CDBItemFile& file = *row.file;
            threads().files->AddItem(file.ID, file.Path, file.Type, file.Subtype, file.Duration, true, settings);
            // A subtitle reload does not send the file through the dynamic folders' criteria
            // again; the other two kinds do.
            if (what != Reload::kSubtitles && threads().criteria) threads().criteria->AddItem(file.ID, 0);
        }
    }
    RefreshKeepingSelection();
}

// Only puts requests into the helper database's queue; nothing is fetched here. The metadata
// request identifies a file by its title, the thumbnail request adds the album and the first
// artist, if there is one.
void CMediaListCommands::OnReloadOnline(Reload what) {
    const std::vector<Row> rows = Selection();
    if (!rows.empty()) {
        CWaitCursor wait;
        CDB* db = CDB::GetDB(kServerFlag);
        CDBHelper* helper = CDBHelper::GetDB(kServerFlag);
        for (const Row& row : rows) {
            if (!row.file) continue;
            // The list's rows carry no metadata until they were in view: the file is read whole.
            std::unique_ptr<CDBItemFile> file;
            if (!db->GetItemFile(row.file->ID, file) || !file) continue;
            CDBOnlineQueueItem item;
            item.FileID = file->ID;
            item.FileType = file->Type;
            item.OnlineSource = file->Type == kVideo ? 5 : 2;
            item.FileTitle = file->Title;
            if (what == Reload::kThumbnail) {
                if (!file->Artists.empty()) item.FileArtist = file->Artists.front()->Data;
                item.FileAlbum = file->Album;
                item.ProcessingType = 2;
            } else {
                item.ProcessingType = 1;
            }
            helper->AddItemToProcessed(item);
        }
    }
    RefreshKeepingSelection();
}

// A choice below 0 means no burned-in subtitle, and 0 or above names one. Enabling writes 0 only
// where the choice is negative, so a file already set to 2 keeps its 2; disabling writes -1 only
// where there is something to switch off. Device id 0 is used for reading and writing alike.
void CMediaListCommands::OnBurnedIn(bool enable) {
    CWaitCursor wait;
    CDB* db = CDB::GetDB(kServerFlag);
    for (const Row& row : Selection()) {
        if (!row.file) continue;
        const long long choice = db->GetDeviceSubtitle(row.file->ID, 0);
        if (enable && choice < 0)
            db->SetDeviceSubtitle(row.file->ID, 0, 0);
        else if (!enable && choice >= 0)
            db->SetDeviceSubtitle(row.file->ID, 0, -1);
    }
}

void CMediaListCommands::ShowInFileManager(const std::string& path) {
    const QString file = QString::fromStdString(path);
    // The file manager's own call selects the file; a desktop without one opens the folder.
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    // Waits for the reply, at most 3 seconds, because only the reply shows whether a file manager
    // took the call. An error or a timeout leads on to the fallback. The window does not respond
    // during the wait.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return;
    // The folder is one argument; no command text is made from the path.
    if (!QProcess::startDetached("xdg-open", {QFileInfo(file).absolutePath()}))
        DESKTOP_LOG(SEVERE, kMediaListCommandsSource, "CTesmarinMediaView::OnActionsOpenContainingFolder",
                    "Execution error: %ld", 0L);
}

void CMediaListCommands::OnActionsOpenContainingFolder() {
    for (const Row& row : Selection())
        if (row.file && showInFolder) showInFolder(row.file->Path);
}

// The returned object holds a callback that uses this command object for its parent window, so it
// must not outlive it; the callers here keep it within one method.
CFileDiskActions CMediaListCommands::DiskActions(long long selectedFolder) const {
    return CFileDiskActions(*CDB::GetDB(kServerFlag), selectedFolder, [this](const TaskDialogContent& spec) {
        CDialogService::Instance().ShowTaskDialog(m_Parent, spec);
    });
}

// Both questions come before any change, and cancelling either leaves library and disk as they
// were. The chosen folder is remembered before the first move, so it is offered again next time
// even if a move fails.
void CMediaListCommands::OnActionsMoveToDiskFolder() {
    const std::vector<Row> rows = Selection();
    if (rows.empty()) return;
    CDialogService& service = CDialogService::Instance();
    const int answer = service.ShowTaskDialog(m_Parent, MoveQuestion());
    if (answer == TaskDialogContent::kCancel) return;
    const bool onDisk = answer == kMoveOnDisk;
    service.SetChooserStart(tsm::desktop::profile::GetString("Settings", "lastMoveFolder", {}).toStdString());
    const std::string folder = service.ChooseFolder(m_Parent, CMsg(40055));
    if (folder.empty()) return;
    tsm::desktop::profile::WriteString("Settings", "lastMoveFolder", QString::fromStdString(folder));
    {
        CWaitCursor wait;
        CFileDiskActions actions = DiskActions(SelectedTreeFolder());
        // FileMove gets a copy because the row's record is read-only here. The copy lives until
        // the call returns, and whatever was changed in it is then dropped; the refill afterwards
        // shows the result.
        for (const Row& row : rows)
            if (row.file) actions.FileMove(*DiskCopy(*row.file), folder, onDisk);
    }
    Refresh();
}

void CMediaListCommands::OnActionsCopyToDiskFolder() {
    const std::vector<Row> rows = Selection();
    if (rows.empty()) return;
    CDialogService& service = CDialogService::Instance();
    service.SetChooserStart(tsm::desktop::profile::GetString("Settings", "lastCopyFolder", {}).toStdString());
    const std::string folder = service.ChooseFolder(m_Parent, CMsg(40056));
    if (folder.empty()) return;
    tsm::desktop::profile::WriteString("Settings", "lastCopyFolder", QString::fromStdString(folder));
    CWaitCursor wait;
    // Copying passes 0 in place of the selected tree folder and hands over the row's own record,
    // which FileCopy does not need to change.
    CFileDiskActions actions = DiskActions(0);
    for (const Row& row : rows)
        if (row.file) actions.FileCopy(*row.file, folder);
}

void CMediaListCommands::OnActionsRenameOnDisk() {
    const std::vector<Row> rows = Selection();
    if (rows.size() != 1 || !rows.front().file) return;
    // The list's rows are read without their extension text: the file is read whole.
    std::unique_ptr<CDBItemFile> file;
    if (!CDB::GetDB(kServerFlag)->GetItemFile(rows.front().file->ID, file) || !file) return;
    std::string name = CDiskFileOperations::BareName(file->Path);
    // The edited text comes back in name, and the rename runs only when the dialog was accepted.
    if (CLibraryDialogs::Instance().EditLine(m_Parent, name)) DiskActions(0).FileRename(*file, name);
    Refresh();
}
