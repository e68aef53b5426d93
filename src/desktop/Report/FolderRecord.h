#pragma once
// A sub-folder row of the media list: 20 cells, most of them empty, and the
// description as its preview line; odd rows shaded.

#include <memory>

#include "core/Records/DBItemFolder.h"
#include "desktop/Report/ReportRecord.h"

class CFolderRecord : public CReportRecord {
public:
    explicit CFolderRecord(std::unique_ptr<CDBItemFolder> folder) : m_Folder(std::move(folder)) {}

    ReportRowKind Kind() const override { return ReportRowKind::kFolder; }
    int CellCount() const override { return m_Folder ? 20 : 0; }
    std::string Preview() const override;
    bool ShadesOddRows() const override { return true; }
    const CDBItemFolder* Folder() const override { return m_Folder.get(); }

protected:
    ReportCellValue MakeCell(int index) const override;

private:
    std::unique_ptr<CDBItemFolder> m_Folder;
};
