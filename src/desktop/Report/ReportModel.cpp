/*
 * Serves a view from rows the model owns, asking CReportRecord::Cell for a fresh cell at each
 * query, so no cell value is cached here. Lookups by index go through Record, whose null for a row
 * out of range turns into an empty answer or a refused edit. An edit is handed to the record first
 * and announced with dataChanged after. Adding, replacing and sorting rows each happen between the
 * pair of Qt calls or signals that fits the change, because views must not read the rows halfway
 * through.
 */
#include "desktop/Report/ReportModel.h"

#include <QColor>
#include <QLocale>
#include <algorithm>
#include <map>

#include "desktop/Report/ReportCell.h"

QColor CReportModel::OddRowColour() { return QColor(245, 245, 245); }

int CReportModel::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for the children of a cell, and a flat table has none.
    return parent.isValid() ? 0 : static_cast<int>(m_Records.size());
}
int CReportModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_Columns; }

const CReportRecord* CReportModel::Record(int row) const {
    // The range test also covers an invalid index, whose row is -1, before the cast to size_t
    // would turn it into a huge number.
    return row >= 0 && row < rowCount() ? m_Records[static_cast<size_t>(row)].get() : nullptr;
}
CReportRecord* CReportModel::Record(int row) {
    return row >= 0 && row < rowCount() ? m_Records[static_cast<size_t>(row)].get() : nullptr;
}

QVariant CReportModel::data(const QModelIndex& index, int role) const {
    const CReportRecord* record = Record(index.row());
    if (!record) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return QString::fromStdString(CReportCell::Caption(record->Cell(index.column())));
        case Qt::CheckStateRole: {
            const ReportCellValue cell = record->Cell(index.column());
            // An empty answer means no check box; a state given for another kind would make the
            // view draw one.
            if (cell.kind != ReportCellKind::kCheck) return {};
            return cell.number ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::BackgroundRole:
            // Rows count from 0, so the second, fourth and sixth rows shown are grey. The position
            // decides, not the record, so the stripes stay regular after a sort.
            if (record->ShadesOddRows() && index.row() % 2 == 1) return OddRowColour();
            return {};
        case Qt::ForegroundRole:
            if (const auto colour = record->TextColour()) return QColor(colour->red, colour->green, colour->blue);
            return {};
        default:
            return {};
    }
}

QVariant CReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A section past the captions falls through to Qt's numbering, which starts at 1: with three
    // captions, section 3 is headed "4".
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_Captions.size())
        return m_Captions[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void CReportModel::SetCaptions(QStringList captions) {
    m_Captions = std::move(captions);
    // A header already shown takes the new captions (a language switch).
    if (m_Columns > 0) emit headerDataChanged(Qt::Horizontal, 0, m_Columns - 1);
}

Qt::ItemFlags CReportModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const CReportRecord* record = Record(index.row());
    if (!record) return flags;
    const ReportCellKind kind = record->Cell(index.column()).kind;
    if (m_Editable && kind == ReportCellKind::kDate) flags |= Qt::ItemIsEditable;
    if (kind == ReportCellKind::kCheck) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool CReportModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    CReportRecord* record = Record(index.row());
    if (role == Qt::CheckStateRole) {
        // Qt::Checked alone ticks; any other state clears. A record that answers false refuses the
        // edit, and no repaint is announced.
        if (!record || !record->SetCheck(index.column(), value.toInt() == Qt::Checked)) return false;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    // flags already joins the list's editable switch with the date kind, so asking it keeps this
    // test in step with what the view lets the user open.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !record) return false;
    const std::optional<tsm::OleDateTime> date = CReportCell::ParseTypedDate(value.toString(), QLocale());
    // Text that is no date is refused and the cell keeps the date it had.
    if (!date) return false;
    record->SetTypedDate(index.column(), *date);
    emit dataChanged(index, index);
    return true;
}

void CReportModel::sort(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Selections and current rows follow their records to the new places.
    const QModelIndexList before = persistentIndexList();
    // The records are noted by address. The sort moves the owning pointers, not the records, so an
    // address still names the same row afterwards.
    std::vector<const CReportRecord*> held;
    for (const QModelIndex& index : before) held.push_back(Record(index.row()));
    // Descending tests for > 0 and does not reverse an ascending result, so rows that compare
    // equal keep their present order in both directions. That lets a user sort by one column and
    // then another, with the first order surviving inside ties.
    std::stable_sort(m_Records.begin(), m_Records.end(), [&](const auto& a, const auto& b) {
        const int compared = CReportCell::Compare(a->Cell(column), b->Cell(column));
        return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
    });
    // One pass maps each record to its new row, which spares a search through the rows for each
    // persistent index.
    std::map<const CReportRecord*, int> rows;
    for (size_t row = 0; row < m_Records.size(); ++row) rows[m_Records[row].get()] = static_cast<int>(row);
    QModelIndexList after;
    for (size_t i = 0; i < held.size(); ++i)
        after.push_back(held[i] ? index(rows[held[i]], before[static_cast<qsizetype>(i)].column()) : QModelIndex());
    // Qt pairs the two lists by position, so an index without a record has an invalid entry in the
    // second list and is not left out.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CReportModel::AddRecord(std::unique_ptr<CReportRecord> record) {
    // The count before the insertion is the new row's number, and beginInsertRows has to hear it
    // before the vector grows.
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    m_Records.push_back(std::move(record));
    endInsertRows();
}

void CReportModel::SetRecords(std::vector<std::unique_ptr<CReportRecord>> records) {
    beginResetModel();
    // The old rows are destroyed here, so pointers got earlier from Record are dead from this
    // point on.
    m_Records = std::move(records);
    endResetModel();
}

void CReportModel::Clear() {
    beginResetModel();
    m_Records.clear();
    endResetModel();
}

void CReportModel::SetCaption(int row, int column, std::string caption) {
    CReportRecord* record = Record(row);
    if (!record) return;
    record->SetCaption(column, std::move(caption));
    emit dataChanged(index(row, column), index(row, column));
}
