#pragma once
// One folder of the folder tree. The node owns its folder record and its child
// nodes; the children are kept in the order the tree shows them, and each node
// knows its own place among its siblings so the view finds a parent's row at once.

#include <memory>
#include <vector>

#include "core/Records/DBItemFolder.h"
#include "core/Records/DBItemTypeCodes.h"

struct CFolderTreeItem {
    std::unique_ptr<CDBItemFolder> folder;
    CFolderTreeItem* parent = nullptr;
    std::vector<std::unique_ptr<CFolderTreeItem>> children;
    int row = 0;  // place among the parent's children
    // Cleared at creation and whenever a child comes in while the node is
    // collapsed; set when the node's first expansion sorts its children.
    bool childrenSorted = false;

    long long ID() const { return folder ? folder->ID : 0; }
    // Hierarchical trees and the folders generated under them.
    bool IsHierarchical() const {
        return folder && folder->Type == kDynamicFolder &&
               (folder->Subtype == kHierarchicalFolder || folder->Subtype == kValueFolder);
    }
};
