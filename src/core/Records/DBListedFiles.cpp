/*
 * Fills a listing in two steps and turns its rows into records. Rows are gathered in reading
 * order, their texts going into one shared buffer through AddText; Arrange then picks which rows
 * are listed and in what order. Record and CopyTo take a position in that order, not in the rows
 * as read.
 */
#include "core/Records/DBListedFiles.h"

void CDBListedFiles::Reserve(size_t rows) {
    m_Rows.reserve(rows);
    m_Order.reserve(rows);
    // About what a file's path, titles and names take.
    m_Texts.reserve(rows * 160);
}

CDBListedFiles::Text CDBListedFiles::AddText(std::string_view text) {
    // The offset is the buffer's size before the append; unlike a pointer, it stays right when the
    // buffer moves as it grows.
    Text added{static_cast<uint32_t>(m_Texts.size()), static_cast<uint32_t>(text.size())};
    m_Texts.append(text);
    return added;
}

void CDBListedFiles::Arrange(const std::vector<uint32_t>& rowsRead) {
    // On an empty listing with rows 0 to 2 read, {2, 0} makes At(0) row 2 and hides row 1.
    m_Order.insert(m_Order.end(), rowsRead.begin(), rowsRead.end());
}

std::unique_ptr<CDBItemFile> CDBListedFiles::Record(size_t index) const {
    auto file = std::make_unique<CDBItemFile>();
    CopyTo(index, *file);
    return file;
}

void CDBListedFiles::CopyTo(size_t index, CDBItemFile& to, bool allTexts) const {
    const Row& row = At(index);
    CDBItemFile* file = &to;
    file->ID = row.ID;
    file->Type = row.Type;
    file->Subtype = row.Subtype;
    file->Path = View(row.Path);
    file->Title = View(row.Title);
    if (allTexts) {
        file->SortTitle = View(row.SortTitle);
        file->FileName = View(row.FileName);
        file->Description = View(row.Description);
    }
    file->ThumbnailID = row.ThumbnailID;
    file->ContainerID = row.ContainerID;
    file->Container = View(row.Container);
    // A row carries the extension's id but not its text, so Extension stays as it was.
    file->ExtensionID = row.ExtensionID;
    file->AlbumID = row.AlbumID;
    file->Album = View(row.Album);
    file->FileSize = row.FileSize;
    file->Duration = row.Duration;
    file->Bitrate = row.Bitrate;
    file->DateAdded = tsm::OleDateTime(row.DateAdded);
    file->DateCreated = tsm::OleDateTime(row.DateCreated);
    file->DateModified = tsm::OleDateTime(row.DateModified);
    file->PlayCount = row.PlayCount;
    file->DateLastPlayed = tsm::OleDateTime(row.DateLastPlayed);
    file->Rating = row.Rating;
    file->Parental = row.Parental;
    file->Year = row.Year;
    file->Month = row.Month;
    file->TrackOrder = row.TrackOrder;
    file->Advanced = row.Advanced;
}
