/*
 * Maps a library file to the typed cells of its list row. MakeCell picks the field for a column
 * and tags it with a kind, passing durations, sizes and dates on as raw values instead of
 * formatted text. PictureOf and PreviewOf take the base CDBItem and are static, so folder rows can
 * use them too.
 */
#include "desktop/Report/FileRecord.h"

#include "core/Records/DBFuncsFormat.h"

using Kind = ReportCellKind;

// Carries the item's id and type along with the thumbnail id; file rows pass 0 as folderSubtype.
ReportPicture CFileRecord::PictureOf(const CDBItem& item, int folderSubtype) {
    ReportPicture picture;
    picture.pictureID = item.ThumbnailID;
    picture.itemID = item.ID;
    picture.itemKind = item.Type;
    picture.folderSubtype = folderSubtype;
    return picture;
}

std::string CFileRecord::PreviewOf(const CDBItem& item) {
    std::string text = item.Description;
    // Works on a copy, so the item's own description keeps its line breaks.
    CDBFuncsFormat::ReplaceAll(text, "\r\n", " ");
    return text;
}

std::string CFileRecord::Preview() const { return m_File ? PreviewOf(*m_File) : std::string(); }

// Needs a file, since m_File is dereferenced at once; CellCount is 0 without one. The case numbers
// are column positions and must stay in step with the list.
ReportCellValue CFileRecord::MakeCell(int index) const {
    const CDBItemFile& f = *m_File;
    switch (index) {
        case 0:
            return ReportCellValue::Thumbnail(PictureOf(f, 0));
        case 1:
            return ReportCellValue::Text(Kind::kNaturalSort, f.Title);
        case 2:
            return ReportCellValue::Text(Kind::kNaturalSort, f.Container);
        case 3:
            return ReportCellValue::Number(Kind::kDuration, f.Duration);
        case 4:
            return ReportCellValue::Number(Kind::kSize, f.FileSize);
        case 6:
            return ReportCellValue::Text(Kind::kNaturalSort, f.Album);
        case 10:
            return ReportCellValue::Number(Kind::kInt, f.Rating);
        case 11:
            return ReportCellValue::Number(Kind::kInt, f.Parental);
        case 12:
            return ReportCellValue::Number(Kind::kInt, f.PlayCount);
        case 13:
            return ReportCellValue::Date(f.DateLastPlayed);
        case 14:
            return ReportCellValue::Number(Kind::kInt, f.Year);
        case 15:
            return ReportCellValue::Number(Kind::kInt, f.Month);
        case 16:
            return ReportCellValue::Number(Kind::kInt, f.TrackOrder);
        case 17:
            return ReportCellValue::Text(Kind::kFileName, f.Path);
        case 18:
            return ReportCellValue::Date(f.DateCreated);
        case 19:
            return ReportCellValue::Date(f.DateModified);
        // Columns 5, 7, 8 and 9 end here within the 20 cells.
        default:
            return ReportCellValue::Empty();
    }
}
