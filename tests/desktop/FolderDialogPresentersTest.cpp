// The folder dialogs' decisions without widgets: the extension boxes and the
// extension-change comparison, the OK order of the disk folder dialog with the
// record left alone after each refusal, the schedule, the name proposals, the
// update tasks, the playlist's sort order and picture, the combo finders and the
// shared pattern, header and chooser rules.
#include <gtest/gtest.h>

#include <QComboBox>
#include <filesystem>

#include "DesktopTestSupport.h"
#include "FolderDialogsTestSupport.h"
#include "core/Records/DBFuncsExtensions.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/ComboFinder.h"
#include "desktop/Dialogs/DialogHeader.h"
#include "desktop/Dialogs/DiskFolderPresenter.h"
#include "desktop/Dialogs/ExtensionList.h"
#include "desktop/Dialogs/NameCollision.h"
#include "desktop/Dialogs/PatternRule.h"
#include "desktop/Dialogs/PlaylistPresenter.h"
#include "desktop/Dialogs/UpdateFolderPresenter.h"

using namespace tsm::dialogs;
using tsm::test::Snapshot;

namespace {
// These three return references to the shared lists, so a table row can store the address of a
// list, as in &Video(). Returned by value, there would be no lasting object to point at.
const std::string& Video() { return CDBFuncsExtensions::s_VideoExtensions; }
const std::string& Image() { return CDBFuncsExtensions::s_ImageExtensions; }
const std::string& Audio() { return CDBFuncsExtensions::s_AudioExtensions; }

// Answers every question with `answer` and records the main instructions and links.
struct Questions {
    // Starts as Cancel, so a test that expects no question can leave it alone: an unexpected one
    // would stop the OK from being accepted.
    int answer = TaskDialogContent::kCancel;
    std::vector<TaskDialogContent> asked;
    // The returned function holds this object's address, so the object must outlive the call that
    // asks. A temporary, as in OnOK(Questions().Asker()), lives to the end of that full
    // expression, which is long enough.
    Ask Asker() {
        return [this](const TaskDialogContent& spec) {
            asked.push_back(spec);
            return answer;
        };
    }
};
}  // namespace

TEST(ExtensionBoxes, AddRemoveAndKeepTheOrder) {
    struct Case {
        const char* name;
        std::string text;
        // Points at one of the shared lists above, the one belonging to the box that is clicked.
        const std::string* list;
        bool ticked;
        std::string expected;
    } cases[] = {
        {"music appends after the entries present", ".avi;.MKV;", &Audio(), true, ".avi;.MKV;" + Audio()},
        {"unticking video on the default text", Video() + Image() + Audio(), &Video(), false, Image() + Audio()},
        {"a box whose entries are all there", Video() + Image() + Audio(), &Image(), true, Video() + Image() + Audio()},
        {"removal ignores letter case", tsm::str::ToUpperAscii(Image()) + ".xyz", &Image(), false, ".xyz;"},
        {"an empty text gets the whole list", "", &Image(), true, Image()},
    };
    // Entries already in the text keep their place and their letter case, and missing ones go to
    // the end, so ".avi;.MKV;" with music ticked is followed by the audio list. A removal also
    // closes the last entry: ".xyz" comes back as ".xyz;".
    for (const Case& c : cases) EXPECT_EQ(ToggleExtensions(c.text, *c.list, c.ticked), c.expected) << c.name;
}

TEST(ExtensionBoxes, ChangeIsAMultisetComparison) {
    struct Case {
        const char* before;
        const char* after;
        bool same;
    } cases[] = {
        {".avi;.mkv;", ".mkv;.avi;", true},       {".avi;.mkv;", ".AVI;.Mkv;", true},
        {".avi;.mkv;", ".avi;.mkv;.mp4;", false}, {".avi;.mkv;", ".avi;", false},
        {".avi;.mkv;", ".avi;.avi;", false},      {".avi;.mkv;", ".avi;.mkv;.avi;", false},
    };
    // Order and letter case do not count, but the number of times an entry occurs does.
    // ".avi;.mkv;" and ".avi;.avi;" both hold two entries and still differ, and so does a text
    // that merely repeats an entry it already has.
    for (const Case& c : cases)
        EXPECT_EQ(SameExtensionEntries(c.before, c.after), c.same) << c.before << " / " << c.after;
}

class DiskFolderPresenter : public tsm::test::FolderDialogsFixture {
protected:
    // Creates the folder on disk, so that a path built here passes the dialog's check for missing
    // folders. Calling it again with the same name is harmless, because create_directories accepts
    // a folder that exists, and the tests use that to rebuild an expected path.
    std::string Folder(const std::string& name) {
        const std::string path = dir.Path() + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
};

// One presenter goes through all the refusals, so each step keeps the edits of the steps before
// and mends just what was refused last. The snapshot taken at the start shows that these edits
// stay in the presenter until an OK is accepted.
TEST_F(DiskFolderPresenter, OkChecksInOrderLeaveTheRecordAlone) {
    CDBItemFolder folder;
    folder.ParentID = 5;
    // The taken name sits under parent 5, the parent of the new folder, since that is where the
    // collision is looked for. It differs from the title typed below in letter case alone.
    names.Add(5, "Films");
    const std::string before = Snapshot(folder);
    CDiskFolderPresenter presenter(&folder, db, &names);
    EXPECT_EQ(presenter.GetView().extensions, Video() + Image() + Audio());
    Questions questions;

    // The title is still empty, and that is refused before any name is compared. The count of one
    // question further down confirms that nothing was asked here.
    EXPECT_EQ(presenter.OnOK(questions.Asker()).refusalId, 291u);
    EXPECT_EQ(Snapshot(folder), before);

    presenter.OnTitleEdited("films");
    // A cancelled question is neither accepted nor refused with a message: accepted is false and
    // refusalId is 0. A caller has to tell this apart from a refusal that has a text to show.
    OkResult result = presenter.OnOK(questions.Asker());
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(result.refusalId, 0u) << "Cancel on the question keeps the dialog open";
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].mainInstruction, "Folder name already exists!");
    // The proposal is built on the title as typed, "films", not on the stored "Films" it collides
    // with.
    EXPECT_NE(questions.asked[0].buttons.at(0).text.find("\"films (2)\""), std::string::npos);
    EXPECT_EQ(Snapshot(folder), before);

    // 101 is the id of the rename button, so from here on the proposed name is taken.
    questions.answer = 101;
    // The Folder text joins several paths with "|". The first one exists and the second does not,
    // and one missing folder is enough to refuse the whole text.
    const std::string missing = Folder("a") + "|" + dir.Path() + "/gone";
    presenter.OnFolderEdited(missing);
    result = presenter.OnOK(questions.Asker());
    EXPECT_EQ(result.refusalId, 384u);
    EXPECT_EQ(result.content, missing) << "the whole Folder text";
    // The rename is taken into the presenter before the folders are checked. The box therefore
    // shows "films (2)" although this OK was refused, while the record still has its old title.
    EXPECT_EQ(presenter.GetView().title, "films (2)");
    EXPECT_EQ(Snapshot(folder), before);

    // Both folders exist now, so OK gets as far as the schedule: first a ticked schedule without a
    // unit (386), then a unit without a usable number (388), and last the empty extension text
    // (412).
    presenter.OnFolderEdited(Folder("a") + "|" + Folder("b"));
    presenter.OnScheduleToggled(true);
    EXPECT_EQ(presenter.OnOK(questions.Asker()).refusalId, 386u);
    presenter.OnUnitChosen(CDiskFolderPresenter::kHours);
    EXPECT_EQ(presenter.OnOK(questions.Asker()).refusalId, 388u) << "an empty number is 0";
    presenter.OnFrequencyEdited("3");
    presenter.OnExtensionsEdited("");
    EXPECT_EQ(presenter.OnOK(questions.Asker()).refusalId, 412u);
    EXPECT_EQ(Snapshot(folder), before);

    presenter.OnExtensionsEdited(".mkv;");
    presenter.OnConfigureToggled(true);
    // Everything is written together on this one accepted OK. Hours are stored as UpdateType 2
    // with the number 3 beside it, and the sort title follows the renamed title.
    ASSERT_TRUE(presenter.OnOK(questions.Asker()).accepted);
    EXPECT_EQ(folder.Type, 32);
    EXPECT_EQ(folder.Subtype, 4);
    EXPECT_EQ(folder.Title, "films (2)");
    EXPECT_EQ(folder.SortTitle, "films (2)");
    EXPECT_EQ(folder.Path, Folder("a") + "|" + Folder("b"));
    EXPECT_EQ(folder.UpdateType, 2);
    EXPECT_EQ(folder.UpdateFrequency, 3);
    EXPECT_EQ(presenter.ExtensionsText(), ".mkv;");
    EXPECT_TRUE(presenter.ExtensionsChanged());
    EXPECT_TRUE(presenter.Configure());
}

// The check for missing folders lets an empty text through, so a disk folder can be stored without
// a path. The second half checks that a real-time schedule survives the way into the record and
// back into a new presenter.
TEST_F(DiskFolderPresenter, EmptyFolderTextPassesAndRealTimeReopensWithoutANumber) {
    CDBItemFolder folder;
    CDiskFolderPresenter presenter(&folder, db, &names);
    EXPECT_TRUE(presenter.OnFolderChosen("").accepted);
    EXPECT_TRUE(presenter.GetView().title.empty());
    EXPECT_TRUE(presenter.Picture().builtIn);
    presenter.OnTitleEdited("Live");
    presenter.OnScheduleToggled(true);
    // A number is typed before the unit changes to real time, to show that it is dropped: the
    // record gets -1, not 15.
    presenter.OnFrequencyEdited("15");
    presenter.OnUnitChosen(CDiskFolderPresenter::kRealTime);
    EXPECT_TRUE(presenter.GetView().unitEnabled);
    EXPECT_FALSE(presenter.GetView().frequencyEnabled);
    ASSERT_TRUE(presenter.OnOK(Questions().Asker()).accepted);
    EXPECT_EQ(folder.UpdateType, 4);
    EXPECT_EQ(folder.UpdateFrequency, -1);

    // An id other than 0 makes this a stored folder. The kind boxes and the configure box are then
    // disabled and the Folder text becomes read-only, while the schedule is read back from the
    // record: UpdateType 4 as real time, and -1 as an empty number.
    folder.ID = 9;
    CDiskFolderPresenter reopened(&folder, db, &names);
    const CDiskFolderPresenter::View& view = reopened.GetView();
    EXPECT_TRUE(view.scheduled);
    EXPECT_EQ(view.unit, CDiskFolderPresenter::kRealTime);
    EXPECT_EQ(view.frequency, "");
    EXPECT_FALSE(view.frequencyEnabled);
    EXPECT_FALSE(view.kindsEnabled);
    EXPECT_FALSE(view.configureEnabled);
    EXPECT_TRUE(view.folderReadOnly);

    // UpdateType 0 means no schedule, which disables the unit as well. Real time, by contrast,
    // disables the number and leaves the unit enabled.
    folder.UpdateType = 0;
    CDiskFolderPresenter unscheduled(&folder, db, &names);
    EXPECT_FALSE(unscheduled.GetView().unitEnabled);
    EXPECT_FALSE(unscheduled.GetView().frequencyEnabled);
}

TEST_F(DiskFolderPresenter, ProposalsIgnoreCaseAndAnExistingFolderIsNotAsked) {
    names.Add(0, "Films");
    // Occupies the first proposal in another letter case. "films" collides with "Films", "films
    // (2)" collides with "FILMS (2)", and so the title becomes "films (3)".
    names.Add(0, "FILMS (2)");
    CDBItemFolder folder;
    CDiskFolderPresenter presenter(&folder, db, &names);
    presenter.OnTitleEdited("films");
    presenter.OnExtensionsEdited(".mkv;");
    Questions questions;
    questions.answer = 101;
    ASSERT_TRUE(presenter.OnOK(questions.Asker()).accepted);
    EXPECT_EQ(folder.Title, "films (3)");

    CDBItemFolder existing;
    // With an id the folder counts as stored, and retitling it to a name already taken raises no
    // question. The title is kept as typed, without a number.
    existing.ID = 4;
    existing.Title = "Other";
    existing.FileExtensions = ".mkv;";
    CDiskFolderPresenter edit(&existing, db, &names);
    edit.OnTitleEdited("Films");
    // Left at Cancel on purpose: had the question been asked, OK would not have been accepted.
    Questions none;
    ASSERT_TRUE(edit.OnOK(none.Asker()).accepted);
    EXPECT_TRUE(none.asked.empty());
    EXPECT_EQ(existing.Title, "Films");
    EXPECT_TRUE(edit.Changed());
    EXPECT_FALSE(edit.ExtensionsChanged());
}

TEST_F(DiskFolderPresenter, ChooserTrimsTitlesAndRefusesABar) {
    CDBItemFolder folder;
    CDiskFolderPresenter presenter(&folder, db, &names);
    const std::string films = Folder("Films");
    // The trailing slashes go first, and the last part of what remains becomes the title. With
    // them left on, there would be no last part to take a name from.
    EXPECT_TRUE(presenter.OnFolderChosen(films + "///").accepted);
    EXPECT_EQ(presenter.GetView().folder, films);
    EXPECT_EQ(presenter.GetView().title, "Films");
    // The root folder is the exception to the trimming. Cutting all its slashes would leave an
    // empty text, which stands for no folder at all, so one slash is kept.
    EXPECT_EQ(CDiskFolderPresenter::TrimFolder("/"), "/");
    EXPECT_EQ(CDiskFolderPresenter::TrimFolder("///"), "/");

    // "|" separates the paths in the Folder text, so "/media/a|b" would be read back as two
    // folders. Both ways of choosing a folder refuse it, and the text stays as it was.
    OkResult refused = presenter.OnFolderAdded("/media/a|b");
    EXPECT_EQ(refused.refusalId, CDiskFolderPresenter::kBarInPath);
    EXPECT_EQ(presenter.GetView().folder, films);
    EXPECT_EQ(presenter.OnFolderChosen("/x|y").refusalId, CDiskFolderPresenter::kBarInPath);
    EXPECT_NE(CMsg(CDiskFolderPresenter::kBarInPath).Text(), "???");

    EXPECT_TRUE(presenter.GetView().chooserEnabled);
    // An added folder goes behind the first with a "|" between them. The chooser is disabled while
    // the text holds these two paths, and clearing the text enables it again.
    presenter.OnFolderAdded("/media/more");
    EXPECT_EQ(presenter.GetView().folder, films + "|/media/more");
    EXPECT_FALSE(presenter.GetView().chooserEnabled);
    presenter.OnFolderEdited("");
    EXPECT_TRUE(presenter.GetView().chooserEnabled);
}

TEST(UpdateFolderPresenter, DefaultsRulesRefusalAndTheOtherBits) {
    CDBUpdateFolderSettings settings;
    CUpdateFolderPresenter presenter(&settings);
    using P = CUpdateFolderPresenter;
    // Puts both halves of a box's state into one pair, ticked first and enabled second, so that a
    // single comparison checks them together.
    auto state = [&](P::Box box) { return std::make_pair(presenter.State(box).ticked, presenter.State(box).enabled); };
    EXPECT_EQ(state(P::kAddNew), std::make_pair(true, true));
    EXPECT_EQ(state(P::kDeleteMissing), std::make_pair(true, true));
    EXPECT_EQ(state(P::kUpdateExisting), std::make_pair(false, true));
    // The reload box depends on "Update existing", which starts unticked, so it starts disabled.
    EXPECT_EQ(state(P::kReloadThumbnails), std::make_pair(false, false));
    EXPECT_EQ(state(P::kLoadMetadata), std::make_pair(true, true));
    EXPECT_EQ(state(P::kCreateThumbnails), std::make_pair(true, true));
    EXPECT_EQ(state(P::kExternalThumbnails), std::make_pair(false, true));
    EXPECT_EQ(state(P::kSubtitles), std::make_pair(true, true));
    EXPECT_EQ(state(P::kNoEmbeddedMetadata), std::make_pair(false, true));

    // Unticking thumbnails clears both thumbnail boxes; ticking "Update existing"
    // then enables the reload box again, whatever the thumbnail box says.
    presenter.OnBoxClicked(P::kExternalThumbnails, true);
    presenter.OnBoxClicked(P::kCreateThumbnails, false);
    EXPECT_EQ(state(P::kExternalThumbnails), std::make_pair(false, false));
    presenter.OnBoxClicked(P::kUpdateExisting, true);
    EXPECT_EQ(state(P::kReloadThumbnails), std::make_pair(false, true));
    // Ticked first, so that the next line has something to clear. Unticking thumbnails once more
    // then disables the reload box although "Update existing" is still ticked: the last click
    // decides.
    presenter.OnBoxClicked(P::kReloadThumbnails, true);
    presenter.OnBoxClicked(P::kCreateThumbnails, false);
    EXPECT_EQ(state(P::kReloadThumbnails), std::make_pair(false, false));

    const CDBUpdateFolderSettings before = settings;
    presenter.OnBoxClicked(P::kAddNew, false);
    presenter.OnBoxClicked(P::kDeleteMissing, false);
    presenter.OnBoxClicked(P::kUpdateExisting, false);
    // With adding, deleting and updating all unticked the update would have nothing to do, and OK
    // is refused. The thumbnail box was unticked before this, so the comparison of Setting7 would
    // show a record written too early.
    EXPECT_EQ(presenter.OnOK().refusalId, 467u);
    EXPECT_EQ(settings.Setting1, before.Setting1);
    EXPECT_EQ(settings.Setting7, before.Setting7);

    // One of the three tasks is enough for OK to be accepted.
    presenter.OnBoxClicked(P::kAddNew, true);
    ASSERT_TRUE(presenter.OnOK().accepted);
    EXPECT_FALSE(settings.Setting4);
    EXPECT_FALSE(settings.Setting5);
    EXPECT_FALSE(settings.Setting7);
    EXPECT_EQ(settings.Setting9, 2);

    CDBUpdateFolderSettings other;
    CUpdateFolderPresenter noEmbedded(&other);
    noEmbedded.OnBoxClicked(P::kNoEmbeddedMetadata, true);
    ASSERT_TRUE(noEmbedded.OnOK().accepted);
    // Ticking this box adds the bit 0x100 and leaves the 2 that was there: 2 | 0x100 = 0x102.
    EXPECT_EQ(other.Setting9, 0x102);
}

class PlaylistPresenter : public tsm::test::FolderDialogsFixture {};

TEST_F(PlaylistPresenter, OrderByWithoutAFieldAndUnticked) {
    CDBItemFolder folder;
    CPlaylistPresenter presenter(&folder, db, &names);
    EXPECT_EQ(presenter.GetView().title, "<Untitled>");
    EXPECT_FALSE(presenter.GetView().combosEnabled);
    // Ordering is ticked without a field being chosen. OK accepts that and stores -1, which keeps
    // it apart from 0, the value for a playlist that is not ordered.
    presenter.OnOrderByToggled(true);
    EXPECT_TRUE(presenter.GetView().combosEnabled);
    ASSERT_TRUE(presenter.OnOK(Questions().Asker()).accepted);
    EXPECT_EQ(folder.Type, 30);
    EXPECT_EQ(folder.Title, "<Untitled>");
    EXPECT_EQ(folder.SortAttribute, -1);

    folder.ID = 3;
    folder.SortAscending = false;
    // Reads the record back: -1 still means ordered, with no field selected, and a false
    // SortAscending becomes direction 1, the second entry of its combo.
    CPlaylistPresenter reopened(&folder, db, &names);
    EXPECT_TRUE(reopened.GetView().orderBy);
    EXPECT_EQ(reopened.GetView().field, -1);
    EXPECT_EQ(reopened.GetView().direction, 1);
    reopened.OnOrderByToggled(false);
    ASSERT_TRUE(reopened.OnOK(Questions().Asker()).accepted);
    EXPECT_EQ(folder.SortAttribute, 0);
    EXPECT_FALSE(folder.SortAscending) << "unticked keeps the direction";
    // The change from -1 to 0 in the sort attribute counts as a change. The rating is reported
    // separately, and it was not touched.
    EXPECT_TRUE(reopened.Changed());
    EXPECT_FALSE(reopened.RatingChanged());
}

TEST_F(PlaylistPresenter, DescendingRatingAndTheBuiltInPicturePerSubtype) {
    CDBItemFolder folder;
    folder.ID = 1;
    folder.Subtype = 1;
    folder.Title = "My Videos";
    folder.SortAttribute = 19;
    CPlaylistPresenter presenter(&folder, db, &names);
    EXPECT_EQ(presenter.BuiltInPicture(), 139);
    EXPECT_TRUE(presenter.Picture().builtIn);
    const auto& fields = CPlaylistPresenter::SortFields();
    // The view holds a position in the sorted field list, not the stored code 19, so the code has
    // to be looked up through the list. This check must be fatal, because -1 would index outside
    // the list on the next line.
    ASSERT_GE(presenter.GetView().field, 0);
    EXPECT_EQ(fields[presenter.GetView().field].code, 19);
    EXPECT_LT(presenter.GetView().field, static_cast<int>(fields.size()));
    presenter.OnDirectionChosen(1);
    presenter.OnParentalChosen(3);
    ASSERT_TRUE(presenter.OnOK(Questions().Asker()).accepted);
    EXPECT_FALSE(folder.SortAscending);
    EXPECT_EQ(folder.Parental, 3);
    EXPECT_TRUE(presenter.Changed());
    EXPECT_TRUE(presenter.RatingChanged());
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails"), 0) << "the built-in picture is never stored";

    // Subtypes 1, 2 and 3 have pictures of their own. The others tried here, 0 and 7, fall back to
    // 136.
    const std::pair<int, long long> pictures[] = {{1, 139}, {2, 140}, {3, 138}, {0, 136}, {7, 136}};
    for (const auto& [subtype, id] : pictures) EXPECT_EQ(CPlaylistPresenter::BuiltInPictureOf(subtype), id) << subtype;

    // Sorted by text, as the sorted combo shows them.
    for (size_t i = 1; i < fields.size(); ++i)
        EXPECT_LT(tsm::str::CompareNoCase(fields[i - 1].text, fields[i].text), 0);
}

TEST(ComboFinders, FirstOfEqualDataAndMinusOneClears) {
    // A QComboBox is a widget, and Qt needs the application object to exist before the first one
    // is created.
    tsm::test::EnsureApplication();
    EXPECT_EQ(FindItemData({4, 7, 7}, 7), 1);
    EXPECT_EQ(FindItemData({}, 7), -1);
    QComboBox combo;
    EXPECT_EQ(SelectComboItemByData(&combo, 1), -1);
    combo.addItem("a", 5);
    // The low 32 bits of 0x100000007 are 7. The 32-bit search therefore stops at this entry, index
    // 1, while the 64-bit search passes over it and finds the true 7 at index 2.
    combo.addItem("b", QVariant::fromValue<qlonglong>(0x100000007LL));
    combo.addItem("c", 7);
    EXPECT_EQ(SelectComboItemByData(&combo, 7), 1) << "32 bits of the data";
    EXPECT_EQ(SelectComboItemByData64(&combo, 7), 2) << "the whole data";
    // Starts from a valid selection, so that the step to -1 can be seen. Data that is not found
    // gives -1, and setCurrentIndex(-1) leaves the combo without a current entry.
    combo.setCurrentIndex(0);
    combo.setCurrentIndex(SelectComboItemByData(&combo, 42));
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(SharedDialogPieces, PatternHeaderAndCollisionTexts) {
    struct Case {
        const char* pattern;
        const char* text;
        bool passes;
    } cases[] = {
        {"[a-z]{3}", "eng", true},
        {"[a-z]{3}", "engl", false},
        {"[a-z]{3}", "Eng", false},
        {"^(^$|[a-z]{3}[',']{1},?|[a-z]{3}$)+", "eng,ger", true},
        {"^(^$|[a-z]{3}[',']{1},?|[a-z]{3}$)+", "eng,ge", false},
        {"[0-9]+|[0-9]+x", "12x", false},  // the first match is "12": it does not cover the text
        {"(", "x", false},
    };
    // The first match has to cover the whole text: "engl" fails because "eng" leaves an "l" over.
    // In "eng,ger" the repeated group takes "eng," and then "ger" at the end, but "eng,ge" leaves
    // "ge" uncovered. A pattern that does not compile, such as "(", accepts nothing.
    for (const Case& c : cases) EXPECT_EQ(PatternAccepts(c.pattern, c.text), c.passes) << c.pattern << " " << c.text;

    // Both texts hold markup characters of their own. They have to come out escaped, or a folder
    // name could open or close elements of the header, while the header's own bold element must
    // remain.
    const std::string markup = CDialogHeader::Markup("A <b>&", "x</TextBlock>");
    EXPECT_EQ(markup.find("<b>"), std::string::npos);
    EXPECT_NE(markup.find("&lt;b&gt;&amp;"), std::string::npos);
    EXPECT_NE(markup.find("<TextBlock FontWeight='Bold'>"), std::string::npos);

    const TaskDialogContent question = NameCollisionSpec("Films (2)");
    EXPECT_EQ(question.icon, TaskDialogContent::kError);
    ASSERT_EQ(question.buttons.size(), 1u);
    EXPECT_EQ(question.buttons[0].id, 101);
    // The button's text has two lines, the action and then its explanation, and the proposed name
    // appears in the first.
    EXPECT_EQ(question.buttons[0].text,
              "Rename the new folder to \"Films (2)\" and continue\nUpdates the new folder name and saves the "
              "playlist with the new name");
}
