// The desktop's media list reads a folder's files as light rows: one statement for
// the page, each row's texts appended to one buffer, no record per file.
#include <sqlite3.h>

#include <algorithm>

#include "core/Database/Main/DB.h"
#include "core/Records/DBLog.h"

void CDB::GetItemChildRows(long long folderID, CDBItemFolderList& folders, CDBListedFiles& files, unsigned& total) {
    // The listing's own paths (the folder's order, title order, playlists) all end
    // in ListFileIds, which hands the page to ListFileRows while this is set.
    struct Listing {
        CDBListedFiles*& rows;
        ~Listing() { rows = nullptr; }
    } listing{m_ListedRows = &files};
    CDBItemFileList none;
    GetItemChildren(folderID, folders, none, total, 0, 0, nullptr);
}

void CDB::ListFileRows(const std::vector<long long>& ids, unsigned startIndex, unsigned count, CDBListedFiles& files) {
    if (startIndex >= ids.size()) return;
    const size_t last = count == 0 ? ids.size() : std::min(ids.size(), size_t{startIndex} + count);
    files.Reserve(files.Read() + (last - startIndex));
    // Read in id order (the file's order, so neighbouring rows share pages), then
    // listed in the page's order: each id's first place in the page, by id.
    std::vector<std::pair<long long, size_t>> places;
    places.reserve(last - startIndex);
    for (size_t i = startIndex; i < last; ++i) places.emplace_back(ids[i], i - startIndex);
    std::sort(places.begin(), places.end());
    // A page holding a large part of the library is read in one pass over the
    // table, which costs less than looking up each of its files.
    const long long top = places.back().first;
    const bool scan = top > 0 && static_cast<long long>(places.size()) * 4 >= top;
    static const std::string columns =
        "SELECT Files.*, Container.Data, Album.Data FROM Files LEFT JOIN Metadata AS Container ON "
        "Container.ID=Files.ContainerID LEFT JOIN Metadata AS Album ON Album.ID=Files.AlbumID ";
    static const std::string scanned = columns + "WHERE Files.ID<=?1 ORDER BY Files.ID";
    static const std::string named = columns + "WHERE Files.ID IN (SELECT value FROM json_each(?1)) ORDER BY Files.ID";
    tsm::db::Statement rows = Query(scan ? scanned.c_str() : named.c_str());
    if (scan) {
        rows.BindInt64(1, top);
    } else {
        std::string page = "[";
        page.reserve((last - startIndex) * 8 + 2);
        for (size_t i = startIndex; i < last; ++i) {
            if (i > startIndex) page += ',';
            page += std::to_string(ids[i]);
        }
        page += ']';
        rows.BindText(1, page);
    }
    std::vector<std::pair<size_t, uint32_t>> order;  // (place in the page, row read)
    order.reserve(places.size());
    auto place = places.begin();
    int rc = SQLITE_ERROR;
    while (rows.Ok() && (rc = rows.Step()) == SQLITE_ROW) {
        const long long id = rows.Int64(0);
        place = std::lower_bound(place, places.end(), std::make_pair(id, size_t{0}));
        if (place == places.end() || place->first != id) continue;
        order.emplace_back(place->second, static_cast<uint32_t>(files.Read()));
        CDBListedFiles::Row& row = files.Append();
        // Files.* in the table's order, then the two names.
        row.ID = id;
        row.Type = rows.Int(1);
        row.Subtype = rows.Int(2);
        row.Path = files.AddText(rows.TextView(3));
        row.Title = files.AddText(rows.TextView(4));
        row.SortTitle = files.AddText(rows.TextView(5));
        row.FileName = files.AddText(rows.TextView(6));
        row.ThumbnailID = rows.Int64(7);
        row.ContainerID = rows.Int64(8);
        row.ExtensionID = rows.Int64(9);
        row.AlbumID = rows.Int64(10);
        row.FileSize = rows.Int64(11);
        row.Duration = rows.Int64(12);
        row.Bitrate = rows.Int(13);
        row.DateAdded = rows.Double(14);
        row.DateCreated = rows.Double(15);
        row.DateModified = rows.Double(16);
        row.Description = files.AddText(rows.TextView(17));
        row.PlayCount = rows.Int(18);
        row.DateLastPlayed = rows.Double(19);
        row.Rating = rows.Int(20);
        row.Parental = rows.Int(21);
        row.Year = rows.Int(22);
        row.Month = rows.Int(23);
        row.TrackOrder = rows.Int(24);
        row.Advanced = rows.Int(25);
        row.Container = files.AddText(rows.TextView(26));
        row.Album = files.AddText(rows.TextView(27));
    }
    if (rc != SQLITE_DONE) DB_LOG(SEVERE, "CDB::ListFileRows", "Failed to read the files of a listing (%d)", rc);

    // A file deleted since the ids were read is left out; a file the page names
    // twice is listed once, at its first place, as the whole records' listing does.
    std::sort(order.begin(), order.end());
    std::vector<uint32_t> listed;
    listed.reserve(order.size());
    for (const auto& [where, read] : order) listed.push_back(read);
    files.Arrange(listed);
}
