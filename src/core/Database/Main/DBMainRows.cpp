// Result rows into library records, by column position in table order.
#include "core/Database/Main/DB.h"

// Copies the row a statement stands on into a file or folder record, field by field. Columns are
// taken by number, so one inserted, dropped or moved in the CREATE TABLE text shifts the values
// after it, and the numbers here must change with it. The caller has to step the statement onto a
// row first; the result is true whatever the row holds.
bool CDB::ReadFileRow(const tsm::db::Statement& row, CDBItemFile* file) {
    file->ID = row.Int64(0);
    file->Type = row.Int(1);
    file->Subtype = row.Int(2);
    file->Path = row.Text(3);
    file->Title = row.Text(4);
    file->SortTitle = row.Text(5);
    file->FileName = row.Text(6);
    file->ThumbnailID = row.Int64(7);
    file->ContainerID = row.Int64(8);
    file->ExtensionID = row.Int64(9);
    file->AlbumID = row.Int64(10);
    file->FileSize = row.Int64(11);
    file->Duration = row.Int64(12);
    file->Bitrate = row.Int(13);
    // The column is declared INTEGER, but SQLite keeps a number with a fraction as a real, so
    // reading a double loses nothing.
    file->DateAdded = tsm::OleDateTime(row.Double(14));
    file->DateCreated = tsm::OleDateTime(row.Double(15));
    file->DateModified = tsm::OleDateTime(row.Double(16));
    file->Description = row.Text(17);
    file->PlayCount = row.Int(18);
    file->DateLastPlayed = tsm::OleDateTime(row.Double(19));
    file->Rating = row.Int(20);
    file->Parental = row.Int(21);
    file->Year = row.Int(22);
    file->Month = row.Int(23);
    file->TrackOrder = row.Int(24);
    file->Advanced = row.Int(25);
    return true;
}

bool CDB::ReadFolderRow(const tsm::db::Statement& row, CDBItemFolder* folder) {
    folder->ID = row.Int64(0);
    folder->Type = row.Int(1);
    folder->Subtype = row.Int(2);
    folder->ParentID = row.Int64(3);
    folder->FolderOrder = row.Int(4);
    folder->SortAttribute = row.Int(5);
    folder->SortAscending = row.Int(6) != 0;
    folder->LimitType = row.Int(7);
    folder->LimitValue = row.Int(8);
    // Only disk and playlist folders hold a path; the ready-made folders keep their
    // entry number there.
    if (folder->Type == 32 || folder->Type == 33) folder->Path = row.Text(9);
    folder->Title = row.Text(10);
    folder->SortTitle = row.Text(11);
    folder->Description = row.Text(12);
    folder->ThumbnailID = row.Int64(13);
    folder->FileExtensions = row.Text(14);
    folder->UpdateType = row.Int(15);
    folder->UpdateFrequency = row.Int(16);
    // Kept as the plain number, unlike the dates of a file.
    folder->UpdateLast = row.Double(17);
    folder->Parental = row.Int(18);
    folder->ExtraData = row.Int(19);
    folder->ProcessSubfolders = row.Int(20) != 0;
    return true;
}
