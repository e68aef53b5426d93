#pragma once
// The rows of the play queue: the report model with the seven column captions,
// no sorting (the rows keep the queue's order), and rows that drag out under the
// queue's own format, one "file <id>" line each. Nothing is dropped on it.

#include "desktop/Report/ReportModel.h"

class CPlayerRecord;

class CPlayQueueModel : public CReportModel {
    Q_OBJECT
public:
    static constexpr const char* kFormat = "TesmarinMediaPlayerView";
    static constexpr int kColumns = 7;

    explicit CPlayQueueModel(QObject* parent = nullptr) : CReportModel(kColumns, parent) {}
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int, Qt::SortOrder) override {}
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override { return {kFormat}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::IgnoreAction; }
    // The queue entry of a row, or null.
    const CPlayerRecord* Entry(int row) const;
    CPlayerRecord* Entry(int row);
    // The captions again (after a language switch).
    void ReloadCaptions() { emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1); }
    // The row's cells are drawn again (its status changed).
    void RowChanged(int row) { emit dataChanged(index(row, 0), index(row, kColumns - 1)); }
};
