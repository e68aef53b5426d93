// The media list's commands through the main window's router, down to the library
// and queue rows: the three delete dialogs, ranking and MPAA rating (with their
// check marks, the recursive walk and the batches), the reload requests and the
// online queue, burned-in subtitle choices, and moving, copying and renaming files
// on disk from the list.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "LibraryCommandsFixture.h"
#include "ModalScript.h"
#include "core/Records/DBCriteria.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/Profile.h"
#include "desktop/MainFrame/QuickFilterEdit.h"
#include "desktop/Properties/DlgFile.h"
#include "platform/runtime/Log.h"

namespace fs = std::filesystem;

namespace {

using tsm::test::LibraryCommandsFixture;
using tsm::test::ProcessEventsUntil;

// Adds short helpers to the shared fixture: two read the library's rows back through SQL, and one
// makes a file that exists both on disk and in the library, which the tests of disk operations
// need.
class MediaListCommands : public LibraryCommandsFixture {
protected:
    // The titles come back joined by commas in no promised order, so an exact comparison is only
    // dependable for a parent with a single child.
    std::string Folders(long long parent) {
        return Text("SELECT group_concat(Title) FROM Folders WHERE ParentID=" + std::to_string(parent));
    }
    // The id is appended to the end of the statement, so the text passed in has to stop right
    // where the number belongs, as in "WHERE ID=".
    long long Of(const std::string& sql, long long id) { return Number(sql + std::to_string(id)); }
    // A real file on disk, in the library under the folder.
    long long DiskFile(long long folder, const std::string& path) {
        // An output stream does not create directories, so the parent has to exist before the file
        // is opened.
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary and closes at the end of this statement, so the content is on
        // disk before the library gets its row. The path in the content makes each file's bytes
        // differ.
        std::ofstream(path) << "clip " << path;
        CDBItemFile file;
        file.Type = 11;
        file.Path = path;
        // Drops the leading dot, so "a.mkv" gives "mkv". The path must have an extension:
        // substr(1) on an empty string throws.
        file.Extension = fs::path(path).extension().string().substr(1);
        file.Title = file.SortTitle = fs::path(path).stem().string();
        return db->AddFile(&file, folder);
    }
};

TEST_F(MediaListCommands, QuickFilterKeysNeverDeleteItems) {
    const long long shown = Folder(30, root, "Shown");
    const long long clip = File(11, shown, "clip");
    Open(shown);
    // The clip is selected first so that the Delete command can run. Without that, a Delete key
    // that leaked out of the filter would go unnoticed.
    SelectRows({}, {clip});
    ASSERT_TRUE(Enabled(CommandId::kDelete));
    CQuickFilterEdit* filter = frame->QuickFilter();
    // A widget pushed into the toolbar's overflow is hidden and cannot take the keyboard focus, so
    // visibility is awaited before the focus is set.
    ASSERT_TRUE(ProcessEventsUntil([&] { return filter->isVisible(); }, 60000)) << "not in the toolbar's overflow";
    filter->setFocus();
    ASSERT_TRUE(ProcessEventsUntil([&] { return filter->hasFocus(); }, 60000));
    QTest::keyClicks(filter, "jazz");
    QTest::keyClick(filter, Qt::Key_Home);
    // Home has put the cursor before the "j", so the key removes that one letter and "jazz"
    // becomes "azz". This proves that the edit field received the key.
    QTest::keyClick(filter, Qt::Key_Delete);
    EXPECT_EQ(filter->text().toStdString(), "azz");
    EXPECT_TRUE(dialogs->specs.empty()) << "the library's Delete never asked";
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_TRUE(filter->text().isEmpty());

    // Elsewhere Delete is the library's Delete command: it asks (Cancel), the file stays.
    SelectRows({}, {clip});
    ASSERT_TRUE(ProcessEventsUntil([&] { return List()->hasFocus(); }, 60000));
    // The command is switched on by events that follow the selection, and a key sent before that
    // would do nothing, so both the focus and the enabled state are awaited.
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame->Action(CommandId::kDelete)->isEnabled(); }, 60000));
    QTest::keyClick(List(), Qt::Key_Delete);
    EXPECT_EQ(dialogs->specs.size(), 1u);
    // The row that links the file to its folder is still there, so the unanswered question removed
    // nothing.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FileID=" + std::to_string(clip)), 1);
}

// The command's own entry follows the list's selection once the event at hand is
// handled: no timer looks whether it can run.
TEST_F(MediaListCommands, DeleteFollowsTheSelectionWithinOnePass) {
    const long long shown = Folder(30, root, "Shown");
    const long long clip = File(11, shown, "clip");
    Open(shown);
    QAction* entry = frame->Router().Find(CommandId::kDelete)->Action();
    List()->setFocus();
    // Waits for the disabled state first, so that the change to enabled below can only come from
    // the new selection.
    ASSERT_TRUE(ProcessEventsUntil([&] { return List()->hasFocus() && !entry->isEnabled(); }, 60000));
    SelectRows({}, {clip});
    // A single pass is deliberate. Waiting with ProcessEventsUntil would also accept an update
    // that arrives later from a timer.
    QCoreApplication::processEvents();
    EXPECT_TRUE(entry->isEnabled());
    List()->clearSelection();
    QCoreApplication::processEvents();
    EXPECT_FALSE(entry->isEnabled());
}

TEST_F(MediaListCommands, DeleteOffersTheChoicesOfWhatIsSelected) {
    const long long shown = Folder(30, root, "Shown");
    const long long sub = Folder(30, shown, "Sub");
    const long long inSub = File(11, sub, "in sub");
    const long long a = File(11, shown, "a");
    const long long b = File(11, shown, "b");
    Open(shown);

    // One folder and two files: three choices with the counts; folders only keeps the files.
    SelectRows({sub}, {a, b});
    ASSERT_TRUE(Enabled(CommandId::kDelete));
    // The capture starts after the folder has been opened, so the list's first fill is not counted
    // as a refresh.
    tsm::log::Capture log;
    Run(CommandId::kDelete);  // Cancel
    ASSERT_EQ(dialogs->specs.size(), 1u);
    // This refers to an entry inside the recorded dialogs, which may move when another is added,
    // so it is read before the next command runs.
    const TaskDialogContent& mixed = dialogs->specs.back();
    ASSERT_EQ(mixed.buttons.size(), 3u);
    // Only the start of each button's text is compared, long enough to hold the counts; the
    // wording after it is left open.
    EXPECT_EQ(mixed.buttons[0].text.substr(0, 27), "Delete 1 selected folder(s)");
    EXPECT_EQ(mixed.buttons[1].text.substr(0, 48), "Delete 1 selected folder(s) and 2 selected file(");
    EXPECT_EQ(mixed.buttons[2].text.substr(0, 25), "Delete 2 selected file(s)");
    EXPECT_EQ(mixed.defaultId, 101);
    EXPECT_EQ(mixed.content,
              "Files on disk are never removed or modified, so these operations only apply to your media library.");
    EXPECT_EQ(Folders(shown), "Sub");
    EXPECT_EQ(log.Count(400, "PopulateView:"), 0) << "Cancel refreshes nothing";

    // 101 is the default found above, the first button: the folder goes and the files remain.
    dialogs->answers = {101};
    Run(CommandId::kDelete);
    EXPECT_EQ(Of("SELECT COUNT(*) FROM Folders WHERE ID=", sub), 0);
    EXPECT_EQ(Tree()->FindItem(sub), nullptr);
    // The three are a, b and the file inside Sub. Deleting the folder that held it must not take
    // the file's own row along.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 3) << "folders only: every file stays in the library";
    EXPECT_EQ(Of("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=", shown), 2);
    EXPECT_EQ(List()->Model()->FindFolderRow(sub), -1) << "the list was refreshed";

    // Files only: removing them from the playlist is the default and keeps them.
    SelectRows({}, {a, b});
    // 104 takes the files out of the playlist: their links to Shown go, while the rows in Files
    // stay, still three in number.
    dialogs->answers = {104};
    Run(CommandId::kDelete);
    const TaskDialogContent& files = dialogs->specs.back();
    EXPECT_EQ(files.defaultId, 104);
    ASSERT_EQ(files.buttons.size(), 2u);
    EXPECT_EQ(files.buttons[1].text.substr(0, 25), "Remove 2 selected file(s)");
    EXPECT_EQ(Of("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=", shown), 0);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 3);
    EXPECT_GT(inSub, 0);

    // Only folders: its own three choices.
    const long long other = Folder(30, shown, "Other");
    // The folder was added behind the list's back, so Shown is opened again to give it a row that
    // can be selected.
    Open(shown);
    SelectRows({other}, {});
    Run(CommandId::kDelete);
    EXPECT_EQ(dialogs->specs.back().mainInstruction, "Are you sure you wish to delete selected folders?");
}

TEST_F(MediaListCommands, RankingAndRatingCheckMarksFollowTheSharedValue) {
    const long long shown = Folder(30, root, "Shown");
    const long long sub = Folder(30, shown, "Sub");
    const long long a = File(11, shown, "a");
    const long long b = File(11, shown, "b");
    const long long c = File(11, shown, "c");
    db->SetFileRating(a, 3);
    db->SetFileRating(b, 5);
    db->SetFileRating(c, 5);
    Open(shown);
    // A command without any check state counts as unchecked, so the tests need only tell true from
    // false.
    const auto checked = [&](unsigned id) { return frame->Router().Update(id).checked.value_or(false); };

    SelectRows({}, {a, b});
    // The loop relies on the ranking ids being consecutive. The files have 3 and 5, so no entry
    // may be checked, not even the one for no ranking.
    for (unsigned id = CommandId::kNoRanking; id <= CommandId::kRanking10; ++id)
        EXPECT_FALSE(checked(id)) << id << ": rankings differ";
    SelectRows({}, {b, c});
    EXPECT_TRUE(checked(CommandId::kRanking5));
    EXPECT_FALSE(checked(CommandId::kRanking4));

    Run(CommandId::kRanking7);  // 7 / 10
    // Both files had 5 and now have 7, so the result reads the same in whichever order the rows
    // are joined.
    EXPECT_EQ(Text("SELECT group_concat(Rating) FROM Files WHERE ID IN (" + std::to_string(b) + "," +
                   std::to_string(c) + ")"),
              "7,7");
    EXPECT_EQ(List()->selectionModel()->selectedRows().size(), 2) << "the selection survives the refresh";

    SelectRows({sub}, {a});
    EXPECT_FALSE(Enabled(CommandId::kRanking7)) << "no ranking with a folder selected";
    // The rating ids follow kNoRating in order, so adding n gives the entry for level n. Unlike
    // ranking, a rating can also be given to a folder.
    EXPECT_TRUE(Enabled(CommandId::kNoRating + 3));
    EXPECT_TRUE(checked(CommandId::kNoRating)) << "folder and file share level 0";
    // The level is written straight to the database, so the list has to be filled again to see it.
    // The folder still has 0 and the file has 2, so no level is shared and nothing is checked.
    db->SetFileParental(a, 2);
    List()->PopulateView(nullptr);
    SelectRows({sub}, {a});
    EXPECT_FALSE(checked(CommandId::kNoRating));
}

TEST_F(MediaListCommands, RatingAFolderReachesEverythingBelowOnlyWhenAskedTo) {
    // 101 means everything below the folder as well, 102 only the selected items. Both answers run
    // against the same tree.
    for (int answer : {101, 102}) {
        SCOPED_TRACE(answer);
        // The root folder is the row with parent -1 and is kept. Everything else goes, so that
        // ratings from the first pass cannot satisfy the second.
        Sql("DELETE FROM Folders WHERE ParentID<>-1");
        Sql("DELETE FROM Files");
        Sql("DELETE FROM FilesToFolders");
        const long long shown = Folder(30, root, "Shown");
        const long long sub = Folder(30, shown, "Sub");
        const long long deep = Folder(30, sub, "Deep");
        const long long inSub = File(11, sub, "in sub");
        const long long inDeep = File(11, deep, "in deep");
        const long long here = File(11, shown, "here");
        Open(shown);
        SelectRows({sub}, {here});
        dialogs->answers = {answer};
        Run(CommandId::kNoRating + 4);  // level 4
        EXPECT_EQ(dialogs->specs.back().buttons.size(), 2u);
        // The question cannot be dismissed: one of its two answers has to be chosen.
        EXPECT_FALSE(dialogs->specs.back().cancellable);
        const bool recursive = answer == 101;
        // The selected folder and the selected file get level 4 with either answer; only the items
        // below Sub depend on it.
        EXPECT_EQ(Of("SELECT Parental FROM Folders WHERE ID=", sub), 4);
        EXPECT_EQ(Of("SELECT Parental FROM Files WHERE ID=", here), 4);
        EXPECT_EQ(Of("SELECT Parental FROM Folders WHERE ID=", deep), recursive ? 4 : 0);
        EXPECT_EQ(Of("SELECT Parental FROM Files WHERE ID=", inSub), recursive ? 4 : 0);
        // This file lies two folders below the selection's parent, so it shows that the walk goes
        // on past the first level.
        EXPECT_EQ(Of("SELECT Parental FROM Files WHERE ID=", inDeep), recursive ? 4 : 0);
        // The tree keeps its own copy of each folder, which must agree with the row in the
        // database.
        EXPECT_EQ(Tree()->FindItem(deep)->folder->Parental, recursive ? 4 : 0);
        // The window is destroyed before the next pass empties the tables under it, and that pass
        // starts with a fresh one.
        frame.reset();
    }
}

TEST_F(MediaListCommands, RatingADynamicListReachesTheFilesItsCriteriaSelect) {
    const long long shown = Folder(30, root, "Shown");
    const long long elsewhere = Folder(30, root, "Elsewhere");
    const long long picks = Folder(31, shown, "Picks", 0, 0, 6);
    auto title = std::make_unique<CDBCriteria>();
    title->Type = 19;    // the title
    title->Operand = 2;  // equals
    title->Value = "pick";
    CDBCriteriaList criteria;
    criteria.push_back(std::move(title));
    // The list has no files linked to it, so its criteria are the only way from it to a file.
    db->AddFolderCriteria(criteria, picks);
    const long long pick = File(11, elsewhere, "pick");
    const long long other = File(11, elsewhere, "other");
    Open(shown);
    SelectRows({picks}, {});
    dialogs->answers = {101};
    Run(CommandId::kNoRating + 5);
    EXPECT_EQ(Of("SELECT Parental FROM Files WHERE ID=", pick), 5);
    // Both files lie in the same folder and differ only in title. That this one keeps 0 shows the
    // criteria chose the files, not the folder.
    EXPECT_EQ(Of("SELECT Parental FROM Files WHERE ID=", other), 0);
    EXPECT_EQ(Of("SELECT Parental FROM Folders WHERE ID=", picks), 5);
}

TEST_F(MediaListCommands, RatingManyFilesCommitsInBatchesOfAHundredSteps) {
    const long long shown = Folder(30, root, "Shown");
    // One transaction around the 250 inserts keeps SQLite from committing each of them separately.
    Sql("BEGIN");
    for (int i = 0; i < 250; ++i) File(11, shown, "f" + std::to_string(i));
    Sql("COMMIT");
    Open(shown);
    List()->selectAll();
    std::vector<int> commits;
    // The hook receives the step count at each commit, which makes the batch limits visible to the
    // test.
    ListCommands().batchCommitted = [&](int step) { commits.push_back(step); };
    Run(CommandId::kNoRating + 1);
    // Each file counts once when rated and once more in the pass over the collected files.
    EXPECT_EQ(commits, (std::vector<int>{100, 200, 300, 400, 500, 500}));
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files WHERE Parental=1"), 250);
}

TEST_F(MediaListCommands, ReloadSettingsOverrideTheStoredTasks) {
    CDBUpdateFolderSettings stored;
    stored.Setting1 = stored.Setting2 = stored.Setting4 = stored.Setting5 = stored.Setting6 = stored.Setting7 =
        stored.Setting8 = true;
    stored.Setting3 = false;
    stored.Setting9 = 0x102;
    // Writes the first eight settings as digits, the leftmost being Setting1, so that a whole
    // result can be compared at once.
    const auto bits = [](const CDBUpdateFolderSettings& s) {
        return std::string{s.Setting1 ? '1' : '0', s.Setting2 ? '1' : '0', s.Setting3 ? '1' : '0',
                           s.Setting4 ? '1' : '0', s.Setting5 ? '1' : '0', s.Setting6 ? '1' : '0',
                           s.Setting7 ? '1' : '0', s.Setting8 ? '1' : '0'};
    };
    // Settings 3, 4, 5 and 7 are on. Setting3 was stored as off, so the request turned it on; 1,
    // 2, 6 and 8 were stored as on and are turned off; 5 is taken from the stored value.
    EXPECT_EQ(bits(CMediaListCommands::ReloadSettings(CMediaListCommands::Reload::kThumbnail, stored)), "00111010")
        << "Setting5 as configured";
    // Metadata leaves 3 and 6 on, and subtitles leave 3 and 8, whatever else was stored as on.
    EXPECT_EQ(bits(CMediaListCommands::ReloadSettings(CMediaListCommands::Reload::kMetadata, stored)), "00100100");
    EXPECT_EQ(bits(CMediaListCommands::ReloadSettings(CMediaListCommands::Reload::kSubtitles, stored)), "00100001");
    stored.Setting5 = false;
    // Only the fifth digit differs from the first result, so this setting alone follows the stored
    // choice.
    EXPECT_EQ(bits(CMediaListCommands::ReloadSettings(CMediaListCommands::Reload::kThumbnail, stored)), "00110010");
    EXPECT_EQ(CMediaListCommands::ReloadSettings(CMediaListCommands::Reload::kMetadata, stored).Setting9, 0x102);
}

TEST_F(MediaListCommands, OnlineReloadsQueueOneRowPerFile) {
    const long long shown = Folder(30, root, "Shown");
    const long long video = File(11, shown, "film");
    const long long song = File(10, shown, "song");
    Sql("UPDATE Files SET AlbumID=0");
    Open(shown);
    SelectRows({}, {video, song});
    // One song among the selected files is enough to switch the command off.
    EXPECT_FALSE(Enabled(CommandId::kReloadOnlineMetadata)) << "online metadata is for videos only";
    ASSERT_TRUE(Enabled(CommandId::kReloadOnlineThumbnail));
    Run(CommandId::kReloadOnlineThumbnail);
    // The inner query sorts by file so that the joined text has a fixed order. Both rows have
    // processing type 2, but the source differs by file type: 5 for the video and 2 for the song.
    EXPECT_EQ(Text("SELECT group_concat(FileID||':'||FileType||':'||OnlineSource||':'||FileTitle||':'||ProcessingType, "
                   "' ') FROM (SELECT * FROM OnlineQueue ORDER BY FileID)",
                   helper->GetConnection()),
              std::to_string(video) + ":11:5:film:2 " + std::to_string(song) + ":10:2:song:2");
    // Empties the queue so that the next query finds only the row of the metadata request.
    Sql("DELETE FROM OnlineQueue", helper->GetConnection());
    SelectRows({}, {video});
    Run(CommandId::kReloadOnlineMetadata);
    // Joining NULL to text gives NULL in SQL, so a missing album is turned into empty text to keep
    // the rest of the row readable. Metadata is queued as processing type 1.
    EXPECT_EQ(
        Text("SELECT FileID||':'||ProcessingType||':'||ifnull(FileAlbum,'') FROM OnlineQueue", helper->GetConnection()),
        std::to_string(video) + ":1:");
}

TEST_F(MediaListCommands, BurnedInSubtitleChoices) {
    const long long shown = Folder(30, root, "Shown");
    const long long a = File(11, shown, "a");
    const long long b = File(11, shown, "b");
    Open(shown);
    const auto checked = [&](unsigned id) { return frame->Router().Update(id).checked.value_or(false); };
    List()->selectionModel()->clearSelection();
    EXPECT_FALSE(checked(CommandId::kEnableBurnedInSubtitles)) << "an empty selection starts at -2";
    EXPECT_TRUE(checked(CommandId::kDisableBurnedInSubtitles));

    SelectRows({}, {a});
    EXPECT_TRUE(checked(CommandId::kEnableBurnedInSubtitles)) << "nothing stored counts as enabled";
    Run(CommandId::kEnableBurnedInSubtitles);
    // For device 0 a stored 0 means enabled and -1 means disabled.
    EXPECT_EQ(db->GetDeviceSubtitle(a, 0), 0);
    Run(CommandId::kDisableBurnedInSubtitles);
    EXPECT_EQ(db->GetDeviceSubtitle(a, 0), -1);
    SelectRows({}, {a, b});
    // File a has -1 stored, while b has nothing stored and so counts as enabled. With no common
    // choice neither entry is checked.
    EXPECT_FALSE(checked(CommandId::kEnableBurnedInSubtitles));
    EXPECT_FALSE(checked(CommandId::kDisableBurnedInSubtitles)) << "the files differ";
    Run(CommandId::kEnableBurnedInSubtitles);
    EXPECT_EQ(db->GetDeviceSubtitle(a, 0), 0);
}

// A large selection: the burned-in entries take every selected file's choice from one
// statement, read once for all the rules of a pass (two statements a file made a
// selection of 100,000 rows freeze the window), and a row selected twice is one row.
TEST_F(MediaListCommands, ALargeSelectionIsReadOnceForEveryRuleOfAPass) {
    const long long shown = Folder(30, root, "Shown");
    std::vector<long long> files;
    Sql("BEGIN");
    for (int i = 0; i < 40; ++i) files.push_back(File(11, shown, "f" + std::to_string(i)));
    Sql("COMMIT");
    Open(shown);
    List()->setFocus();
    List()->selectAll();
    // Makes the router evaluate its rules now and then reads the two actions, so the result is
    // what the menu would show.
    const auto checks = [&] {
        frame->Router().RefreshNow();
        return std::make_pair(frame->Action(CommandId::kEnableBurnedInSubtitles)->isChecked(),
                              frame->Action(CommandId::kDisableBurnedInSubtitles)->isChecked());
    };
    using Checks = std::pair<bool, bool>;
    EXPECT_EQ(checks(), Checks(true, false)) << "nothing stored counts as enabled";
    // A single file out of forty is enough to end the agreement, so both check marks must go.
    db->SetDeviceSubtitle(files[17], 0, -1);
    db->SetDeviceSubtitle(files[18], 3, -1);  // one renderer's own choice is not the entries'
    EXPECT_EQ(checks(), Checks(false, false)) << "the files differ";
    Run(CommandId::kDisableBurnedInSubtitles);
    // The condition on device 0 matters: the choice stored above for device 3 is also -1 and would
    // make the count 41.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM SubtitlesToFiles WHERE DeviceID=0 AND SubtitleID=-1"), 40);
    EXPECT_EQ(checks(), Checks(false, true));

    // The callback is a plain C function pointer, so its lambda can capture nothing and the
    // counter has to be static. It is therefore set to zero separately, in case the test runs more
    // than once in a process.
    static int statements = 0;
    statements = 0;
    // SQLite calls back when a statement starts to run, so this counts executions, including those
    // of a statement that was prepared earlier.
    sqlite3_trace_v2(
        db->GetConnection(), SQLITE_TRACE_STMT, [](unsigned, void*, void*, void*) { return ++statements, 0; }, nullptr);
    frame->Router().RefreshNow();
    // An empty mask ends the tracing, so the count covers just the one refresh.
    sqlite3_trace_v2(db->GetConnection(), 0, nullptr, nullptr);
    EXPECT_EQ(statements, 1) << "one statement for the whole selection, shared by both entries";

    SelectRows({}, {files[5]});
    // Both commands below need exactly one item, so counting the repeated row as two would switch
    // them off.
    SelectRows({}, {files[5], files[5]});
    EXPECT_TRUE(Enabled(CommandId::kProperties)) << "one row, however often it was selected";
    EXPECT_TRUE(Enabled(CommandId::kRenameOnDisk));
}

// The window's Quick Filter and a click on a column's header reach the list:
// the rows narrow to the text typed, clicks order them one way then the other,
// and an empty filter shows every row again in the clicked order.
TEST_F(MediaListCommands, QuickFilterAndHeaderClicksNarrowAndOrderTheRows) {
    const long long shown = Folder(30, root, "Shown");
    Folder(30, shown, "Clips");
    for (const char* title : {"Clip 10", "Song", "Clip 2"}) File(11, shown, title);
    Open(shown);
    const CMediaListModel& model = *List()->Model();
    const auto titles = [&] {
        std::vector<std::string> shownTitles;
        // Column 1 holds the title, the same column whose header is clicked below.
        for (int row = 0; row < model.rowCount(); ++row)
            shownTitles.push_back(model.data(model.index(row, 1), Qt::DisplayRole).toString().toStdString());
        return shownTitles;
    };
    ASSERT_EQ(model.rowCount(), 4);
    // Capitals show that case is ignored, and the space at the end matters: it keeps "Clip 10" and
    // "Clip 2" but drops the folder "Clips", which has no space there.
    QTest::keyClicks(frame->QuickFilter(), "CLIP ");
    ASSERT_EQ(model.rowCount(), 2);
    QHeaderView* header = List()->horizontalHeader();
    // Aims at the middle of the title's section, away from the edges, where a press would start
    // resizing the column. The viewport position takes scrolling into account.
    const QPoint title(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    // Numbers inside titles are compared by value, so 2 comes before 10. A plain text comparison
    // would put "Clip 10" first.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Clip 2", "Clip 10"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Clip 10", "Clip 2"}));
    frame->QuickFilter()->clear();
    const std::vector<std::string> all = titles();
    ASSERT_EQ(all.size(), 4u);
    // All four rows are back and the descending order still holds. Only the two clips are
    // compared, so the places of the folder and the song are left open.
    EXPECT_LT(std::find(all.begin(), all.end(), "Clip 10"), std::find(all.begin(), all.end(), "Clip 2"));
}

TEST_F(MediaListCommands, MoveCopyAndRenameOnDisk) {
    const long long shown = Folder(30, root, "Shown");
    const std::string from = data.Path() + "/media/a.mkv";
    const long long a = DiskFile(shown, from);
    const std::string elsewhere = data.Path() + "/elsewhere";
    Open(shown);

    // Path only: the disk stays, the library follows and the file leaves the shown playlist.
    SelectRows({}, {a});
    // 101 changes only the path kept in the library; 102, used further down, moves the file on
    // disk too.
    dialogs->answers = {101};
    dialogs->chosen = {elsewhere};
    Run(CommandId::kMoveToDiskFolder);
    EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + std::to_string(a)), elsewhere + "/a.mkv");
    EXPECT_TRUE(fs::exists(from));
    EXPECT_FALSE(fs::exists(elsewhere + "/a.mkv"));
    EXPECT_EQ(Of("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=", shown), 0);
    // The chosen folder is remembered in the settings.
    EXPECT_EQ(tsm::desktop::profile::GetString("Settings", "lastMoveFolder", {}).toStdString(), elsewhere);

    // On disk: the file goes, into a folder made for it.
    const long long b = DiskFile(shown, data.Path() + "/media/b.mkv");
    // DiskFile adds the row without telling the list, so the list is filled again before the file
    // can be selected.
    List()->PopulateView(nullptr);
    SelectRows({}, {b});
    dialogs->answers = {102};
    dialogs->chosen = {elsewhere};
    Run(CommandId::kMoveToDiskFolder);
    EXPECT_TRUE(fs::exists(elsewhere + "/b.mkv"));
    EXPECT_FALSE(fs::exists(data.Path() + "/media/b.mkv"));
    EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + std::to_string(b)), elsewhere + "/b.mkv");

    // Copy: the disk gains a file, the library is unchanged.
    db->AddFileToFolder(b, shown);
    // The move took b out of the shown playlist, so it was linked again above, and the list must
    // now be filled to offer it for selection.
    List()->PopulateView(nullptr);
    SelectRows({}, {b});
    dialogs->chosen = {data.Path() + "/copies"};
    Run(CommandId::kCopyToDiskFolder);
    EXPECT_TRUE(fs::exists(data.Path() + "/copies/b.mkv"));
    EXPECT_TRUE(fs::exists(elsewhere + "/b.mkv"));
    EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + std::to_string(b)), elsewhere + "/b.mkv");

    // Rename offers the bare name and keeps the extension.
    SelectRows({}, {b});
    // The answer has no extension, and the result below is "c.mkv": the ending comes from the old
    // path.
    libraryDialogs->lines = {"c"};
    Run(CommandId::kRenameOnDisk);
    EXPECT_EQ(libraryDialogs->opened.back(), "Edit b");
    EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + std::to_string(b)), elsewhere + "/c.mkv");
    EXPECT_TRUE(fs::exists(elsewhere + "/c.mkv"));
}

// The list's commands and the file dialog's Actions menu are one set of disk
// operations: a target the library still lists for a file deleted outside the
// program is refused before anything moves, and a rename to the file's own name
// does nothing, from either place.
TEST_F(MediaListCommands, TheListAndTheFileDialogMoveAndRenameAlike) {
    enum class From { kList, kDialog };
    enum class Kind { kMoveOntoListed, kRenameOntoListed, kRenameToOwnName };
    // Each of the three kinds of request is made from both places, which gives six cases that must
    // all end alike.
    const struct {
        const char* name;
        From from;
        Kind kind;
    } cases[] = {
        {"list-move-listed", From::kList, Kind::kMoveOntoListed},
        {"list-rename-listed", From::kList, Kind::kRenameOntoListed},
        {"list-rename-own", From::kList, Kind::kRenameToOwnName},
        {"dialog-move-listed", From::kDialog, Kind::kMoveOntoListed},
        {"dialog-rename-listed", From::kDialog, Kind::kRenameOntoListed},
        {"dialog-rename-own", From::kDialog, Kind::kRenameToOwnName},
    };
    const long long shown = Folder(30, root, "Shown");
    Open(shown);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case has its own folder, so files and rows left by an earlier one cannot collide
        // with it.
        const std::string folder = data.Path() + "/" + each.name;
        const std::string source = folder + "/a.mkv";
        const long long file = DiskFile(shown, source);
        // The library's row of a file deleted outside the program, at the target.
        const std::string target = each.kind == Kind::kMoveOntoListed     ? folder + "/to/a.mkv"
                                   : each.kind == Kind::kRenameOntoListed ? folder + "/b.mkv"
                                                                          : source;
        // When a file is renamed to its own name the target is the source itself; adding and
        // removing it here would destroy the file under test.
        if (target != source) {
            DiskFile(root, target);
            // DiskFile made both the file and its row, and only the file is removed, so the
            // library alone still claims the path. The row lies under the root folder and not in
            // the list shown.
            fs::remove(target);
        }
        // The bare name without extension: "b" leads to the listed b.mkv, "a" back to the file's
        // own path. A move does not use it.
        const std::string newName = each.kind == Kind::kRenameOntoListed ? "b" : "a";
        const bool move = each.kind == Kind::kMoveOntoListed;
        List()->PopulateView(nullptr);
        SelectRows({}, {file});
        // Dialogs recorded for the previous case are dropped, so the errors gathered below belong
        // to this one.
        dialogs->specs.clear();
        dialogs->answers = {102};  // and on disk
        dialogs->chosen = {folder + "/to"};
        if (each.from == From::kList) {
            libraryDialogs->lines = {newName};
            Run(move ? CommandId::kMoveToDiskFolder : CommandId::kRenameOnDisk);
        } else {
            // Run does not return while the properties dialog is open, so the steps to take inside
            // it have to be prepared beforehand.
            tsm::test::ModalScript script({[&](QWidget* modal) {
                auto* dialog = qobject_cast<CDlgFile*>(modal);
                ASSERT_NE(dialog, nullptr);
                // Stands in for the prompt that asks for a name; returning true means the name was
                // accepted.
                dialog->SetNameAsker([&](std::string& name) {
                    name = newName;
                    return true;
                });
                move ? dialog->MoveFile() : dialog->RenameFile();
                // Closes the dialog, which lets the Run below return.
                dialog->reject();
            }});
            Run(CommandId::kProperties);
            // Shows that the step really ran; without a dialog the checks that follow could pass
            // for having done nothing.
            EXPECT_TRUE(script.Done());
        }
        EXPECT_TRUE(fs::exists(source)) << "the file stays where the library lists it";
        // Nothing may have appeared at the target, except in the own-name cases, where the target
        // is the source and has to exist.
        EXPECT_FALSE(fs::exists(target) && target != source);
        EXPECT_EQ(Text("SELECT Path FROM Files WHERE ID=" + std::to_string(file)), source);
        std::vector<std::string> errors;
        // The question about moving on disk is recorded in the same list, so only entries with the
        // error icon are kept.
        for (const TaskDialogContent& spec : dialogs->specs)
            if (spec.icon == TaskDialogContent::kError) errors.push_back(spec.mainInstruction + " | " + spec.content);
        if (each.kind == Kind::kRenameToOwnName) {
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            // One text serves moves and renames from either place, and it ends with the path that
            // is already taken.
            const std::string expected =
                "Could not move the files to the new folder! | The media library already lists another file at this "
                "path, so nothing was moved. Remove that entry from the library first:\n\n" +
                target;
            EXPECT_EQ(errors, std::vector<std::string>{expected});
        }
    }
}

// The list follows the library while its folder stays selected, but not under a
// dialog that works on one of its rows: File Properties keeps its file, and the
// list shows the other program's addition once the dialog has closed.
TEST_F(MediaListCommands, TheListFollowsTheLibraryOnlyOnceTheFileDialogHasClosed) {
    const long long shown = Folder(30, root, "Shown");
    const long long first = DiskFile(shown, data.Path() + "/follow/a.mkv");
    Open(shown);
    SelectRows({}, {first});
    auto* watch = frame->findChild<QTimer*>("libraryWatch");
    ASSERT_NE(watch, nullptr);
    // Both connections are tied to this object and end with it, so the lambdas are not called
    // after the test's local counters are gone.
    QObject counting;
    int ticks = 0, fills = 0;
    QObject::connect(watch, &QTimer::timeout, &counting, [&] { ++ticks; });
    // A reset of the model means the list was filled again. The connection is made after opening
    // and selecting, so the count starts at zero.
    QObject::connect(List()->Model(), &QAbstractItemModel::modelReset, &counting, [&] { ++fills; });
    long long second = 0;
    tsm::test::ModalScript script({[&](QWidget* modal) {
        auto* dialog = qobject_cast<CDlgFile*>(modal);
        ASSERT_NE(dialog, nullptr);
        second = DiskFile(shown, data.Path() + "/follow/b.mkv");  // as the server adds one
        const int from = ticks;
        // The first tick may already be due when the file is added; waiting for a second gives the
        // watch a full interval in which it could have noticed the change.
        EXPECT_TRUE(ProcessEventsUntil([&] { return ticks >= from + 2; }, 60000));
        EXPECT_EQ(fills, 0) << "the list was filled again under the dialog";
        // The dialog still works on the file it was opened for, although the library has changed
        // meanwhile.
        EXPECT_EQ(dialog->Presenter().File()->ID, first);
        dialog->reject();
    }});
    Run(CommandId::kProperties);
    EXPECT_TRUE(script.Done());
    // Nothing asks for a refresh here: the row has to appear through the watch alone, now that the
    // dialog no longer holds it back. A missing file has row -1.
    EXPECT_TRUE(ProcessEventsUntil([&] { return List()->Model()->FindFileRow(second) >= 0; }, 60000));
}

}  // namespace
