/*
 * Checks that criteria trees become SQL that selects the expected files, and that conditions
 * tested in memory give the same answer. Most tests have Playlist build an unsaved folder, let
 * BuildCriteriaSQL fill its SelectSQL and CountSQL for each parental level, and run those strings
 * against files added to the test database. The strings are only text until Selected or Counted
 * runs them, so files may be added before or after the folder is built. The remaining tests load a
 * stored folder or call CheckFile on single nodes without any SQL.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/Database/Main/DBBrowseTestSupport.h"
#include "core/Database/Main/DBFuncs.h"

using namespace tsm::test;
using tsm::log::Capture;

namespace {

// Operators 1, 3, 5 and 6 are used with Criterion's numeric argument, while 2, 4, 7, 8 and 9 are
// used with its text argument.
constexpr int kIs = 1, kIsText = 2, kIsNot = 3, kIsNotText = 4, kLess = 5, kMore = 6, kStartsWith = 7, kContains = 8,
              kNotStartsWith = 9;
// A relation belongs to the node in front of the join: kOr on the first of two criteria puts OR
// between that node and the next.
constexpr int kAnd = 1, kOr = 2;
// Sort attributes are passed as plain numbers from the same numbering: 7 orders by Rating, just as
// field 7 compares it.
constexpr int kFieldType = 1, kFieldGenre = 3, kFieldArtist = 4, kFieldRating = 7, kFieldParental = 8, kFieldSize = 11,
              kFieldTitle = 19;

class DBCriteriaSQLTest : public BrowseDBTest {
protected:
    // The titles the folder's stored query of that level selects, in its order.
    std::vector<std::string> Selected(CDBItemFolder& folder, int level = 0) {
        // The queries begin with SELECT *, so the title is read by position (column 4, counted
        // from zero) and depends on the column order of Files.
        tsm::db::Statement select(Connection(), folder.SelectSQL[level].c_str());
        EXPECT_TRUE(select.Ok()) << folder.SelectSQL[level];
        std::vector<std::string> titles;
        while (select.StepRow()) titles.push_back(select.Text(4));
        return titles;
    }
    long long Counted(CDBItemFolder& folder, int level = 0) { return Number(folder.CountSQL[level]); }

    // Builds the folder the way a dynamic playlist looks, type 31 and subtype 6. The criteria move
    // into the folder before the SQL is built from them, so a test can still reach the nodes
    // through CriteriaList afterwards. A limit of 0 sets LimitType to 0, meaning no limit.
    std::unique_ptr<CDBItemFolder> Playlist(CDBCriteriaList criteria, int sortAttribute = 19, int limit = 0) {
        auto folder = std::make_unique<CDBItemFolder>();
        folder->Type = 31;
        folder->Subtype = 6;
        folder->SortAttribute = sortAttribute;
        folder->LimitType = limit > 0 ? 1 : 0;
        folder->LimitValue = limit;
        folder->CriteriaList = std::move(criteria);
        CDBFuncs::BuildCriteriaSQL(folder.get(), folder->CriteriaList);
        return folder;
    }
};

TEST_F(DBCriteriaSQLTest, StatementsCarryTheOrderTheLimitAndTheParentalLevelWhereTheyBelong) {
    auto folder =
        Playlist(CriteriaOf(Criterion(kFieldType, kIs, kMusic, "", kOr), Criterion(kFieldRating, kMore, 2)), 7, 100);
    // Level 0 carries no parental condition. The limit of 100 is missing from the select text and
    // shows up only in the count statement below.
    EXPECT_EQ(folder->SelectSQL[0],
              "SELECT * FROM Files  WHERE   ( Files.Type=10 )  OR  ( Files.Rating>2 )   ORDER BY Rating ASC");
    // The user's condition gets its own parentheses because AND binds tighter than OR. Without
    // them the parental test would apply to the rating half alone, and a music file of any level
    // would pass.
    EXPECT_EQ(folder->SelectSQL[3],
              "SELECT * FROM Files  WHERE (  ( Files.Type=10 )  OR  ( Files.Rating>2 ) ) AND (Parental<=3 OR Parental "
              "IS NULL)  ORDER BY Rating ASC");
    // The limit sits inside the subquery, so it caps the rows being counted. On the outer
    // statement it would only limit the single result row and change nothing.
    EXPECT_EQ(folder->CountSQL[3],
              "SELECT COUNT (ID) FROM (SELECT * FROM Files  WHERE (  ( Files.Type=10 )  OR  ( Files.Rating>2 ) ) AND "
              "(Parental<=3 OR Parental IS NULL)   LIMIT 100)");

    // The level applies to the whole condition: a music file of level 5 is kept out at 2.
    AddMedia(MediaFile(kMusic, "Song", 5));
    AddMedia(MediaFile(kVideo, "Rated", 1, 4));
    AddMedia(MediaFile(kVideo, "Plain"));
    // "Song" matches by type and "Rated" by its rating of 4, which is above 2; "Plain" meets
    // neither half. Ascending rating puts the unrated song first.
    EXPECT_EQ(Selected(*folder, 0), (std::vector<std::string>{"Song", "Rated"}));
    EXPECT_EQ(Selected(*folder, 2), std::vector<std::string>{"Rated"});
    EXPECT_EQ(Counted(*folder, 2), 1);
    // Level 7 admits both the file of level 5 and the one of level 1.
    EXPECT_EQ(Counted(*folder, 7), 2);
}

TEST_F(DBCriteriaSQLTest, GroupsAndChainsKeepTheirRelationsAndParentheses) {
    // Type is music AND (Title starts with "a" OR Title starts with "b").
    auto node = Criterion(kFieldType, kIs, kMusic);
    // RelationChild joins a node to its group as a whole, while the relations inside the group
    // come from the members themselves, here the OR on the first title node.
    node->RelationChild = kAnd;
    node->Child = Criterion(kFieldTitle, kStartsWith, 0, "a", kOr);
    node->Child->Next = Criterion(kFieldTitle, kStartsWith, 0, "b");
    auto folder = Playlist(CriteriaOf(std::move(node)));
    // The column is lowered and compared with a lowered pattern, which is how "Apple" meets 'a%'.
    // The ESCAPE clause lets a value contain % or _ as plain characters.
    EXPECT_NE(folder->SelectSQL[0].find("( Files.Type=10 )  AND ( ( lower(Files.Title) LIKE 'a%' ESCAPE '\\' )  OR  "
                                        "( lower(Files.Title) LIKE 'b%' ESCAPE '\\' )  ) "),
              std::string::npos)
        << folder->SelectSQL[0];
    for (const char* title : {"Apple", "banana", "Cherry"}) AddMedia(MediaFile(kMusic, title));
    // "Avatar" starts with "a" but is a video, so it would slip in if the group's parentheses were
    // lost and the OR reached past the type condition or the AND were dropped.
    AddMedia(MediaFile(kVideo, "Avatar"));
    EXPECT_EQ(Selected(*folder), (std::vector<std::string>{"Apple", "banana"}));
}

// Runs every value with every text operator twice, once as SQL and once through CheckFile, and
// expects the same titles. No expected lists are written down: the two evaluations check each
// other.
TEST_F(DBCriteriaSQLTest, QuotesAndWildcardsInValuesMatchWhatTheInMemoryTestMatches) {
    // The titles come in near pairs that expose a wildcard left active: as a pattern, "100%" would
    // also match "1000 Pure", and "a_b" would also match "axb".
    const char* titles[] = {"Rock 'n' Roll", "rock and roll", "100% Pure", "1000 Pure", "a_b",
                            "axb",           "back\\slash",   "O'Brien",   "Plain",     "'quoted'"};
    std::vector<long long> ids;
    for (const char* title : titles) ids.push_back(AddMedia(MediaFile(kMusic, title)));
    // The values include the empty string, a trailing backslash, which could swallow the escape
    // after it, and quotes, which would end the SQL literal early if they were not doubled.
    const char* values[] = {"rock 'n'", "100%", "a_b", "back\\", "o'brien", "'", "%", "_", "", "x' OR '1'='1"};
    for (int operand : {kIsText, kIsNotText, kStartsWith, kContains, kNotStartsWith}) {
        for (const char* value : values) {
            SCOPED_TRACE(std::to_string(operand) + " [" + value + "]");
            auto folder =
                Playlist(CriteriaOf(Criterion(kFieldType, kIs, kMusic), Criterion(kFieldTitle, operand, 0, value)));
            std::set<std::string> inMemory;
            // Each file is read back from the database, so both evaluations work on the stored
            // title.
            for (long long id : ids) {
                std::unique_ptr<CDBItemFile> file;
                ASSERT_TRUE(db->GetItemFile(id, file));
                std::string description;
                // Only the last criterion, the title one, is tested here. The type criterion needs
                // no test because every file added is music.
                if (folder->CriteriaList.back()->CheckFile(file.get(), description)) inMemory.insert(file->Title);
            }
            const std::vector<std::string> selected = Selected(*folder);
            // Sets are enough because the ten titles are all different and the order is not the
            // subject of this test.
            EXPECT_EQ(std::set<std::string>(selected.begin(), selected.end()), inMemory);
        }
    }
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 10) << "no value changed the library";
}

TEST_F(DBCriteriaSQLTest, MetadataConditionsJoinedByAndFindTheFilesThatMeetBoth) {
    AddMedia(MediaFile(kMusic, "Rock by Queen").With(kGenre, "Rock").With(kArtist, "Queen"));
    AddMedia(MediaFile(kMusic, "Rock by Abba").With(kGenre, "Rock").With(kArtist, "Abba"));
    AddMedia(MediaFile(kMusic, "Pop by Queen").With(kGenre, "Pop").With(kArtist, "Queen"));
    // The file with two genres is the interesting one: it meets "rock" and "pop", yet must be
    // listed once and must fail a negated condition that either genre violates.
    AddMedia(MediaFile(kMusic, "Both by Queen").With(kGenre, "Rock").With(kGenre, "Pop").With(kArtist, "Queen"));
    // A file without genres is in none of the expected lists, not even "not rock": a negated
    // metadata condition still needs at least one value.
    AddMedia(MediaFile(kMusic, "Untagged"));
    struct Case {
        std::string name;
        CDBCriteriaList criteria;
        std::vector<std::string> titles;
    };
    // Expected titles are in ascending title order, because Playlist sorts by attribute 19 unless
    // told otherwise.
    Case cases[] = {
        {"rock and queen",
         CriteriaOf(Criterion(kFieldGenre, kIsText, 0, "rock"), Criterion(kFieldArtist, kIsText, 0, "QUEEN")),
         {"Both by Queen", "Rock by Queen"}},
        {"not rock", CriteriaOf(Criterion(kFieldGenre, kIsNotText, 0, "Rock")), {"Pop by Queen"}},
        {"pop or abba",
         CriteriaOf(Criterion(kFieldGenre, kIsText, 0, "pop", kOr), Criterion(kFieldArtist, kStartsWith, 0, "ab")),
         {"Both by Queen", "Pop by Queen", "Rock by Abba"}},
        {"queen and not starting with p",
         CriteriaOf(Criterion(kFieldArtist, kContains, 0, "uee"), Criterion(kFieldGenre, kNotStartsWith, 0, "P")),
         {"Rock by Queen"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The criteria are moved out of the case, which is why the loop takes the cases by
        // non-const reference.
        auto folder = Playlist(std::move(c.criteria));
        EXPECT_EQ(Selected(*folder), c.titles);
        // Comparing the count as well catches a file counted once per matching metadata row
        // instead of once.
        EXPECT_EQ(Counted(*folder), static_cast<long long>(c.titles.size()));
    }
}

TEST_F(DBCriteriaSQLTest, SortingByWidthJoinsTheStreamsAndListsEachFileOnce) {
    AddMedia(MediaFile(kVideo, "Wide", 0, 0, 1920));
    AddMedia(MediaFile(kVideo, "Narrow", 0, 0, 640));
    AddMedia(MediaFile(kVideo, "Unknown"));
    auto folder = Playlist(CriteriaOf(Criterion(kFieldType, kIs, kVideo)), 12);
    // A LEFT JOIN keeps files that have no matching stream row; an inner join would drop them from
    // the playlist just because it is sorted by width.
    EXPECT_NE(folder->SelectSQL[0].find("LEFT JOIN FileStreams ON FileStreams.FileID=Files.ID"), std::string::npos);
    std::vector<std::string> selected = Selected(*folder);
    // Sorting by title here limits the check to which files are listed and how often, not to their
    // order by width.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::string>{"Narrow", "Unknown", "Wide"}));
    EXPECT_EQ(Counted(*folder), 3);
}

TEST_F(DBCriteriaSQLTest, AnUnknownOperatorGivesAStatementThatDoesNotPrepareAndListsNothing) {
    AddMedia(MediaFile(kMusic, "Song"));
    // Operator 42 is stored like any other number, so the trouble first appears when the statement
    // built from it is prepared.
    const long long id = AddPlaylist("Broken", CriteriaOf(Criterion(kFieldType, 42, kMusic)));
    auto folder = LoadFolder(id);
    ASSERT_TRUE(folder);
    Capture capture;
    CDBItemFileList files;
    // The file query reports a statement that cannot be prepared as zero files, and the count
    // query logs one SEVERE line.
    EXPECT_EQ(db->GetItemsFiles(folder.get(), files, 0, 0, nullptr), 0);
    db->GetItemChildrenCount(folder.get(), static_cast<const CDBDevice*>(nullptr));
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Failed to retrieve count for SQL"), 1);
}

TEST_F(DBCriteriaSQLTest, InMemoryTestOfOneNode) {
    CDBItemFile photo;
    photo.Type = kPhoto;
    std::string description;
    EXPECT_TRUE(Criterion(kFieldType, kIs, kPhoto)->CheckFile(&photo, description));
    EXPECT_EQ(description, " ( Type=12 ) ");
    // CheckFile replaces the description on each call instead of appending to it, and a condition
    // that fails leaves the parentheses empty.
    EXPECT_FALSE(Criterion(kFieldSize, kMore, 0)->CheckFile(&photo, description));
    EXPECT_EQ(description, " (  ) ");
    EXPECT_FALSE(Criterion(kFieldType, kIsText, 0, "12")->CheckFile(&photo, description))
        << "text operator, numeric field";
    photo.Parental = 3;
    EXPECT_TRUE(Criterion(kFieldParental, kLess, 4)->CheckFile(&photo, description));

    CDBItemFile song;
    for (int operand : {kIsNot, kLess, kMore}) {
        // With no genres even "is not 7" is false, matching the SQL side, where an untagged file
        // fails negated conditions.
        EXPECT_FALSE(Criterion(kFieldGenre, operand, 7)->CheckFile(&song, description)) << "no genres";
    }
    // With genres 3 and 9 compared to 7, "less" holds through 3, "more" through 9, and "is not"
    // because neither equals 7.
    for (long long id : {3, 9}) {
        auto genre = std::make_unique<CDBMetadata>();
        genre->ID = id;
        song.Genres.push_back(std::move(genre));
    }
    for (int operand : {kIsNot, kLess, kMore})
        EXPECT_TRUE(Criterion(kFieldGenre, operand, 7)->CheckFile(&song, description));
    // "Is not" needs every genre to differ: 3 differs from 9, but the second genre equals it, so
    // the result is false.
    EXPECT_FALSE(Criterion(kFieldGenre, kIsNot, 9)->CheckFile(&song, description));
    EXPECT_TRUE(Criterion(kFieldGenre, kIs, 9)->CheckFile(&song, description));
    EXPECT_EQ(description, " ( =9 ) ");

    song.DateAdded = tsm::OleDateTime(45000.75);
    // Dates are compared as whole days times 10^12, so 45000.75, which is 18:00 on day 45000,
    // equals day 45000. The product 4.5e16 needs the 64-bit literals.
    EXPECT_TRUE(Criterion(17, kIs, 45000LL * 1000000000000LL)->CheckFile(&song, description));
    EXPECT_TRUE(Criterion(17, kIsNot, 0)->CheckFile(&song, description));
}

}  // namespace

namespace {

TEST_F(DBCriteriaSQLTest, OnlyDynamicPlaylistsGetStoredQueriesWhenTheirCriteriaLoad) {
    // Subtype 1 is the video placeholder, which narrows the title lookups to its own children;
    // "File Types" exists under the other placeholders too.
    const long long videos = db->GetFolderIDBySubtype(1);
    auto playlist = LoadFolder(db->GetFolderIDByTitle("All Video Files", videos));
    auto hierarchy = LoadFolder(db->GetFolderIDByTitle("File Types", videos));
    ASSERT_TRUE(playlist && hierarchy);
    for (int level = 0; level < CDBItemFolder::kParentalLevels; ++level) {
        EXPECT_FALSE(playlist->SelectSQL[level].empty());
        EXPECT_FALSE(playlist->CountSQL[level].empty());
        EXPECT_TRUE(hierarchy->SelectSQL[level].empty());
        EXPECT_TRUE(hierarchy->CountSQL[level].empty());
    }
    // The hierarchy did load its criteria, so its empty statements are not merely the result of
    // having nothing to build from.
    EXPECT_FALSE(hierarchy->CriteriaList.empty());
}

}  // namespace
