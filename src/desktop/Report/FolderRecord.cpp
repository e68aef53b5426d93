/*
 * Fills a folder's cells at the column positions CFileRecord uses for files, and shares its
 * picture and preview helpers so both kinds of row treat them alike.
 */
#include "desktop/Report/FolderRecord.h"

#include "desktop/Report/FileRecord.h"

using Kind = ReportCellKind;

std::string CFolderRecord::Preview() const { return m_Folder ? CFileRecord::PreviewOf(*m_Folder) : std::string(); }

ReportCellValue CFolderRecord::MakeCell(int index) const {
    const CDBItemFolder& f = *m_Folder;
    switch (index) {
        case 0:
            return ReportCellValue::Thumbnail(CFileRecord::PictureOf(f, f.Subtype));
        case 1:
            return ReportCellValue::Text(Kind::kNaturalSort, f.Title);
        case 11:
            return ReportCellValue::Number(Kind::kInt, f.Parental);
        // Year, month and track order in a file row; a folder gives 0 here instead of an empty
        // cell.
        case 14:
        case 15:
        case 16:
            return ReportCellValue::Number(Kind::kInt, 0);
        case 17:
            return ReportCellValue::Text(Kind::kFileName, f.Path);
        default:
            return ReportCellValue::Empty();
    }
}
