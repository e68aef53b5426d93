#include "desktop/Library/LibraryCommands.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <iterator>
#include <vector>

#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/MenuResources.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Library/MediaListCommands.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/MediaListPlayCommands.h"
#include "desktop/Library/MediaListSelection.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"

namespace {

const MenuEntry* FindEntry(const std::vector<MenuEntry>& entries, unsigned id) {
    for (const MenuEntry& entry : entries) {
        if (entry.kind != MenuEntry::Kind::Popup && entry.commandId == id) return &entry;
        if (const MenuEntry* found = FindEntry(entry.children, id)) return found;
    }
    return nullptr;
}

// The text the menu data give the command; a rating level and a renderer place take
// the text of the list that shows them (the list names each entry as the popup opens).
unsigned TextOf(unsigned id) {
    if (id > CommandId::kNoRating && id <= CommandId::kLastRating) id = CommandId::kRatingList;
    if (id >= CommandId::kFirstRenderer && id <= CommandId::kLastRenderer) id = CommandId::kRendererList;
    for (const auto* menu : {&MenuResources::MainMenu(), &MenuResources::ListMenu(), &MenuResources::AddMenu(),
                             &MenuResources::PlayToMenu()})
        if (const MenuEntry* entry = FindEntry(*menu, id)) return entry->textId;
    return id;
}

// The commands of the folder tree alone.
constexpr unsigned kTreeIds[] = {CommandId::kAddDiskFolder,
                                 CommandId::kAddFile,
                                 CommandId::kAddPlaylist,
                                 CommandId::kUpdateFolder,
                                 CommandId::kAddDynamicPlaylist,
                                 CommandId::kAddExternalPlaylist,
                                 CommandId::kAddOnlineUrl,
                                 CommandId::kShuffleFolder,
                                 CommandId::kAddPredefinedPlaylist,
                                 CommandId::kRefresh,
                                 CommandId::kGoBack,
                                 CommandId::kGoUp};

// The commands of the media list's selection alone.
constexpr unsigned kListIds[] = {
    CommandId::kReloadMetadata,           CommandId::kReloadSubtitles,       CommandId::kEnableBurnedInSubtitles,
    CommandId::kDisableBurnedInSubtitles, CommandId::kReloadOnlineThumbnail, CommandId::kOpenContainingFolder,
    CommandId::kReloadOnlineMetadata,     CommandId::kMoveToDiskFolder,      CommandId::kReloadThumbnail,
    CommandId::kCopyToDiskFolder,         CommandId::kRenameOnDisk,          CommandId::kFileInformation,
    CommandId::kResetPlayCount,           CommandId::kIncreasePlayCount};

}  // namespace

CLibraryCommands::CLibraryCommands(CTesmarinMediaTreeView& tree, CTesmarinMediaView& list,
                                   CFolderTreeCommands& treeCommands, CMediaListCommands& listCommands,
                                   CMediaListPlayCommands& play)
    : m_Tree(tree), m_List(list), m_TreeCommands(treeCommands), m_ListCommands(listCommands), m_Play(play) {
    // The tree's Add To Device Queue sends every file the list shows; a folder's new
    // rating goes below as the list gives it; a folder row's Properties is the tree's.
    m_TreeCommands.addToDeviceQueue = [this] { m_Play.AddAllFilesToDeviceQueue(); };
    m_TreeCommands.canAddToDeviceQueue = [this] { return m_Play.CanAddAllFilesToDeviceQueue(); };
    m_TreeCommands.applyRating = [this](long long id, int level) { m_ListCommands.ApplyChangedRating(id, level); };
    m_ListCommands.folderProperties = [this](CFolderTreeItem* node) {
        return m_TreeCommands.EditFolderProperties(node);
    };
}

bool CLibraryCommands::TreeActive() const { return m_Tree.hasFocus(); }

void CLibraryCommands::Register(CCommandRouter& router) {
    for (unsigned id : kTreeIds)
        router.Add(
            id, TextOf(id), [this, id] { m_TreeCommands.Run(id); },
            [this, id](CmdUI& ui) { m_TreeCommands.Update(id, ui); });
    std::vector<unsigned> listIds(std::begin(kListIds), std::end(kListIds));
    for (unsigned id = CommandId::kNoRanking; id <= CommandId::kRanking10; ++id) listIds.push_back(id);
    for (unsigned id = CommandId::kNoRating; id <= CommandId::kLastRating; ++id) listIds.push_back(id);
    for (unsigned id : listIds)
        router.Add(
            id, TextOf(id), [this, id] { m_ListCommands.Run(id); },
            [this, id](CmdUI& ui) { m_ListCommands.Update(id, ui); });
    router.Add(
        CommandId::kShowDescriptions, TextOf(CommandId::kShowDescriptions), [this] { m_List.OnShowDescriptions(); },
        [this](CmdUI& ui) { ui.checked = m_List.ShowDescriptions(); });

    // The tree's folder (Transcode, Add To Device Queue: its whole content) while the
    // tree has the focus, else the list's rows: Delete and Properties by the list's
    // commands, Transcode and Add To Device Queue by the playback commands.
    for (unsigned id :
         {CommandId::kDelete, CommandId::kProperties, CommandId::kTranscode, CommandId::kAddToDeviceQueue}) {
        const bool sends = id == CommandId::kTranscode || id == CommandId::kAddToDeviceQueue;
        router.Add(
            id, TextOf(id),
            [this, id, sends] {
                if (TreeActive())
                    m_TreeCommands.Run(id);
                else if (sends)
                    m_Play.Run(id);
                else
                    m_ListCommands.Run(id);
            },
            [this, id, sends](CmdUI& ui) {
                if (TreeActive())
                    m_TreeCommands.Update(id, ui);
                else if (sends)
                    m_Play.Update(id, ui);
                else
                    m_ListCommands.Update(id, ui);
            });
    }
    std::vector<unsigned> playIds{CommandId::kPlayLocally, CommandId::kClearTranscodingQueue};
    for (unsigned id = CommandId::kFirstRenderer; id <= CommandId::kLastRenderer; ++id) playIds.push_back(id);
    for (unsigned id : playIds)
        router.Add(
            id, TextOf(id), [this, id] { m_Play.Run(id); }, [this, id](CmdUI& ui) { m_Play.Update(id, ui); });

    // Every rule of a pass shares one reading of the list's selection.
    router.ForgetOnChange([list = &m_List] { list->Selected().Forget(); });
    // The rules follow the tree's folder, the list's rows and which view has the focus.
    const auto refresh = [commands = &router] { commands->RefreshSoon(); };
    QObject::connect(m_Tree.selectionModel(), &QItemSelectionModel::currentChanged, &m_Connections, refresh);
    QObject::connect(m_List.selectionModel(), &QItemSelectionModel::selectionChanged, &m_Connections, refresh);
    QObject::connect(m_List.Model(), &QAbstractItemModel::modelReset, &m_Connections, refresh);
    QObject::connect(qApp, &QApplication::focusChanged, &m_Connections, refresh);
}
