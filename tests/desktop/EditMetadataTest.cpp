// Edit Metadata without its window on a library of the test's own: the lists and
// their selections, OK's checks, the rename and the combine with their rows, the
// queued files and the folder updates, and a failure half way that must leave
// every row as it was.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "LibraryFixture.h"
#include "LibraryRows.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "desktop/Dialogs/DynamicCriteriaEditPresenter.h"

namespace {

using tsm::test::Number;
using tsm::test::Text;

// Runs the metadata editor's presenter through the same calls its window would make, then checks
// both the database and what is told to the rest of the program. The fixture links five files to
// three genres, with one file carrying two of them, and hands the presenter a recording queue and
// a recording folder callback. Choices must go in order: type, then value, then title and combine,
// since each earlier one refills what follows. An accepted OK changes the rows and then reports,
// while a refused one must leave rows, queue and folder updates untouched.
constexpr int kEditMetadataGenre = 3;
constexpr int kEditMetadataGenreType = 5;  // its place in the type combo

// Keeps the queued items in call order, duplicates included, so a test can check exactly which
// files are handed on.
class RecordingQueue : public CDBCriteriaQueue {
public:
    void AddItem(long long itemID, int itemType) override { items.emplace_back(itemID, itemType); }
    std::vector<std::pair<long long, int>> items;
};

class EditMetadata : public tsm::test::LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        folder = Folder(30, root, "Music");
        // Rock ends up on a, b and both, Pop on both and d, Jazz on e. The file "both" is the hard
        // case for a combine, as moving its Pop link to Rock would give it Rock twice.
        for (const char* name : {"a", "b", "both", "d", "e"}) files[name] = File(11, folder, name);
        rock = db->SetMetadata(kEditMetadataGenre, "Rock");
        pop = db->SetMetadata(kEditMetadataGenre, "Pop");
        jazz = db->SetMetadata(kEditMetadataGenre, "Jazz");
        // A value of another type, which must stay out of the genre lists: they hold three genres
        // and a placeholder, not four values.
        db->SetMetadata(4, "An Artist");
        for (const char* name : {"a", "b", "both"}) db->AddMetadataToFile(files[name], rock);
        for (const char* name : {"both", "d"}) db->AddMetadataToFile(files[name], pop);
        db->AddMetadataToFile(files["e"], jazz);
    }
    // Builds a fresh presenter whose callbacks write into the fixture's own lists, so records from
    // several presenters in one test add up unless cleared.
    CDynamicCriteriaEditPresenter Presenter() {
        CDynamicCriteriaEditPresenter::AfterCommit after;
        after.updateFolders = [this](const std::string& oldText, const std::string& newText, int type, bool merge) {
            // One line per update: renaming Rock gives "Rock>Classic Rock 3", and folding Pop into
            // it gives "Pop>Rock & Pop 3 merge".
            folderUpdates.push_back(oldText + ">" + newText + " " + std::to_string(type) + (merge ? " merge" : ""));
        };
        after.criteria = &queue;
        return CDynamicCriteriaEditPresenter(*db, after);
    }
    // Every metadata row and link, to compare before and after.
    std::string Rows() {
        // Both queries are ordered, so equal rows always give equal text and a plain string
        // comparison finds a changed, lost or extra row.
        std::string rows;
        tsm::db::Statement values(db->GetConnection(), "SELECT ID, DataType, Data FROM Metadata ORDER BY ID");
        while (values.StepRow()) rows += std::to_string(values.Int64(0)) + values.Text(2) + ";";
        tsm::db::Statement links(db->GetConnection(),
                                 "SELECT DataID, FileID FROM MetadataToFiles ORDER BY DataID, FileID");
        while (links.StepRow()) rows += std::to_string(links.Int64(0)) + "-" + std::to_string(links.Int64(1)) + ";";
        return rows;
    }
    // The position of an exact text, or -1 when it is absent. Tests use the -1 to check that a
    // value is not offered.
    int Index(const CDynamicCriteriaEditPresenter::Entries& entries, const std::string& text) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].first == text) return static_cast<int>(i);
        return -1;
    }
    // Rock chosen, given the title, and Pop to combine with it when asked.
    void ChooseRock(CDynamicCriteriaEditPresenter& edit, const std::string& title, bool combinePop) {
        // The order matters. Choosing the type fills the values, and choosing a value overwrites
        // the title and rebuilds the combine list, so the title and the second value have to come
        // last. Pop is selected even when combining is off, where it must have no effect.
        edit.OnSelchangeType(kEditMetadataGenreType);
        edit.OnSelchangeValue(Index(edit.Values(), "Rock"));
        edit.OnChangeTitle(title);
        edit.OnCombineClicked(combinePop);
        edit.OnSelchangeCombine(Index(edit.CombineValues(), "Pop"));
    }
    // Returns the number of links and not just whether one exists, so a doubled link shows up as
    // 2.
    long long Links(long long dataID, long long fileID) {
        return Number(db->GetConnection(), "SELECT COUNT(*) FROM MetadataToFiles WHERE DataID=" +
                                               std::to_string(dataID) + " AND FileID=" + std::to_string(fileID));
    }

    long long folder = 0, rock = 0, pop = 0, jazz = 0;
    std::map<std::string, long long> files;
    RecordingQueue queue;
    std::vector<std::string> folderUpdates;
};

TEST_F(EditMetadata, ListsFollowTheTypeAndTheChosenValue) {
    CDynamicCriteriaEditPresenter edit = Presenter();
    EXPECT_EQ(edit.Types().size(), 7u);
    // The combo position and the stored type differ: entry 5 of the combo stands for type 3.
    // OnSelchangeType takes the position, SetMetadata the type.
    EXPECT_EQ(edit.Types()[kEditMetadataGenreType].second, kEditMetadataGenre);
    EXPECT_TRUE(edit.Values().empty()) << "nothing before a type is chosen";
    EXPECT_FALSE(edit.ValueEnabled());

    edit.OnSelchangeType(kEditMetadataGenreType);
    EXPECT_TRUE(edit.ValueEnabled());
    // Jazz, Pop and Rock plus the placeholder, which has ID 0 and stays at index 0 as the "nothing
    // chosen" entry.
    ASSERT_EQ(edit.Values().size(), 4u);
    EXPECT_EQ(edit.Values()[0], (std::pair<std::string, long long>{"<select metadata>", 0}));
    EXPECT_EQ(edit.Values()[1].first, "Jazz") << "the library's natural order";
    EXPECT_EQ(edit.ValueIndex(), 0);
    EXPECT_EQ(edit.ChosenID(), 0);
    EXPECT_EQ(edit.CombineValues().size(), 4u) << "no value chosen: every value may be combined";

    edit.OnSelchangeValue(Index(edit.Values(), "Rock"));
    EXPECT_EQ(edit.ChosenID(), rock);
    EXPECT_EQ(edit.Title(), "Rock");
    EXPECT_EQ(Index(edit.CombineValues(), "Rock"), -1) << "never offered to combine with itself";
    // The placeholder, Jazz and Pop are left once Rock is taken out.
    EXPECT_EQ(edit.CombineValues().size(), 3u);
    // Moves the combine choice off the placeholder, so the later check for index 0 can tell a
    // reset from a choice never made.
    edit.OnSelchangeCombine(Index(edit.CombineValues(), "Pop"));

    // Another value rebuilds the combine list and resets it.
    edit.OnSelchangeValue(Index(edit.Values(), "Pop"));
    EXPECT_EQ(edit.Title(), "Pop");
    EXPECT_EQ(edit.CombineIndex(), 0);
    EXPECT_NE(Index(edit.CombineValues(), "Rock"), -1);
    EXPECT_EQ(Index(edit.CombineValues(), "Pop"), -1);

    // Back to "<select metadata>", then to "<select type>".
    edit.OnSelchangeValue(0);
    EXPECT_EQ(edit.ChosenID(), 0);
    EXPECT_EQ(edit.Title(), "");
    edit.OnSelchangeType(0);
    EXPECT_TRUE(edit.Values().empty());
    EXPECT_TRUE(edit.CombineValues().empty());
}

TEST_F(EditMetadata, OKRefusesWhatIsMissingAndChangesNothing) {
    const std::string before = Rows();
    // Each case stops at one missing input. Both a missing type and a missing value give 306,
    // while an emptied title gives 291.
    struct Case {
        const char* what;
        int type;
        const char* value;  // nullptr: "<select metadata>" stays
        const char* title;  // nullptr: the value's own text
        bool combine;
        unsigned message;
    };
    const Case cases[] = {
        {"no type", 0, nullptr, nullptr, false, 306},
        {"no value", kEditMetadataGenreType, nullptr, nullptr, false, 306},
        {"empty title", kEditMetadataGenreType, "Rock", "", false, 291},
        {"combine without a second value", kEditMetadataGenreType, "Rock", nullptr, true, 310},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDynamicCriteriaEditPresenter edit = Presenter();
        edit.OnSelchangeType(c.type);
        if (c.value) edit.OnSelchangeValue(Index(edit.Values(), c.value));
        if (c.title) edit.OnChangeTitle(c.title);
        // The second value is left unselected on purpose: in the last case combining is on with
        // only the placeholder chosen, which gives 310.
        edit.OnCombineClicked(c.combine);
        const tsm::dialogs::OkResult result = edit.OnOK();
        EXPECT_FALSE(result.accepted);
        EXPECT_EQ(result.refusalId, c.message);
    }
    // Compared once after all the cases, so a change made by any of them would show here.
    EXPECT_EQ(Rows(), before);
    EXPECT_TRUE(folderUpdates.empty());
    EXPECT_TRUE(queue.items.empty());
}

TEST_F(EditMetadata, RenameStoresTheTextAndRenamesItsFolders) {
    for (const std::string title : {"Rock", "Classic Rock"}) {
        SCOPED_TRACE(title);
        // The list belongs to the fixture and is shared by both passes, so the first pass's update
        // would otherwise be counted in the second.
        folderUpdates.clear();
        CDynamicCriteriaEditPresenter edit = Presenter();
        edit.OnSelchangeType(kEditMetadataGenreType);
        edit.OnSelchangeValue(Index(edit.Values(), "Rock"));
        // For "Rock" the title is not touched at all, which covers an OK that keeps the text
        // filled in when the value was chosen.
        if (title != "Rock") edit.OnChangeTitle(title);
        EXPECT_TRUE(edit.OnOK().accepted);
        EXPECT_EQ(db->GetMetadataValue(rock), title);
        // Unchanged, the folders' rename is to their own name.
        EXPECT_EQ(folderUpdates, std::vector<std::string>{"Rock>" + title + " 3"});
        // Puts the old text back under the same ID, because the next pass looks the value up as
        // "Rock".
        db->UpdateMetadataValue(rock, "Rock");
    }
    // The link refers to the value's ID, which a rename keeps, so the file needs no new link.
    EXPECT_EQ(Links(rock, files["a"]), 1);
    EXPECT_TRUE(queue.items.empty()) << "a rename alone queues nothing";
}

TEST_F(EditMetadata, CombineKeepsOneValueWithOneLinkPerFile) {
    CDynamicCriteriaEditPresenter edit = Presenter();
    ChooseRock(edit, "Rock & Pop", true);
    ASSERT_TRUE(edit.OnOK().accepted);

    EXPECT_EQ(db->GetMetadataValue(rock), "Rock & Pop");
    EXPECT_EQ(Number(db->GetConnection(), "SELECT COUNT(*) FROM Metadata WHERE ID=" + std::to_string(pop)), 0);
    // All files of either genre now have exactly one Rock link, including "both", which started
    // with one to each.
    for (const char* name : {"a", "b", "both", "d"}) EXPECT_EQ(Links(rock, files[name]), 1) << name;
    EXPECT_EQ(Links(pop, files["d"]), 0);
    EXPECT_EQ(Links(jazz, files["e"]), 1);
    // Only Pop's files are queued, since their genre is what changed. Files a and b had Rock
    // before and still do. The comparison also fixes the order.
    std::vector<std::pair<long long, int>> queued{{files["both"], 0}, {files["d"], 0}};
    EXPECT_EQ(queue.items, queued) << "the files of the combined value";
    // The merge of Pop's folder is reported before Rock's rename, and both already name the final
    // title.
    EXPECT_EQ(folderUpdates, (std::vector<std::string>{"Pop>Rock & Pop 3 merge", "Rock>Rock & Pop 3"}));
}

TEST_F(EditMetadata, CombineMayTakeTheSecondValuesText) {
    // One value per text of a kind: the second value goes before the rename.
    CDynamicCriteriaEditPresenter edit = Presenter();
    ChooseRock(edit, "Pop", true);
    ASSERT_TRUE(edit.OnOK().accepted);
    // Looking up the text must give Rock's old ID: the first value's row survives and takes over
    // the name, while Pop's own row is gone.
    EXPECT_EQ(db->GetMetadataID(kEditMetadataGenre, "Pop"), rock);
    EXPECT_EQ(Links(rock, files["d"]), 1);
}

TEST_F(EditMetadata, AFailureRollsEverythingBack) {
    struct Case {
        const char* what;
        // The triggers are temporary, so they exist on this connection alone. ABORT undoes just
        // the failing statement and leaves the transaction open, so restoring earlier changes
        // takes a real rollback. The name clash needs no injected fault, and "SELECT 1" merely
        // fills its place.
        const char* injected;  // on this connection only
        const char* title;
        bool combine;
        unsigned message;
    };
    const Case cases[] = {
        {"another genre has the text", "SELECT 1", "Jazz", false, CDynamicCriteriaEditPresenter::kNameTaken},
        {"the links cannot be moved",
         "CREATE TEMP TRIGGER tsm_fail BEFORE UPDATE ON MetadataToFiles BEGIN SELECT RAISE(ABORT, 'injected'); END",
         "Both", true, CDynamicCriteriaEditPresenter::kNotSaved},
        {"the second value cannot be deleted",
         "CREATE TEMP TRIGGER tsm_fail BEFORE DELETE ON Metadata BEGIN SELECT RAISE(ABORT, 'injected'); END", "Both",
         true, CDynamicCriteriaEditPresenter::kNotSaved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case and before the fault is set up, so every case is compared with
        // its own starting rows.
        const std::string before = Rows();
        Sql(c.injected);
        CDynamicCriteriaEditPresenter edit = Presenter();
        ChooseRock(edit, c.title, c.combine);
        const tsm::dialogs::OkResult result = edit.OnOK();
        // Removed right after OK, so the retry below can write. IF EXISTS covers the first case,
        // which creates no trigger.
        Sql("DROP TRIGGER IF EXISTS temp.tsm_fail");
        EXPECT_FALSE(result.accepted);
        EXPECT_EQ(result.refusalId, c.message);
        EXPECT_EQ(Rows(), before);
        EXPECT_TRUE(folderUpdates.empty()) << "nothing follows a rolled-back change";
        EXPECT_TRUE(queue.items.empty());
        // The same OK once the fault is gone goes through: no transaction was left open.
        if (&c == &cases[std::size(cases) - 1]) {
            // Uses the same presenter with its choices still in place. Only the last case may
            // retry, because success removes Pop and renames Rock, which the cases before it still
            // need.
            EXPECT_TRUE(edit.OnOK().accepted);
            EXPECT_EQ(db->GetMetadataValue(rock), c.title);
        }
    }
}

}  // namespace
