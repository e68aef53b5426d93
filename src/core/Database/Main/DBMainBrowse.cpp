// Browse and search for the media server: the children of a folder page by page,
// the fixed containers some renderers ask for, and the search by class on the
// root. Every query comes in a plain form and one filtered by the renderer's
// parental level (bound as ?2).
#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>

#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Main/DBMainBrowseCache.h"
#include "core/Database/Main/ShownValueFolders.h"
#include "core/Database/Main/TitleLetters.h"
#include "core/Records/DBLog.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/StringUtil.h"

namespace {

// GetItemChildren, GetItemFolder and IsFolderShown turn a folder id of 0 into this one, so a
// request for object 0 reaches the stored root row.
constexpr long long kRootFolder = 1;
// The Type GetItems gives a container made from a Metadata row. Such a container has no row in
// Folders, and its ID is a Metadata ID.
constexpr int kMetadataContainer = 34;

// The statements of one container type: plain form, then filtered form. A type
// that lists files alone counts them by their listing.
struct ContainerQueries {
    // Each pair is indexed by "level != 0", so 0 picks the plain text and 1 the filtered one. A
    // null first entry means the type lists no containers, and GetItems then also skips the count
    // and takes the total from the file listing.
    const char* containers[2];
    // GetItems passes these through IdQuery, which cuts the page off the end and swaps the
    // selected columns for the id. A new statement has to begin and end like the present ones for
    // both replacements to work.
    const char* files[2];
    // The first row is the number of containers. A second row, where there is one, is the number
    // of files. GetItems reads them by position.
    const char* count[2];
    // Null leaves the caller's containerClass as it came in.
    const char* containerClass;
};

const char* const kPlaylistClass = "object.container.playlistContainer";
const char* const kAlbumClass = "object.container.album.musicAlbum";

// The names in the ORDER BY are compared with DBNaturalSort, a collation each connection registers
// when it opens. On a connection without it these statements cannot be prepared.
const ContainerQueries kAllMusic = {
    {nullptr, nullptr},
    {"SELECT * FROM Files WHERE Files.Type=10 ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Files WHERE Files.Type=10 AND Files.Parental<=?2 ORDER BY lower(SortTitle) COLLATE DBNaturalSort "
     "ASC LIMIT ?4 OFFSET ?3"},
    {nullptr, nullptr},
    nullptr};

const ContainerQueries kAllVideos = {
    {nullptr, nullptr},
    {"SELECT * FROM Files WHERE Files.Type=11 ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Files WHERE Files.Type=11 AND Files.Parental<=?2 ORDER BY lower(SortTitle) COLLATE DBNaturalSort "
     "ASC LIMIT ?4 OFFSET ?3"},
    {nullptr, nullptr},
    nullptr};

const ContainerQueries kAllPhotos = {
    {nullptr, nullptr},
    {"SELECT * FROM Files WHERE Files.Type=12 ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Files WHERE Files.Type=12 AND Files.Parental<=?2 ORDER BY lower(SortTitle) COLLATE DBNaturalSort "
     "ASC LIMIT ?4 OFFSET ?3"},
    {nullptr, nullptr},
    nullptr};

// Values of one metadata kind that music files carry, each shown as a container.
const ContainerQueries kMetadata8 = {
    {"SELECT * FROM Metadata WHERE Metadata.DataType=8 AND Metadata.ID IN (SELECT DataID FROM MetadataToFiles WHERE "
     "MetadataToFiles.FileID IN (SELECT ID FROM Files WHERE Files.Type=10)) ORDER BY lower(Data) COLLATE DBNaturalSort "
     "ASC LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Metadata WHERE Metadata.DataType=8 AND Metadata.ID IN (SELECT DataID FROM MetadataToFiles WHERE "
     "MetadataToFiles.FileID IN (SELECT ID FROM Files WHERE Files.Type=10 AND Files.Parental<=?2)) ORDER BY "
     "lower(Data) "
     "COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3"},
    {nullptr, nullptr},
    {"SELECT COUNT(ID) FROM Metadata WHERE Metadata.DataType=8 AND Metadata.ID IN (SELECT DataID FROM MetadataToFiles "
     "WHERE MetadataToFiles.FileID IN (SELECT ID FROM Files WHERE Files.Type=10))",
     "SELECT COUNT(ID) FROM Metadata WHERE Metadata.DataType=8 AND Metadata.ID IN (SELECT DataID FROM MetadataToFiles "
     "WHERE MetadataToFiles.FileID IN (SELECT ID FROM Files WHERE Files.Type=10 AND Files.Parental<=?2))"},
    kAlbumClass};

// A value is listed once however many files carry it, and only while at least one music file does.
// In the filtered form one passing file is enough: a value on files with Parental 2 and 5 is
// listed at level 3, but not at level 1. The count repeats the same condition, so both have to be
// changed together. Opening one of these containers uses kMetadataFiles.
const ContainerQueries kArtists = {
    {"SELECT * FROM Metadata WHERE Metadata.DataType=4 AND Metadata.ID IN (SELECT DataID FROM MetadataToFiles WHERE "
     "MetadataToFiles.FileID IN (SELECT ID FROM Files WHERE Files.Type=10)) ORDER BY lower(Data) COLLATE DBNaturalSort "
     "ASC LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Metadata WHERE Metadata.DataType=4 AND Metadata.ID IN (SELECT DataID FROM MetadataToFiles WHERE "
     "MetadataToFiles.FileID IN (SELECT ID FROM Files WHERE Files.Type=10 AND Files.Parental<=?2)) ORDER BY "
     "lower(Data) "
     "COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3"},
    {nullptr, nullptr},
    {"SELECT COUNT(ID) FROM Metadata WHERE Metadata.DataType=4 AND Metadata.ID IN (SELECT DataID FROM MetadataToFiles "
     "WHERE MetadataToFiles.FileID IN (SELECT ID FROM Files WHERE Files.Type=10))",
     "SELECT COUNT(ID) FROM Metadata WHERE Metadata.DataType=4 AND Metadata.ID IN (SELECT DataID FROM MetadataToFiles "
     "WHERE MetadataToFiles.FileID IN (SELECT ID FROM Files WHERE Files.Type=10 AND Files.Parental<=?2))"},
    kAlbumClass};

const ContainerQueries kAlbums = {
    {"SELECT * FROM Metadata WHERE Metadata.DataType=6 AND Metadata.ID IN (SELECT DataID FROM MetadataToFiles WHERE "
     "MetadataToFiles.FileID IN (SELECT ID FROM Files WHERE Files.Type=10)) ORDER BY lower(Data) COLLATE DBNaturalSort "
     "ASC LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Metadata WHERE Metadata.DataType=6 AND Metadata.ID IN (SELECT DataID FROM MetadataToFiles WHERE "
     "MetadataToFiles.FileID IN (SELECT ID FROM Files WHERE Files.Type=10 AND Files.Parental<=?2)) ORDER BY "
     "lower(Data) "
     "COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3"},
    {nullptr, nullptr},
    {"SELECT COUNT(ID) FROM Metadata WHERE Metadata.DataType=6 AND Metadata.ID IN (SELECT DataID FROM MetadataToFiles "
     "WHERE MetadataToFiles.FileID IN (SELECT ID FROM Files WHERE Files.Type=10))",
     "SELECT COUNT(ID) FROM Metadata WHERE Metadata.DataType=6 AND Metadata.ID IN (SELECT DataID FROM MetadataToFiles "
     "WHERE MetadataToFiles.FileID IN (SELECT ID FROM Files WHERE Files.Type=10 AND Files.Parental<=?2))"},
    kAlbumClass};

// The children of folder ?1. Files keep the folder's stored order; a file without
// a Parental value is shown, as the count below counts it. A filtering level
// leaves out value folders of hidden files only.
const std::string kShownChildFolders =
    "FROM Folders WHERE ParentID=?1 AND Parental<=?2" + tsm::db::ShownValueFolders("?2");
const std::string kShownChildFoldersList =
    "SELECT * " + kShownChildFolders +
    " ORDER BY FolderOrder, lower(SortTitle) COLLATE DBNaturalSort LIMIT ?4 OFFSET ?3";
// Shares its FROM and WHERE with the listing above, so the number of folders announced and the
// folders listed follow one condition.
const std::string kShownChildFoldersCount = "SELECT COUNT(ID) " + kShownChildFolders;
// UNION ALL keeps the two counts as separate rows even when they are equal; a plain UNION would
// merge 3 folders and 3 files into a single row. INDEXED BY makes SQLite refuse the statement if
// the index FilesToFolders3 cannot be used, so dropping or renaming that index breaks the filtered
// count.
const std::string kShownChildrenCount =
    kShownChildFoldersCount +
    " UNION ALL SELECT COUNT(FilesToFolders.ROWID) FROM FilesToFolders INDEXED BY FilesToFolders3 JOIN Files ON "
    "Files.ID=FilesToFolders.FileID WHERE FilesToFolders.FolderID=?1 AND (Files.Parental<=?2 OR Files.Parental IS "
    "NULL)";
// The filtered texts are pointers into the strings above. Those strings have to be defined earlier
// in this file, since globals of one file are initialized in order of definition, and have to stay
// unchanged as long as the pointers are in use. The plain file listing pages by the ROWID of the
// link, so a file linked to the folder twice appears twice.
const ContainerQueries kFolderChildren = {
    {"SELECT * FROM Folders WHERE ParentID=?1 ORDER BY FolderOrder, lower(SortTitle) COLLATE DBNaturalSort LIMIT ?4 "
     "OFFSET ?3",
     kShownChildFoldersList.c_str()},
    {"SELECT Files.* FROM FilesToFolders JOIN Files ON Files.ID=FilesToFolders.FileID WHERE "
     "FilesToFolders.FolderID=?1 ORDER BY FilesToFolders.ROWID LIMIT ?4 OFFSET ?3",
     "SELECT Files.* FROM FilesToFolders JOIN Files ON Files.ID=FilesToFolders.FileID WHERE "
     "FilesToFolders.FolderID=?1 AND (Files.Parental<=?2 OR Files.Parental IS NULL) ORDER BY FilesToFolders.ROWID "
     "LIMIT ?4 OFFSET ?3"},
    {"SELECT COUNT(ID) FROM Folders WHERE ParentID=?1 UNION ALL SELECT COUNT(ROWID) FROM FilesToFolders WHERE "
     "FolderID=?1",
     kShownChildrenCount.c_str()},
    nullptr};

// The first rows of the counts above.
const char* const kChildFolders[2] = {"SELECT COUNT(ID) FROM Folders WHERE ParentID=?1",
                                      kShownChildFoldersCount.c_str()};

// Picks folders by a row in Criteria as well as by Subtype, wherever they hang in the tree. Their
// ids are folder ids, which is why GetItems opens one of them through GetItemChildren.
const ContainerQueries kMusicPlaylists = {
    {"SELECT * FROM Folders WHERE Folders.ID IN (SELECT FolderID FROM Criteria WHERE Type=1 AND Operand=1 AND "
     "Value=10) AND Folders.Subtype=6 ORDER BY Folders.ID LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Folders WHERE Folders.ID IN (SELECT FolderID FROM Criteria WHERE Type=1 AND Operand=1 AND "
     "Value=10) AND Folders.Subtype=6 AND Folders.Parental<=?2 ORDER BY Folders.ID LIMIT ?4 OFFSET ?3"},
    {nullptr, nullptr},
    {"SELECT COUNT(ID) FROM Folders WHERE Folders.ID IN (SELECT FolderID FROM Criteria WHERE Type=1 AND Operand=1 "
     "AND Value=10) AND Folders.Subtype=6",
     "SELECT COUNT(ID) FROM Folders WHERE Folders.ID IN (SELECT FolderID FROM Criteria WHERE Type=1 AND Operand=1 "
     "AND Value=10) AND Folders.Subtype=6 AND Folders.Parental<=?2"},
    kPlaylistClass};

// The files linked to one metadata value (?1).
const ContainerQueries kMetadataFiles = {
    {nullptr, nullptr},
    {"SELECT * FROM Files WHERE Files.ID IN (SELECT FileID FROM MetadataToFiles WHERE MetadataToFiles.DataID=?1) "
     "ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3",
     "SELECT * FROM Files WHERE Files.ID IN (SELECT FileID FROM MetadataToFiles WHERE MetadataToFiles.DataID=?1) AND "
     "Files.Parental<=?2 ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC LIMIT ?4 OFFSET ?3"},
    {nullptr, nullptr},
    nullptr};

// Maps a container type to its statements. Null tells GetItems that the type has none of its own,
// as for 9 or for -1. The folder types 10 to 17 share one set, which needs a folder id in ?1.
const ContainerQueries* QueriesOfType(int type) {
    switch (type) {
        case 4:
            return &kAllMusic;
        case 5:
            return &kMetadata8;
        case 6:
            return &kArtists;
        case 7:
            return &kAlbums;
        case 8:
            return &kAllVideos;
        case 18:
            return &kMusicPlaylists;
        case 19:
            return &kAllPhotos;
        default:
            return type >= 10 && type <= 17 ? &kFolderChildren : nullptr;
    }
}

// The class a UPnP search on the root asks for, as a container type; 0 when the
// criteria name none we serve.
int SearchedType(const std::string& criteria) {
    // Only the "derivedfrom" operator is recognized, in any letter case. Criteria that compare the
    // class with "=" give 0.
    if (criteria.empty() || tsm::str::FindNoCase(criteria, "upnp:class derivedfrom") == std::string::npos) return 0;
    struct Searched {
        const char* upnpClass;
        int type;
    };
    static const Searched kSearched[] = {{"object.item.audioItem", 4},
                                         {"object.item.videoItem", 8},
                                         {"object.item.imageItem", 19},
                                         {"object.container.playlistContainer", 17}};
    // The class is looked for as a substring, so "object.item.audioItem.musicTrack" also gives 4.
    // When the criteria name several classes, the earliest in the table wins: audio and video
    // together give 4.
    for (const Searched& searched : kSearched) {
        if (tsm::str::FindNoCase(criteria, searched.upnpClass) != std::string::npos) return searched.type;
    }
    return 0;
}

// What a browse statement binds: the container (?1, when there is one) and the
// parental level (?2, when it filters). Containers are paged with ?3 (offset) and
// ?4 (limit, -1 for all).
tsm::db::BrowseCache::Params BrowseParams(long long folderID, int level) {
    // Folder 42 at level 3 gives {1,42} and {2,3}; folder 0 at level 0 gives an empty list. A
    // value is left out when the chosen statement does not contain its parameter: level 0 goes
    // with the plain form, which has no ?2.
    tsm::db::BrowseCache::Params params;
    if (folderID > 0) params.emplace_back(1, folderID);
    if (level != 0) params.emplace_back(2, level);
    return params;
}

// The number in each pair is the parameter's number in the SQL text, not its place in the list, so
// a list that lacks ?1 still binds ?2 correctly.
void Bind(tsm::db::Statement& statement, const tsm::db::BrowseCache::Params& params) {
    for (const auto& [index, value] : params) statement.BindInt64(index, value);
}

// IdQuery compares the end of a statement with this text character by character. A statement that
// orders or spaces its LIMIT clause differently is treated as unpaged.
const char* const kFilesPage = " LIMIT ?4 OFFSET ?3";

// The ordered ids of a statement of whole Files rows, without its page: the listing
// is cached once and paged by slicing.
std::string IdQuery(std::string select, bool& paged) {
    // For all music, "SELECT * FROM Files WHERE ... LIMIT ?4 OFFSET ?3" becomes "SELECT Files.ID
    // FROM Files WHERE ...". With ?3 and ?4 gone the text no longer depends on the page, so each
    // page of a container asks the cache for the same listing.
    paged = tsm::str::EndsWith(select, kFilesPage);
    if (paged) select.erase(select.size() - std::string(kFilesPage).size());
    for (const char* columns : {"SELECT * FROM ", "SELECT Files.* FROM "}) {
        if (tsm::str::StartsWith(select, columns)) {
            select.replace(0, std::string(columns).size(), "SELECT Files.ID FROM ");
            break;
        }
    }
    return select;
}

// Where the files of a page start once the containers have been listed: right
// after them when some were listed, else past the containers the start skipped.
struct FilePage {
    unsigned startIndex;
    unsigned count;
    bool wanted;
};

// A count of 0 means no limit. With 5 containers, a page of 4 from 3 lists 2 containers and then
// needs 2 files from file 0. A page of 4 from 7 lists none and needs 4 files from file 2. A page
// of 4 from 0 is already full, so no files are wanted.
FilePage FilesAfterContainers(unsigned startIndex, unsigned count, size_t listed, unsigned containerCount) {
    FilePage page{startIndex, count, count == 0 || listed < count};
    if (!page.wanted) return page;
    if (listed > 0) {
        // Containers were listed and left room, so the files continue from the first one. An
        // unlimited page keeps its count of 0, which the file listing again reads as no limit.
        page.startIndex = 0;
        if (count > 0) page.count = count - static_cast<unsigned>(listed);
    } else if (startIndex > 0) {
        // The comparison keeps the unsigned subtraction from wrapping when no container was listed
        // although the start lies within their number, for instance because the container listing
        // failed.
        page.startIndex = startIndex > containerCount ? startIndex - containerCount : 0;
    }
    return page;
}

}  // namespace

// Takes over the file and either moves it into the list or drops it. A file without readable
// streams is dropped; one whose metadata cannot be loaded stays listed without it. With `skip`, a
// file whose path is already in the list is dropped.
void CDB::AppendListedFile(std::unique_ptr<CDBItemFile> file, CDBItemFileList& files, bool skip) {
    if (!GetItemStreams(file.get())) {
        DB_LOG(SEVERE, "CDB::AppendListedFile", "Unable to find streams for item %lld", file->ID);
        return;
    }
    if (skip && CDBFuncs::FindItemByPath(file->Path, files, false) != 0) return;
    // The pointer is taken before the move, because `file` is empty afterwards. It stays valid, as
    // the list owns the same object.
    CDBItemFile* added = file.get();
    files.push_back(std::move(file));
    if (!GetItemMetadata(added))
        DB_LOG(SEVERE, "CDB::AppendListedFile", "Unable to load metadata for item %lld", added->ID);
}

// Leaves the child counts unset. CountListedFolders fills them once the row's statement has been
// reset.
std::unique_ptr<CDBItemFolder> CDB::ReadListedFolder(const tsm::db::Statement& row) {
    auto folder = std::make_unique<CDBItemFolder>();
    ReadFolderRow(row, folder.get());
    if (folder->Type == 31) GetFolderCriteria(folder->CriteriaList, folder.get());
    return folder;
}

// Counts from `from` to the end, so entries the caller already had are not counted again. The
// iterator has to be taken after the last insertion, since growing the list can invalidate an
// earlier one.
void CDB::CountListedFolders(CDBItemFolderList::iterator from, CDBItemFolderList& folders, const CDBDevice* device) {
    for (auto it = from; it != folders.end(); ++it) GetItemChildrenCount(it->get(), device);
}

// AppendListedFile runs further queries for each row while this statement is still open. A failing
// step ends the loop just as the last row does, so the caller gets what was read until then.
void CDB::ListFiles(tsm::db::Statement& statement, CDBItemFileList& files, bool skip) {
    while (statement.Ok() && statement.StepRow()) {
        auto file = std::make_unique<CDBItemFile>();
        ReadFileRow(statement, file.get());
        AppendListedFile(std::move(file), files, skip);
    }
}

// Returns the length of the whole listing, not the number of files added, so the caller can use it
// as the total. A page of 20 from a listing of 500 returns 500. A listing that could not be read
// returns 0 and adds nothing.
size_t CDB::ListFilePage(const std::string& idQuery, const std::vector<std::pair<int, long long>>& params,
                         unsigned startIndex, unsigned count, CDBItemFileList& files, bool skip) {
    const tsm::db::BrowseCache::Column ids = tsm::db::BrowseCache::Instance().FirstColumn(m_DB, idQuery, params);
    if (!ids) return 0;
    ListFileIds(*ids, startIndex, count, files, skip);
    return ids->size();
}

// Reports two outcomes: the return value for the metadata and `streamsRead` for the streams. A
// part that was not asked for counts as read. `idArray` is a JSON array such as "[4,9]", and
// `fileOf` returns the object for an id, or null to pass the row over.
bool CDB::ReadDetails(const std::string& idArray, const std::function<CDBItemFile*(long long)>& fileOf,
                      bool& streamsRead, bool streams, bool metadata) {
    streamsRead = !streams;
    if (streams) {
        tsm::db::Statement rows =
            Query("SELECT * FROM FileStreams WHERE FileID IN (SELECT value FROM json_each(?1)) ORDER BY FileID, ID");
        rows.BindText(1, idArray);
        // Starts as an error so that a statement that could not be prepared, for which the loop
        // never runs, is reported as a failure. Only SQLITE_DONE means every row was seen; after
        // an error some files may already have part of their streams.
        int rc = SQLITE_ERROR;
        while (rows.Ok() && (rc = rows.Step()) == SQLITE_ROW) {
            std::unique_ptr<CDBStream> stream = ReadStreamRow(rows);
            if (CDBItemFile* file = fileOf(stream->FileID)) AddStreamToFile(std::move(stream), file);
        }
        streamsRead = rc == SQLITE_DONE;
    }
    bool metadataRead = !metadata;
    if (metadata) {
        tsm::db::Statement values = Query(
            "SELECT MetadataToFiles.FileID, Metadata.ID, Metadata.DataType, Metadata.Data FROM "
            "MetadataToFiles JOIN Metadata ON Metadata.ID=MetadataToFiles.DataID WHERE MetadataToFiles.FileID IN "
            "(SELECT value FROM json_each(?1)) ORDER BY MetadataToFiles.FileID, Metadata.ID");
        values.BindText(1, idArray);
        int rc = SQLITE_ERROR;
        // A value linked to a file twice comes twice, side by side in this order: it is
        // added once. (DISTINCT did this in a temporary tree of every row, most of the time.)
        long long lastFile = 0, lastValue = 0;
        while (values.Ok() && (rc = values.Step()) == SQLITE_ROW) {
            const long long fileID = values.Int64(0), valueID = values.Int64(1);
            // The rows (7,3), (7,3), (7,5) add the values 3 and 5 to file 7. This relies on the
            // ORDER BY above: with another order a repeated pair could come back later and be
            // added again.
            if (fileID == lastFile && valueID == lastValue) continue;
            lastFile = fileID;
            lastValue = valueID;
            // The 1 skips the leading FileID, so that AddMetadataRow starts at Metadata.ID.
            if (CDBItemFile* file = fileOf(fileID)) AddMetadataRow(values, 1, file);
        }
        metadataRead = rc == SQLITE_DONE;
    }
    return metadataRead;
}

// Fills objects the caller keeps and that must outlive the call. True means each requested part
// was read to its end; an empty list is true without a query. The IDs should differ, because
// emplace keeps the first object for an ID and a second one would get no details.
bool CDB::ReadFileDetails(const std::vector<CDBItemFile*>& files, bool streams, bool metadata) {
    if (files.empty()) return true;
    std::string ids = "[";
    std::unordered_map<long long, CDBItemFile*> byId;
    for (CDBItemFile* file : files) {
        // The map is still empty for the first file only, so IDs 4 and 9 give "[4,9]". The comma
        // has to be decided before emplace.
        ids += (byId.empty() ? "" : ",") + std::to_string(file->ID);
        byId.emplace(file->ID, file);
    }
    ids += "]";
    bool streamsRead = false;
    const bool metadataRead = ReadDetails(
        ids,
        [&](long long id) -> CDBItemFile* {
            const auto found = byId.find(id);
            return found == byId.end() ? nullptr : found->second;
        },
        streamsRead, streams, metadata);
    return streamsRead && metadataRead;
}

void CDB::ListFileIds(const std::vector<long long>& ids, unsigned startIndex, unsigned count, CDBItemFileList& files,
                      bool skip) {
    // When m_ListedRows is set, the page goes there through ListFileRows. `files` then stays as it
    // is and `skip` has no effect.
    if (m_ListedRows) return ListFileRows(ids, startIndex, count, *m_ListedRows);
    if (startIndex >= ids.size()) return;
    // The bound is computed as size_t, so where that is wider than unsigned a large start plus a
    // large count does not wrap. With 10 ids, a start of 8 and a count of 5 the page ends at 10.
    const size_t last = count == 0 ? ids.size() : std::min(ids.size(), size_t{startIndex} + count);
    // A page is read with three statements, not three for every file: its ids go
    // in as one JSON array.
    std::string page = "[";
    for (size_t i = startIndex; i < last; ++i) page += (i > startIndex ? "," : "") + std::to_string(ids[i]);
    page += "]";
    // SQLite may return the rows of an IN list in any order. They are gathered here by id, and the
    // last loop puts them into the order of `ids`.
    std::unordered_map<long long, std::unique_ptr<CDBItemFile>> read;
    {
        // Without details a row brings its container and album names along instead.
        tsm::db::Statement rows =
            m_ListDetails ? Query("SELECT * FROM Files WHERE ID IN (SELECT value FROM json_each(?1))")
                          : Query(
                                "SELECT Files.*, Container.Data, Album.Data FROM Files LEFT JOIN Metadata AS "
                                "Container ON Container.ID=Files.ContainerID LEFT JOIN Metadata AS Album ON "
                                "Album.ID=Files.AlbumID WHERE Files.ID IN (SELECT value FROM json_each(?1))");
        rows.BindText(1, page);
        // The two joined names follow the columns of Files: if Files had 30 columns, the row would
        // have 32 and the names would sit at 30 and 31. Taking them from the end keeps this right
        // when Files gains a column. Used only without details.
        const int names = rows.ColumnCount() - 2;
        while (rows.Ok() && rows.StepRow()) {
            auto file = std::make_unique<CDBItemFile>();
            ReadFileRow(rows, file.get());
            if (!m_ListDetails) {
                file->Container = rows.Text(names);
                file->Album = rows.Text(names + 1);
            }
            const long long id = file->ID;
            read.emplace(id, std::move(file));
        }
    }
    // Null for an id that has no row in the map, so ReadDetails passes over rows of a file that
    // was not read above.
    const auto fileOf = [&](long long id) -> CDBItemFile* {
        const auto found = read.find(id);
        return found == read.end() ? nullptr : found->second.get();
    };
    // Without details both flags are true from the start, so the loop below neither drops a file
    // nor logs an error for data that was not requested.
    bool streamsRead = !m_ListDetails;
    // Comes after all rows have been read, because the details are attached to the file objects
    // already in the map.
    const bool metadataRead = !m_ListDetails || ReadDetails(page, fileOf, streamsRead);
    for (size_t i = startIndex; i < last; ++i) {
        // A file deleted since the ids were read is left out, as is a second
        // mention of one already listed.
        const auto found = read.find(ids[i]);
        if (found == read.end() || !found->second) continue;
        std::unique_ptr<CDBItemFile>& file = found->second;
        // One statement read the streams of the whole page, so its failure leaves out every file
        // of the page. A metadata failure is only logged and the files are still listed.
        if (!streamsRead) {
            DB_LOG(SEVERE, "CDB::ListFileIds", "Unable to find streams for item %lld", file->ID);
            continue;
        }
        if (!metadataRead) DB_LOG(SEVERE, "CDB::ListFileIds", "Unable to load metadata for item %lld", file->ID);
        if (skip && CDBFuncs::FindItemByPath(file->Path, files, false) != 0) continue;
        // Moving the file out leaves a null pointer in the map, which is how the test above
        // recognizes a second mention of the id.
        files.push_back(std::move(file));
    }
}

// Fills `total` with the size of the whole folder and appends one page to the lists, subfolders
// first and files after them. The counts come first, because the start of the file part depends on
// the number of subfolders. A folder with neither is tried as a dynamic playlist.
void CDB::GetItemChildren(long long folderID, CDBItemFolderList& folders, CDBItemFileList& files, unsigned& total,
                          unsigned startIndex, unsigned count, const CDBDevice* device) {
    total = 0;
    if (folderID == 0) folderID = kRootFolder;
    const int level = CDBFuncs::GetDeviceParentalRating(device);
    unsigned counts[2] = {0, 0};
    tsm::db::BrowseCache& cache = tsm::db::BrowseCache::Instance();
    // The title-ordered listing of a large folder holds what the file count counts:
    // its members (every link) and, for a filtering level, the files that pass it;
    // no second pass over the members.
    const auto ordered = TitleOrderedFolderFiles(folderID, level);
    // When the title-ordered listing exists only the subfolder count is asked for, and counts[1]
    // is filled below. Otherwise one statement returns both rows.
    const tsm::db::BrowseCache::Column rows =
        ordered ? cache.FirstColumn(m_DB, kChildFolders[level != 0], BrowseParams(folderID, level))
                : cache.FirstColumn(m_DB, kFolderChildren.count[level != 0], BrowseParams(folderID, level));
    // A failed count leaves both numbers at 0.
    for (size_t i = 0; rows && i < 2 && i < rows->size(); ++i) counts[i] = static_cast<unsigned>((*rows)[i]);
    if (ordered) {
        const auto members = cache.FirstColumn(m_DB, kFolderMembers, {{1, folderID}});
        // At level 0 each link counts, so the number comes from the members. At a filtering level
        // it is the length of the ordered listing: 500 links of which 320 pass give 320.
        counts[1] = static_cast<unsigned>(level != 0 ? ordered->size() : members ? members->size() : 0);
    }
    total = counts[0] + counts[1];
    if (total != 0) {
        // The lists may already hold entries, so the subfolders added by this call are found by
        // difference.
        const size_t before = folders.size();
        if (counts[0] > 0) GetItemsFolders(folderID, folders, startIndex, count, device, false);
        const FilePage page = FilesAfterContainers(startIndex, count, folders.size() - before, counts[0]);
        if (page.wanted) GetItemsFiles(folderID, files, page.startIndex, page.count, device, false);
        return;
    }
    if (!IsDynamicPlaylist(folderID)) return;
    // The playlist's listing gives its count too: its own count query is not run.
    std::unique_ptr<CDBItemFolder> playlist;
    if (!GetItemFolder(folderID, playlist, false, device) || !playlist) return;
    total = static_cast<unsigned>(ListPlaylistPage(playlist.get(), files, startIndex, count, device));
}

// Returns the number of entries in the two lists, while `total` is the size of the whole container
// regardless of the page. An object that leads to no statements returns with `total` 0 and nothing
// added.
int CDB::GetItems(const std::string& objectID, CDBItemFolderList& folders, CDBItemFileList& files, unsigned& total,
                  unsigned startIndex, unsigned count, const CDBDevice* device, std::string& containerClass,
                  const std::string& searchCriteria) {
    total = 0;
    const CDBObjectID id(objectID);
    const int level = CDBFuncs::GetDeviceParentalRating(device);
    const CDeviceProfile* definition = device ? device->GetProfile() : nullptr;
    const int deviceType = definition ? definition->type : 0;

    // Stays -1 for a device outside the three types below that asks for an object with an item id.
    // The parent's type then decides what is listed.
    int type = -1;
    if (deviceType == 4 || deviceType == 8 || deviceType == 11 || id.GetItemID() == 0) {
        type = CDBFuncs::GetObjectType(objectID);
        // The search criteria are looked at only when the object id itself gives no type.
        if (type == 0) type = SearchedType(searchCriteria);
    }

    long long folderID = 0;
    // Replaces a fixed container by the library folder of the given subtype. When there is no such
    // folder, it falls back to the flat listing: 14 becomes 4 (all music), 10 and 15 become 8 (all
    // videos), 11 and 16 become 19 (all photos). The folder id is then reset to 0, so that no ?1
    // is bound to a statement without one.
    auto placeholder = [&](int subtype, int fallback) {
        folderID = GetFolderIDBySubtype(subtype);
        if (folderID <= 0) {
            folderID = 0;
            type = fallback;
        }
    };
    if (type == 14)
        placeholder(3, 4);
    else if (type == 10 || type == 15)
        placeholder(1, 8);
    else if (type == 11 || type == 16)
        placeholder(2, 19);

    // Looked up only now, because the placeholder may have changed the type.
    const ContainerQueries* queries = QueriesOfType(type);
    if (type == -1 || (type >= 0 && type <= 3) || type == 9) {
        queries = nullptr;
        const std::string parent = id.GetParentObjectID();
        // An object directly under the root, or without a parent, uses its own type in place of
        // the parent's.
        const int parentType = parent.empty() || parent == "0" ? type : CDBFuncs::GetObjectType(parent);
        if (id.GetItemID() > 0) {
            if (parentType == 5 || parentType == 6 || parentType == 7) {
                // Below types 5, 6 and 7 the item id is the Metadata ID that the container listing
                // further down handed out. Item 123 under type 7 lists the files linked to value
                // 123.
                queries = &kMetadataFiles;
                folderID = id.GetItemID();
            } else if (parentType == 18) {
                // Below type 18 the item id is a folder id, so the playlist is listed like any
                // other folder, and GetItemChildren sets `total`.
                GetItemChildren(id.GetItemID(), folders, files, total, startIndex, count, device);
                return static_cast<int>(folders.size() + files.size());
            }
        }
    }
    if (!queries) return static_cast<int>(folders.size() + files.size());
    // Only the music placeholder among the folders has a class: type 14 is left
    // only when that folder exists.
    if (type == 14)
        containerClass = kPlaylistClass;
    else if (queries->containerClass)
        containerClass = queries->containerClass;

    const bool filtered = level != 0;
    const bool withContainers = queries->containers[0] != nullptr;
    const tsm::db::BrowseCache::Params params = BrowseParams(folderID, level);
    unsigned containerCount = 0;
    unsigned fileCount = 0;
    // Files alone are counted by their listing, which reads them all anyway.
    if (withContainers) {
        const tsm::db::BrowseCache::Column counts =
            tsm::db::BrowseCache::Instance().FirstColumn(m_DB, queries->count[filtered], params);
        if (counts && !counts->empty()) {
            containerCount = static_cast<unsigned>(counts->front());
            if (counts->size() > 1) fileCount = static_cast<unsigned>((*counts)[1]);
        }
    }

    if (withContainers) {
        const size_t before = folders.size();
        tsm::db::Statement statement = Query(queries->containers[filtered]);
        Bind(statement, params);
        // SQLite reads a negative LIMIT as no limit, while LIMIT 0 would return nothing. A count
        // of 0 therefore has to be passed as -1.
        statement.BindInt64(3, startIndex).BindInt64(4, count == 0 ? -1 : static_cast<long long>(count));
        const bool metadata = type >= 5 && type <= 7;
        while (statement.Ok() && statement.StepRow()) {
            if (metadata) {
                auto container = std::make_unique<CDBItemFolder>();
                container->ID = statement.Int64(0);
                container->Type = kMetadataContainer;
                // ParentID holds the container type, 5 to 7, and not a folder id. The title is the
                // third column of the Metadata row.
                container->ParentID = type;
                container->Title = statement.Text(2);
                folders.push_back(std::move(container));
            } else {
                folders.push_back(ReadListedFolder(statement));
            }
        }
        // Ends the read before the counts run, as an open statement would keep the connection on
        // the older state of the file.
        statement.Reset();
        // Metadata containers are left out because their ids come from another table: counting by
        // such an id would give the children of an unrelated folder.
        if (!metadata) CountListedFolders(std::next(folders.begin(), static_cast<long>(before)), folders, device);
    }

    if (queries->files[0]) {
        // The entries listed so far are taken from the full size of both lists, so the page is
        // computed correctly only when the caller passes them in empty.
        const FilePage page = FilesAfterContainers(startIndex, count, folders.size() + files.size(), containerCount);
        if (page.wanted) {
            bool paged = false;
            const std::string ids = IdQuery(queries->files[filtered], paged);
            // An unpaged statement is listed from start to end, whatever page was asked for.
            const size_t listed = paged ? ListFilePage(ids, params, page.startIndex, page.count, files, false)
                                        : ListFilePage(ids, params, 0, 0, files, false);
            // Without containers nothing has been listed before, so the file page is wanted for
            // any count and the total is set even when the start lies past the end. With
            // containers the count statement has already given the number of files.
            if (!withContainers) fileCount = static_cast<unsigned>(listed);
        }
    }
    total = containerCount + fileCount;
    return static_cast<int>(folders.size() + files.size());
}

bool CDB::GetItemFile(long long fileID, std::unique_ptr<CDBItemFile>& file) {
    tsm::db::Statement statement = Query("SELECT * FROM Files WHERE ID=?1");
    statement.BindInt64(1, fileID);
    return LoadItemFile(statement, file);
}

// Returns false and leaves `folder` as it was when the row is missing or cannot be read. The
// parental level is not checked here; IsFolderShown does that. With `counts` false the child
// counts are not queried, as GetItemChildren does for a playlist whose listing gives the number.
bool CDB::GetItemFolder(long long folderID, std::unique_ptr<CDBItemFolder>& folder, bool counts,
                        const CDBDevice* device) {
    tsm::db::Statement statement = Query("SELECT * FROM Folders WHERE ID=?1");
    if (!statement.Ok()) return false;
    statement.BindInt64(1, folderID == 0 ? kRootFolder : folderID);
    if (!statement.StepRow()) return false;
    folder = std::make_unique<CDBItemFolder>();
    ReadFolderRow(statement, folder.get());
    statement.Reset();  // the counts below are read from the file's latest state
    if (folder->Type == 31) GetFolderCriteria(folder->CriteriaList, folder.get());
    if (counts) GetItemChildrenCount(folder.get(), device);
    return true;
}

bool CDB::IsFolderShown(long long folderID, const CDBDevice* device) {
    const int level = CDBFuncs::GetDeviceParentalRating(device);
    // The condition the listings give the folder among its parent's children.
    static const std::string kShown =
        "SELECT 1 FROM Folders WHERE ID=?1 AND (?2=0 OR (Parental<=?2" + tsm::db::ShownValueFolders("?2") + "))";
    // The test "?2=0" lets one statement serve both cases: at level 0 it is enough that the folder
    // exists. At another level its own Parental value and the value-folder condition decide. A
    // failed query counts as not shown.
    tsm::db::Statement statement = Query(kShown.c_str());
    if (!statement.Ok()) return false;
    statement.BindInt64(1, folderID == 0 ? kRootFolder : folderID);
    statement.BindInt64(2, level);
    return statement.StepRow();
}

// Fills in the counts the folder object carries. A playlist of Type 31 and Subtype 6 has no stored
// links to count, so its files are counted by query; other folders count their direct children. A
// count that cannot be read leaves the field unchanged.
void CDB::GetItemChildrenCount(CDBItemFolder* folder, const CDBDevice* device) {
    tsm::db::BrowseCache& cache = tsm::db::BrowseCache::Instance();
    if (folder->Type == 31 && folder->Subtype == 6) {
        const int level = CDBFuncs::GetDeviceParentalRating(device);
        // The level is the index into CountSQL, one text for each level. A level outside the array
        // leaves the count unset instead of reading past its end.
        if (level < 0 || level >= CDBItemFolder::kParentalLevels) return;
        const std::string& sql = folder->CountSQL[static_cast<size_t>(level)];
        if (sql.empty()) return;  // no stored query was built for this folder
        long long kind = 0;
        const int letter = tsm::db::TitleLetters::RowOf(*folder, kind);
        if (letter >= 0) {
            // The placeholder's 27 playlists share one walk of the title index.
            tsm::db::BrowseCache::Params params = {{1, kind}};
            if (level != 0) params.emplace_back(2, level);
            const tsm::db::BrowseCache::Column counts =
                cache.FirstColumn(m_DB, tsm::db::TitleLetters::CountsSQL(level != 0), params);
            // The shared result is used only when it has the expected number of rows, since
            // `letter` is an index into it. Otherwise the playlist's own count below is run.
            if (counts && counts->size() == tsm::db::TitleLetters::kLetters + 1) {
                folder->ChildFileCount = static_cast<int>((*counts)[static_cast<size_t>(letter)]);
                return;
            }
        }
        // Nothing is bound, so the stored text has to contain its level and criteria as literal
        // values.
        const tsm::db::BrowseCache::Column count = cache.FirstColumn(m_DB, sql, {});
        // Null means the query failed and is logged. A result without rows is not an error and
        // only leaves the count as it was.
        if (!count) {
            DB_LOG(SEVERE, "CDB::GetItemChildrenCount", "Failed to retrieve count for SQL: %s", sql.c_str());
            return;
        }
        if (!count->empty()) folder->ChildFileCount = static_cast<int>(count->front());
        return;
    }
    // A folder's own counts do not apply the parental level.
    const tsm::db::BrowseCache::Params id = {{1, folder->ID}};
    const auto folders = cache.FirstColumn(m_DB, "SELECT COUNT(ID) FROM Folders WHERE ParentID=?1", id);
    // Counts links, so a file linked twice counts as 2. For a device with a filtering level the
    // number can be larger than the total GetItemChildren reports for the same folder.
    const auto files = cache.FirstColumn(m_DB, "SELECT COUNT(ROWID) FROM FilesToFolders WHERE FolderID=?1", id);
    if (folders && !folders->empty()) folder->ChildFolderCount = static_cast<int>(folders->front());
    if (files && !files->empty()) folder->ChildFileCount = static_cast<int>(files->front());
}
