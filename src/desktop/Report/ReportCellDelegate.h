#pragma once
// Draws the cells of a report list that draw themselves: the thumbnail (fitted,
// centred, on white, the selection colours, or grey on odd rows where the cell
// shades), the size (as a person reads it, whatever caption is set) and the path
// (shortened in the middle to the cell's width less 4 pixels). Other cells draw
// as the view's own.

#include <QStyledItemDelegate>

#include "desktop/Report/ReportCellValue.h"

class CThumbnailCache;
class QAbstractItemView;

class CReportCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The cache repaints the view's cells of a picture when it arrives.
    CReportCellDelegate(CThumbnailCache& thumbnails, QObject* parent = nullptr);

    // Models other than the report model hand their rows over under this role (a
    // const CReportRecord* as quintptr).
    static constexpr int kRecordRole = Qt::UserRole + 7;

    // The text a size or path cell draws in a cell of that width.
    static QString ShownText(const ReportCellValue& cell, const QFontMetrics& metrics, int width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static void UpdatePictureCells(QAbstractItemView& view, long long pictureID);
    void PaintThumbnail(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    CThumbnailCache& m_Thumbnails;
};
