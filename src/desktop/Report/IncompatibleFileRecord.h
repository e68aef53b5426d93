#pragma once
// A file row of the prepare-files-for-device dialog: a check box (clear), the
// picture, title, container, duration, size and path; odd rows shaded.

#include <memory>

#include "core/Records/DBItemFile.h"
#include "desktop/Report/ReportRecord.h"

class CIncompatibleFileRecord : public CReportRecord {
public:
    explicit CIncompatibleFileRecord(std::unique_ptr<CDBItemFile> file) : m_File(std::move(file)) {}

    ReportRowKind Kind() const override { return ReportRowKind::kIncompatibleFile; }
    int CellCount() const override { return m_File ? 7 : 0; }
    bool ShadesOddRows() const override { return true; }
    const CDBItemFile* File() const override { return m_File.get(); }
    bool IsChecked() const { return m_Checked; }
    void SetChecked(bool checked) { m_Checked = checked; }

protected:
    ReportCellValue MakeCell(int index) const override;

private:
    std::unique_ptr<CDBItemFile> m_File;
    bool m_Checked = false;
};
