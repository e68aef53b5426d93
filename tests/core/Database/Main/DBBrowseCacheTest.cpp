#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/Database/Main/DBBrowseTestSupport.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Main/DBMainBrowseCache.h"
#include "core/Database/Main/ListingPatch.h"
#include "core/Database/Main/SearchCriteriaParser.h"
#include "core/Database/Main/SearchQuery.h"
#include "core/Records/NaturalSort.h"

using namespace tsm::test;
using Titles_t = std::vector<std::string>;

namespace {

// Listings come from the browse cache while nothing was committed to the file, and
// are read again after any commit: of this connection, of another connection of the
// process, of another program, or of a new file in the old one's place.
class DBBrowseCacheTest : public BrowseDBTest {
protected:
    Titles_t AllMusic() {
        CDBItemFolderList folders;
        CDBItemFileList files;
        unsigned total = 0;
        std::string containerClass;
        db->GetItems("4", folders, files, total, 0, 0, nullptr, containerClass, "");
        EXPECT_EQ(total, files.size());
        return Titles(files);
    }
    std::string Path() const { return dir.File("TesmarinMediaMain.tsm"); }
    // Writes as another program would: a plain connection, without this process's
    // triggers (with the title order collation, which writing Files needs).
    void InAnotherProgram(const std::string& sql) {
        sqlite3* program = nullptr;
        ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &program, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(program, 5000);
        sqlite3_create_collation(program, "DBNaturalSort", SQLITE_UTF8, nullptr, DBNaturalSortCollation);
        EXPECT_EQ(sqlite3_exec(program, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close_v2(program);
    }
};

TEST_F(DBBrowseCacheTest, EveryCommitToTheFileIsSeenByTheNextPage) {
    AddMedia(MediaFile(kMusic, "First"));
    EXPECT_EQ(AllMusic(), Titles_t{"First"});
    AddMedia(MediaFile(kMusic, "Second"));
    EXPECT_EQ(AllMusic(), (Titles_t{"First", "Second"})) << "this connection's commit";

    std::thread([] {
        CDB* other = CDB::GetDB(true);
        CDBFuncs::SQLExecute(other->GetConnection(), "UPDATE Files SET SortTitle='Zulu' WHERE Title='First'");
        CDB::ReleaseDB(false);
    }).join();
    EXPECT_EQ(AllMusic(), (Titles_t{"Second", "First"})) << "another thread's connection";

    InAnotherProgram("DELETE FROM Files WHERE Title='Second'");
    EXPECT_EQ(AllMusic(), Titles_t{"First"}) << "another program";

    // Inside a transaction the connection lists what it has written so far.
    ASSERT_TRUE(db->BeginTransaction());
    AddMedia(MediaFile(kMusic, "Pending"));
    EXPECT_EQ(AllMusic(), (Titles_t{"Pending", "First"}));
    db->EndTransaction();
    EXPECT_EQ(AllMusic(), (Titles_t{"Pending", "First"}));
}

TEST_F(DBBrowseCacheTest, ANewFileInTheOldOnesPlaceIsNotTakenForIt) {
    AddMedia(MediaFile(kMusic, "Old library"));
    EXPECT_EQ(AllMusic(), Titles_t{"Old library"});
    CDB::ReleaseDB(false);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(Path() + suffix);
    db = CDB::GetDB(true);
    ASSERT_NE(db->GetConnection(), nullptr);
    EXPECT_TRUE(AllMusic().empty());
}

TEST_F(DBBrowseCacheTest, ACountReadBehindAStatementStillSteppedIsNotKept) {
    const long long parent = AddDiskFolder("Parent", 1);
    CDBItemFolder folder;
    folder.ID = parent;
    folder.Type = 32;
    {
        // A listing of this connection that is still being stepped reads the
        // snapshot it began with, from before the other thread's commit.
        tsm::db::Statement listing(Connection(), "SELECT ID FROM Folders");
        ASSERT_TRUE(listing.StepRow());
        std::thread([parent] {
            CDB* other = CDB::GetDB(true);
            other->InsertFolder(32, parent, 0, 19, true, "Child", "", 4, 0, 0, "/media/child/");
            CDB::ReleaseDB(false);
        }).join();
        db->GetItemChildrenCount(&folder, nullptr);
        EXPECT_EQ(folder.ChildFolderCount, 0) << "as of the listing's snapshot";
    }
    db->GetItemChildrenCount(&folder, nullptr);
    EXPECT_EQ(folder.ChildFolderCount, 1) << "the commit is seen once the listing is done";
}

}  // namespace

// Browse reads a page in one read transaction: its listing comes from the cache
// when the snapshot is the cached version, and a commit made meanwhile is neither
// seen inside nor hidden after.
TEST_F(DBBrowseCacheTest, AReadTransactionUsesTheCacheAtItsSnapshot) {
    tsm::db::BrowseCache& cache = tsm::db::BrowseCache::Instance();
    sqlite3* connection = db->GetConnection();
    const std::string ids = "SELECT ID FROM Files ORDER BY ID";
    AddMedia(MediaFile(kMusic, "First"));
    const tsm::db::BrowseCache::Column outside = cache.FirstColumn(connection, ids, {});
    ASSERT_TRUE(outside);
    ASSERT_EQ(outside->size(), 1u);

    ASSERT_TRUE(cache.BeginRead(connection));
    EXPECT_EQ(cache.FirstColumn(connection, ids, {}), outside) << "the snapshot is the cached version";
    std::thread([] {
        CDB* other = CDB::GetDB(true);
        CDBFuncs::SQLExecute(other->GetConnection(), "DELETE FROM Files");
        CDB::ReleaseDB(false);
    }).join();
    const tsm::db::BrowseCache::Column snapshot = cache.FirstColumn(connection, ids, {});
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(*snapshot, *outside) << "the transaction still reads its snapshot";
    cache.EndRead(connection);

    const tsm::db::BrowseCache::Column after = cache.FirstColumn(connection, ids, {});
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->empty()) << "the snapshot's listing was not kept as the new version's";
    ASSERT_TRUE(cache.BeginRead(connection));
    const tsm::db::BrowseCache::Column inside = cache.FirstColumn(connection, ids, {});
    ASSERT_TRUE(inside);
    EXPECT_TRUE(inside->empty());
    cache.EndRead(connection);
}

// Two columns read at once, the second on a connection of the cache's own: it is
// taken only when that connection read the version the caller's connection reads,
// and a statement it cannot prepare is read on the caller's connection.
TEST_F(DBBrowseCacheTest, AColumnReadBesideIsThatOfTheCallersVersion) {
    tsm::db::BrowseCache& cache = tsm::db::BrowseCache::Instance();
    sqlite3* connection = db->GetConnection();
    for (const char* title : {"Beta", "alpha", "Gamma 10", "Gamma 9"}) AddMedia(MediaFile(kMusic, title));
    const tsm::db::BrowseCache::Query byTitle = {"SELECT ID FROM Files ORDER BY Title", {}};
    const tsm::db::BrowseCache::Query ids = {"SELECT ID FROM Files WHERE ID>=?1 ORDER BY ID", {{1, 2}}};
    const tsm::db::BrowseCache::Query byNaturalTitle = {
        "SELECT ID FROM Files ORDER BY lower(SortTitle) COLLATE DBNaturalSort", {}};
    const auto expected = [&](const tsm::db::BrowseCache::Query& query) {
        std::vector<long long> values;
        tsm::db::Statement statement(connection, query.sql.c_str());
        for (const auto& [index, value] : query.params) statement.BindInt64(index, value);
        while (statement.StepRow()) values.push_back(statement.Int64(0));
        return values;
    };

    for (const auto& aside : {ids, byNaturalTitle}) {
        SCOPED_TRACE(aside.sql);
        const auto [first, second] = cache.FirstColumns(connection, byTitle, aside);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(*second, expected(aside));
        EXPECT_EQ(cache.FirstColumn(connection, aside.sql, aside.params), second) << "kept";
    }

    // Inside a read transaction the columns are those of its snapshot, however far
    // the file has moved on meanwhile.
    const tsm::db::BrowseCache::Query all = {ids.sql, {{1, 1}}};
    const std::vector<long long> before = expected(all);
    ASSERT_TRUE(cache.BeginRead(connection));
    std::thread([] {
        CDB* other = CDB::GetDB(true);
        CDBFuncs::SQLExecute(other->GetConnection(), "DELETE FROM Files WHERE Title='alpha'");
        CDB::ReleaseDB(false);
    }).join();
    const auto [first, second] = cache.FirstColumns(connection, {"SELECT ID FROM Files ORDER BY ID DESC", {}}, all);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*second, before) << "the snapshot's, not the file's latest";
    cache.EndRead(connection);
    const auto [latest, moved] = cache.FirstColumns(connection, {"SELECT ID FROM Files ORDER BY ID DESC", {}}, all);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, expected(all));
    EXPECT_EQ(moved->size() + 1, before.size());
}

namespace {

long long MapLimit(CDB* db) {
    tsm::db::Statement limit(db->GetConnection(), "PRAGMA mmap_size");
    return limit.StepRow() ? limit.Int64(0) : -1;
}

}  // namespace

// The threads that answer renderers read the file through a map; a library thread
// that takes a connection one of them parked reads through its page cache, and a
// parked connection whose map was dropped maps the file again when next used.
TEST_F(DBBrowseCacheTest, OnlyTheThreadsThatAnswerRenderersMapTheFile) {
    CDB::SetMapQuietTime(0);  // the library is written below; here it counts as quiet
    AddMedia(MediaFile(kMusic, "First"));
    EXPECT_EQ(MapLimit(db), 0) << "a library thread";
    long long mapped = -1, unmapped = -1;
    const auto onNewThread = [](const std::function<void()>& work) { std::thread(work).join(); };
    onNewThread([&] {
        CDB::MapFileOnThisThread();
        mapped = MapLimit(CDB::GetDB(true));
    });
    EXPECT_GT(mapped, 0);
    onNewThread([&] { unmapped = MapLimit(CDB::GetDB(true)); });
    EXPECT_EQ(unmapped, 0) << "the parked connection, taken by a library thread";

    // Run on a thread that answers renderers: its connection's map and what it reads.
    Titles_t titles;
    const auto serve = [&titles](long long& limit) {
        CDB::MapFileOnThisThread();
        CDB* served = CDB::GetDB(true);
        limit = MapLimit(served);
        titles.clear();
        tsm::db::Statement read(served->GetConnection(), "SELECT Title FROM Files ORDER BY Title");
        while (read.StepRow()) titles.push_back(read.Text(0));
    };
    onNewThread([&] {
        CDB::MapFileOnThisThread();
        CDB::GetDB(true);
    });
    CDB::CloseParkedConnections(1);  // the survivor drops its map
    AddMedia(MediaFile(kMusic, "Second"));
    onNewThread([&] { serve(mapped); });
    EXPECT_GT(mapped, 0);
    EXPECT_EQ(titles, (Titles_t{"First", "Second"}));

    // While the library is being written they read through their page caches, and
    // map again once it is quiet.
    CDB::SetMapQuietTime(60 * 1000);
    AddMedia(MediaFile(kMusic, "Third"));
    long long written = -1, quiet = -1;
    onNewThread([&] {
        serve(written);
        CDB::SetMapQuietTime(0);
        quiet = MapLimit(CDB::GetDB(true));
    });
    CDB::SetMapQuietTime(2000);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(titles, (Titles_t{"First", "Second", "Third"}));
    EXPECT_GT(quiet, 0);
}

namespace {

// The library's listing of all music, as browse reads and keeps it.
const char* const kAllMusicIds =
    "SELECT Files.ID FROM Files WHERE Files.Type=10 AND Files.Parental<=?2 ORDER BY lower(SortTitle) COLLATE "
    "DBNaturalSort ASC";

void OnOtherConnection(const std::string& sql) {
    std::thread([&sql] {
        CDB* other = CDB::GetDB(true);
        EXPECT_EQ(sqlite3_exec(other->GetConnection(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        CDB::ReleaseDB(false);
    }).join();
}

}  // namespace

// A commit drops the listings that read what it changed, and only those: a scan
// writes analysis results of files many times a second, and renderers page on
// through large containers meanwhile.
TEST_F(DBBrowseCacheTest, ACommitDropsTheListingsThatReadWhatItChanged) {
    tsm::db::BrowseCache& cache = tsm::db::BrowseCache::Instance();
    const CDBDevice& renderer = Device(2);
    const auto music = [&] {
        CDBItemFolderList folders;
        CDBItemFileList files;
        unsigned total = 0;
        std::string containerClass;
        db->GetItems("4", folders, files, total, 0, 0, &renderer, containerClass, "");
        EXPECT_EQ(total, files.size());
        return Titles(files);
    };
    const auto kept = [&] { return cache.FirstColumn(db->GetConnection(), kAllMusicIds, {{2, 2}}); };
    // A result combined of others is kept as long as they are.
    int combined = 0;
    const auto combine = [&] {
        return cache.Combined(db->GetConnection(), "all music", {}, [&] {
            ++combined;
            return kept();
        });
    };
    // A listing by an analysis result: the same commits drop it but the first.
    const auto byDuration = [&] {
        return cache.FirstColumn(db->GetConnection(), "SELECT ID FROM Files ORDER BY Duration", {});
    };
    const std::string insert =
        "INSERT INTO Files (Type, Path, Title, SortTitle, Parental) VALUES(10, '/srv/media/new.mp3', 'Delta', "
        "'Delta', 0)";
    const std::string retitle = "UPDATE Files SET SortTitle='Zulu' WHERE Title='Alpha'";
    struct Case {
        const char* name;
        std::string sql;
        bool ours;  // else a plain connection of another program, without the triggers
        bool dropped;
        bool byDurationDropped;
        Titles_t titles;
    };
    // clang-format off
    const Case cases[] = {
        {"an analysis result", "UPDATE Files SET Duration=61000, Bitrate=320000 WHERE Title='Bravo'", true,
         false, true, {"Alpha", "Bravo", "Charlie"}},
        {"streams analysed", "UPDATE FileStreams SET Width=Width+1", true, false, false, {"Alpha", "Bravo", "Charlie"}},
        {"a listing change rolled back", "BEGIN; " + retitle + "; ROLLBACK", true, false, false,
         {"Alpha", "Bravo", "Charlie"}},
        {"a retitle", retitle, true, true, true, {"Bravo", "Charlie", "Alpha"}},
        {"a parental level", "UPDATE Files SET Parental=5 WHERE Title='Charlie'", true, true, true, {"Bravo", "Alpha"}},
        {"a member added", insert, true, true, true, {"Bravo", "Delta", "Alpha"}},
        {"a member removed", "DELETE FROM Files WHERE Title='Bravo'", true, true, true, {"Delta", "Alpha"}},
        {"a neutral change of another program", "UPDATE Files SET Duration=1 WHERE Title='Delta'", false, true, true,
         {"Delta", "Alpha"}},
    };
    // clang-format on
    for (const char* title : {"Alpha", "Bravo", "Charlie"}) AddMedia(MediaFile(kMusic, title));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(music().empty());
        const auto before = kept();
        ASSERT_TRUE(before);
        ASSERT_EQ(kept(), before) << "kept while nothing was committed";
        const auto ordered = byDuration();
        combine();
        const int computed = combined;
        if (c.ours) {
            OnOtherConnection(c.sql);
        } else {
            InAnotherProgram(c.sql);
        }
        EXPECT_EQ(kept() != before, c.dropped);
        EXPECT_EQ(byDuration() != ordered, c.byDurationDropped);
        combine();
        EXPECT_EQ(combined != computed, c.dropped);
        EXPECT_EQ(music(), c.titles);
    }
}

// A dynamic playlist's listing is its criteria's query: new criteria list anew.
TEST_F(DBBrowseCacheTest, NewCriteriaListTheirOwnFiles) {
    AddMedia(MediaFile(kMusic, "Song"));
    AddMedia(MediaFile(kVideo, "Film"));
    const long long playlist = AddPlaylist("Music", CriteriaOf(Criterion(1, 1, kMusic)));
    const auto children = [&] {
        CDBItemFolderList folders;
        CDBItemFileList files;
        unsigned total = 0;
        db->GetItemChildren(playlist, folders, files, total, 0, 0, nullptr);
        return Titles(files);
    };
    EXPECT_EQ(children(), Titles_t{"Song"});
    OnOtherConnection("UPDATE Criteria SET Value=" + std::to_string(kVideo) +
                      " WHERE FolderID=" + std::to_string(playlist));
    EXPECT_EQ(children(), Titles_t{"Film"});
}

// What a statement reads is taken from its text: the columns it names, the columns
// of the indexes whose order it may come in (unless it only counts), and for "*" the
// rows' ids.
TEST_F(DBBrowseCacheTest, AStatementIsKeptThroughCommitsOfWhatItDoesNotRead) {
    tsm::db::BrowseCache& cache = tsm::db::BrowseCache::Instance();
    for (const char* title : {"Alpha", "Bravo"}) AddMedia(MediaFile(kMusic, title));
    const std::string duration = "UPDATE Files SET Duration=coalesce(Duration, 0)+1";
    const std::string title = "UPDATE Files SET SortTitle=SortTitle||'x'";
    const std::string path = "UPDATE Files SET Path=Path||'x'";
    struct Case {
        std::string sql;
        std::string commit;
        bool kept;
    };
    const Case cases[] = {
        {"SELECT COUNT(*) FROM Files WHERE Type=10", duration, true},
        {"SELECT COUNT(ID) FROM (SELECT * FROM Files WHERE Type=10)", duration, true},
        // A count is the same in any order: the sort title its index holds is not read.
        {"SELECT COUNT(*) FROM Files WHERE Type=10", title, true},
        {"SELECT COUNT(*) FROM Files WHERE ID IN (SELECT ID FROM Files WHERE Type=10)", title, true},
        {"SELECT COUNT(*) FROM Files WHERE SortTitle>'B'", title, false},
        // Unless some rows are taken by their order: a limit, a bare column, a
        // value of a nested statement, a compound.
        {"SELECT COUNT(*) FROM Files WHERE ID IN (SELECT ID FROM Files LIMIT 1)", title, false},
        {"SELECT COUNT(*), Path FROM Files", title, false},
        {"SELECT COUNT(*) FROM Files WHERE ID=(SELECT ID FROM Files)", title, false},
        {"SELECT COUNT(*) FROM Files UNION ALL SELECT ID FROM Files", title, false},
        {"SELECT ID FROM Files INDEXED BY Files5v1s", duration, true},
        {"SELECT ID FROM Files INDEXED BY Files5v1s", title, false},
        {"SELECT ID FROM Files", duration, true},
        {"SELECT ID FROM Files", path, false},  // a walk of the path index is in path order
        {"SELECT ID FROM Files ORDER BY Duration", duration, false},
        {"SELECT ID FROM Files WHERE Title>'Duration'", duration, true},
        {"SELECT TotalMusic FROM Totals", "", false},  // a table the triggers do not watch
        {"SELECT A.ID FROM Files A NATURAL JOIN Files B", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql + " / " + c.commit);
        const auto before = cache.FirstColumn(Connection(), c.sql, {});
        ASSERT_TRUE(before);
        if (!c.commit.empty()) OnOtherConnection(c.commit);
        EXPECT_EQ(cache.FirstColumn(Connection(), c.sql, {}) == before, c.kept);
    }
}

// A large listing is kept for later pages: without the room it grew into.
TEST_F(DBBrowseCacheTest, AColumnKeepsNoRoomItDoesNotUse) {
    const auto column = tsm::db::BrowseCache::Instance().FirstColumn(
        Connection(), "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<10000) SELECT x FROM n",
        {});
    ASSERT_TRUE(column);
    ASSERT_EQ(column->size(), 10000u);
    EXPECT_LE(column->capacity(), 10000u + 10000u / 8);
}

namespace {

// A listing as the cache keeps it and as reading it whole gives it.
struct KeptListing {
    const char* name;
    std::string kept;
    std::string whole;
    tsm::db::BrowseCache::Params params;
};

std::vector<long long> ReadWhole(sqlite3* db, const KeptListing& listing) {
    std::vector<long long> ids;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, listing.whole.c_str(), -1, &statement, nullptr), SQLITE_OK) << listing.whole;
    for (const auto& [index, value] : listing.params) sqlite3_bind_int64(statement, index, value);
    while (sqlite3_step(statement) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return ids;
}

}  // namespace

// A listing in title order, or of a folder's links, is brought up to date with the
// few files a commit of the library's own connections changed, and is then what
// reading it whole gives: ties of the natural order included (the index breaks
// them by level, title bytes and id). Commits of more files, or of another
// program, have it read again.
TEST_F(DBBrowseCacheTest, ListingsFollowTheFilesACommitChanged) {
    tsm::db::BrowseCache& cache = tsm::db::BrowseCache::Instance();
    const long long folder = AddDiskFolder("Disk", db->GetFolderIDBySubtype(3));
    const char* const titles[] = {"Echo", "echo", "ECHO", "Track 2", "Track 10", "Alpha", "Zulu", "Mike"};
    std::vector<long long> ids;
    for (int i = 0; i < 24; ++i) {
        ids.push_back(AddMedia(MediaFile(i % 6 == 5 ? kVideo : kMusic, titles[i % 8], i % 4)));
        if (i % 2 == 0) Link(ids.back(), folder);
    }
    const long long playlist = AddPlaylist("Music", CriteriaOf(Criterion(1, 1, kMusic)));
    std::string criteria = LoadFolder(playlist)->SelectSQL[0];
    const std::string all = "SELECT * FROM Files";
    ASSERT_EQ(criteria.compare(0, all.size(), all), 0) << criteria;
    criteria.replace(0, all.size(), "SELECT Files.ID FROM Files");
    const std::string allMusic =
        "SELECT Files.ID FROM Files WHERE Files.Type=10 ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC";
    const std::string library = "FROM Files INDEXED BY Files5v1s WHERE Parental<=?2 OR Parental IS NULL";
    const KeptListing listings[] = {
        {"all music", allMusic, allMusic, {}},
        {"all music to level 2", kAllMusicIds, kAllMusicIds, {{2, 2}}},
        {"the library to level 2", "SELECT tsm_ids(?99, ID) " + library, "SELECT ID " + library, {{2, 2}}},
        {"a playlist of music", criteria, criteria, {}},
        {"the folder's links",
         tsm::db::ListingPatch::kFolderLinks,
         "SELECT FileID FROM FilesToFolders INDEXED BY FilesToFolders3 WHERE FolderID=?1",
         {{1, folder}}},
    };
    const auto id = [&](int i) { return std::to_string(ids[static_cast<size_t>(i)]); };
    const std::string inFolder = std::to_string(folder);
    struct Case {
        const char* name;
        std::vector<std::string> commits;
        bool ours;
        size_t patches;  // the title orders are the first four listings
    };
    // clang-format off
    const Case cases[] = {
        {"a retitle across the order", {"UPDATE Files SET Title='Bravo', SortTitle='Bravo' WHERE ID=" + id(6)}, true, 4},
        {"a retitle into ties", {"UPDATE Files SET SortTitle='eCHO' WHERE ID=" + id(13)}, true, 4},
        {"numbers in a title", {"UPDATE Files SET SortTitle='Track 3' WHERE ID=" + id(0)}, true, 4},
        {"no title", {"UPDATE Files SET SortTitle=NULL WHERE ID=" + id(7)}, true, 4},
        {"a file added", {"INSERT INTO Files (Type, Path, Title, SortTitle, Parental) VALUES(10, '/srv/media/new.mp3', "
                          "'Echo', 'Echo', 1)"}, true, 4},
        {"a linked file removed", {"DELETE FROM Files WHERE ID=" + id(2)}, true, 5},
        {"a level past the filter", {"UPDATE Files SET Parental=5 WHERE ID=" + id(1)}, true, 4},
        {"music made a video", {"UPDATE Files SET Type=11 WHERE ID=" + id(3)}, true, 4},
        {"two commits before the next page", {"UPDATE Files SET SortTitle='Alpha' WHERE ID=" + id(8),
                                              "UPDATE Files SET Parental=0 WHERE ID=" + id(1)}, true, 4},
        {"a file linked", {"INSERT INTO FilesToFolders VALUES(" + id(1) + ", " + inFolder + ")"}, true, 1},
        {"a link removed", {"DELETE FROM FilesToFolders WHERE FileID=" + id(4) + " AND FolderID=" + inFolder}, true, 1},
        {"more files than a patch takes",
         {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<600) INSERT INTO Files (Type, Path, "
          "Title, SortTitle, Parental) SELECT 10, '/srv/many/'||i, 'Many '||i, 'Many '||i, i%4 FROM n"}, true, 0},
        {"another program", {"UPDATE Files SET SortTitle='Oscar' WHERE ID=" + id(9)}, false, 0},
    };
    // clang-format on
    for (const KeptListing& listing : listings)
        ASSERT_TRUE(cache.FirstColumn(Connection(), listing.kept, listing.params));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned long long patches = cache.Patches();
        for (const std::string& sql : c.commits) {
            if (c.ours)
                OnOtherConnection(sql);
            else
                InAnotherProgram(sql);
        }
        for (const KeptListing& listing : listings) {
            SCOPED_TRACE(listing.name);
            const auto kept = cache.FirstColumn(Connection(), listing.kept, listing.params);
            ASSERT_TRUE(kept);
            EXPECT_EQ(*kept, ReadWhole(Connection(), listing));
        }
        EXPECT_EQ(cache.Patches() - patches, c.patches);
    }
}

// Searches are kept with their values like listings: after every kind of commit a
// search answers what reading it afresh gives, and those that test only the files'
// own rows follow a commit of this process by the files it changed.
TEST_F(DBBrowseCacheTest, SearchesFollowTheFilesACommitChanged) {
    tsm::db::BrowseCache& cache = tsm::db::BrowseCache::Instance();
    const char* const titles[] = {"Echo", "echo 10", "ECHO 9", "Track 2", "Alpha", "100% Echo", "Zulu", "Mike"};
    std::vector<long long> ids;
    for (int i = 0; i < 24; ++i) {
        MediaFile media(i % 6 == 5 ? kVideo : kMusic, titles[i % 8], i % 4);
        if (i % 3 == 0) media.With(4, "Band");
        ids.push_back(AddMedia(media));
    }
    struct Search {
        const char* criteria;
        int level;
        bool patched;  // tests the files' own rows only
    };
    const Search searches[] = {
        {"dc:title contains \"echo\"", 0, true},
        {"dc:title contains \"echo\"", 2, true},
        {"dc:title contains \"0%\"", 0, true},
        {"upnp:class derivedfrom \"object.item.audioItem\" and dc:title startsWith \"track\"", 0, true},
        {"upnp:artist = \"band\" and dc:title doesNotContain \"zulu\"", 0, false},
    };
    std::vector<SearchQuery> queries;
    for (const Search& search : searches) {
        std::string error;
        const auto criteria = SearchCriteriaParser::Parse(search.criteria, error);
        ASSERT_TRUE(criteria) << search.criteria << ": " << error;
        queries.push_back(SearchQuery::Build(*criteria, 0, search.level, ""));
    }
    const auto searched = [&](const SearchQuery& query) {
        CDBItemFileList files;
        unsigned total = 0;
        db->SearchFiles(query, files, total, 0, 0);
        std::vector<long long> found;
        for (const auto& file : files) found.push_back(file->ID);
        EXPECT_EQ(total, found.size());
        return found;
    };
    const auto readAfresh = [&](const SearchQuery& query) {
        tsm::db::Statement statement(Connection(), query.sql.c_str());
        for (size_t i = 0; i < query.values.size(); ++i) {
            const int index = static_cast<int>(i + 1);
            if (query.values[i].isText)
                statement.BindText(index, query.values[i].text);
            else
                statement.BindInt64(index, query.values[i].number);
        }
        std::vector<long long> found;
        while (statement.StepRow()) found.push_back(statement.Int64(0));
        return found;
    };
    const auto id = [&](int i) { return std::to_string(ids[static_cast<size_t>(i)]); };
    struct Case {
        const char* name;
        std::string commit;
        bool ours;
        bool patches;  // the searches of the files' own rows are patched
    };
    // clang-format off
    const Case cases[] = {
        {"a match retitled away", "UPDATE Files SET Title='Bravo', SortTitle='Bravo' WHERE ID=" + id(0), true, true},
        {"a title made a match, in ties", "UPDATE Files SET Title='eCHO 9', SortTitle='eCHO 9' WHERE ID=" + id(6), true,
         true},
        {"a level past the filter", "UPDATE Files SET Parental=5 WHERE ID=" + id(1), true, true},
        {"music made a video", "UPDATE Files SET Type=11 WHERE ID=" + id(3), true, true},
        {"a file added", "INSERT INTO Files (Type, Path, Title, SortTitle, Parental) VALUES(10, '/srv/media/new.mp3', "
                         "'Track 1 echo', 'Track 1 echo', 1)", true, true},
        {"a file removed", "DELETE FROM Files WHERE ID=" + id(2), true, true},
        {"an artist linked", "INSERT INTO MetadataToFiles SELECT DataID, " + id(4) +
                             " FROM MetadataToFiles WHERE FileID=" + id(0), true, false},
        {"another program", "UPDATE Files SET Title='Echo echo', SortTitle='Echo echo' WHERE ID=" + id(7), false,
         false},
    };
    // clang-format on
    for (const SearchQuery& query : queries) ASSERT_EQ(searched(query), readAfresh(query));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned long long patches = cache.Patches();
        if (c.ours)
            OnOtherConnection(c.commit);
        else
            InAnotherProgram(c.commit);
        for (size_t i = 0; i < queries.size(); ++i) {
            SCOPED_TRACE(searches[i].criteria);
            const std::vector<long long> fresh = readAfresh(queries[i]);
            EXPECT_FALSE(fresh.empty());
            EXPECT_EQ(searched(queries[i]), fresh);
        }
        size_t patched = 0;
        for (const Search& search : searches) patched += c.patches && search.patched ? 1 : 0;
        EXPECT_EQ(cache.Patches() - patches, patched);
    }
}
