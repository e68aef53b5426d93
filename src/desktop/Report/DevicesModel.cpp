#include "desktop/Report/DevicesModel.h"

#include "desktop/Markup/RichTextDelegate.h"
#include "desktop/Report/ReportCell.h"

QVariant CDevicesModel::data(const QModelIndex& index, int role) const {
    if (index.column() == 1 && (role == CRichTextDelegate::kMarkupRole || role == Qt::DisplayRole)) {
        const CReportRecord* record = Record(index.row());
        if (!record) return {};
        const std::string caption = CReportCell::Caption(record->Cell(1));
        // The delegate draws the markup; the plain role is for accessibility and sorting.
        return QString::fromStdString(caption);
    }
    return CReportModel::data(index, role);
}
