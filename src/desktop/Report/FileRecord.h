#pragma once
// A file row of the media list: 20 cells in the list's column order and the
// description as its preview line; odd rows shaded.

#include <memory>

#include "core/Records/DBItemFile.h"
#include "desktop/Report/ReportRecord.h"

class CFileRecord : public CReportRecord {
public:
    explicit CFileRecord(std::unique_ptr<CDBItemFile> file) : m_File(std::move(file)) {}

    ReportRowKind Kind() const override { return ReportRowKind::kFile; }
    int CellCount() const override { return m_File ? 20 : 0; }
    std::string Preview() const override;
    bool ShadesOddRows() const override { return true; }
    const CDBItemFile* File() const override { return m_File.get(); }

    // The picture of a library item's thumbnail cell.
    static ReportPicture PictureOf(const CDBItem& item, int folderSubtype);
    // A description on one line.
    static std::string PreviewOf(const CDBItem& item);

protected:
    ReportCellValue MakeCell(int index) const override;

private:
    std::unique_ptr<CDBItemFile> m_File;
};
