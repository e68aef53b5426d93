#pragma once
// The sibling titles the folder dialogs check, answered from the folder tree's
// own items (the library's folders as the tree holds them).
#include "desktop/Dialogs/FolderNames.h"

class CTesmarinMediaTreeView;

class CFolderTreeNames : public IFolderNames {
public:
    explicit CFolderTreeNames(const CTesmarinMediaTreeView* tree) : m_Tree(tree) {}
    // Case ignored; false when the parent is not in the tree.
    bool FolderNameExists(const std::string& title, long long parentID) override;

private:
    const CTesmarinMediaTreeView* m_Tree;
};
