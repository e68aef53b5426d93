/*
 * Supplies captions, drag data and typed row access for the play queue on top of the report model.
 * A drag takes the selected cells, reduces them to rows and looks each one up through Entry, which
 * also tells queue entries from other kinds of row.
 */
#include "desktop/Player/PlayQueueModel.h"

#include <QMimeData>
#include <set>

#include "desktop/Base/Msg.h"
#include "desktop/Report/PlayerRecord.h"

namespace {
// Captions of columns 1 to 6 (column 0 shows the picture).
constexpr unsigned kCaptions[CPlayQueueModel::kColumns] = {0, 363, 354, 361, 359, 360, 353};
}  // namespace

QVariant CPlayQueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) return {};
    return kCaptions[section] ? QString::fromStdString(CMsg(kCaptions[section]).Text()) : QString();
}

Qt::ItemFlags CPlayQueueModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = CReportModel::flags(index);
    // Only real rows can be dragged; the empty area of the view has an invalid index.
    if (index.isValid()) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QMimeData* CPlayQueueModel::mimeData(const QModelIndexList& indexes) const {
    // A selected row arrives as one index per cell. The set reduces these to one line per row, in
    // queue order whatever the order of selection.
    std::set<int> rows;
    for (const QModelIndex& index : indexes) rows.insert(index.row());
    QByteArray lines;
    for (int row : rows)
        if (const CPlayerRecord* entry = Entry(row))
            lines += "file " + QByteArray::number(entry->GetEntryFileID()) + "\n";
    auto* data = new QMimeData;
    data->setData(kFormat, lines);
    return data;
}

const CPlayerRecord* CPlayQueueModel::Entry(int row) const {
    const CReportRecord* record = Record(row);
    // The kind is checked before the cast, because static_cast itself checks nothing.
    return record && record->Kind() == ReportRowKind::kPlayer ? static_cast<const CPlayerRecord*>(record) : nullptr;
}

CPlayerRecord* CPlayQueueModel::Entry(int row) {
    CReportRecord* record = Record(row);
    return record && record->Kind() == ReportRowKind::kPlayer ? static_cast<CPlayerRecord*>(record) : nullptr;
}
