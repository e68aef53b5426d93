#pragma once
// A file row of the prepare-files-for-device dialog: a check box, the picture,
// title, container, duration, size and path; odd rows shaded. The row shows a
// file and a tick that the dialog's list keeps: a rebuilt list gets new rows, so
// the file and the tick outlive the row.

#include "core/Records/DBItemFile.h"
#include "desktop/Report/ReportRecord.h"

class CIncompatibleFileRecord : public CReportRecord {
public:
    CIncompatibleFileRecord(const CDBItemFile& file, bool& checked) : m_File(file), m_Checked(checked) {}

    ReportRowKind Kind() const override { return ReportRowKind::kIncompatibleFile; }
    int CellCount() const override { return 7; }
    bool ShadesOddRows() const override { return true; }
    const CDBItemFile* File() const override { return &m_File; }
    bool IsChecked() const { return m_Checked; }
    bool SetCheck(int index, bool ticked) override;

protected:
    ReportCellValue MakeCell(int index) const override;

private:
    const CDBItemFile& m_File;
    bool& m_Checked;
};
