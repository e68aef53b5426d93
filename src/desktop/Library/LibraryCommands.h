#pragma once
// Every command of the library's menus, toolbar buttons and keys, each added once
// to the router with what it does and when it can be done. A command both views
// offer (Delete, Properties, Transcode, Add To Device Queue) acts on the tree's
// folder while the tree has the focus in the window, else on the list's selection. The window applies
// the rules again as the tree's folder, the list's selection or the focus change.

struct CmdUI;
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

    // The commands both views offer, on the view that has the focus.
    void Delete();
    bool CanDelete() const;
    void Properties();
    bool CanEditProperties() const;
    void Transcode();
    bool CanTranscode() const;
    void AddToDeviceQueue();
    bool CanAddToDeviceQueue() const;
    void ShowDescriptions();
    void DescriptionsState(CmdUI& ui) const;

private:
    bool TreeActive() const;

    CTesmarinMediaTreeView& m_Tree;
    CTesmarinMediaView& m_List;
    CFolderTreeCommands& m_TreeCommands;
    CMediaListCommands& m_ListCommands;
    CMediaListPlayCommands& m_Play;
};
