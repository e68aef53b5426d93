/*
 * Presents records as a two-level tree: SetRecords sorts them into groups by caption, and the view
 * then walks the groups and their records through index, parent and rowCount. An index holds no
 * pointer, only a number in its internal id: kGroupRow for a group, or the group's position plus
 * one for a record. Changing the groups or the order of their records therefore has to happen
 * inside a model reset. Columns and record cells differ by the left-out grouping cell, so data,
 * headerData and sort convert with CellOfColumn first.
 */
#include "desktop/Report/ReportGroupModel.h"

#include <QFont>
#include <algorithm>

#include "desktop/Report/ReportCell.h"
#include "desktop/Report/ReportRecord.h"

CReportGroupModel::CReportGroupModel(int columns, int groupColumn, QObject* parent)
    : QAbstractItemModel(parent), m_Columns(columns), m_GroupColumn(groupColumn) {}

// The pointers must not be null and must stay valid while shown. Inside a group the records keep
// the order given here; an earlier sort is not applied again.
void CReportGroupModel::SetRecords(const std::vector<const CReportRecord*>& records) {
    beginResetModel();
    m_Groups.clear();
    for (const CReportRecord* record : records) {
        const std::string caption = CReportCell::Caption(record->Cell(m_GroupColumn));
        auto group =
            std::find_if(m_Groups.begin(), m_Groups.end(), [&](const Group& g) { return g.caption == caption; });
        // The new group is filled at once, so no group is ever empty and the sort below may call
        // front(). insert returns a fresh iterator, which stays right even when the vector has
        // moved its elements.
        if (group == m_Groups.end()) group = m_Groups.insert(m_Groups.end(), Group{caption, {}});
        group->records.push_back(record);
    }
    // Groups follow the grouping column's order; cells that do not order (plain
    // texts) fall back to their captions.
    std::stable_sort(m_Groups.begin(), m_Groups.end(), [this](const Group& a, const Group& b) {
        // The first record speaks for its group, as all its records share one caption.
        const int compared =
            CReportCell::Compare(a.records.front()->Cell(m_GroupColumn), b.records.front()->Cell(m_GroupColumn));
        return compared != 0 ? compared < 0 : a.caption < b.caption;
    });
    endResetModel();
}

// The reverse of CellOfColumn. With 7 cells grouped by cell 2, cells 0 and 1 keep their number,
// cell 3 becomes column 2 and cell 6 column 5.
int CReportGroupModel::ColumnOfCell(int cell) const {
    if (cell == m_GroupColumn || cell < 0 || cell >= m_Columns) return -1;
    return cell < m_GroupColumn ? cell : cell - 1;
}

const CReportRecord* CReportGroupModel::Record(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == kGroupRow) return nullptr;
    // Takes back the one that index() added: id 3 means the group at position 2.
    const Group& group = m_Groups[index.internalId() - 1];
    return index.row() < static_cast<int>(group.records.size()) ? group.records[static_cast<size_t>(index.row())]
                                                                : nullptr;
}

std::string CReportGroupModel::GroupCaption(int group) const {
    if (group < 0 || group >= GroupCount()) return {};
    const std::string header =
        m_GroupColumn < static_cast<int>(m_Headers.size()) ? m_Headers[static_cast<size_t>(m_GroupColumn)] : "";
    // Without a header text the group's caption stands alone, with no colon before it.
    return header.empty() ? m_Groups[static_cast<size_t>(group)].caption
                          : header + ": " + m_Groups[static_cast<size_t>(group)].caption;
}

QModelIndex CReportGroupModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    if (!parent.isValid()) return row < GroupCount() ? createIndex(row, column, kGroupRow) : QModelIndex();
    // Only group rows have children; a record as parent gives an invalid index, which ends the
    // tree at two levels.
    if (parent.internalId() != kGroupRow || parent.row() >= GroupCount()) return {};
    if (row >= static_cast<int>(m_Groups[static_cast<size_t>(parent.row())].records.size())) return {};
    // The added one keeps a record of the first group from getting id 0, which marks group rows.
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex CReportGroupModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kGroupRow) return {};
    // Parents are given in column 0, the one column in which rowCount reports children.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kGroupRow);
}

int CReportGroupModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return GroupCount();
    if (parent.internalId() != kGroupRow || parent.column() != 0) return 0;
    return static_cast<int>(m_Groups[static_cast<size_t>(parent.row())].records.size());
}

// One less than the record's cells, because the grouping cell has no column.
int CReportGroupModel::columnCount(const QModelIndex&) const { return m_Columns - 1; }

QVariant CReportGroupModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (index.internalId() == kGroupRow) {
        if (role == Qt::DisplayRole && index.column() == 0) return QString::fromStdString(GroupCaption(index.row()));
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        // Group rows have text in column 0 alone, while the bold font applies to all their
        // columns.
        return {};
    }
    const CReportRecord* record = Record(index);
    if (!record || role != Qt::DisplayRole) return {};
    return QString::fromStdString(CReportCell::Caption(record->Cell(CellOfColumn(index.column()))));
}

QVariant CReportGroupModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const int cell = CellOfColumn(section);
    // A negative section gives a negative cell, so it has to be turned away before the cell is
    // used as an index. Sections without a header text get none.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        cell >= static_cast<int>(m_Headers.size()))
        return {};
    return QString::fromStdString(m_Headers[static_cast<size_t>(cell)]);
}

void CReportGroupModel::sort(int sortColumn, Qt::SortOrder order) {
    // Also catches -1, which Qt uses for no sort column; the records then stay as they are.
    if (sortColumn < 0 || sortColumn >= columnCount()) return;
    const int column = CellOfColumn(sortColumn);
    // Record indexes are positions, so after a sort an old one would name another record. The
    // reset drops them, and with them the view's selection and expanded groups.
    beginResetModel();
    for (Group& group : m_Groups)
        std::stable_sort(group.records.begin(), group.records.end(),
                         [&](const CReportRecord* a, const CReportRecord* b) {
                             // Descending tests for greater instead of reversing the result, so
                             // records that compare equal keep their order in both directions.
                             const int compared = CReportCell::Compare(a->Cell(column), b->Cell(column));
                             return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
                         });
    endResetModel();
}
