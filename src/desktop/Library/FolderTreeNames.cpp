/*
 * Answers whether a parent folder already has a child folder of a given title, by scanning the
 * children held in the tree model.
 */
#include "desktop/Library/FolderTreeNames.h"

#include <QString>

#include "desktop/Library/TesmarinMediaTreeView.h"

bool CFolderTreeNames::FolderNameExists(const std::string& title, long long parentID) {
    // Parent id 0 means the root node, taken from the model without a lookup by id.
    const CFolderTreeItem* parent = parentID == 0 ? m_Tree->Model()->Root() : m_Tree->FindItem(parentID);
    if (!parent) return false;
    const QString wanted = QString::fromStdString(title);
    for (const auto& child : parent->children)
        if (child->folder && QString::fromStdString(child->folder->Title).compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
