/*
 * Paints thumbnail, size and path cells itself and leaves the rest to the base class. Each paint
 * looks up the row's record through the index and asks it for a fresh cell value, so no cell state
 * is kept here. Thumbnails come from the shared cache, which may have no picture yet; the cell
 * then stays blank until the cache's Ready signal leads to a repaint of the cells that show it.
 */
#include "desktop/Report/ReportCellDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

#include "desktop/Report/ReportCell.h"
#include "desktop/Report/ReportModel.h"
#include "desktop/Report/ThumbnailCache.h"

namespace {
// Null when the model is of another type and has nothing under kRecordRole, as an empty QVariant
// converts to 0. Whatever a model does store there is cast unchecked, so it must be a pointer to a
// living record.
const CReportRecord* RecordOf(const QModelIndex& index) {
    if (const auto* model = qobject_cast<const CReportModel*>(index.model())) return model->Record(index.row());
    return reinterpret_cast<const CReportRecord*>(index.data(CReportCellDelegate::kRecordRole).value<quintptr>());
}
}  // namespace

CReportCellDelegate::CReportCellDelegate(CThumbnailCache& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), m_Thumbnails(thumbnails) {
    // The parent must be the item view itself: with another parent, or none, an arriving picture
    // repaints nothing. Passing this as the context ends the connection together with the
    // delegate.
    connect(&m_Thumbnails, &CThumbnailCache::Ready, this, [this](long long pictureID) {
        if (auto* view = qobject_cast<QAbstractItemView*>(this->parent())) UpdatePictureCells(*view, pictureID);
    });
}

// Only the cells showing the picture that arrived are painted again: while the list
// scrolls over rows never shown, pictures arrive every frame, and a whole list
// painted for each would cost the frame far more than the rows it brought in.
void CReportCellDelegate::UpdatePictureCells(QAbstractItemView& view, long long pictureID) {
    const QAbstractItemModel* model = view.model();
    QWidget* viewport = view.viewport();
    if (!model) return;
    const QModelIndex top = view.indexAt(QPoint(0, 0));
    // With no row at the top left corner there is no place to start from, so the whole viewport is
    // painted again.
    if (!top.isValid()) return viewport->update();
    for (int row = top.row(); row < model->rowCount(); ++row) {
        const QModelIndex first = model->index(row, 0);
        const QRect rowRect = view.visualRect(first);
        if (rowRect.top() > viewport->height()) break;
        const CReportRecord* record = RecordOf(first);
        if (!record) return viewport->update();
        // Bounded by both counts, since a record may have more cells than the model has columns,
        // or none at all.
        for (int column = 0; column < record->CellCount() && column < model->columnCount(); ++column) {
            // Stock pictures are passed over because their pictureID is a resource id, which may
            // equal the id of a stored picture.
            const ReportCellValue cell = record->Cell(column);
            if (cell.kind == ReportCellKind::kThumbnail && !cell.picture.stock && cell.picture.pictureID == pictureID)
                viewport->update(view.visualRect(model->index(row, column)));
        }
    }
}

QString CReportCellDelegate::ShownText(const ReportCellValue& cell, const QFontMetrics& metrics, int width) {
    const QString text = QString::fromStdString(CReportCell::DrawnText(cell));
    if (cell.kind != ReportCellKind::kFileName) return text;
    // The 4 pixels come off before shortening, and a cell narrower than that gets width 0 rather
    // than a negative one.
    return metrics.elidedText(text, Qt::ElideMiddle, std::max(0, width - 4));
}

void CReportCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const CReportRecord* record = RecordOf(index);
    if (!record) return QStyledItemDelegate::paint(painter, option, index);
    const ReportCellValue cell = record->Cell(index.column());
    if (cell.kind == ReportCellKind::kThumbnail) return PaintThumbnail(painter, option, index);
    if (cell.kind != ReportCellKind::kSize && cell.kind != ReportCellKind::kFileName)
        return QStyledItemDelegate::paint(painter, option, index);

    // A copy, as the option is const. initStyleOption must run first: it fills in the model's
    // text, which is replaced below, and the font whose metrics measure the path.
    QStyleOptionViewItem own = option;
    initStyleOption(&own, index);
    own.text = ShownText(cell, own.fontMetrics, option.rect.width());
    // The text already fits as intended; a second shortening by the style could cut a path again.
    own.textElideMode = Qt::ElideNone;
    const QWidget* widget = option.widget;
    (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &own, painter, widget);
}

// Called by paint after its null test, so the record is used here without another one.
void CReportCellDelegate::PaintThumbnail(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    const ReportCellValue cell = RecordOf(index)->Cell(index.column());
    const QImage image = m_Thumbnails.Picture(cell.picture, option.rect.size());
    if (image.isNull()) return;  // blank until the picture is ready

    QColor background = Qt::white;
    if (option.state & QStyle::State_Selected)
        background = option.palette.color(option.state & QStyle::State_HasFocus ? QPalette::Active : QPalette::Inactive,
                                          QPalette::Highlight);
    else if (cell.picture.shadeOddRows && index.row() % 2 == 1)
        background = CReportModel::OddRowColour();
    painter->fillRect(option.rect, background);

    QRect target = option.rect;
    // Centred from the widths of the cell and the picture: 60 pixels in a cell of 100 start 20
    // from the left. setLeft alone keeps the right edge, so the width has to be set after it.
    target.setLeft(target.left() + (option.rect.width() - image.width()) / 2);
    target.setWidth(image.width());
    // A picture as tall as the cell or taller starts at the top edge, as does one whose cell does
    // not ask for centring.
    if (cell.picture.centreVertically && image.height() < option.rect.height())
        target.setTop(target.top() + (option.rect.height() - image.height()) / 2);
    target.setHeight(image.height());
    painter->drawImage(target, image);
}
