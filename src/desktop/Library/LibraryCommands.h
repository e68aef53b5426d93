#pragma once
// Every command of the library's menus, toolbar buttons and keys, each added once
// to the router with what it does and when it can be done. A command both views
// offer (Delete, Properties, Transcode, Add To Device Queue) acts on the tree's
// folder while the tree has the focus, else on the list's selection. The rules are
// applied again as the tree's folder, the list's selection or the focus change.

#include <QObject>

class CCommandRouter;
class CFolderTreeCommands;
class CMediaListCommands;
class CMediaListPlayCommands;
class CTesmarinMediaTreeView;
class CTesmarinMediaView;

class CLibraryCommands {
public:
    CLibraryCommands(CTesmarinMediaTreeView& tree, CTesmarinMediaView& list, CFolderTreeCommands& treeCommands,
                     CMediaListCommands& listCommands, CMediaListPlayCommands& play);

    void Register(CCommandRouter& router);

private:
    bool TreeActive() const;

    CTesmarinMediaTreeView& m_Tree;
    CTesmarinMediaView& m_List;
    CFolderTreeCommands& m_TreeCommands;
    CMediaListCommands& m_ListCommands;
    CMediaListPlayCommands& m_Play;
    // Ends the refreshes with this object, before the window's views go.
    QObject m_Connections;
};
