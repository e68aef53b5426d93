#include "desktop/Report/ReportCellDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

#include "desktop/Report/ReportCell.h"
#include "desktop/Report/ReportModel.h"
#include "desktop/Report/ThumbnailCache.h"

namespace {
const CReportRecord* RecordOf(const QModelIndex& index) {
    if (const auto* model = qobject_cast<const CReportModel*>(index.model())) return model->Record(index.row());
    return reinterpret_cast<const CReportRecord*>(index.data(CReportCellDelegate::kRecordRole).value<quintptr>());
}
}  // namespace

CReportCellDelegate::CReportCellDelegate(CThumbnailCache& thumbnails, QObject* parent)
    : QStyledItemDelegate(parent), m_Thumbnails(thumbnails) {
    connect(&m_Thumbnails, &CThumbnailCache::Ready, this, [this] {
        if (auto* view = qobject_cast<QAbstractItemView*>(this->parent())) view->viewport()->update();
    });
}

QString CReportCellDelegate::ShownText(const ReportCellValue& cell, const QFontMetrics& metrics, int width) {
    const QString text = QString::fromStdString(CReportCell::DrawnText(cell));
    if (cell.kind != ReportCellKind::kFileName) return text;
    return metrics.elidedText(text, Qt::ElideMiddle, std::max(0, width - 4));
}

void CReportCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const CReportRecord* record = RecordOf(index);
    if (!record) return QStyledItemDelegate::paint(painter, option, index);
    const ReportCellValue cell = record->Cell(index.column());
    if (cell.kind == ReportCellKind::kThumbnail) return PaintThumbnail(painter, option, index);
    if (cell.kind != ReportCellKind::kSize && cell.kind != ReportCellKind::kFileName)
        return QStyledItemDelegate::paint(painter, option, index);

    QStyleOptionViewItem own = option;
    initStyleOption(&own, index);
    own.text = ShownText(cell, own.fontMetrics, option.rect.width());
    own.textElideMode = Qt::ElideNone;
    const QWidget* widget = option.widget;
    (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &own, painter, widget);
}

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
    target.setLeft(target.left() + (option.rect.width() - image.width()) / 2);
    target.setWidth(image.width());
    if (cell.picture.centreVertically && image.height() < option.rect.height())
        target.setTop(target.top() + (option.rect.height() - image.height()) / 2);
    target.setHeight(image.height());
    painter->drawImage(target, image);
}
