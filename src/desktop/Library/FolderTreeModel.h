#pragma once
// The folder tree as a Qt model: the internal pointer of every index is its node.
// Folder ids find their nodes through a hash map, so filling the tree with tens of
// thousands of folders stays linear. Sorting reorders one parent's children.

#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "desktop/Library/FolderTreeItem.h"

class CFolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    using Compare = std::function<bool(const CFolderTreeItem&, const CFolderTreeItem&)>;

    explicit CFolderTreeModel(QObject* parent = nullptr);
    ~CFolderTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;

    // A bulk fill (start-up) tells the views once, at its end.
    void BeginFill();
    void EndFill();
    // The new node, last among the parent's children (none: the root).
    CFolderTreeItem* Insert(std::unique_ptr<CDBItemFolder> folder, CFolderTreeItem* parent);
    // Takes the node and its subtree out of the maps and the tree and deletes them.
    void Remove(CFolderTreeItem* node);
    // Takes the node out of the maps only (its rows stay until Remove).
    void Unlink(CFolderTreeItem* node);
    void SortChildren(CFolderTreeItem* node, const Compare& less);
    // Shows the node's title and icon again.
    void Changed(CFolderTreeItem* node);

    CFolderTreeItem* Root() const { return m_Root.get(); }
    CFolderTreeItem* Find(long long folderID) const;
    CFolderTreeItem* Node(const QModelIndex& index) const;
    QModelIndex IndexOf(const CFolderTreeItem* node) const;
    // Hierarchical trees and their generated folders, in insertion order.
    std::vector<CFolderTreeItem*> Hierarchical() const;
    size_t Size() const { return m_Ids.size(); }

private:
    void Forget(CFolderTreeItem* node);
    static void Renumber(CFolderTreeItem* parent);

    std::unique_ptr<CFolderTreeItem> m_Root;
    std::unordered_map<long long, CFolderTreeItem*> m_Ids;
    std::unordered_map<CFolderTreeItem*, size_t> m_Hierarchical;  // node -> insertion number
    size_t m_Inserted = 0;
    bool m_Filling = false;
};
