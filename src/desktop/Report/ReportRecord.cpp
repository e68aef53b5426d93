/*
 * Lays the row's own overrides over a freshly made cell: a caption on any kind, a typed date on
 * date cells alone.
 */
#include "desktop/Report/ReportRecord.h"

ReportCellValue CReportRecord::Cell(int index) const {
    ReportCellValue cell = index >= 0 && index < CellCount() ? MakeCell(index) : ReportCellValue::Empty();
    const auto caption = m_Captions.find(index);
    if (caption != m_Captions.end()) cell.caption = caption->second;
    const auto typed = m_TypedDates.find(index);
    if (typed != m_TypedDates.end() && cell.kind == ReportCellKind::kDate) cell.date = typed->second;
    return cell;
}
