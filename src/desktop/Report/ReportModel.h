#pragma once
// A report list's rows as a table model: column i shows cell i of each row. The
// model owns the rows (and with them their data records); a list reaches a row's
// kind and data through Record(). Odd rows of the kinds that shade are grey, a
// play-queue row takes its status colour, check cells are the user's to tick, and
// sorting uses the cells' own order.

#include <QAbstractTableModel>
#include <QStringList>
#include <memory>
#include <vector>

#include "desktop/Report/ReportRecord.h"

class CReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CReportModel(int columns, QObject* parent = nullptr) : QAbstractTableModel(parent), m_Columns(columns) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The column captions set by SetCaptions, else the default numbers.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void SetCaptions(QStringList captions);
    void sort(int column, Qt::SortOrder order) override;
    // Date cells take typed dates only in lists that allow editing.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void SetEditable(bool editable) { m_Editable = editable; }

    void AddRecord(std::unique_ptr<CReportRecord> record);
    // All rows at once: one reset, however many rows (a row at a time costs a view
    // a layout per row).
    void SetRecords(std::vector<std::unique_ptr<CReportRecord>> records);
    void Clear();
    const CReportRecord* Record(int row) const;
    CReportRecord* Record(int row);
    // One cell's caption changed: only that cell is drawn again.
    void SetCaption(int row, int column, std::string caption);

    static QColor OddRowColour();

private:
    int m_Columns;
    QStringList m_Captions;
    bool m_Editable = false;
    std::vector<std::unique_ptr<CReportRecord>> m_Records;
};
