/*
 * Carries out the folder tree's commands on the selected folder. A static table pairs each command
 * id with its handler and enabling test, and Register gives the router the entries not flagged as
 * shared with the list. An adding or editing handler asks through a dialog, has the database store
 * the result, then brings the tree's own records in line and refreshes the view last. Reading
 * disks and playlists is left to walks begun through startWalk, and generated folders come from
 * files queued for the criteria thread.
 */
#include "desktop/Library/FolderTreeCommands.h"

#include <QGuiApplication>
#include <QString>
#include <algorithm>
#include <list>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Devices/Devices.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBItemTypeCodes.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/DBFuncsTranscode.h"
#include "core/Transcoder/Transcoder.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/DesktopSide.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Library/FolderTreeNames.h"
#include "desktop/Library/LibraryDelete.h"
#include "desktop/Library/LibraryDialogs.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Widgets/DialogService.h"

namespace {
using tsm::desktop::kServerFlag;
// The SortAttribute of a shuffled folder. OnActionsShuffleFolder sets it after its question and
// skips the question when it is already there.
constexpr int kRandomOrder = 201;

// Accepts a null node and answers false for it. Dynamic, disk and external playlist folders take
// no additions by hand; other types, user playlists among them, do.
bool IsAddTarget(const CFolderTreeItem* node) {
    return node && node->folder && node->folder->Type != kDynamicFolder && node->folder->Type != kDiskFolder &&
           node->folder->Type != kPlaylistFolder;
}

// Raised for the server and the other views after file and playlist changes.
void LibraryChanged() { CThreadWatchMutex::TriggerMutex(CThreadWatchMutex::kDesktopLibraryChanged); }

// The answers of the question which kind of dynamic playlist to add.
enum DynamicKind : int { kDynamicTree = 101, kDynamicList = 102 };

// The button ids are what ShowTaskDialog returns, so OnAddDynamicPlaylist compares the answer with
// the same enum values.
TaskDialogContent DynamicKindQuestion() {
    TaskDialogContent spec;
    spec.mainInstruction = CMsg(61700);
    spec.buttons = {{kDynamicTree, CMsg(61701)}, {kDynamicList, CMsg(61702)}};
    return spec;
}

TaskDialogContent NotStoredNotice() {
    TaskDialogContent spec;
    spec.icon = TaskDialogContent::kWarning;
    spec.mainInstruction = CMsg(336);
    return spec;
}

// The one answer of the shuffle question that shuffles.
constexpr int kShuffleInRandomOrder = 101;

// Offers a single button, which is also the default; OnActionsShuffleFolder takes a different
// answer as a refusal.
TaskDialogContent ShuffleQuestion() {
    TaskDialogContent spec;
    spec.mainInstruction = CMsg(61703);
    spec.content = CMsg(61704);
    spec.buttons = {{kShuffleInRandomOrder, CMsg(61705)}};
    spec.defaultId = kShuffleInRandomOrder;
    return spec;
}

}  // namespace

// Both callbacks are looked up when used, not here: startWalk calls threads at each start, so a
// replaced threads callback takes effect for later walks. The lambda holds this, so startWalk must
// not be called once the object is gone.
CFolderTreeCommands::CFolderTreeCommands(CTesmarinMediaTreeView* tree, QWidget* parent)
    : threads(&CLibraryThreads::OfApp), m_Tree(tree), m_Parent(parent) {
    startWalk = [this](const Walk& walk, const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings) {
        return walk.Start(folder, settings, threads());
    };
}

CFolderTreeCommands::~CFolderTreeCommands() = default;

// Treats a node without a folder record as no selection, so callers need just one null test before
// they dereference node->folder.
CFolderTreeItem* CFolderTreeCommands::Selected() const {
    CFolderTreeItem* node = m_Tree->GetSelectedFolderItem();
    return node && node->folder ? node : nullptr;
}

// The columns are the command id, its handler, its enabling test and whether the list has the
// command too. A null test, as for Refresh, means there is no condition to ask.
const std::vector<CFolderTreeCommands::Command>& CFolderTreeCommands::Commands() {
    using Self = CFolderTreeCommands;
    static const std::vector<Command> commands{
        {CommandId::kAddDiskFolder, &Self::OnAddDiskFolder, &Self::CanAddHere, false},
        {CommandId::kAddFile, &Self::OnAddFile, &Self::CanAddHere, false},
        {CommandId::kAddPlaylist, &Self::OnAddPlaylist, &Self::CanAddHere, false},
        {CommandId::kUpdateFolder, &Self::OnActionsUpdateFolder, &Self::CanUpdateFolder, false},
        {CommandId::kAddDynamicPlaylist, &Self::OnAddDynamicPlaylist, &Self::CanAddHere, false},
        {CommandId::kAddExternalPlaylist, &Self::OnAddExternalPlaylist, &Self::CanAddHere, false},
        {CommandId::kAddOnlineUrl, &Self::OnAddOnlineUrl, &Self::CanAddHere, false},
        {CommandId::kShuffleFolder, &Self::OnActionsShuffleFolder, &Self::CanShuffleFolder, false},
        {CommandId::kAddPredefinedPlaylist, &Self::OnAddPredefinedPlaylist, &Self::CanAddHere, false},
        {CommandId::kRefresh, &Self::OnRefresh, nullptr, false},
        {CommandId::kGoBack, &Self::OnGoBack, &Self::CanGoBack, false},
        {CommandId::kGoUp, &Self::OnGoUp, &Self::CanGoUp, false},
        {CommandId::kDelete, &Self::OnActionsDelete, &Self::CanEditFolder, true},
        {CommandId::kProperties, &Self::OnActionsProperties, &Self::CanEditFolder, true},
        {CommandId::kTranscode, &Self::OnActionsTranscode, &Self::CanTranscode, true},
        {CommandId::kAddToDeviceQueue, &Self::OnAddToDeviceQueue, &Self::CanAddToDeviceQueue, true},
    };
    return commands;
}

// Entries with listToo set, such as Delete and Properties, are left out here and remain available
// through Commands().
void CFolderTreeCommands::Register(CCommandRouter& router) {
    const CCommandRouter::Of<CFolderTreeCommands> commands(router, *this);
    for (const Command& command : Commands())
        if (!command.listToo) commands.Add(command.id, command.run, command.can);
}

bool CFolderTreeCommands::CanAddHere() const { return IsAddTarget(Selected()); }

// A ParentID of -1 marks a folder that can be neither edited nor deleted. OnActionsDelete and
// EditFolderProperties repeat this test themselves, so they hold even when called without it.
bool CFolderTreeCommands::CanEditFolder() const {
    const CFolderTreeItem* node = Selected();
    return node && node->folder->ParentID != -1;
}

bool CFolderTreeCommands::CanUpdateFolder() const {
    const CFolderTreeItem* node = Selected();
    return node && (node->folder->Type == kDiskFolder || node->folder->Type == kPlaylistFolder);
}

bool CFolderTreeCommands::CanShuffleFolder() const {
    const CFolderTreeItem* node = Selected();
    return node && (node->folder->Type == kUserPlaylistFolder || node->folder->Type == kPlaylistFolder);
}

// Stricter than CanEditFolder: a folder whose ParentID is 0 can be edited but not transcoded from
// here.
bool CFolderTreeCommands::CanTranscode() const {
    const CFolderTreeItem* node = Selected();
    return node && node->folder->ParentID > 0;
}

void CFolderTreeCommands::OnAddToDeviceQueue() {
    if (addToDeviceQueue) addToDeviceQueue();
}

// Both device queue callbacks are optional. Calling an empty std::function throws, so each is
// tested first, and the command stays disabled while no test is set.
bool CFolderTreeCommands::CanAddToDeviceQueue() const { return canAddToDeviceQueue && canAddToDeviceQueue(); }

void CFolderTreeCommands::OnRefresh() { m_Tree->OnRefreshView(); }

void CFolderTreeCommands::OnGoBack() { m_Tree->Back(); }

bool CFolderTreeCommands::CanGoBack() const { return m_Tree->CanBack(); }

void CFolderTreeCommands::OnGoUp() { m_Tree->Up(); }

bool CFolderTreeCommands::CanGoUp() const { return m_Tree->CanUp(); }

// Without a configuration database the settings keep the defaults of their constructor.
CDBUpdateFolderSettings CFolderTreeCommands::StoredUpdateSettings() {
    CDBUpdateFolderSettings settings;
    if (CDBConfig* config = CDBConfig::GetDB(kServerFlag, false)) config->GetUpdateFolderSettings(settings);
    return settings;
}

// The record exists only in memory and has no library id yet. With nothing selected its ParentID
// stays at the constructor's value.
std::unique_ptr<CDBItemFolder> CFolderTreeCommands::NewFolderUnderSelection() const {
    auto folder = std::make_unique<CDBItemFolder>();
    if (const CFolderTreeItem* node = Selected()) folder->ParentID = node->ID();
    return folder;
}

void CFolderTreeCommands::OnAddDiskFolder() {
    CFolderTreeItem* parent = Selected();
    if (!parent) return;
    // Declared before the commands object, which gets its address, so that it is destroyed after
    // it.
    CFolderTreeNames names(m_Tree);
    CLibraryFolderCommands commands(m_Parent, threads(), &names);
    // The dialog's commands store the folder and start its walks; from the tree a
    // first walk comes with a count-only walk that gives the progress its total.
    commands.SetWalkStarter(startWalk, true);
    const long long id = commands.OnAddDiskFolder(parent->ID());
    // Zero or less means no folder came out of the dialog, and the tree is left alone.
    if (id <= 0) return;
    AddStoredFolder(id, parent);
    m_Tree->OnRefreshView();
}

void CFolderTreeCommands::OnAddPlaylist() {
    CFolderTreeItem* parent = Selected();
    if (!parent) return;
    CFolderTreeNames names(m_Tree);
    CLibraryFolderCommands commands(m_Parent, threads(), &names);
    const long long id = commands.OnAddPlaylist(parent->ID());
    if (id <= 0) return;
    AddStoredFolder(id, parent);
    m_Tree->OnRefreshView();
}

// Hands every file id of the library to the criteria thread, which sorts the files into generated
// folders. Does nothing when that thread is absent, and passes over ids that are not positive.
void CFolderTreeCommands::QueueAllFilesForCriteria() {
    if (!threads().criteria) return;
    std::vector<long long> ids;
    CDB::GetDB(kServerFlag)->GetAllFileIDs(ids);
    for (long long id : ids)
        if (id > 0) threads().criteria->AddItem(id, 0);
}

// Asks for the kind first, then opens the matching dialog on a record already given its type and
// subtype. An answer that is neither kind drops the unstored record and leaves the tree as it was.
void CFolderTreeCommands::OnAddDynamicPlaylist() {
    CFolderTreeItem* parent = Selected();
    if (!parent) return;
    auto folder = NewFolderUnderSelection();
    const int kind = CDialogService::Instance().ShowTaskDialog(m_Parent, DynamicKindQuestion());
    CLibraryDialogs& dialogs = CLibraryDialogs::Instance();
    if (kind == kDynamicTree) {
        folder->Type = kDynamicFolder;
        folder->Subtype = kHierarchicalFolder;
        // An ID above 0 shows that the dialog's side has stored the record. The tree finds its
        // folders by id, so a record without one must not be added.
        if (!dialogs.DynamicTree(m_Parent, *folder).ok || folder->ID <= 0) return;
        CWaitCursor wait;
        m_Tree->AddFolderItem(std::move(folder), parent, false);
        // The criteria thread builds the tree's generated folders from every file.
        QueueAllFilesForCriteria();
        m_Tree->OnRefreshView();
    } else if (kind == kDynamicList) {
        folder->Type = kDynamicFolder;
        folder->Subtype = kDynamicPlaylist;
        // A plain dynamic list generates no subfolders, so unlike the tree above it needs no
        // queueing of the library's files.
        if (!dialogs.DynamicList(m_Parent, *folder).ok || folder->ID <= 0) return;
        m_Tree->AddFolderItem(std::move(folder), parent, false);
        m_Tree->OnRefreshView();
    }
}

// Picks the subtype from the extension without regard to case: "Mix.M3U" gives 15. A path with
// another ending, or an empty one, keeps the current subtype.
int CFolderTreeCommands::ExternalPlaylistSubtype(const std::string& path, int current) {
    const QString lower = QString::fromStdString(path).toLower();
    if (lower.endsWith(".xml")) return 13;
    if (lower.endsWith(".m3u")) return 15;
    if (lower.endsWith(".pls")) return 14;
    if (lower.endsWith(".wpl")) return 16;
    return current;
}

// Stores an external playlist, starts the walk that reads it and shows it under parent. Takes
// ownership of the record and returns the stored id, or 0 when storing failed, in which case no
// walk starts and the tree is unchanged.
long long CFolderTreeCommands::AddExternalPlaylist(std::unique_ptr<CDBItemFolder> folder,
                                                   const std::string& playlistPath, CFolderTreeItem* parent) {
    folder->Type = kPlaylistFolder;
    folder->Subtype = ExternalPlaylistSubtype(playlistPath, folder->Subtype);
    folder->Path = playlistPath;
    const long long id = CLibraryFolderCommands::StoreNewFolder(*CDB::GetDB(kServerFlag), *folder, threads().files);
    if (id <= 0) return 0;
    // The walk must start before the next line, which moves the record away. An empty path gives
    // the walk nothing to read, so the folder is stored without one.
    if (!playlistPath.empty()) startWalk({Walk::kPlaylist, id, playlistPath, {}}, *folder, StoredUpdateSettings());
    // The id may be that of a folder the tree already holds; adding it again would show it twice.
    if (!m_Tree->FindItem(id)) m_Tree->AddFolderItem(std::move(folder), parent, false);
    return id;
}

void CFolderTreeCommands::OnAddExternalPlaylist() {
    CFolderTreeItem* parent = Selected();
    if (!parent) return;
    auto folder = NewFolderUnderSelection();
    folder->Type = kPlaylistFolder;
    const LibraryDialogResult result = CLibraryDialogs::Instance().ExternalPlaylist(m_Parent, *folder);
    if (!result.ok) return;
    // A copy, not a reference: the record that owns folder->Path is moved into the next call,
    // which also assigns its Path. The path the dialog returns wins over the one in the record.
    const std::string path = result.path.empty() ? folder->Path : result.path;
    AddExternalPlaylist(std::move(folder), path, parent);
    m_Tree->OnRefreshView();
}

// Unlike the folder commands this one works without a selection and then adds under folder id 0.
// The library change is raised once after the loop rather than for each file.
void CFolderTreeCommands::OnAddFile() {
    const CFolderTreeItem* node = Selected();
    CDBItemFileList files;
    if (!CLibraryDialogs::Instance().AddFile(m_Parent, files)) return;
    CDB* db = CDB::GetDB(kServerFlag);
    for (const auto& file : files) {
        // AddFile needs somewhere to put these two; nothing here reads them afterwards.
        int type = 0;
        long long duration = 0;
        db->AddFile(CDBFuncs::GetUNCPath(file->Path), node ? node->ID() : 0, threads().files, threads().criteria, type,
                    duration, StoredUpdateSettings());
    }
    LibraryChanged();
    m_Tree->OnRefreshView();
}

void CFolderTreeCommands::OnAddOnlineUrl() {
    const CFolderTreeItem* node = Selected();
    // The dialog's command stores the stream, links it and tells the library.
    CLibraryFolderCommands commands(m_Parent, threads());
    // A result of zero or less means no stream was added, so there is nothing to refresh.
    if (commands.OnAddOnlineURL(node ? node->ID() : 0) <= 0) return;
    m_Tree->OnRefreshView();
}

void CFolderTreeCommands::OnAddPredefinedPlaylist() {
    CFolderTreeItem* parent = Selected();
    if (!parent) return;
    const PredefinedPlaylistChoice choice = CLibraryDialogs::Instance().PredefinedPlaylist(m_Parent, parent->ID());
    if (!choice.ok) return;
    CWaitCursor wait;
    CDB* db = CDB::GetDB(kServerFlag);
    const long long id = db->CreateDefaultFolder(choice.number, parent->ID(), choice.title, choice.description);
    if (id > 0) {
        // The rating is set before AddStoredFolder reads the record back, so the tree's copy
        // already carries it.
        db->SetFolderParental(id, choice.parental);
        AddStoredFolder(id, parent);
    }
    if (choice.buildsSubfolders) QueueAllFilesForCriteria();
    m_Tree->OnRefreshView();
}

// Puts a folder the database already holds into the tree, using the record as read back rather
// than one built here. If the record cannot be read the tree stays as it is.
void CFolderTreeCommands::AddStoredFolder(long long id, CFolderTreeItem* parent) {
    // AddFolder answers with an existing same-titled folder's id, which the tree holds already.
    std::unique_ptr<CDBItemFolder> stored;
    if (!m_Tree->FindItem(id) && CDB::GetDB(kServerFlag)->GetItemFolder(id, stored, false, nullptr) && stored)
        m_Tree->AddFolderItem(std::move(stored), parent, false);
}

// Climbs from a generated value folder to the hierarchical folder that heads its tree. From a
// value folder two levels down it takes two steps; a hierarchical node is returned at once. Null
// comes back when the climb ends at another subtype or runs out of parents.
CFolderTreeItem* CFolderTreeCommands::GetTreeRootFolder(CFolderTreeItem* node) {
    while (node && node->folder && node->folder->Subtype == kValueFolder) node = node->parent;
    return node && node->folder && node->folder->Subtype == kHierarchicalFolder ? node : nullptr;
}

void CFolderTreeCommands::OnActionsProperties() { EditFolderProperties(Selected()); }

// Edits a folder through the dialog for its type and returns true only when the change was stored.
// Cancelled, unchanged and refused edits return false, as do the types without a dialog. The
// dialogs work on the tree's own record, which is why a refused edit has to be undone from the
// database.
bool CFolderTreeCommands::EditFolderProperties(CFolderTreeItem* node) {
    if (!node || !node->folder || node->folder->ParentID == -1) return false;
    CDBItemFolder& folder = *node->folder;
    bool ratingChanged = false, stored = false;
    if (folder.Type == kUserPlaylistFolder || folder.Type == kDiskFolder) {
        // The playlist and disk-folder dialogs' own steps store and ask about the reload.
        CFolderTreeNames names(m_Tree);
        CLibraryFolderCommands commands(m_Parent, threads(), &names);
        commands.SetWalkStarter(startWalk, true);
        const CLibraryFolderCommands::PropertiesResult result = commands.OnProperties(folder);
        if (!result.changed) return false;
        // OnProperties has done the storing itself here, so UpdateFolder is called only in the
        // other branch.
        stored = result.stored;
        ratingChanged = result.ratingChanged;
    } else if (folder.Type == kDynamicFolder || folder.Type == kPlaylistFolder) {
        CLibraryDialogs& dialogs = CLibraryDialogs::Instance();
        LibraryDialogResult result;
        if (folder.Type == kDynamicFolder &&
            (folder.Subtype == kHierarchicalFolder || folder.Subtype == kValueFolder)) {
            // A generated level is edited through the tree that made it.
            node = GetTreeRootFolder(node);
            if (!node) return false;
            result = dialogs.DynamicTree(m_Parent, *node->folder);
        } else if (folder.Type == kDynamicFolder) {
            result = dialogs.DynamicList(m_Parent, folder);
        } else {
            result = dialogs.ExternalPlaylist(m_Parent, folder);
        }
        if (!result.ok || !result.changed) return false;
        // Uses node->folder, not the folder reference: for a generated level node now points to
        // the head of its tree, while folder is still the level that was selected.
        stored = CDB::GetDB(kServerFlag)->UpdateFolder(node->folder.get());
        ratingChanged = result.ratingChanged;
    } else {
        return false;
    }
    if (!stored) {
        // A sibling bears the new title already: the library kept the old record,
        // and so does the tree.
        TakeStoredRecord(*node);
        CDialogService::Instance().ShowTaskDialog(m_Parent, NotStoredNotice());
        return false;
    }
    m_Tree->UpdateItem(node);
    m_Tree->OnRefreshView();
    // Renderers learn of the new title through the container that lists the folder
    // (the server publishes what the helper database records).
    CDBHelper::GetDB(kServerFlag)->AddUpdateID(node->folder->ParentID);
    LibraryChanged();
    // The callback is optional and runs only after the new rating is stored. It gets the id of the
    // edited node, which for a generated level is the tree's head.
    if (ratingChanged && applyRating) applyRating(node->ID(), node->folder->Parental);
    return true;
}

// Undoes a refused edit by copying the editable fields from the database over the tree's record. A
// new field in one of the dialogs must be added here too, or the tree would go on showing a value
// the library did not take.
void CFolderTreeCommands::TakeStoredRecord(CFolderTreeItem& node) {
    std::unique_ptr<CDBItemFolder> stored;
    if (!CDB::GetDB(kServerFlag)->GetItemFolder(node.ID(), stored, false, nullptr) || !stored) return;
    // The fields the dialogs edit; the tree's record keeps its counts and children.
    CDBItemFolder& shown = *node.folder;
    shown.Title = stored->Title;
    shown.SortTitle = stored->SortTitle;
    shown.Description = stored->Description;
    shown.Parental = stored->Parental;
    shown.ThumbnailID = stored->ThumbnailID;
    shown.SortAttribute = stored->SortAttribute;
    shown.SortAscending = stored->SortAscending;
    shown.LimitType = stored->LimitType;
    shown.LimitValue = stored->LimitValue;
    shown.FileExtensions = stored->FileExtensions;
    shown.UpdateType = stored->UpdateType;
    shown.UpdateFrequency = stored->UpdateFrequency;
    shown.ExtraData = stored->ExtraData;
    m_Tree->UpdateItem(&node);
}

// Asks how to delete and lets CLibraryDelete act on both the database and the tree; a dismissed
// question changes nothing.
void CFolderTreeCommands::OnActionsDelete() {
    CFolderTreeItem* node = Selected();
    if (!node || node->folder->ParentID == -1) return;
    const CLibraryDelete chosen(CDialogService::Instance().ShowTaskDialog(m_Parent, CLibraryDelete::TreeQuestion()));
    if (!chosen.Chosen()) return;
    // Run is given the tree as well, so node must be taken as gone after this call.
    chosen.Run(*CDB::GetDB(kServerFlag), m_Tree, {node->ID()}, {}, 0, threads().watch);
    m_Tree->OnRefreshView();
}

// Starts the walk that fits the folder type: a disk folder passes its file extensions along, a
// playlist leaves them empty. Other types start nothing.
void CFolderTreeCommands::UpdateFolderFromDisk(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings) {
    if (folder.Type == kDiskFolder)
        startWalk({Walk::kUpdate, folder.ID, folder.Path, folder.FileExtensions}, folder, settings);
    else if (folder.Type == kPlaylistFolder)
        startWalk({Walk::kPlaylistUpdate, folder.ID, folder.Path, {}}, folder, settings);
}

void CFolderTreeCommands::OnActionsUpdateFolder() {
    const CFolderTreeItem* node = Selected();
    if (!node || (node->folder->Type != kDiskFolder && node->folder->Type != kPlaylistFolder)) return;
    // The dialog begins with the stored settings and changes this local copy, which goes to the
    // one walk started below and is not written back here.
    CDBUpdateFolderSettings settings = StoredUpdateSettings();
    if (!CLibraryDialogs::Instance().UpdateTasks(m_Parent, settings)) return;
    UpdateFolderFromDisk(*node->folder, settings);
}

void CFolderTreeCommands::OnActionsShuffleFolder() {
    CFolderTreeItem* node = Selected();
    if (!node || (node->folder->Type != kUserPlaylistFolder && node->folder->Type != kPlaylistFolder)) return;
    CDB* db = CDB::GetDB(kServerFlag);
    // Asks only when the folder is not in random order yet; a folder already shuffled is shuffled
    // again at once. A refusal leaves before the record or the database is touched.
    if (node->folder->SortAttribute != kRandomOrder) {
        if (CDialogService::Instance().ShowTaskDialog(m_Parent, ShuffleQuestion()) != kShuffleInRandomOrder) return;
        node->folder->SortAttribute = kRandomOrder;
        db->UpdateFolder(node->folder.get());
    }
    db->ShuffleFolderFiles(node->ID());
    // The folder's own id is recorded because its contents changed order; EditFolderProperties
    // records the parent's, where the title is listed.
    CDBHelper::GetDB(kServerFlag)->AddUpdateID(node->ID());
    LibraryChanged();
    m_Tree->OnRefreshView();
}

// Gathers the file ids of a folder and of the folders below it in the tree, each folder's files
// before those of its children. A null node gives an empty list, and a file linked in several
// folders appears once for each link.
std::vector<long long> CFolderTreeCommands::CollectFolderFileIDs(CFolderTreeItem* node) const {
    std::vector<long long> ids;
    if (!node) return ids;
    CDB* db = CDB::GetDB(kServerFlag);
    // A stack in place of recursion. For a folder with children A and B, B is pushed first and A
    // last, so A and all below it are done before B.
    std::vector<const CFolderTreeItem*> pending{node};
    while (!pending.empty()) {
        const CFolderTreeItem* current = pending.back();
        pending.pop_back();
        std::list<long long> files;
        db->GetFolderFileIDs(current->ID(), files);
        ids.insert(ids.end(), files.begin(), files.end());
        // Depth first, children in the order the tree shows them.
        for (auto child = current->children.rbegin(); child != current->children.rend(); ++child)
            pending.push_back(child->get());
    }
    return ids;
}

void CFolderTreeCommands::OnActionsTranscode() {
    CFolderTreeItem* node = Selected();
    if (!node) return;
    std::vector<long long> ids;
    {
        // The inner block ends the wait cursor before the transcode dialog opens.
        CWaitCursor wait;
        ids = CollectFolderFileIDs(node);
    }
    CLibraryDialogs::Instance().TranscodeFiles(m_Parent, ids);
}

// Returns how deep in a criteria chain the metadata type makes folders, or -1 when it does not.
// The first matching chain decides: a type that stands second in its chain gives 1.
int CFolderTreeCommands::FindCriteriaLevel(const CDBItemFolder& folder, int metadataType) {
    for (const auto& top : folder.CriteriaList) {
        int depth = 0;
        for (const CDBCriteria* criterion = top.get(); criterion; criterion = criterion->Child.get(), ++depth) {
            if (criterion->Type != metadataType) continue;
            // A criterion of the right type but with another operand or value does not count, and
            // the search goes on with its child.
            if (criterion->Operand == 1 || (criterion->Operand == 3 && criterion->NumericValue == 0)) return depth;
        }
    }
    return -1;
}

// Carries a renamed or merged metadata value into the generated folders, for instance when one
// artist name replaces another. With merge set the old value's folder is removed and newValue is
// not used; otherwise the folder takes newValue as its title.
void CFolderTreeCommands::UpdateMetadataFolders(const std::string& oldValue, const std::string& newValue,
                                                int metadataType, bool merge) {
    CWaitCursor wait;
    CDB* db = CDB::GetDB(kServerFlag);
    CDBHelper* helper = CDBHelper::GetDB(kServerFlag);
    bool changed = false;
    // A copy of the ids: merging removes folders from the tree's list.
    std::vector<long long> trees;
    for (const CFolderTreeItem* node : m_Tree->Model()->Hierarchical()) trees.push_back(node->ID());
    for (long long treeID : trees) {
        // Looked up again by id, since a merge in an earlier round may have removed the folder.
        CFolderTreeItem* node = m_Tree->FindItem(treeID);
        if (!node || !node->folder) continue;
        const int depth = FindCriteriaLevel(*node->folder, metadataType);
        if (depth < 0) continue;
        // Depth 0 stays on the tree's own folder, depth 1 moves to its first child. A level
        // without children ends the descent early.
        for (int step = 0; step < depth && !node->children.empty(); ++step) node = node->children.front().get();
        // The level's folders are the children of the node reached and of its siblings.
        std::vector<long long> levelParents;
        levelParents.push_back(node->ID());
        // Only folders of hierarchical trees: a playlist beside a tree keeps its children's titles.
        if (node->parent)
            for (size_t i = static_cast<size_t>(node->row) + 1; i < node->parent->children.size(); ++i)
                if (node->parent->children[i]->IsHierarchical())
                    levelParents.push_back(node->parent->children[i]->ID());
        for (long long parentID : levelParents) {
            // Zero or less means no folder under this parent bears the old value, so neither its
            // update id nor the change flag is set.
            const long long found = db->GetFolderIDByTitle(oldValue, parentID);
            if (found <= 0) continue;
            if (merge) {
                m_Tree->DeleteFolderItem(m_Tree->FindItem(found), true, false, false);
            } else {
                db->SetFolderTitle(found, newValue);
                // The database has the new title by now; the tree's copy follows only when the
                // tree holds the folder.
                if (CFolderTreeItem* level = m_Tree->FindItem(found)) {
                    level->folder->Title = level->folder->SortTitle = newValue;
                    m_Tree->UpdateItem(level);
                }
            }
            helper->AddUpdateID(parentID);
            changed = true;
        }
    }
    if (changed) LibraryChanged();
}

// Renames the value folders of one rating level in the tree's records only; the database is not
// written here. Going through the model's list directly works because nothing is removed from it,
// unlike in UpdateMetadataFolders.
void CFolderTreeCommands::RenameRatingFolders(int level, const std::string& name) {
    for (CFolderTreeItem* node : m_Tree->Model()->Hierarchical()) {
        if (node->folder->Subtype != kValueFolder || node->folder->Parental != level) continue;
        node->folder->Title = name;
        m_Tree->Model()->Changed(node);
    }
}
