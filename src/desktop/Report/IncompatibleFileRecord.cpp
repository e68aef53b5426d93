/*
 * Builds the row's seven cells on demand from the file and tick it refers to. The indexes must
 * stay in step with CellCount and with SetCheck, which takes index 0 as the check box.
 */
#include "desktop/Report/IncompatibleFileRecord.h"

#include "desktop/Report/FileRecord.h"

using Kind = ReportCellKind;

ReportCellValue CIncompatibleFileRecord::MakeCell(int index) const {
    const CDBItemFile& f = m_File;
    switch (index) {
        case 0:
            return ReportCellValue::Check(m_Checked);
        case 1:
            return ReportCellValue::Thumbnail(CFileRecord::PictureOf(f, 0));
        case 2:
            return ReportCellValue::Text(Kind::kText, f.Title);
        case 3:
            return ReportCellValue::Text(Kind::kText, f.Container);
        case 4:
            return ReportCellValue::Number(Kind::kDuration, f.Duration);
        case 5:
            return ReportCellValue::Number(Kind::kSize, f.FileSize);
        case 6:
            return ReportCellValue::Text(Kind::kFileName, f.Path);
        default:
            return ReportCellValue::Empty();
    }
}

// Writes through the reference into the list's own tick; other cells return false and change
// nothing.
bool CIncompatibleFileRecord::SetCheck(int index, bool ticked) {
    if (index != 0) return false;
    m_Checked = ticked;
    return true;
}
