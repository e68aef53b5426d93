#pragma once
// A group row of the status pane: a title cell and a text cell, both filled by
// the pane's captions.

#include "desktop/Report/ReportRecord.h"

class CStatusRecord : public CReportRecord {
public:
    CStatusRecord() = default;
    ReportRowKind Kind() const override { return ReportRowKind::kStatus; }
    int CellCount() const override { return 2; }

protected:
    ReportCellValue MakeCell(int) const override { return ReportCellValue::Empty(); }
};
