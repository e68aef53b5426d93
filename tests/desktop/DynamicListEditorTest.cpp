// The criteria editor's rows and its OK, down to the Criteria rows stored and the
// files the stored list then selects, on a library made through the database API.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <sstream>

#include "DesktopTestSupport.h"
#include "FolderDialogsTestSupport.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Dialogs/DlgDynamicList.h"
#include "desktop/Dialogs/DynamicListPresenter.h"
#include "desktop/Dialogs/PlaylistPresenter.h"

namespace {

using namespace tsm::criteria;
using tsm::dialogs::Ask;

// Field codes as the rows and the Type column of Criteria hold them. Expected texts such as "3:a"
// print them too.
constexpr int kListGenre = 3, kListYear = 9, kSize = 11, kTitle = 19;

// Rows from a compact text: "(", ")", "?" (no field), "type", "rating", "month",
// "dur=01:30:00", "genre=Rock" / "genre=" (text "is"), "year=2020" / "year=".
void Fill(CCriteriaRows& rows, const std::vector<std::string>& tokens) {
    while (rows.Count()) rows.Remove(0);
    for (const std::string& token : tokens) {
        // Rows are appended, so row numbers equal token positions. A name that matches no branch,
        // such as "?", leaves its row without a field.
        const int row = rows.Count();
        rows.Insert(row);
        const std::string name = token.substr(0, token.find('='));
        // "dur" and "dur=" both give an empty value here; a value may itself hold "=", since the
        // split is at the first one.
        const std::string value = token.find('=') == std::string::npos ? "" : token.substr(token.find('=') + 1);
        if (name == "(")
            rows.OnFieldChosen(row, kOpenGroup);
        else if (name == ")")
            rows.OnFieldChosen(row, kCloseGroup);
        else if (name == "type")
            rows.OnFieldChosen(row, kTypeField);
        else if (name == "rating")
            rows.OnFieldChosen(row, kRatingField);
        else if (name == "month")
            rows.OnFieldChosen(row, kMonthField);
        else if (name == "dur") {
            rows.OnFieldChosen(row, kDurationField);
            // Without a value the row keeps its starting duration, which counts as filled; an
            // empty text or number does not.
            if (!value.empty()) rows.OnDurationEdited(row, value);
        } else if (name == "genre") {
            rows.OnFieldChosen(row, kListGenre);
            rows.OnTextEdited(row, value);
        } else if (name == "year") {
            rows.OnFieldChosen(row, kListYear);
            rows.OnNumberEdited(row, value);
        }
    }
}

// Prints "field:text" for each row, or the field alone when the text is empty; brackets come out
// as 100 and 101. Numbers, durations, operators and relations do not appear, so equal strings do
// not prove equal rows.
std::string Fields(const CCriteriaRows& rows) {
    std::ostringstream out;
    for (const CriteriaRow& r : rows.Rows()) out << r.field << (r.text.empty() ? "" : ":" + r.text) << " ";
    return out.str();
}

TEST(CriteriaRows, Validation) {
    // The cases fix these rules: each row has a field and a value, brackets balance, a group
    // follows a criterion or stands inside one that has its own, and no more than four groups are
    // open at once.
    struct Case {
        std::vector<std::string> rows;
        bool valid;
        const char* why;
    } cases[] = {
        {{"?"}, false, "a new list's empty row"},
        {{"genre=Rock"}, true, "one filled criterion"},
        {{"(", "genre=Rock", ")"}, false, "a group on the first row"},
        {{"genre=Rock", ")", "(", "year=1"}, false, "\")\" before its \"(\""},
        {{"genre=Rock", "(", "year=1999", ")"}, true, "A ( B )"},
        {{"genre=Rock", "(", "year=1999"}, false, "a group left open"},
        {{"genre="}, false, "an empty text"},
        {{"year="}, false, "an empty number"},
        {{"dur", "type", "rating", "month"}, true, "list and duration values are never empty"},
        {{"genre=a", "(", "(", "year=1", ")", ")"}, false, "\"((\": no criterion for the inner group"},
        {{"genre=a", "(", "year=1", ")", "(", "year=2", ")"}, false, "\")(\""},
        {{"genre=a", "(", "year=1", "(", "year=2", "(", "year=3", "(", "year=4", ")", ")", ")", ")"},
         true,
         "four groups open"},
        {{"genre=a", "(", "year=1", "(", "year=2", "(", "year=3", "(", "year=4", "(", "year=5", ")", ")", ")", ")",
          ")"},
         false,
         "a fifth open group"},
    };
    for (const Case& c : cases) {
        // Each case gets fresh rows, so nothing typed in an earlier one can leak in.
        CCriteriaRows rows;
        Fill(rows, c.rows);
        EXPECT_EQ(rows.Valid(), c.valid) << c.why;
    }
}

TEST(CriteriaRows, RowControlsAndFields) {
    CCriteriaRows rows;
    rows.Insert(0);
    // The last remaining row cannot be taken away, and without a field there is no operator to
    // offer.
    EXPECT_FALSE(rows.StateOf(0).minusEnabled);
    EXPECT_FALSE(rows.StateOf(0).andOrShown);
    EXPECT_FALSE(rows.StateOf(0).operatorShown);

    Fill(rows, {"genre=a", "?", "genre=b", "(", "year=1", ")", "type"});
    // And/or joins a row to what follows on the same level: shown before a group (row 2) and after
    // its ")" (row 5), hidden on "(", on a row without a field, before ")" and on the last row.
    const bool andOr[] = {true, false, true, false, false, true, false};
    for (int row = 0; row < rows.Count(); ++row) {
        EXPECT_EQ(rows.StateOf(row).andOrShown, andOr[row]) << row;
        EXPECT_TRUE(rows.StateOf(row).minusEnabled);
    }

    // "+" of row 1 inserts at 2.
    Fill(rows, {"genre=a", "genre=b", "genre=c"});
    rows.OnPlus(1);
    // The 0 is the inserted row, which has no field yet.
    EXPECT_EQ(Fields(rows), "3:a 3:b 0 3:c ");
    while (rows.Count() < kMaxRows) rows.Insert(0);
    // At kMaxRows "+" goes off on the rows, and removing one row brings it back.
    EXPECT_FALSE(rows.StateOf(0).plusEnabled);
    rows.Remove(0);
    EXPECT_TRUE(rows.StateOf(0).plusEnabled);

    // The order of the codes matters, not just the set: the first operator is the one a newly
    // chosen field starts with, as the last check of the loop shows.
    struct FieldCase {
        int field;
        std::vector<std::int64_t> operators;
        ValueControl value;
        std::vector<std::int64_t> list;
    } fields[] = {
        {kTypeField, {1, 3}, ValueControl::kList, {11, 10, 12}},
        {kListGenre, {2, 4, 8, 7, 9}, ValueControl::kText, {}},
        {kDurationField, {1, 3, 5, 6}, ValueControl::kDuration, {}},
        {kSize, {1, 3, 5, 6}, ValueControl::kNumber, {}},
        {kMonthField, {1, 3, 5, 6}, ValueControl::kList, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {kRatingField, {1, 3, 5, 6}, ValueControl::kList, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const FieldCase& f : fields) {
        CCriteriaRows one;
        one.Insert(0);
        one.OnFieldChosen(0, f.field);
        std::vector<std::int64_t> ops, list;
        for (const Choice& c : OperatorsOf(f.field)) ops.push_back(c.code);
        for (const Choice& c : ValueListOf(f.field)) list.push_back(c.code);
        EXPECT_EQ(ops, f.operators) << f.field;
        EXPECT_EQ(list, f.list) << f.field;
        EXPECT_EQ(one.StateOf(0).value, f.value) << f.field;
        EXPECT_EQ(one.Rows()[0].op, f.operators[0]) << f.field;
    }
    // A text field's "contains" keeps the text edit; values typed stay when the field changes.
    rows.Insert(0);
    rows.OnFieldChosen(0, kListGenre);
    rows.OnTextEdited(0, "Rock");
    // Text and number are kept apart in the row, so switching to a number field and on to another
    // text field brings "Rock" back.
    rows.OnFieldChosen(0, kListYear);
    EXPECT_EQ(rows.StateOf(0).value, ValueControl::kNumber);
    rows.OnFieldChosen(0, kTitle);
    EXPECT_EQ(rows.Rows()[0].text, "Rock");
}

// A stored tree needing more rows than "+" allows loads whole, with "+" off.
TEST(CriteriaRows, LongStoredTreeLoadsWhole) {
    CDBCriteriaList stored;
    // All thirty stand side by side at the top level, so they need no brackets and become exactly
    // thirty rows.
    for (int i = 0; i < 30; ++i) {
        auto node = std::make_unique<CDBCriteria>();
        node->Type = kListGenre;
        node->Operand = 2;
        node->Value = "g" + std::to_string(i);
        stored.push_back(std::move(node));
    }
    CCriteriaRows rows;
    rows.Load(stored);
    EXPECT_EQ(rows.Count(), 30);
    EXPECT_FALSE(rows.StateOf(29).plusEnabled);
    EXPECT_TRUE(rows.Valid());
    // Building gives the thirty top-level criteria back, so nothing is cut on the way out either.
    EXPECT_EQ(rows.Build(1).size(), 30u);
}

class DynamicListEditor : public tsm::test::FolderDialogsFixture {
protected:
    // Reads the list anew from the database, so a test sees what was stored and not what a
    // presenter still holds. The caller owns the result.
    std::unique_ptr<CDBItemFolder> Reload(long long id) {
        std::unique_ptr<CDBItemFolder> folder;
        EXPECT_TRUE(db->GetItemFolder(id, folder, false, nullptr));
        return folder;
    }
    // A new list under the root made through the presenter's OK.
    long long Make(const std::vector<std::string>& tokens, const std::string& title = "List") {
        // The presenter works on this object, and its OK writes the new ID into it; an ID of 0
        // means nothing was stored.
        CDBItemFolder folder;
        folder.ParentID = 1;
        CDynamicListPresenter presenter(&folder, db, &names);
        presenter.OnTitleEdited(title);
        Fill(presenter.Rows(), tokens);
        EXPECT_TRUE(presenter.OnOK(cancel).accepted) << title;
        return folder.ID;
    }
    // Prints one "parent:value" per criterion in ID order. A parent is given as "#" and its
    // position in the output, so the expected text does not depend on real IDs.
    std::string Rows(long long folderID) {
        std::ostringstream out;
        tsm::db::Statement rows(db->GetConnection(),
                                "SELECT ID, ParentID, Type, Value FROM Criteria WHERE FolderID=?1 ORDER BY ID");
        rows.BindInt64(1, folderID);
        std::map<long long, int> index;
        while (rows.StepRow()) {
            // The right side is evaluated first (C++17), so the first ID gets 0. A parent must
            // have a lower ID than its children, or the lookup below would add an entry and shift
            // the numbers.
            index[rows.Int64(0)] = static_cast<int>(index.size());
            const long long parent = rows.Int64(1);
            out << (parent ? "#" + std::to_string(index[parent]) : std::string("top")) << ":" << rows.Text(3) << " ";
        }
        return out.str();
    }
    // Answers any question with Cancel, so an accepted OK did not depend on a confirming answer.
    Ask cancel = [](const TaskDialogContent&) { return TaskDialogContent::kCancel; };
};

TEST_F(DynamicListEditor, NestedGroupsStoreAsATreeAndReopenAsTheSameRows) {
    const std::vector<std::string> tokens = {"genre=A", "(", "genre=B", "(", "genre=C", ")", "genre=D", ")"};
    const long long id = Make(tokens);
    ASSERT_GT(id, 0);
    // A at top; B under A; C under B; D after B, so also under A.
    EXPECT_EQ(Rows(id), "top:A #0:B #1:C #0:D ");
    auto stored = Reload(id);
    ASSERT_EQ(stored->CriteriaList.size(), 1u);
    const CDBCriteria& a = *stored->CriteriaList.front();
    // Child leads into a group and Next to the following criterion on the same level. The ")"
    // after C closes only the inner group, so D follows B.
    ASSERT_TRUE(a.Child && a.Child->Child && a.Child->Next);
    EXPECT_EQ(a.Child->Value, "B");
    EXPECT_EQ(a.Child->Child->Value, "C");
    EXPECT_EQ(a.Child->Next->Value, "D");

    CDynamicListPresenter reopened(stored.get(), db, &names);
    CCriteriaRows expected;
    Fill(expected, tokens);
    // Reopening has to turn the tree back into brackets in the same places.
    EXPECT_EQ(Fields(reopened.Rows()), Fields(expected));

    const long long three = Make({"genre=A", "(", "genre=B", "genre=C", "genre=D", ")"}, "Three");
    CDynamicListPresenter group(Reload(three).get(), db, &names);
    // Three neighbours under one parent share a single pair of brackets instead of getting one
    // each.
    EXPECT_EQ(Fields(group.Rows()), "3:A 100 3:B 3:C 3:D 101 ");
}

TEST_F(DynamicListEditor, ValuesKeepTheirSizeAndOkRewritesTheCriteria) {
    CDBItemFolder folder;
    folder.ParentID = 1;
    CDynamicListPresenter presenter(&folder, db, &names);
    CCriteriaRows& rows = presenter.Rows();
    Fill(rows, {"dur=01:30:00", "genre=x"});
    // Row 1 started as a genre; changing its field must drop the genre criterion, so that the size
    // alone is stored.
    rows.OnFieldChosen(1, kSize);
    rows.OnOperatorChosen(1, 6);
    rows.OnNumberEdited(1, "3221225472");
    // The relation belongs to the upper of the two rows it joins and is stored with that
    // criterion.
    rows.OnRelationChosen(0, kOr);
    ASSERT_TRUE(presenter.OnOK(cancel).accepted);
    // 01:30:00 is 5400 seconds, stored as 5400 * 1000000.
    EXPECT_EQ(Number("SELECT Value FROM Criteria WHERE Type=20 AND FolderID=" + std::to_string(folder.ID)),
              5400000000LL);
    // 3221225472 is 3 * 1024 * 1024 * 1024 and exceeds a signed 32-bit number, so the value has to
    // stay 64 bits wide from the edit to the row.
    EXPECT_EQ(Number("SELECT Value FROM Criteria WHERE Type=11 AND FolderID=" + std::to_string(folder.ID)),
              3221225472LL);
    EXPECT_EQ(Number("SELECT RelationSibling FROM Criteria WHERE Type=20"), kOr);

    // Loaded before the rows are marked, so the presenter cannot know of the mark and write it
    // back.
    auto stored = Reload(folder.ID);
    const std::string ofList = " FROM Criteria WHERE FolderID=" + std::to_string(folder.ID);
    CDynamicListPresenter reopened(stored.get(), db, &names);
    // Marks the stored rows, which OK must replace with the rows it shows.
    ASSERT_EQ(sqlite3_exec(db->GetConnection(),
                           ("UPDATE Criteria SET Folders=7 WHERE FolderID=" + std::to_string(folder.ID)).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Both values return in the form they were typed, not as the stored number.
    EXPECT_EQ(reopened.Rows().Rows()[0].duration, "01:30:00");
    EXPECT_EQ(reopened.Rows().Rows()[1].number, "3221225472");
    ASSERT_TRUE(reopened.OnOK(cancel).accepted);
    EXPECT_EQ(Number("SELECT MAX(Folders)" + ofList), 0) << "the rows are written again";
    // Still two rows: the old ones were replaced and not added to.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Criteria WHERE FolderID=" + std::to_string(folder.ID)), 2);
    // OK writes the rows again even when nothing was edited, yet reports no change.
    EXPECT_FALSE(reopened.Changed());
    EXPECT_FALSE(reopened.RatingChanged());
}

TEST_F(DynamicListEditor, OkRefusals) {
    CDBItemFolder folder;
    folder.ParentID = 1;
    CDynamicListPresenter presenter(&folder, db, &names);
    EXPECT_EQ(presenter.GetView().title, "<Untitled>");
    // A new list holds one row without a field, which is refused before anything is stored.
    EXPECT_EQ(presenter.OnOK(cancel).refusalId, 61680u) << "the empty row";
    Fill(presenter.Rows(), {"genre=Rock"});
    presenter.OnLimitToggled(true);
    // An empty, a zero and a negative limit are all refused once the limit is switched on.
    for (const char* limit : {"", "0", "-3"}) {
        presenter.OnLimitEdited(limit);
        EXPECT_EQ(presenter.OnOK(cancel).refusalId, 61682u) << limit;
    }
    // The limit is still "-3" here, so getting the title's refusal shows that the title is checked
    // first.
    presenter.OnTitleEdited("");
    EXPECT_EQ(presenter.OnOK(cancel).refusalId, 291u);
    // A refused OK leaves no trace: no ID in the object and no row in the table.
    EXPECT_EQ(folder.ID, 0);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE Title='<Untitled>'"), 0);
}

class DynamicListSelection : public DynamicListEditor {
protected:
    // Paths are built from the title, so titles have to differ. Type 11 gets .mkv, any other .mp3;
    // an empty genre adds no metadata at all.
    long long AddFile(int type, const std::string& title, const std::string& genre) {
        CDBItemFile file;
        file.Type = type;
        file.Title = file.SortTitle = file.FileName = title;
        file.Path = "/m/" + title + (type == 11 ? ".mkv" : ".mp3");
        if (!genre.empty()) {
            auto value = std::make_unique<CDBMetadata>();
            value->Data = genre;
            value->DataType = kListGenre;
            file.Genres.push_back(std::move(value));
        }
        return db->AddFile(&file, 1);
    }
    // Joins the titles in the order the list returns them, so sorting can be checked along with
    // the selection.
    std::string Listed(long long folderID) {
        auto folder = Reload(folderID);
        CDBItemFileList files;
        db->GetItemsFiles(folder.get(), files, 0, 100, nullptr);
        std::string titles;
        for (const auto& file : files) titles += file->Title + ";";
        return titles;
    }
};

TEST_F(DynamicListSelection, StoredListsSelectTheirFiles) {
    AddFile(11, "Harbour", "");
    // The songs are added out of alphabetical order, so "Apple Song" coming first later cannot be
    // the order of adding.
    AddFile(10, "Zebra Song", "Don't Stop");
    AddFile(10, "Apple Song", "100% Pure");
    AddFile(10, "Mango Song", "Rock");

    const long long video = Make({"type"}, "Videos");
    // No value was picked for the type, so this also shows that a new type row starts at 11.
    EXPECT_EQ(Listed(video), "Harbour;");
    // Pasted unquoted into the SQL text, this value would end the string early.
    const long long quoted = Make({"genre=Don't Stop"}, "Quoted");
    EXPECT_EQ(Listed(quoted), "Zebra Song;") << "a quote in a value is a character of it";
    CDBItemFolder percent;
    percent.ParentID = 1;
    CDynamicListPresenter contains(&percent, db, &names);
    contains.OnTitleEdited("Percent");
    // As a LIKE wildcard "%" would match all three songs; as a plain character it occurs only in
    // "100% Pure".
    Fill(contains.Rows(), {"genre=%"});
    contains.Rows().OnOperatorChosen(0, 8);
    ASSERT_TRUE(contains.OnOK(cancel).accepted);
    EXPECT_EQ(Listed(percent.ID), "Apple Song;") << "\"%\" matches itself, not every genre";

    CDBItemFolder first;
    first.ParentID = 1;
    CDynamicListPresenter limited(&first, db, &names);
    limited.OnTitleEdited("First");
    Fill(limited.Rows(), {"type"});
    // Type 10 selects the three songs, so the limit and the order below have something to choose
    // from.
    limited.Rows().OnListValueChosen(0, 10);
    limited.OnLimitToggled(true);
    limited.OnLimitEdited("1");
    limited.OnOrderByToggled(true);
    const auto& sortFields = CPlaylistPresenter::SortFields();
    // The presenter takes a position in the sort list and not a field code, so the position is
    // looked up first.
    for (size_t i = 0; i < sortFields.size(); ++i)
        if (sortFields[i].code == kTitle) limited.OnFieldChosen(static_cast<int>(i));
    ASSERT_TRUE(limited.OnOK(cancel).accepted);
    // Packs three columns into one number: limit type 1, limit value 1 and sort field 19 give
    // 1119.
    EXPECT_EQ(Number("SELECT LimitType * 1000 + LimitValue * 100 + SortAttribute FROM Folders WHERE ID=" +
                     std::to_string(first.ID)),
              1000 + 100 + kTitle);
    // The order has to apply before the limit: cutting first would leave "Zebra Song", the first
    // one added.
    EXPECT_EQ(Listed(first.ID), "Apple Song;");
}

// The dialog's rows follow the presenter's: a field chosen shows its controls, "+"
// adds a row below, the label turns valid, and OK stores the list.
TEST_F(DynamicListEditor, DialogRowsDriveTheStoredList) {
    tsm::test::EnsureApplication();
    auto& dialogs = tsm::test::ScriptedDialogService::Install();
    CDBItemFolder folder;
    folder.ParentID = 1;
    CDlgDynamicList dialog(&folder, nullptr, &names);
    // Child controls count as visible only while the dialog itself is shown, and the checks below
    // depend on that.
    dialog.show();
    // Setting the index in code does not send "activated", which Qt keeps for a user's choice, so
    // it is sent by hand. Events are then processed so that the dialog's rows can follow.
    auto choose = [](QComboBox* combo, qlonglong code) {
        const int index = combo->findData(code);
        ASSERT_GE(index, 0) << code;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        QCoreApplication::processEvents();
    };
    ASSERT_EQ(dialog.Rows().size(), 1u);
    EXPECT_TRUE(dialog.CriteriaLabel()->text().contains("Invalid"));
    EXPECT_TRUE(dialog.CriteriaLabel()->text().contains("#AA0000"));
    EXPECT_FALSE(dialog.Rows()[0].minus->isEnabled());
    EXPECT_FALSE(dialog.Rows()[0].op->isVisible());

    choose(dialog.Rows()[0].field, kTypeField);
    EXPECT_TRUE(dialog.Rows()[0].values->isVisible());
    // The two operators of the type field, 1 and 3 in the table of the row test.
    EXPECT_EQ(dialog.Rows()[0].op->count(), 2);
    dialog.Rows()[0].plus->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(dialog.Rows().size(), 2u);
    EXPECT_TRUE(dialog.Rows()[0].andOr->isVisible());
    choose(dialog.Rows()[1].field, kListGenre);
    EXPECT_TRUE(dialog.Rows()[1].text->isVisible());
    EXPECT_TRUE(dialog.CriteriaLabel()->text().contains("Invalid")) << "the genre has no text yet";
    // Here setText is enough: the label below turns valid without a signal sent by hand.
    dialog.Rows()[1].text->setText("Rock");
    // The search is case-sensitive, so "Valid" is not found inside "Invalid"; the two checks are
    // independent.
    EXPECT_TRUE(dialog.CriteriaLabel()->text().contains("Valid"));
    EXPECT_FALSE(dialog.CriteriaLabel()->text().contains("Invalid"));
    dialog.TitleEdit()->setText("Rock videos");
    // setText does not send textEdited, which Qt keeps for typing, so the dialog would not hear of
    // the new title without this.
    emit dialog.TitleEdit()->textEdited(dialog.TitleEdit()->text());
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), CDlgDynamicList::IDOK);
    // OK went through without asking the user anything.
    EXPECT_TRUE(dialogs.asked.empty());
    ASSERT_GT(folder.ID, 0);
    // Both criteria stand at the top level; 11 is the type's starting value, never picked by hand.
    EXPECT_EQ(Rows(folder.ID), "top:11 top:Rock ");
    // This fixture is not the picture box's, so the scripted service is taken out here for the
    // tests that follow.
    CDialogService::Install(nullptr);
}

}  // namespace
