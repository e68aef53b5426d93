/*
 * Turns the list's selection, or one double-clicked file, into work done elsewhere: a local open,
 * a transcode dialog, rows in a renderer's stored queue, or cancelled transcodings. The enabling
 * rules read the shared selection summary, while the handlers take the selected rows anew, get
 * each row's file through FileAt and pass on the file or its ID. For renderers the database is
 * written first, then the queue pane refills, and last the renderer's thread is asked to act.
 * RendererNames and OnPlayToDevice share the last listing of UUIDs, which ties a menu place to a
 * renderer.
 */
#include "desktop/Library/MediaListPlayCommands.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemTypeCodes.h"
#include "desktop/App/PlayQueuePane.h"
#include "desktop/App/ProgramPlayerLink.h"
#include "desktop/App/RendererSelection.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Dialogs/OkResult.h"
#include "desktop/Library/LibraryDialogs.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/MediaListSelection.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/Remote/DeviceBaseUrl.h"
#include "desktop/Remote/RemotePlayerLink.h"
#include "desktop/Remote/RemotePlayerMap.h"
#include "desktop/Remote/ThreadRemotePlayer.h"
#include "desktop/Report/ReportRecord.h"
#include "desktop/Transcode/DlgTranscodeFileAudioImage.h"
#include "desktop/Transcode/DlgTranscodeFileVideo.h"
#include "desktop/Widgets/DialogService.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/DeviceData.h"

namespace {

// An unset hook and one that returns null look the same to the caller, so one pointer test covers
// both. Calling an empty std::function directly would throw.
template <class T>
T* Call(const std::function<T*()>& hook) {
    return hook ? hook() : nullptr;
}

// Only media the library would take is handed to the desktop: never a program,
// a launcher entry or any other kind of file that "opening" would run.
bool IsPlayableLocally(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    // The lists are matched with the leading dot: "/m/song.mp3" gives ".mp3", and "a.tar.gz" gives
    // ".gz", since suffix() takes only what follows the last dot.
    const std::string extension = "." + info.suffix().toStdString();
    // These refusals come before the extension lists, so a file the user may execute is refused
    // even when its extension is a listed one.
    if (info.suffix().isEmpty() || info.isExecutable() || info.suffix().compare("desktop", Qt::CaseInsensitive) == 0)
        return false;
    return CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_AudioExtensions) ||
           CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_VideoExtensions) ||
           CDBFuncs::IsExtensionInList(extension, CDBFuncs::s_ImageExtensions);
}

}  // namespace

CMediaListPlayCommands::Hooks CMediaListPlayCommands::ProgramHooks() {
    // Only the two hooks that reach program-wide objects are filled. Until the owner, renderers
    // and queue hooks are set too, SelectedDevices is empty and no queue pane refills.
    Hooks hooks;
    hooks.link = [] { return ProgramPlayerLink(); };
    // The application is looked up at each call, not when the hooks are made, so the hook gives
    // null for as long as there is no application object.
    hooks.players = [] { return CTesmarinMediaApp::Get() ? &CTesmarinMediaApp::Get()->RemotePlayers() : nullptr; };
    return hooks;
}

std::list<long long> CMediaListPlayCommands::SelectedDevices() const {
    std::list<long long> devices;
    // No pane and a pane with nothing selected both give an empty list, which the queue commands
    // take as nothing to do.
    if (const IRendererSelection* renderers = Call(m_Hooks.renderers)) renderers->GetSelectedDeviceIDs(devices);
    return devices;
}

std::vector<int> CMediaListPlayCommands::SelectedRows() const {
    std::vector<int> rows;
    if (!m_List->selectionModel()) return rows;
    for (const QModelIndex& index : m_List->selectionModel()->selectedRows()) rows.push_back(index.row());
    // The selection model gives no promise of list order. Rows picked as 7, 2, 5 become 2, 5, 7,
    // so front() is the topmost row and files are queued as they are listed.
    std::sort(rows.begin(), rows.end());
    return rows;
}

const CDBItemFile* CMediaListPlayCommands::FileAt(int row) const {
    const CReportRecord* record = m_List->Model()->Record(row);
    if (!record || record->Kind() == ReportRowKind::kFolder) return nullptr;
    return record->File();
}

bool CMediaListPlayCommands::HasFileRows() const {
    // The folders come first: the first file row is soon found, and no row's record is made for it.
    const CMediaListModel* rows = m_List->Model();
    for (int row = 0; row < rows->rowCount(); ++row)
        if (rows->Facts(row).file) return true;
    return false;
}

// The renderers are asked first, so the walk over the rows is spared when none is selected.
bool CMediaListPlayCommands::CanAddAllFilesToDeviceQueue() const { return !SelectedDevices().empty() && HasFileRows(); }

void CMediaListPlayCommands::Register(CCommandRouter& router) {
    using Self = CMediaListPlayCommands;
    const CCommandRouter::Of<Self> commands(router, *this);
    commands.Add(CommandId::kPlayLocally, &Self::OnActionsPlayLocally, &Self::CanPlayLocally);
    commands.Add(CommandId::kClearTranscodingQueue, &Self::OnClearTranscodingQueue);
    // The handler and the rule both get the place as an int; the rule ignores it, so all places
    // are enabled or disabled together.
    commands.Add(CommandId::kRendererList, &Self::OnPlayToDevice, &Self::PlayToDeviceState);
}

// The rules read the selection as every rule of the pass shares it (CMediaListSelection).
bool CMediaListPlayCommands::CanPlayLocally() const {
    // Null for no row, for several rows and for a folder. Streams are left out because PlayLocally
    // turns the path into a local file URL.
    const CMediaListModel::RowFacts* single = m_List->Selected().OneFile();
    return single && single->type != kOnlineURL && single->type != kCapturedStream;
}

void CMediaListPlayCommands::PlayToDeviceState(int, CmdUI& ui) const {
    // The file's type is not looked at, so a stream can go to a renderer though Play Locally is
    // disabled for it.
    ui.enabled = m_List->Selected().OneFile() != nullptr;
}

bool CMediaListPlayCommands::CanAddToDeviceQueue() const {
    const CMediaListSelection::Summary& selected = m_List->Selected().Read();
    // OnlyFiles() also holds for zero rows (0 == 0), so Empty() has to be tested as well.
    return !selected.Empty() && selected.OnlyFiles() && !SelectedDevices().empty();
}

bool CMediaListPlayCommands::CanTranscode() const {
    const CMediaListSelection::Summary& selected = m_List->Selected().Read();
    return selected.OnlyFiles() && selected.streams == 0;
}

void CMediaListPlayCommands::OnActionsTranscode() {
    const std::vector<int> rows = SelectedRows();
    // The way is chosen by rows, not files: a folder and a file selected together take the second
    // way, with one ID in the list.
    if (rows.size() == 1) {
        if (const CDBItemFile* file = FileAt(rows.front())) Transcode(file->ID);
        return;
    }
    if (rows.size() < 2) return;
    std::vector<long long> ids;
    for (int row : rows)
        if (const CDBItemFile* file = FileAt(row)) ids.push_back(file->ID);
    CLibraryDialogs::Instance().TranscodeFiles(Call(m_Hooks.owner), ids);
}

void CMediaListPlayCommands::Transcode(long long fileID) const {
    // The list's rows are light: the dialogs get the whole stored record.
    std::unique_ptr<CDBItemFile> file;
    CDB* db = CDB::GetDB(false);
    // A failed read and a read that yields no record both end here, without a dialog.
    if (!db || !db->GetItemFile(fileID, file) || !file) return;
    QWidget* owner = Call(m_Hooks.owner);
    // The record is owned by this function and freed on return, so the dialogs may use the pointer
    // only until Run returns. Any type not named here opens nothing.
    if (file->Type == kVideo)
        CDlgTranscodeFileVideo::Run(file.get(), owner);
    else if (file->Type == kMusic || file->Type == kPhoto)
        CDlgTranscodeFileAudioImage::Run(file.get(), owner);
}

void CMediaListPlayCommands::ShowError(unsigned instruction, unsigned content) const {
    QWidget* owner = Call(m_Hooks.owner);
    const auto refusal = tsm::dialogs::OkResult::Refused(instruction, CMsg(content).Text());
    // The list serves as the parent when the owner hook gives no window.
    CDialogService::Instance().ShowTaskDialog(owner ? owner : m_List, tsm::dialogs::RefusalSpec(refusal));
}

void CMediaListPlayCommands::OnActionsPlayLocally() {
    const std::vector<int> rows = SelectedRows();
    if (const CDBItemFile* file = rows.size() == 1 ? FileAt(rows.front()) : nullptr) PlayLocally(*file);
}

void CMediaListPlayCommands::PlayLocally(const CDBItemFile& file) const {
    // The check sits here rather than in the command, so that a double click passes through it
    // too.
    if (!IsPlayableLocally(file.Path)) {
        CDialogService::Instance().ShowError(m_List, "Execution error: " + file.Path);
        return;
    }
    // fromLocalFile keeps characters such as # and ? as part of the path; parsed as a URL string,
    // they would start a fragment or a query.
    CDialogService::Instance().OpenUrl(QUrl::fromLocalFile(QString::fromStdString(file.Path)));
}

void CMediaListPlayCommands::OnFileAction(DoubleClickAction action, long long fileID) {
    // The caller knows an ID, not a row, so the rows are searched. The first match ends the walk:
    // a file listed twice is acted on once, and an ID that is not listed does nothing.
    for (int row = 0; row < m_List->Model()->rowCount(); ++row) {
        const CDBItemFile* file = FileAt(row);
        if (!file || file->ID != fileID) continue;
        if (action == DoubleClickAction::kPlayLocally)
            PlayLocally(*file);
        else if (action == DoubleClickAction::kAddToDeviceQueue)
            AddToDeviceQueue({file});
        else if (action == DoubleClickAction::kTranscode)
            Transcode(file->ID);
        return;
    }
}

std::optional<std::vector<RendererName>> CMediaListPlayCommands::RendererNames() const {
    CRemotePlayerLink* link = Call(m_Hooks.link);
    // Leaving here keeps the earlier listing in m_Listed.
    if (!link || !link->IsAvailable()) return std::nullopt;
    std::vector<CRemotePlayerLink::Device> renderers;
    link->GetRenderers(renderers);
    std::vector<RendererName> names;
    std::vector<std::string> listed;
    for (const auto& renderer : renderers) {
        // The name and the UUID are added in the same step, so index i means the same renderer in
        // both vectors. With A and B listed, place 1 stays B's UUID even after A has gone.
        names.push_back({renderer->GetFriendlyName(), DeviceBaseUrl(*renderer).GetHost()});
        listed.push_back(renderer->GetUUID());
    }
    m_Listed = std::move(listed);
    return names;
}

void CMediaListPlayCommands::OnPlayToDevice(int place) {
    CRemotePlayerLink* link = Call(m_Hooks.link);
    if (!link || !link->IsAvailable()) return;
    // Run without a popup (no listing yet): the renderers of now.
    if (!m_Listed) RendererNames();
    // A negative place becomes a very large size_t, fails the bounds test and yields an empty
    // UUID, just as a place past the end does.
    const size_t position = static_cast<size_t>(place);
    const std::string uuid = m_Listed && position < m_Listed->size() ? (*m_Listed)[position] : std::string();
    std::vector<CRemotePlayerLink::Device> renderers;
    link->GetRenderers(renderers);
    // The listing may be old, so the chosen UUID must also be among the renderers present now. An
    // empty UUID counts as absent and leads to the same message.
    const bool present = !uuid.empty() && std::any_of(renderers.begin(), renderers.end(), [&](const auto& renderer) {
        return tsm::str::EqualsNoCase(renderer->GetUUID(), uuid);
    });
    if (!present) {
        ShowError(599, 600);
        return;
    }
    CDBConfig* config = CDBConfig::GetDB(false, false);
    // Without the configuration database the ID is 0, which the next test rejects like an unknown
    // renderer.
    const long long deviceID = config ? config->GetDeviceIDByUUID(uuid) : 0;
    CRemotePlayerMap* players = Call(m_Hooks.players);
    if (deviceID <= 0 || !players || !players->Has(deviceID)) return;
    const std::vector<int> rows = SelectedRows();
    // Rows are sorted, so this is the topmost selected one; if that is a folder, nothing is
    // played.
    const CDBItemFile* file = rows.empty() ? nullptr : FileAt(rows.front());
    if (!file) return;
    // The next order number puts the file at the end of this renderer's queue. It is stored before
    // the pane refills, so that the refill can show it.
    if (CDB* db = CDB::GetDB(false); db && file->ID > 0)
        db->AddRemotePlayerFile(file->ID, deviceID, db->GetNextRemotePlayerFileOrder(deviceID));
    if (IPlayQueuePane* queue = Call(m_Hooks.queue)) queue->PopulateView();
    // Played by the renderer's thread: the window does not wait for the renderer.
    players->Get(deviceID)->Ask(CThreadRemotePlayer::Request::PlayFile, file->ID);
}

void CMediaListPlayCommands::OnAddToDeviceQueue() {
    std::vector<const CDBItemFile*> files;
    for (int row : SelectedRows())
        if (const CDBItemFile* file = FileAt(row)) files.push_back(file);
    AddToDeviceQueue(files);
}

void CMediaListPlayCommands::AddAllFilesToDeviceQueue() {
    std::vector<const CDBItemFile*> files;
    for (int row = 0; row < m_List->Model()->rowCount(); ++row)
        if (const CDBItemFile* file = FileAt(row)) files.push_back(file);
    AddToDeviceQueue(files);
}

void CMediaListPlayCommands::AddToDeviceQueue(const std::vector<const CDBItemFile*>& files) {
    if (files.empty()) return;
    const std::list<long long> devices = SelectedDevices();
    CDB* db = CDB::GetDB(false);
    if (devices.empty() || !db) return;
    CRemotePlayerMap* players = Call(m_Hooks.players);
    // Each renderer's thread hears once, with the first file added to it: one that plays
    // nothing of ours starts with that file, one that plays finishes it and goes on.
    std::vector<std::pair<CThreadRemotePlayer*, const CDBItemFile*>> toContinue;
    for (const CDBItemFile* file : files) {
        for (long long device : devices) {
            // IDs of zero or below name no stored file or renderer, so no queue row is written for
            // them.
            if (file->ID <= 0 || device <= 0) continue;
            // The next order is asked anew for each row, after the row before it was stored. Files
            // F1 and F2 for renderers D1 and D2 are stored as F1-D1, F1-D2, F2-D1, F2-D2, so F1
            // comes before F2 in both queues.
            db->AddRemotePlayerFile(file->ID, device, db->GetNextRemotePlayerFileOrder(device));
            // The file stays queued in the database even when the renderer has no thread to tell.
            if (!players || !players->Has(device)) continue;
            CThreadRemotePlayer* player = players->Get(device);
            // Matching on the player alone keeps its first file: in the example above both threads
            // are paired with F1, and F2 adds no pair.
            if (std::none_of(toContinue.begin(), toContinue.end(),
                             [&](const auto& each) { return each.first == player; }))
                toContinue.emplace_back(player, file);
        }
    }
    if (IPlayQueuePane* queue = Call(m_Hooks.queue)) queue->PopulateView();
    // The threads are asked only after all rows are stored, so none starts on a half-filled queue.
    for (const auto& [player, file] : toContinue) {
        // Both flags are set before the request, so they already hold when the thread takes it up.
        player->SetPlayingQueue(true);
        player->SetActive(true);
        player->Ask(CThreadRemotePlayer::Request::ContinueQueue, file->ID);
    }
}

void CMediaListPlayCommands::OnClearTranscodingQueue() {
    TaskDialogContent spec;
    spec.icon = TaskDialogContent::kQuestion;
    spec.mainInstruction = CMsg(591).Text();
    // The answers: which transcodings go.
    enum : int { kWaitingOfDesktop = 101, kAllOfDesktop = 102, kWaitingOfServer = 103, kAll = 104 };
    spec.buttons = {{kWaitingOfDesktop, CMsg(795).Text()},
                    {kAllOfDesktop, CMsg(815).Text()},
                    {kWaitingOfServer, CMsg(814).Text()},
                    {kAll, CMsg(796).Text()},
                    {TaskDialogContent::kCancel, CMsg(335).Text()}};
    // The default answer leaves running transcodings and those started by the server alone.
    spec.defaultId = kWaitingOfDesktop;
    spec.footer = CMsg(797).Text();
    QWidget* owner = Call(m_Hooks.owner);
    const int answer = CDialogService::Instance().ShowTaskDialog(owner ? owner : m_List, spec);
    // Origin 2: started from the desktop; 1: by the server; 0: any. `all` takes running rows too.
    static const struct {
        int answer, origin;
        bool all;
    } kChoices[] = {
        {kWaitingOfDesktop, 2, false}, {kAllOfDesktop, 2, true}, {kWaitingOfServer, 1, false}, {kAll, 0, true}};
    for (const auto& choice : kChoices) {
        // Cancel matches no entry, so nothing is cancelled. Answer 102 matches the second entry
        // and cancels with origin 2 and all = true: the desktop's rows, both waiting and running.
        if (choice.answer != answer) continue;
        CWaitCursor wait;
        if (CDBHelper* helper = CDBHelper::GetDB(false)) helper->CancelTranscodings(choice.origin, choice.all);
    }
}
