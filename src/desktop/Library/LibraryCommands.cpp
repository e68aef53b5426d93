#include "desktop/Library/LibraryCommands.h"

#include <QApplication>

#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Library/MediaListCommands.h"
#include "desktop/Library/MediaListPlayCommands.h"
#include "desktop/Library/MediaListSelection.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"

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

bool CLibraryCommands::TreeActive() const {
    // A context menu up over the window (or the window left for a moment) takes the focus
    // from every widget: the view that gets it back is the one the menu's entries act on.
    const QWidget* window = QApplication::activeWindow() ? QApplication::activeWindow() : m_List.window();
    return window->focusWidget() == &m_Tree;
}

// The tree's folder (Transcode, Add To Device Queue: its whole content) while the tree
// has the focus, else the list's rows.
void CLibraryCommands::Delete() { TreeActive() ? m_TreeCommands.OnActionsDelete() : m_ListCommands.OnActionsDelete(); }

bool CLibraryCommands::CanDelete() const {
    return TreeActive() ? m_TreeCommands.CanEditFolder() : m_ListCommands.CanDelete();
}

void CLibraryCommands::Properties() {
    TreeActive() ? m_TreeCommands.OnActionsProperties() : m_ListCommands.OnActionsProperties();
}

bool CLibraryCommands::CanEditProperties() const {
    return TreeActive() ? m_TreeCommands.CanEditFolder() : m_ListCommands.CanEditProperties();
}

void CLibraryCommands::Transcode() { TreeActive() ? m_TreeCommands.OnActionsTranscode() : m_Play.OnActionsTranscode(); }

bool CLibraryCommands::CanTranscode() const {
    return TreeActive() ? m_TreeCommands.CanTranscode() : m_Play.CanTranscode();
}

void CLibraryCommands::AddToDeviceQueue() {
    TreeActive() ? m_TreeCommands.OnAddToDeviceQueue() : m_Play.OnAddToDeviceQueue();
}

bool CLibraryCommands::CanAddToDeviceQueue() const {
    return TreeActive() ? m_TreeCommands.CanAddToDeviceQueue() : m_Play.CanAddToDeviceQueue();
}

void CLibraryCommands::ShowDescriptions() { m_List.OnShowDescriptions(); }

void CLibraryCommands::DescriptionsState(CmdUI& ui) const { ui.checked = m_List.ShowDescriptions(); }

void CLibraryCommands::Register(CCommandRouter& router) {
    m_TreeCommands.Register(router);
    m_ListCommands.Register(router);
    m_Play.Register(router);
    using Self = CLibraryCommands;
    const CCommandRouter::Of<Self> commands(router, *this);
    commands.Add(CommandId::kDelete, &Self::Delete, &Self::CanDelete);
    commands.Add(CommandId::kProperties, &Self::Properties, &Self::CanEditProperties);
    commands.Add(CommandId::kTranscode, &Self::Transcode, &Self::CanTranscode);
    commands.Add(CommandId::kAddToDeviceQueue, &Self::AddToDeviceQueue, &Self::CanAddToDeviceQueue);
    commands.Add(CommandId::kShowDescriptions, &Self::ShowDescriptions, &Self::DescriptionsState);

    // Every rule of a pass shares one reading of the list's selection.
    router.ForgetOnChange([list = &m_List] { list->Selected().Forget(); });
}
