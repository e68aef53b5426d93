// The ready-made folder and single-file dialogs, from their presenters down to the
// library rows the tree's Add commands store.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <filesystem>
#include <fstream>

#include "DesktopTestSupport.h"
#include "FolderDialogsTestSupport.h"
#include "LibraryRows.h"
#include "TreeCommandRunner.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Dialogs/AddFilePresenter.h"
#include "desktop/Dialogs/DlgAddFile.h"
#include "desktop/Dialogs/DlgExternalPlaylist.h"
#include "desktop/Dialogs/DlgPredefinedPlaylist.h"
#include "desktop/Dialogs/ExternalPlaylistPresenter.h"
#include "desktop/Dialogs/PredefinedPlaylistPresenter.h"
#include "support/NetNamespace.h"

namespace {

using tsm::dialogs::Ask;
using tsm::test::ModalScript;
using tsm::test::ScriptedDialogService;

// The answer a scripted question gives to accept the proposed, numbered title.
constexpr int kRenameLink = 101;

// Describes an FFmpeg test pattern, from which MakeClip produces a real video file for the library
// to read.
constexpr const char* kPlaylistAddClipSource = "testsrc=size=160x120:rate=10";
using tsm::test::MakeClip;

// Counts what the criteria thread would be given.
class CountingCriteriaQueue : public CDBCriteriaQueue {
public:
    std::vector<long long> files;
    // Records type 0 alone and passes nothing on to the base class, so no criteria work runs and
    // the size of `files` is the number of files queued.
    void AddItem(long long id, int type) override {
        if (type == 0) files.push_back(id);
    }
};

// Adds scripted dialogs to the folder fixture, which supplies the database, the temporary folder,
// the sibling names and the Number() query.
class PlaylistAddDialogs : public tsm::test::FolderDialogsFixture {
protected:
    void SetUp() override {
        tsm::test::EnsureApplication();
        FolderDialogsFixture::SetUp();
        dialogs = &ScriptedDialogService::Install();
    }
    // The scripted service is taken out before the base fixture is torn down, so it does not stay
    // installed after the test.
    void TearDown() override {
        CDialogService::Install(nullptr);
        FolderDialogsFixture::TearDown();
    }
    // Finds the position in the presenter's list, which is what OnLineChosen takes. With no match
    // it records a failure and returns -1; the failure is not fatal, so the test continues.
    int LineOf(const CPredefinedPlaylistPresenter&, const std::string& text) {
        const auto lines = CPredefinedPlaylistPresenter::Lines();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].text == text) return static_cast<int>(i);
        ADD_FAILURE() << "no line " << text;
        return -1;
    }
    ScriptedDialogService* dialogs = nullptr;
};

TEST_F(PlaylistAddDialogs, AddFileAcceptsFilesAndFoldersAndRefusesMissingPaths) {
    const std::string file = dir.Path() + "/clip.txt";
    std::ofstream(file) << "x";
    // An empty path passes OK but lists nothing, a path that does not exist is refused with 285,
    // and an existing file or folder gives one entry.
    struct Case {
        std::string path;
        bool accepted;
        unsigned refusal;
        size_t listed;
    } cases[] = {
        {"", true, 0, 0},
        {dir.Path() + "/missing.mp4", false, 285, 0},
        {file, true, 0, 1},
        {dir.Path(), true, 0, 1},
    };
    for (const Case& c : cases) {
        CAddFilePresenter::FileList files;
        CAddFilePresenter presenter(&files);
        presenter.OnPathEdited(c.path);
        const tsm::dialogs::OkResult result = presenter.OnOK();
        EXPECT_EQ(result.accepted, c.accepted) << c.path;
        EXPECT_EQ(result.refusalId, c.refusal) << c.path;
        // Fatal, because files[0] is read next and would not exist in a list of the wrong size.
        ASSERT_EQ(files.size(), c.listed) << c.path;
        if (c.listed) {
            EXPECT_EQ(files[0]->Path, c.path);
            // The dialog only describes the file. It has no library ID until the command stores
            // it.
            EXPECT_EQ(files[0]->ID, 0);
        }
    }
}

TEST_F(PlaylistAddDialogs, AddFileCommandLinksTheChosenClipToTheFolder) {
    const std::string clip = dir.Path() + "/harbour walk.mp4";
    ASSERT_TRUE(MakeClip(clip, kPlaylistAddClipSource));
    // Inserted before the runner is built, so that the tree already holds the folder when the
    // command runs on it.
    const long long folder = db->InsertFolder(30, 1, 0, 0, true, "Clips", "", 0, 0, 0, "");
    tsm::test::TreeCommandRunner tree;
    ASSERT_TRUE(tree.populated);
    // Cancelled chooser then OK: nothing; chosen clip then OK: added and linked.
    dialogs->chosen = {""};
    {
        // The script has to exist before Run opens the modal dialog, since nothing else would
        // press OK and the call would not return.
        ModalScript empty({tsm::test::PressOK});
        ASSERT_TRUE(tree.Run(CommandId::kAddFile, folder));
    }
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 0);

    dialogs->chosen = {clip};
    {
        ModalScript chosen({tsm::test::PressOK});
        ASSERT_TRUE(tree.Run(CommandId::kAddFile, folder));
    }
    // Looked up by path, because the command does not hand back the ID of the file it added.
    const long long id = db->GetFileID(clip);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(db->IsFileInFolder(id, folder));
    EXPECT_EQ(Number("SELECT Type FROM Files WHERE ID=" + std::to_string(id)), 11) << "read as a video";
}

TEST_F(PlaylistAddDialogs, PredefinedLinesFillTitleAndDescription) {
    CPredefinedPlaylistPresenter presenter(1, &names);
    const auto lines = CPredefinedPlaylistPresenter::Lines();
    ASSERT_EQ(lines.size(), 27u) << "every table entry but the four separators";
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_LE(lines[i - 1].text, lines[i].text);
    // The index is the line's place in the sorted list, while `number` is carried by the entry
    // itself, so the two are not interchangeable.
    EXPECT_EQ(lines[LineOf(presenter, "Video: Series")].number, 11);

    presenter.OnTitleEdited("My own");
    presenter.OnLineChosen(LineOf(presenter, "Video: Series"));
    EXPECT_EQ(presenter.GetView().title, "Series") << "a chosen line replaces a typed title";
    EXPECT_EQ(presenter.GetView().description,
              "This is a dynamic folder that automatically creates subfolders grouping videos into television series.");

    // A sibling bears the title: the proposal numbered 2.
    names.Add(1, "series");
    Ask rename = [](const TaskDialogContent&) { return kRenameLink; };
    ASSERT_TRUE(presenter.OnOK(rename).accepted);
    EXPECT_EQ(presenter.GetView().title, "Series (2)");
    EXPECT_TRUE(presenter.Metadata());

    // Without a title OK is refused with 291, even though the scripted answer would accept a
    // rename.
    CPredefinedPlaylistPresenter untitled(1, &names);
    EXPECT_EQ(untitled.OnOK(rename).refusalId, 291u);
}

TEST_F(PlaylistAddDialogs, PredefinedCommandStoresTheChosenFolder) {
    // Two video rows with no files behind them; the last check counts on exactly two being queued.
    for (int i = 0; i < 2; ++i) {
        CDBItemFile file;
        file.Type = 11;
        file.Title = file.SortTitle = file.FileName = "clip" + std::to_string(i);
        file.Path = "/m/" + file.Title + ".mkv";
        ASSERT_GT(db->AddFile(&file, 1), 0);
    }
    // The queue and `threads` are declared before the tree, which uses them, and so are destroyed
    // after it.
    CountingCriteriaQueue criteria;
    CLibraryThreads threads;
    threads.criteria = &criteria;
    const long long parent = db->InsertFolder(30, 1, 0, 0, true, "Ready", "", 0, 0, 0, "");
    tsm::test::TreeCommandRunner tree(threads);
    ASSERT_TRUE(tree.populated);
    // Builds one dialog step. An empty line or title leaves that control untouched. The values are
    // captured by copy because the step runs later, inside the modal dialog.
    auto choose = [](const std::string& line, const std::string& title, int rating) {
        return [line, title, rating](QWidget* modal) {
            // Valid only because these steps are scripted for the predefined playlist command,
            // which opens this dialog.
            auto* dialog = static_cast<CDlgPredefinedPlaylist*>(modal);
            if (!line.empty())
                dialog->List()->setCurrentItem(
                    dialog->List()->findItems(QString::fromStdString(line), Qt::MatchExactly)[0]);
            if (!title.empty()) {
                dialog->TitleEdit()->setText(QString::fromStdString(title));
                // Qt emits textEdited for a user's typing and not for setText(), so it is emitted
                // by hand.
                emit dialog->TitleEdit()->textEdited(dialog->TitleEdit()->text());
            }
            dialog->RatingCombo()->setCurrentIndex(rating);
            // The same holds for activated, which setCurrentIndex() does not emit; without it the
            // dialog would not hear of the rating.
            emit dialog->RatingCombo()->activated(rating);
            tsm::test::PressOK(modal);
        };
    };
    // The newest folder under the parent, 0 when none.
    auto added = [&] {
        return Number("SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE ParentID=" + std::to_string(parent));
    };
    // Counted after the parent was inserted, so an unchanged count means the command created
    // nothing.
    const long long folders = Number("SELECT COUNT(*) FROM Folders");
    {
        // A typed title without a line passes OK and creates nothing.
        ModalScript script({choose("", "Typed", 0)});
        ASSERT_TRUE(tree.Run(CommandId::kAddPredefinedPlaylist, parent));
        EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders"), folders);
    }
    {
        ModalScript script({choose("Video: All Video Files", "", 0)});
        ASSERT_TRUE(tree.Run(CommandId::kAddPredefinedPlaylist, parent));
        const long long id = added();
        ASSERT_GT(id, 0);
        EXPECT_NE(tree.tree->FindItem(id), nullptr) << "the tree shows it";
        EXPECT_TRUE(criteria.files.empty()) << "a flat folder needs no criteria run";
        EXPECT_EQ(Number("SELECT Type FROM Folders WHERE ID=" + std::to_string(id)), 31);
    }
    {
        // Unlike the flat folder above, this one divides files into subfolders. It is stored with
        // criteria rows, and the library's files are queued so that they can be sorted in.
        ModalScript script({choose("Video: Genre / Actor", "", 4)});
        ASSERT_TRUE(tree.Run(CommandId::kAddPredefinedPlaylist, parent));
        const long long id = added();
        ASSERT_GT(id, 0);
        EXPECT_EQ(Number("SELECT Parental FROM Folders WHERE ID=" + std::to_string(id)), 4) << "the chosen rating";
        EXPECT_EQ(Number("SELECT Subtype FROM Folders WHERE ID=" + std::to_string(id)), 7);
        EXPECT_GT(Number("SELECT COUNT(*) FROM Criteria WHERE Folders=1 AND FolderID=" + std::to_string(id)), 0);
        // The queue was still empty after the flat folder, so both entries come from this command.
        EXPECT_EQ(criteria.files.size(), 2u) << "every library file queued for the subfolders";
    }
}

TEST_F(PlaylistAddDialogs, ExternalPlaylistChecksAndStoredFields) {
    const std::string file = dir.Path() + "/Road Trip.m3u";
    std::ofstream(file) << "#EXTM3U\n";
    Ask cancel = [](const TaskDialogContent&) { return TaskDialogContent::kCancel; };
    {
        CDBItemFolder folder;
        CExternalPlaylistPresenter presenter(&folder, db, &names);
        EXPECT_EQ(presenter.GetView().title, "<Untitled>");
        EXPECT_EQ(CExternalPlaylistPresenter::CodePages()[presenter.GetView().codePage].code, 65001);
        presenter.OnFileChosen("");
        EXPECT_EQ(presenter.OnOK(cancel).refusalId, 384u) << "a cancelled chooser";
        // A missing file is refused with the same number as no file, but the result also carries
        // the path for the message.
        presenter.OnFileChosen(dir.Path() + "/gone.m3u");
        const tsm::dialogs::OkResult missing = presenter.OnOK(cancel);
        EXPECT_EQ(missing.refusalId, 384u);
        EXPECT_EQ(missing.content, dir.Path() + "/gone.m3u");
        presenter.OnFileChosen(file);
        // Choosing the file replaces the untitled placeholder with the file's name, less its
        // extension.
        EXPECT_EQ(presenter.GetView().title, "Road Trip");
        // Automatic updating needs a unit and a frequency, checked in that order: 386 without a
        // unit, 388 with a unit but no frequency, and accepted once both are set.
        presenter.OnAutoUpdateToggled(true);
        EXPECT_EQ(presenter.OnOK(cancel).refusalId, 386u);
        presenter.OnUnitChosen(1);
        EXPECT_EQ(presenter.OnOK(cancel).refusalId, 388u);
        presenter.OnFrequencyEdited("6");
        ASSERT_TRUE(presenter.OnOK(cancel).accepted);
        EXPECT_EQ(folder.Type, 33);
        EXPECT_EQ(folder.Path, file);
        // Checks two fields in one number: the unit at index 1 is stored as type 2, and 2 * 100 +
        // 6 gives 206.
        EXPECT_EQ(folder.UpdateType * 100 + folder.UpdateFrequency, 206);
        EXPECT_EQ(folder.SortAttribute, 200) << "\"Order by\" unticked: the playlist's order";
    }
    // A stored playlist read in a code page the list does not offer: UTF-8, stored on OK.
    CDBItemFolder stored;
    // An existing playlist opened for editing. ExtraData holds its code page, and sort attribute
    // 200 brings the "Order by" box up unticked.
    stored.ID = 40;
    stored.Type = 33;
    stored.Subtype = 15;
    stored.Title = "Road Trip";
    stored.Path = file;
    stored.ExtraData = 12345;
    stored.SortAttribute = 200;
    // The presenter works on the record itself, so OK changes `stored` in place.
    CExternalPlaylistPresenter edit(&stored, db, &names);
    EXPECT_FALSE(edit.GetView().orderBy);
    EXPECT_EQ(edit.GetView().path, file);
    ASSERT_TRUE(edit.OnOK(cancel).accepted);
    EXPECT_EQ(stored.ExtraData, 65001);
    EXPECT_EQ(stored.Subtype, 15);
    EXPECT_TRUE(edit.Changed()) << "the code page alone is a change";
    EXPECT_FALSE(edit.RatingChanged());
}

TEST_F(PlaylistAddDialogs, NewM3uIsImportedAndItsFilesLinked) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    // The import stores paths in their plain form.
    const std::string clips = std::filesystem::path(dir.Path() + "/clips").lexically_normal().string();
    std::filesystem::create_directories(clips);
    ASSERT_TRUE(MakeClip(clips + "/near.mp4", kPlaylistAddClipSource));
    ASSERT_TRUE(MakeClip(clips + "/far.mp4", kPlaylistAddClipSource));
    const std::string list = clips + "/Mix.m3u";
    // One entry is relative to the playlist's folder and one is absolute. The temporary stream
    // closes at the end of the statement, so the list is complete before the import reads it.
    std::ofstream(list) << "#EXTM3U\nnear.mp4\n" << clips << "/far.mp4\n";
    tsm::test::TreeCommandRunner tree;
    ASSERT_TRUE(tree.populated);
    dialogs->chosen = {list};
    {
        ModalScript script({tsm::test::PressOK});
        ASSERT_TRUE(tree.Run(CommandId::kAddExternalPlaylist, 1));
    }
    const long long id = Number("SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Type=33 AND ParentID=1");
    ASSERT_GT(id, 0);
    // The chooser was opened once; this is fatal because the first filter is read next.
    ASSERT_EQ(dialogs->filters.size(), 1u);
    EXPECT_EQ(dialogs->filters[0],
              "All Playlists (*.m3u *.pls *.wpl *.xml);;iTunes (*.xml);;M3U Playlists (*.m3u);;PLS Playlists "
              "(*.pls);;WMP Playlists (*.wpl)");
    EXPECT_EQ(Number("SELECT Subtype FROM Folders WHERE ID=" + std::to_string(id)), 15);
    EXPECT_EQ(Number("SELECT ExtraData FROM Folders WHERE ID=" + std::to_string(id)), 65001);
    const std::string linked = "SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(id);
    // The files are linked after the command has returned, so events are processed until both
    // links are there.
    EXPECT_TRUE(tsm::test::ProcessEventsUntil([&] { return Number(linked) == 2; }, 60000))
        << "relative and absolute entries both linked";
    EXPECT_GT(db->GetFileID(clips + "/near.mp4"), 0);
    EXPECT_GT(db->GetFileID(clips + "/far.mp4"), 0);
}

}  // namespace
