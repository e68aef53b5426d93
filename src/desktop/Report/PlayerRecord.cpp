/*
 * Builds a queue entry's cells from its library file and picks the row's text colour from the
 * status kept in the record, which SetStatus changes.
 */
#include "desktop/Report/PlayerRecord.h"

#include "desktop/Report/FileRecord.h"

using Kind = ReportCellKind;

std::optional<ReportRowColour> CPlayerRecord::TextColour() const {
    if (m_Status == CDBRemotePlayerFile::kPlaying) return ReportRowColour{0, 170, 0};
    if (m_Status == CDBRemotePlayerFile::kFailed) return ReportRowColour{170, 0, 0};
    return std::nullopt;
}

// Needs a file, since File() is dereferenced untested. CellCount is 0 without one, so callers that
// stay below the count do not get here with null.
ReportCellValue CPlayerRecord::MakeCell(int index) const {
    const CDBItemFile& f = *File();
    switch (index) {
        case 0:
            return ReportCellValue::Thumbnail(CFileRecord::PictureOf(f, 0));
        case 1:
            return ReportCellValue::Text(Kind::kText, f.Title);
        case 2:
            return ReportCellValue::Number(Kind::kDuration, f.Duration);
        case 3:
            return ReportCellValue::Number(Kind::kRating, f.Rating);
        case 4:
            return ReportCellValue::Number(Kind::kParental, f.Parental);
        case 5:
            return ReportCellValue::Number(Kind::kInt, f.PlayCount);
        case 6:
            return ReportCellValue::Date(f.DateLastPlayed);
        default:
            return ReportCellValue::Empty();
    }
}
