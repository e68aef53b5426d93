// A folder that holds most of the library lists its files in title order from the
// library's title order kept to its members; pages and totals must be those of
// sorting the folder's own files.
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/Database/Main/DBBrowseTestSupport.h"
#include "core/Records/NaturalSort.h"

using namespace tsm::test;
using Titles_t = std::vector<std::string>;

namespace {

int Traced(unsigned, void* context, void* statement, void*) {
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql) static_cast<Titles_t*>(context)->push_back(sql);
    sqlite3_free(sql);
    return 0;
}

class DBFolderTitleOrderTest : public BrowseDBTest {
protected:
    // "Big": 1,200 files of two kinds at every level (one without a level), titles
    // in natural order unlike their order of insertion, two subfolders (one for
    // level 5 only), a link to a file that is gone; "Other": 150 files whose
    // titles fall between Big's.
    void SetUp() override {
        BrowseDBTest::SetUp();
        const long long music = db->GetFolderIDBySubtype(3);
        big = AddDiskFolder("Big", music, "/srv/big/");
        other = AddDiskFolder("Other", music, "/srv/other/");
        AddDiskFolder("Sub A", big, "/srv/big/a/");
        const long long hidden = AddDiskFolder("Sub B", big, "/srv/big/b/");
        Run("UPDATE Folders SET Parental=5 WHERE ID=" + std::to_string(hidden));
        std::vector<int> numbers(1200);
        for (int i = 0; i < 1200; ++i) numbers[static_cast<size_t>(i)] = i;
        std::shuffle(numbers.begin(), numbers.end(), std::mt19937(3));
        Run("BEGIN");
        for (const int n : numbers) {
            const std::string title = (n % 7 == 0 ? "track " : "Track ") + std::to_string(n);
            AddMedia(MediaFile(n % 3 == 0 ? kVideo : kMusic, title, n % 6), big);
        }
        for (int n = 0; n < 150; ++n) AddMedia(MediaFile(kMusic, "Track " + std::to_string(n * 8) + "b", 0), other);
        const long long unrated = AddMedia(MediaFile(kMusic, "Track 5a"), big);
        Run("UPDATE Files SET Parental=NULL WHERE ID=" + std::to_string(unrated));
        const long long gone = AddMedia(MediaFile(kMusic, "Gone"), big);
        Run("DELETE FROM Files WHERE ID=" + std::to_string(gone));
        Link(gone, big);
        Run("COMMIT");
    }

    // What sorting the folder's own children gives.
    Titles_t Sorted(int level) {
        const std::string filter = level != 0 ? " AND Parental<=" + std::to_string(level) : "";
        Titles_t titles;
        tsm::db::Statement folders(Connection(),
                                   ("SELECT Title FROM Folders WHERE ParentID=" + std::to_string(big) + filter +
                                    " ORDER BY FolderOrder, lower(SortTitle) COLLATE "
                                    "DBNaturalSort")
                                       .c_str());
        while (folders.StepRow()) titles.push_back(folders.Text(0));
        const std::string files =
            "SELECT Title FROM Files WHERE ID IN (SELECT FileID FROM FilesToFolders WHERE FolderID=" +
            std::to_string(big) + ")" +
            (level != 0 ? " AND (Parental<=" + std::to_string(level) + " OR Parental IS NULL)" : "") +
            " ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC";
        tsm::db::Statement rows(Connection(), files.c_str());
        while (rows.StepRow()) titles.push_back(rows.Text(0));
        return titles;
    }

    long long big = 0, other = 0;
};

TEST_F(DBFolderTitleOrderTest, PagesAndTotalsAreThoseOfSortingTheFolder) {
    for (const int level : {0, 3}) {
        SCOPED_TRACE(level);
        const Titles_t expected = Sorted(level);
        // Level 0 counts every link, the gone file's too, as the folder's count does.
        const unsigned total = static_cast<unsigned>(
            level == 0 ? 2 + Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(big))
                       : expected.size());
        ASSERT_GT(expected.size(), 800u);
        Titles_t traced;
        sqlite3_trace_v2(Connection(), SQLITE_TRACE_STMT, Traced, &traced);
        for (const auto& [start, count] : std::vector<std::pair<unsigned, unsigned>>{
                 {0, 100}, {1, 5}, {500, 100}, {static_cast<unsigned>(expected.size()) - 30, 100}, {0, 0}}) {
            SCOPED_TRACE(std::to_string(start) + "+" + std::to_string(count));
            CDBItemFolderList folders;
            CDBItemFileList files;
            unsigned listedTotal = 0;
            db->GetItemChildren(big, folders, files, listedTotal, start, count, &Device(level));
            Titles_t titles = Titles(folders);
            for (const std::string& title : Titles(files)) titles.push_back(title);
            const size_t end = count == 0 ? expected.size() : std::min(expected.size(), size_t{start} + count);
            EXPECT_EQ(titles, Titles_t(expected.begin() + start, expected.begin() + static_cast<long>(end)));
            EXPECT_EQ(listedTotal, total);
        }
        sqlite3_trace_v2(Connection(), 0, nullptr, nullptr);
        for (const std::string& sql : traced)
            EXPECT_EQ(sql.find("Files.ID IN (SELECT FileID FROM FilesToFolders"), std::string::npos) << sql;
    }
    // A small folder sorts its own files.
    CDBItemFolderList folders;
    CDBItemFileList files;
    unsigned total = 0;
    db->GetItemChildren(other, folders, files, total, 0, 3, nullptr);
    EXPECT_EQ(Titles(files), (Titles_t{"Track 0b", "Track 8b", "Track 16b"}));
    EXPECT_EQ(total, 150u);
}

TEST_F(DBFolderTitleOrderTest, ACommitOfAnotherConnectionIsSeenByTheNextPage) {
    auto page = [&](int level) {
        CDBItemFolderList folders;
        CDBItemFileList files;
        unsigned total = 0;
        db->GetItemChildren(big, folders, files, total, 0, 0, &Device(level));
        Titles_t titles = Titles(folders);
        for (const std::string& title : Titles(files)) titles.push_back(title);
        return titles;
    };
    for (const int level : {0, 3}) page(level);  // cached
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("TesmarinMediaMain.tsm").c_str(), &other), SQLITE_OK);
    sqlite3_create_collation(other, "DBNaturalSort", SQLITE_UTF8, nullptr, DBNaturalSortCollation);
    const std::string change =
        "BEGIN; INSERT INTO Files (Type, Path, Title, SortTitle, Parental) VALUES(10, '/srv/big/new.mp3', 'Track "
        "0a', 'Track 0a', 1); INSERT OR IGNORE INTO FilesToFolders VALUES(last_insert_rowid(), " +
        std::to_string(big) +
        "); UPDATE Files SET Title='Aaa', SortTitle='Aaa' WHERE Title='Track 600'; UPDATE Files SET Parental=5 "
        "WHERE Title='Track 2'; COMMIT";
    EXPECT_EQ(sqlite3_exec(other, change.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
    for (const int level : {0, 3}) {
        SCOPED_TRACE(level);
        const Titles_t titles = page(level);
        EXPECT_EQ(titles, Sorted(level));
        EXPECT_EQ(std::count(titles.begin(), titles.end(), "Track 2"), level == 0 ? 1 : 0);
        EXPECT_EQ(titles[level == 0 ? 2 : 1], "Aaa") << "after the child folders";
    }
}

// The library's title order is gathered by walking the title index with no ORDER BY
// of its own: it must be the order sorting gives, ties (titles equal but for case,
// levels) included, as the sort walks that same index.
TEST_F(DBFolderTitleOrderTest, TheLibrarysTitleOrderIsTheWalkOfItsIndex) {
    int n = 0;
    for (const char* title : {"same", "Same", "SAME", "same", "Same 2", "same 10"})
        for (const char* level : {"4", "0", "2", "NULL"})
            Run(std::string("INSERT INTO Files (Type, Path, Title, SortTitle, Parental) VALUES(10, '/srv/tie/") +
                std::to_string(++n) + "', '" + title + "', '" + title + "', " + level + ")");
    const auto ids = [&](const std::string& sql, int level) {
        std::vector<long long> values;
        tsm::db::Statement statement(Connection(), sql.c_str());
        statement.BindInt64(2, level);
        EXPECT_EQ(statement.AppendFirstColumn(values), SQLITE_DONE) << sql;
        return values;
    };
    for (const int level : {0, 3}) {
        const std::string filter = level != 0 ? " WHERE Parental<=?2 OR Parental IS NULL" : "";
        const std::vector<long long> sorted =
            ids("SELECT ID FROM Files" + filter + " ORDER BY lower(SortTitle) COLLATE DBNaturalSort ASC", level);
        ASSERT_GT(sorted.size(), 800u);
        EXPECT_EQ(ids("SELECT tsm_ids(?99, ID) FROM Files INDEXED BY Files5v1s" + filter, level), sorted) << level;
    }
}

}  // namespace

namespace {

// A folder's members are one range of an index that holds them, whatever the
// statistics say of how the links lie: the plain index on the folder reads every
// link's row besides, and where one folder holds almost every link it is given up
// for a walk of all links, even for an empty folder (a dynamic playlist's).
TEST_F(DBFolderTitleOrderTest, AFolderIsReadAsOneRangeOfItsIndex) {
    Run("ANALYZE");
    const long long playlist = db->GetFolderIDByTitle("All Music Files", db->GetFolderIDBySubtype(3));
    for (const long long folder : {big, other, playlist}) {
        std::string plan;
        tsm::db::Statement explain(
            Connection(), "EXPLAIN QUERY PLAN SELECT tsm_ids(?99, FileID) FROM FilesToFolders WHERE FolderID=?1");
        explain.BindInt64(1, folder);
        while (explain.StepRow()) plan += explain.Text(3) + "; ";
        EXPECT_NE(plan.find("COVERING INDEX FilesToFolders3 (FolderID=?)"), std::string::npos)
            << folder << ": " << plan;
    }
}

}  // namespace
