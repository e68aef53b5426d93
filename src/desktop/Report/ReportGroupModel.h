#pragma once
// A report list grouped by one column: the top level holds one row per distinct
// caption of that column, in the column's order, and each group row holds the
// records that show that caption. Qt's views have no group-by box, so the
// grouping is this two-level model. The grouping column itself is no column of
// the model (its caption heads each group), so the model's columns are the
// record's cells without it. The records stay with their owner; the model only
// points at them until the next SetRecords.

#include <QAbstractItemModel>
#include <string>
#include <vector>

class CReportRecord;

class CReportGroupModel : public QAbstractItemModel {
    Q_OBJECT
public:
    CReportGroupModel(int columns, int groupColumn, QObject* parent = nullptr);

    // The captions of the record's cells, the grouping one included.
    void SetHeaders(std::vector<std::string> headers) { m_Headers = std::move(headers); }
    // The model column that shows a record's cell; -1 for the grouping cell.
    int ColumnOfCell(int cell) const;
    // Shows these records, grouped; every earlier index is gone.
    void SetRecords(const std::vector<const CReportRecord*>& records);
    // The record of a record row; null for a group row.
    const CReportRecord* Record(const QModelIndex& index) const;
    // The group row's caption as the view shows it ("Device: Living Room").
    std::string GroupCaption(int group) const;
    int GroupCount() const { return static_cast<int>(m_Groups.size()); }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Sorts the records inside each group; the groups keep the grouping column's order.
    void sort(int column, Qt::SortOrder order) override;

private:
    struct Group {
        std::string caption;
        std::vector<const CReportRecord*> records;
    };
    // A group row's internal id; record rows carry their group's index plus one.
    static constexpr quintptr kGroupRow = 0;
    int CellOfColumn(int column) const { return column < m_GroupColumn ? column : column + 1; }

    int m_Columns;
    int m_GroupColumn;
    std::vector<std::string> m_Headers;
    std::vector<Group> m_Groups;
};
