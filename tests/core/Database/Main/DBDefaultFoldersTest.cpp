/*
 * Compares the folders a new library is created with against a written-out table. Folder and
 * Criteria turn rows of the Folders and Criteria tables into short strings, while Kind, Levels and
 * ExpectedTree produce the expected strings in the same notation, so a change to one side needs
 * the other to follow. The tests go from the whole tree to the per-letter playlists, one folder
 * checked column by column, and creation by number. The last test needs no library and exercises
 * the table of defaults in memory.
 */
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/Database/Main/DBMainTestSupport.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

class DBDefaultFoldersTest : public tsm::test::MainDBTest {
protected:
    // A folder's criteria rows as a tree: "field.operator=value" with "&" (and) or
    // "|" (or) for the sibling relation, "F" for a node that makes folders, and its
    // group in parentheses; text values in quotes.
    std::string Criteria(long long folderID) const {
        struct Row {
            long long id;
            std::string text;
        };
        // Rows are grouped by ParentID, with top-level rows under key 0. ORDER BY ID keeps
        // siblings in the order they were inserted.
        std::map<long long, std::vector<Row>> groups;
        tsm::db::Statement rows(Connection(),
                                "SELECT ID, ParentID, Type, Operand, typeof(Value), Value, RelationSibling, "
                                "RelationChild, Folders FROM Criteria WHERE FolderID=?1 ORDER BY ID");
        rows.BindInt64(1, folderID);
        while (rows.StepRow()) {
            // The quotes depend on the stored type, so a text '7' and a number 7 give different
            // strings.
            std::string value = rows.Text(4) == "text" ? "'" + rows.Text(5) + "'"
                                : rows.IsNull(5)       ? "null"
                                                       : rows.Text(5);
            // For example, an AND condition on field 1, operator 1 and value 11 reads "1.1=11&". A
            // non-zero RelationChild is appended as "c" and its number, so it cannot go unnoticed.
            std::string text = rows.Text(2) + "." + rows.Text(3) + "=" + value + (rows.Int(6) == 2 ? "|" : "&") +
                               (rows.Int(8) ? "F" : "") + (rows.Int(7) ? "c" + rows.Text(7) : "");
            groups[rows.Int64(1)].push_back(Row{rows.Int64(0), text});
        }
        // A std::function is used because the lambda calls itself by name for nested groups.
        std::function<std::string(long long)> render = [&](long long parent) {
            std::string out;
            for (const Row& row : groups[parent]) {
                out += (out.empty() ? "" : ", ") + row.text;
                // count looks for a group without creating one, which indexing the map would do
                // for every leaf row.
                if (groups.count(row.id)) out += "(" + render(row.id) + ")";
            }
            return out;
        };
        return render(0);
    }

    // "type/subtype path sort asc limit/value title"
    std::string Folder(const tsm::db::Statement& row) const {
        // Columns are read by position, so the row must come from SELECT * on Folders. An empty
        // path leaves two spaces in a row, as in the letter playlists.
        return row.Text(1) + "/" + row.Text(2) + " " + row.Text(9) + " " + row.Text(5) +
               (row.Int(6) ? " asc " : " desc ") + row.Text(7) + "/" + row.Text(8) + " " + row.Text(10);
    }
};

std::string Kind(int kind, char relation) { return "1.1=" + std::to_string(kind) + relation; }

// Builds the nested string from the innermost field outwards, which is why the fields are walked
// backwards. Levels(10, {3, 4, 6}) gives "1.1=10&, 3.3=0&F(4.3=0&F(6.3=0&F))": the kind condition
// and the first level are siblings, and each further level is a child of the one before.
std::string Levels(int kind, std::vector<int> fields) {
    std::string levels;
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        std::string level = std::to_string(*it) + ".3=0&F";
        levels = levels.empty() ? level : level + "(" + levels + ")";
    }
    return Kind(kind, '&') + ", " + levels;
}

// Both strings use the notation of the fixture's Folder and Criteria methods; an empty criteria
// string stands for a folder without rows.
struct Expected {
    const char* folder;
    std::string criteria;
};

// The ready-made folders under each media placeholder, in order.
std::map<int, std::vector<Expected>> ExpectedTree() {
    // The extra condition of the top rated folders: field 7 (rating) with operator 6 (more than)
    // and value 0, so unrated files stay out.
    const std::string top = ", 7.6=0&";
    return {
        {1,
         {{"31/6 3 19 asc 0/0 All Video Files", Kind(11, '|')},
          {"31/6 4 17 desc 1/100 Newly Added (100 Files)", Kind(11, '&')},
          {"31/6 5 7 desc 1/100 Top Rated (100 Files)", Kind(11, '&') + top},
          {"31/7 6 19 asc 0/0 File Types", Levels(11, {2})},
          {"31/7 7 19 asc 0/0 Year / Month", Levels(11, {9, 10})},
          {"31/7 8 19 asc 0/0 Genre / Actor", Levels(11, {3, 4})},
          {"31/7 9 19 asc 0/0 Studio / Year", Levels(11, {16, 9})},
          {"31/7 10 19 asc 0/0 Parental Rating", Levels(11, {8})},
          {"31/7 20 19 asc 0/0 Director", Levels(11, {15})},
          {"31/7 21 19 asc 0/0 Actor", Levels(11, {4})},
          {"31/7 22 19 asc 0/0 Series", Levels(11, {6})},
          {"30/0 23 19 asc 0/0 Title", ""}}},
        {2,
         {{"31/6 12 19 asc 0/0 All Photo Files", Kind(12, '|')},
          {"31/6 4 17 desc 1/100 Newly Added (100 Files)", Kind(12, '&')},
          {"31/6 5 7 desc 1/100 Top Rated (100 Files)", Kind(12, '&') + top},
          {"31/7 13 19 asc 0/0 Year / Taken By", Levels(12, {9, 15})},
          {"31/7 7 19 asc 0/0 Year / Month", Levels(12, {9, 10})},
          {"31/7 6 19 asc 0/0 File Types", Levels(12, {2})}}},
        {3,
         {{"31/6 15 19 asc 0/0 All Music Files", Kind(10, '|')},
          {"31/6 4 17 desc 1/100 Newly Added (100 Files)", Kind(10, '&')},
          {"31/6 5 7 desc 1/100 Top Rated (100 Files)", Kind(10, '&') + top},
          {"31/7 16 19 asc 0/0 Genre / Artist / Album", Levels(10, {3, 4, 6})},
          {"31/7 17 19 asc 0/0 Album Artist / Album", Levels(10, {5, 6})},
          {"31/7 18 19 asc 0/0 Year / Genre", Levels(10, {9, 3})},
          {"31/7 6 19 asc 0/0 File Types", Levels(10, {2})},
          {"31/7 19 19 asc 0/0 Artist / Album", Levels(10, {4, 6})},
          {"30/0 23 19 asc 0/0 Title", ""}}},
    };
}

TEST_F(DBDefaultFoldersTest, NewLibraryHoldsTheRootThePlaceholdersAndTheReadyMadeFolders) {
    // The total is 1 root, 3 placeholders, 27 ready-made folders (12 video, 6 photo, 9 music) and
    // 54 letter playlists.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders"), 85);
    tsm::db::Statement root(Connection(), "SELECT * FROM Folders WHERE ParentID=-1");
    ASSERT_TRUE(root.StepRow());
    EXPECT_EQ(root.Int64(0), 1);
    EXPECT_EQ(Folder(root), "30/0 1 19 asc 0/0 My Home Media");
    EXPECT_EQ(root.Text(12),
              "This is the root folder of your hierarchy. This folder itself will not be displayed on "
              "your devices.");

    const char* placeholders[] = {"30/1 2 19 asc 0/0 My Videos", "30/2 11 19 asc 0/0 My Photos",
                                  "30/3 14 19 asc 0/0 My Music"};
    for (const auto& [subtype, expected] : ExpectedTree()) {
        const long long placeholder = db->GetFolderIDBySubtype(subtype);
        tsm::db::Statement self(Connection(), "SELECT * FROM Folders WHERE ID=?1");
        self.BindInt64(1, placeholder);
        ASSERT_TRUE(self.StepRow());
        // Subtypes run from 1 to 3, so subtracting 1 gives the array index.
        EXPECT_EQ(Folder(self), placeholders[subtype - 1]);
        EXPECT_EQ(self.Int64(3), 1);
        EXPECT_EQ(self.Int(4), subtype) << "FolderOrder";

        tsm::db::Statement children(Connection(), "SELECT * FROM Folders WHERE ParentID=?1 ORDER BY ID");
        children.BindInt64(1, placeholder);
        size_t index = 0;
        while (children.StepRow()) {
            // An ASSERT rather than an EXPECT, because a surplus row would otherwise index past
            // the end of the expected list.
            ASSERT_LT(index, expected.size());
            EXPECT_EQ(Folder(children), expected[index].folder);
            EXPECT_EQ(Criteria(children.Int64(0)), expected[index].criteria) << expected[index].folder;
            EXPECT_EQ(children.Int(4), 0) << "FolderOrder";
            // The position is turned into the number of the default folder: videos are 1 to 12,
            // photos 14 to 19 and music 21 to 29. The third photo folder, index 2, is therefore
            // number 16.
            const int number = static_cast<int>(index) + (subtype == 1 ? 1 : subtype == 2 ? 14 : 21);
            EXPECT_EQ(children.Text(12), CDBFuncs::GetDefaultDescription(number));
            ++index;
        }
        // Catches missing folders; the assertion inside the loop only catches surplus ones.
        EXPECT_EQ(index, expected.size());
    }
}

TEST_F(DBDefaultFoldersTest, TitleFoldersHoldOnePlaylistPerLetterAndOneForTheRest) {
    std::list<long long> titleFolders;
    db->GetDefaultFolderIDs(titleFolders, 23);
    ASSERT_EQ(titleFolders.size(), 2u);
    // The video folder is expected first with kind 11, then the music one with kind 10, so the
    // test relies on the order in which the IDs are listed.
    int kind = 11;
    for (long long placeholder : titleFolders) {
        tsm::db::Statement letters(Connection(), "SELECT * FROM Folders WHERE ParentID=?1 ORDER BY ID");
        letters.BindInt64(1, placeholder);
        // Grows by one "does not start with" condition (operator 9) per letter. All are joined by
        // AND, so the last playlist holds only titles that begin with none of A to Z.
        std::string expectedOther = Kind(kind, '&');
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            ASSERT_TRUE(letters.StepRow());
            EXPECT_EQ(Folder(letters), std::string("31/6  19 asc 0/0 ") + letter);
            // Operator 7 is "starts with", so each letter's playlist has exactly two conditions,
            // the kind and the letter.
            EXPECT_EQ(Criteria(letters.Int64(0)), Kind(kind, '&') + ", 19.7='" + letter + "'&");
            expectedOther += std::string(", 19.9='") + letter + "'&";
        }
        ASSERT_TRUE(letters.StepRow());
        EXPECT_EQ(Folder(letters), "31/6  19 asc 0/0 *");
        EXPECT_EQ(Criteria(letters.Int64(0)), expectedOther);
        EXPECT_FALSE(letters.StepRow());
        kind = 10;
    }
    // Two title folders with 26 letters and one "*" each make 54.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ParentID IN (SELECT ID FROM Folders WHERE Path='23')"), 54);
}

TEST_F(DBDefaultFoldersTest, GenreArtistAlbumIsStoredRowByRowAsTheWorkedExample) {
    std::list<long long> ids;
    db->GetDefaultFolderIDs(ids, 16);
    ASSERT_EQ(ids.size(), 1u);
    const long long folder = ids.front();
    tsm::db::Statement row(Connection(), "SELECT * FROM Folders WHERE ID=?1");
    row.BindInt64(1, folder);
    ASSERT_TRUE(row.StepRow());
    EXPECT_EQ(row.Int64(3), db->GetFolderIDBySubtype(3));
    EXPECT_EQ(Folder(row), "31/7 16 19 asc 0/0 Genre / Artist / Album");

    tsm::db::Statement rows(Connection(), "SELECT * FROM Criteria WHERE FolderID=?1 ORDER BY ID");
    rows.BindInt64(1, folder);
    // ParentID (0, or -1 for the row before), Type, Operand, Value, RelationSibling, RelationChild, Folders
    const long long expected[4][7] = {
        {0, 1, 1, 10, 1, 0, 0}, {0, 3, 3, 0, 1, 0, 1}, {-1, 4, 3, 0, 1, 0, 1}, {-1, 6, 3, 0, 1, 0, 1}};
    long long rowIDs[4] = {};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(rows.StepRow());
        rowIDs[i] = rows.Int64(0);
        // A negative entry counts back from the current row: for i = 2 the parent is rowIDs[1], so
        // each level must hang below the level stored just before it.
        const long long parent = expected[i][0] < 0 ? rowIDs[i + expected[i][0]] : 0;
        EXPECT_EQ(rows.Int64(1), folder);
        EXPECT_EQ(rows.Int64(2), parent) << i;
        // The expected columns start two positions later in the table, after ID and FolderID;
        // index 1 (Type) is column 3.
        for (int c = 1; c < 7; ++c) EXPECT_EQ(rows.Int64(c + 2), expected[i][c]) << "row " << i << " column " << c + 2;
        // SQLite hands out NULL as integer 0, so the comparison above cannot tell a stored 0 from
        // a missing value.
        EXPECT_FALSE(rows.IsNull(5));
    }
    EXPECT_FALSE(rows.StepRow());
}

TEST_F(DBDefaultFoldersTest, UnknownNumbersAndRepeatedTitlesCreateNothing) {
    const long long music = db->GetFolderIDBySubtype(3);
    Capture capture;
    // Number 13 lies between the video and the photo folders and has no entry, so creation returns
    // 0 and logs it.
    EXPECT_EQ(db->CreateDefaultFolder(13, music, "x", ""), 0);
    EXPECT_EQ(capture.Count(SEVERE, "Unknown default folder: 13"), 1);

    const long long first = db->CreateDefaultFolder(2, music, "Newest", "");
    const long long second = db->CreateDefaultFolder(2, music, "Newest too", "");
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first) << "nothing checks for an existing folder";
    // The same number may be used repeatedly under one parent; it is the repeated title that makes
    // the insert fail.
    EXPECT_EQ(db->CreateDefaultFolder(2, music, "Newest", ""), 0) << "one title per parent";
    EXPECT_EQ(capture.Count(SEVERE, "Failed to create folder 2 with parent " + std::to_string(music)), 1);
}

TEST(DefaultFolderTableTest, AnswersByNumberAndLogsOnlyForMissingEntries) {
    // No fixture sets up a library here, so the table must be filled before anything is looked up.
    CDBFuncs::InitDefaultFolders();
    Capture capture;
    EXPECT_EQ(CDBFuncs::GetDefaultFolder(14), 14);
    EXPECT_EQ(CDBFuncs::GetDefaultTitle(14), "All Photo Files");
    EXPECT_EQ(CDBFuncs::GetFolderType(21), 10);
    // The result differs between a folder made of metadata levels, 24 (Genre / Artist / Album),
    // and one without them, 29 (Title).
    EXPECT_TRUE(CDBFuncs::GetDefaultFolderMetadata(24));
    EXPECT_FALSE(CDBFuncs::GetDefaultFolderMetadata(29));
    // Empty entries inside the table answer with an empty title or 0 and stay silent. Number 30 is
    // still inside, while 31 is the first one reported as out of bounds.
    EXPECT_EQ(CDBFuncs::GetDefaultTitle(13), "");
    EXPECT_EQ(CDBFuncs::GetDefaultFolder(13), 0);
    EXPECT_EQ(CDBFuncs::GetFolderType(30), 0);
    EXPECT_EQ(capture.Count(SEVERE), 0) << "an empty entry is no missing one";

    EXPECT_EQ(CDBFuncs::GetDefaultTitle(31), "");
    EXPECT_EQ(capture.Count(SEVERE, "Out of bounds: 31"), 1);
    // Releasing the database empties the table too, so even number 4 is out of bounds until it is
    // filled again.
    CDB::ReleaseDB(true);
    EXPECT_FALSE(CDBFuncs::GetDefaultFolderMetadata(4));
    EXPECT_EQ(capture.Count(SEVERE, "Out of bounds: 4"), 1);
    // The table is shared by the whole process, so it is refilled for whatever test runs next.
    CDBFuncs::InitDefaultFolders();
}

}  // namespace
