/*
 * Presents the folder nodes to Qt's views as a one-column model with a single top row, the root.
 * Each index carries its node's pointer, and the node's stored row makes the way back quick, so
 * rows must be renumbered after every removal or sort. Insert and Remove also keep the id lookup
 * and the list of hierarchical folders in step with the tree. Between BeginFill and EndFill,
 * inserts and sorts send no signals of their own, as one reset covers them.
 */
#include "desktop/Library/FolderTreeModel.h"

#include <algorithm>

#include "desktop/Library/FolderIcons.h"

CFolderTreeModel::CFolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {}
CFolderTreeModel::~CFolderTreeModel() = default;

CFolderTreeItem* CFolderTreeModel::Node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<CFolderTreeItem*>(index.internalPointer()) : nullptr;
}

QModelIndex CFolderTreeModel::IndexOf(const CFolderTreeItem* node) const {
    if (!node) return {};
    // Trusts the node's own row instead of searching its siblings; a stale row would give the view
    // a wrong index.
    return createIndex(node->row, 0, const_cast<CFolderTreeItem*>(node));
}

QModelIndex CFolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    // The invalid index stands for the level above the root, which has exactly one row once a root
    // is set.
    if (!parent.isValid()) return row == 0 && m_Root ? createIndex(0, 0, m_Root.get()) : QModelIndex();
    const CFolderTreeItem* node = Node(parent);
    if (static_cast<size_t>(row) >= node->children.size()) return {};
    return createIndex(row, 0, node->children[static_cast<size_t>(row)].get());
}

QModelIndex CFolderTreeModel::parent(const QModelIndex& child) const {
    const CFolderTreeItem* node = Node(child);
    // The root has no parent node, so IndexOf gets null and returns the invalid index Qt expects
    // for a top row.
    return node ? IndexOf(node->parent) : QModelIndex();
}

int CFolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return m_Root ? 1 : 0;
    return static_cast<int>(Node(parent)->children.size());
}

bool CFolderTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

int CFolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant CFolderTreeModel::data(const QModelIndex& index, int role) const {
    const CFolderTreeItem* node = Node(index);
    if (!node || !node->folder) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(node->folder->Title);
    if (role == Qt::DecorationRole)
        return CFolderIcons::Icon(CFolderIcons::GetFolderImage(*node->folder, node->parent == nullptr));
    return {};
}

void CFolderTreeModel::BeginFill() {
    beginResetModel();
    m_Filling = true;
}

// Must follow a BeginFill. The flag is not a counter, so fills cannot be nested.
void CFolderTreeModel::EndFill() {
    m_Filling = false;
    endResetModel();
}

CFolderTreeItem* CFolderTreeModel::Insert(std::unique_ptr<CDBItemFolder> folder, CFolderTreeItem* parent) {
    auto node = std::make_unique<CFolderTreeItem>();
    node->folder = std::move(folder);
    node->parent = parent;
    CFolderTreeItem* raw = node.get();
    if (!parent) {
        if (!m_Filling) beginResetModel();
        m_Root = std::move(node);
        if (!m_Filling) endResetModel();
    } else {
        // A new child goes last, whatever the sort order: with three children present it gets row
        // 3. Sorting is a separate call.
        const int row = static_cast<int>(parent->children.size());
        if (!m_Filling) beginInsertRows(IndexOf(parent), row, row);
        raw->row = row;
        parent->children.push_back(std::move(node));
        if (!m_Filling) endInsertRows();
    }
    // Putting an id twice replaces the older entry, as the tree's maps always did.
    m_Ids[raw->ID()] = raw;
    // The map is keyed by node, so the running number is what preserves the order of insertion for
    // Hierarchical().
    if (raw->IsHierarchical()) m_Hierarchical[raw] = m_Inserted++;
    return raw;
}

// Runs through the whole subtree before it is freed; otherwise the lookups would keep pointers to
// deleted nodes.
void CFolderTreeModel::Forget(CFolderTreeItem* node) {
    for (auto& child : node->children) Forget(child.get());
    Unlink(node);
}

void CFolderTreeModel::Unlink(CFolderTreeItem* node) {
    const auto found = m_Ids.find(node->ID());
    // The id may already belong to a newer node, as during a folder move; that entry must stay.
    if (found != m_Ids.end() && found->second == node) m_Ids.erase(found);
    m_Hierarchical.erase(node);
}

void CFolderTreeModel::Remove(CFolderTreeItem* node) {
    if (!node) return;
    Forget(node);
    CFolderTreeItem* parent = node->parent;
    if (!parent) {
        beginResetModel();
        m_Root.reset();
        endResetModel();
        return;
    }
    beginRemoveRows(IndexOf(parent), node->row, node->row);
    // Erasing destroys the node and its subtree, so the parent was read beforehand and the node
    // must not be touched after this.
    parent->children.erase(parent->children.begin() + node->row);
    // Has to happen before the end signal, since views ask for indexes of the remaining siblings
    // as soon as it comes.
    Renumber(parent);
    endRemoveRows();
}

void CFolderTreeModel::Renumber(CFolderTreeItem* parent) {
    int row = 0;
    for (auto& child : parent->children) child->row = row++;
}

void CFolderTreeModel::SortChildren(CFolderTreeItem* node, const Compare& less) {
    if (!node || node->children.size() < 2) return;
    const QModelIndex parentIndex = IndexOf(node);
    if (!m_Filling) emit layoutAboutToBeChanged({QPersistentModelIndex(parentIndex)});
    // Folders that compare equal keep their present order. Only the owning pointers move, so node
    // addresses inside existing indexes stay valid.
    std::stable_sort(node->children.begin(), node->children.end(),
                     [&](const auto& a, const auto& b) { return less(*a, *b); });
    std::vector<int> oldRows;
    oldRows.reserve(node->children.size());
    for (auto& child : node->children) oldRows.push_back(child->row);
    Renumber(node);
    if (!m_Filling) {
        QModelIndexList from, to;
        // Selection and expansion hang on persistent indexes that still hold the old rows. A child
        // going from row 2 to row 0 has its index exchanged for one with row 0; indexes below
        // other parents are left out.
        for (const QModelIndex& held : persistentIndexList()) {
            const CFolderTreeItem* child = Node(held);
            if (child && child->parent == node) {
                from.push_back(held);
                to.push_back(IndexOf(child));
            }
        }
        changePersistentIndexList(from, to);
        emit layoutChanged({QPersistentModelIndex(parentIndex)});
    }
}

void CFolderTreeModel::Changed(CFolderTreeItem* node) {
    const QModelIndex at = IndexOf(node);
    if (at.isValid()) emit dataChanged(at, at);
}

CFolderTreeItem* CFolderTreeModel::Find(long long folderID) const {
    const auto found = m_Ids.find(folderID);
    return found == m_Ids.end() ? nullptr : found->second;
}

std::vector<CFolderTreeItem*> CFolderTreeModel::Hierarchical() const {
    std::vector<std::pair<size_t, CFolderTreeItem*>> ordered;
    for (const auto& [node, number] : m_Hierarchical) ordered.emplace_back(number, node);
    // The numbers are unique, so the order is settled by them and never by the pointers.
    std::sort(ordered.begin(), ordered.end());
    std::vector<CFolderTreeItem*> nodes;
    for (const auto& entry : ordered) nodes.push_back(entry.second);
    return nodes;
}
