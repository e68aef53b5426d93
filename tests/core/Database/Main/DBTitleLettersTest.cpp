// The title placeholders' 27 playlists are counted together from the title index;
// each count must be the one the playlist's own stored query gives.
#include <string>
#include <vector>

#include "core/Database/Main/DBBrowseTestSupport.h"
#include "core/Database/Main/TitleLetters.h"

using namespace tsm::test;

namespace {

// Compares two ways of counting the titles under each letter: the numbers the browse call returns
// and the result of each playlist's own stored SQL. The first test fills the library with awkward
// titles and browses both placeholders at several parental levels, expecting equal counts
// throughout. The second checks RowOf, which decides from a playlist's criteria whether it is one
// of the placeholder's playlists. It must reject near misses, because the letter counts would not
// fit them.
class DBTitleLettersTest : public BrowseDBTest {
protected:
    // The count the playlist's own query gives at that level.
    int StoredCount(const CDBItemFolder& folder, int level) {
        // CountSQL holds one query per level, so the level is used as an index and must lie within
        // the array.
        tsm::db::Statement count(Connection(), folder.CountSQL[static_cast<size_t>(level)].c_str());
        EXPECT_TRUE(count.StepRow()) << folder.CountSQL[static_cast<size_t>(level)];
        return count.Int(0);
    }
};

TEST_F(DBTitleLettersTest, EveryLetterCountsWhatItsStoredQueryCounts) {
    // First characters of every kind: both cases, digits, punctuation, characters
    // right beside the letters in ASCII, accented and non-Latin letters, empty.
    const char* const titles[] = {"alpha", "Alpha",   "ALPHA",  "beta",    "Zulu",   "zeta",   "9 Songs",
                                  "@home", "[intro]", "`quote", "{brace}", "~tilde", "_under", "%percent",
                                  "Élan",  "émile",   "Ωmega",  "Ärger",   "日本",   "",       " space",
                                  "Y",     "y",       "mañana", "Ñu"};
    int parental = 0;
    // Each title is added as music and as video with opposite parental values: "alpha" gets 0 and
    // 5, "Alpha" 1 and 4. The value wraps after 5, so letters and levels mix.
    for (const char* title : titles) {
        AddMedia(MediaFile(kMusic, title, parental));
        AddMedia(MediaFile(kVideo, title, 5 - parental));
        parental = (parental + 1) % 6;
    }
    // Titles SQLite holds as other than text, and none.
    const long long blob = AddMedia(MediaFile(kMusic, "blob"));
    const long long blobOther = AddMedia(MediaFile(kMusic, "blob other", 4));
    const long long number = AddMedia(MediaFile(kMusic, "number"));
    const long long none = AddMedia(MediaFile(kMusic, "none", 2));
    const long long nul = AddMedia(MediaFile(kVideo, "nul"));
    // The bytes still spell "bravo", but SQLite treats a BLOB as a different class from text and
    // sorts it after all text, so a range over text titles would miss it.
    Run("UPDATE Files SET Title=CAST('bravo' AS BLOB) WHERE ID=" + std::to_string(blob));
    Run("UPDATE Files SET Title=CAST('#7' AS BLOB) WHERE ID=" + std::to_string(blobOther));
    Run("UPDATE Files SET Title=42 WHERE ID=" + std::to_string(number));
    // In SQL a comparison with NULL is never true, so both ways of counting must agree on whether
    // such a row belongs anywhere.
    Run("UPDATE Files SET Title=NULL, Parental=NULL WHERE ID=" + std::to_string(none));
    // The title is a zero character followed by "a". Code that stops at the zero would take it for
    // an empty title.
    Run("UPDATE Files SET Title=CAST(x'0061' AS TEXT) WHERE ID=" + std::to_string(nul));

    std::vector<long long> placeholders;
    {
        // The enclosing block destroys this statement before the browsing starts.
        tsm::db::Statement find(Connection(), "SELECT ID FROM Folders WHERE Type=30 AND Path='23'");
        while (find.StepRow()) placeholders.push_back(find.Int64(0));
    }
    ASSERT_EQ(placeholders.size(), 2u) << "music and video title placeholders";
    for (const long long placeholder : placeholders) {
        // The parental values stored above run from 0 to 5, so level 7 lies above all of them.
        for (const int level : {0, 1, 3, 7}) {
            SCOPED_TRACE("placeholder " + std::to_string(placeholder) + ", level " + std::to_string(level));
            CDBItemFolderList folders;
            CDBItemFileList files;
            unsigned total = 0;
            db->GetItemChildren(placeholder, folders, files, total, 0, 0, &Device(level));
            // One playlist for each of the 26 letters and one for all other titles.
            ASSERT_EQ(folders.size(), 27u);
            int counted = 0;
            for (const auto& folder : folders) {
                long long kind = 0;
                // Without this check, a playlist that RowOf does not recognise could still show a
                // matching count, and the shared counting would go untested.
                EXPECT_GE(tsm::db::TitleLetters::RowOf(*folder, kind), 0) << folder->Title;
                EXPECT_EQ(folder->ChildFileCount, StoredCount(*folder, level)) << folder->Title;
                counted += folder->ChildFileCount;
            }
            // Guards against a pass in which both ways merely agree on 0 for every letter.
            EXPECT_GT(counted, 0);
        }
    }
}

TEST_F(DBTitleLettersTest, OnlyThePlaceholdersCriteriaAreRecognised) {
    constexpr int kType = 1, kTitle = 19, kRating = 7, kIs = 1, kStarts = 7, kNotStarts = 9, kOr = 2;
    // Builds the criteria of the "others" playlist: one kind and a "does not start with" for each
    // letter. Passing 0 leaves out no letter and gives 27 criteria, while 'Q' gives 26.
    auto everyLetterExcept = [&](char missing) {
        CDBCriteriaList list;
        list.push_back(Criterion(kType, kIs, kMusic));
        for (char c = 'A'; c <= 'Z'; ++c)
            if (c != missing) list.push_back(Criterion(kTitle, kNotStarts, 0, std::string(1, c)));
        return list;
    };
    struct Case {
        const char* name;
        CDBCriteriaList criteria;
        int limit;
        // The row RowOf should return, or -1 when the playlist is not one of the placeholder's.
        // Letters count from A as 0, so K is 10.
        int row;
    };
    std::vector<Case> cases;
    cases.push_back({"letter", CriteriaOf(Criterion(kType, kIs, kVideo), Criterion(kTitle, kStarts, 0, "K")), 0, 10});
    // Neither the letter's case nor the order of the two criteria may matter.
    cases.push_back(
        {"lower-case letter", CriteriaOf(Criterion(kTitle, kStarts, 0, "k"), Criterion(kType, kIs, kMusic)), 0, 10});
    cases.push_back({"others", everyLetterExcept(0), 0, tsm::db::TitleLetters::kOthers});
    // With one letter missing, titles starting with Q would belong to this playlist too, so the
    // count for "others" would be too low.
    cases.push_back({"others but one", everyLetterExcept('Q'), 0, -1});
    // A playlist cut off at 5 entries can hold fewer titles than the letter has.
    cases.push_back(
        {"with a limit", CriteriaOf(Criterion(kType, kIs, kMusic), Criterion(kTitle, kStarts, 0, "K")), 5, -1});
    // Joined by OR, the playlist takes all music plus every title with K, which is not the count
    // of one letter.
    cases.push_back({"joined by OR",
                     CriteriaOf(Criterion(kType, kIs, kMusic, "", kOr), Criterion(kTitle, kStarts, 0, "K")), 0, -1});
    cases.push_back(
        {"two letters", CriteriaOf(Criterion(kType, kIs, kMusic), Criterion(kTitle, kStarts, 0, "Ka")), 0, -1});
    cases.push_back({"a digit", CriteriaOf(Criterion(kType, kIs, kMusic), Criterion(kTitle, kStarts, 0, "1")), 0, -1});
    // The count is kept per kind, and without a type criterion there is none to choose.
    cases.push_back({"no kind", CriteriaOf(Criterion(kTitle, kStarts, 0, "K")), 0, -1});
    cases.push_back(
        {"another condition",
         CriteriaOf(Criterion(kType, kIs, kMusic), Criterion(kTitle, kStarts, 0, "K"), Criterion(kRating, kIs, 3)), 0,
         -1});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The criteria are moved out of the case here, so nothing after this line may use them.
        const long long id = AddPlaylist(c.name, std::move(c.criteria), 19, true, c.limit);
        // Loaded back from the database, so RowOf judges the criteria as they were stored and not
        // the list built above.
        std::unique_ptr<CDBItemFolder> folder = LoadFolder(id);
        long long kind = 0;
        EXPECT_EQ(tsm::db::TitleLetters::RowOf(*folder, kind), c.row);
        // The kind is checked only for recognised playlists. Two cases expect row 10, and the name
        // tells the video one ("letter") from the music one.
        if (c.row >= 0) EXPECT_EQ(kind, c.row == 10 && std::string(c.name) == "letter" ? kVideo : kMusic);
    }
}

}  // namespace
