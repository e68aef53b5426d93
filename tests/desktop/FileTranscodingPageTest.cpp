// The Transcoding page of a file's properties on a library of the test's own, the
// transcode tests' authored definition with two renderers stored in the
// configuration, and copies in a temporary transcoding folder: the versions
// grouped by device, what the selection enables, Delete (cancelled when queued,
// rows and file when finished, silent when the file is gone, never through a
// link), Save As, and the choice not to burn subtitles stored by the file dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTreeView>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>

#include "DesktopTestSupport.h"
#include "ModelTester.h"
#include "TranscodeLibraryTest.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBRecords.h"
#include "desktop/Base/Msg.h"
#include "desktop/Properties/DlgFile.h"
#include "desktop/Properties/DlgFilePPTranscoding.h"
#include "desktop/Properties/FileList.h"
#include "desktop/Report/ReportGroupModel.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace {
namespace fs = std::filesystem;
using Presenter = CFileTranscodingPresenter;
// The numbers the scripted dialogs hand back as the user's answer to the Delete question. In the
// tests below 6 lets the deletion go ahead and 7 leaves both rows and file alone.
constexpr int kFileTranscodingPageYes = 6;
constexpr int kFileTranscodingPageNo = 7;
// A device ID the fixture never adds, so a version stored under it has no device to be grouped by.
constexpr long long kVanished = 99;

using tsm::test::Stream;

// An output stream does not create folders, so the parents are made first. An existing file is
// overwritten, which the Save As test uses to plant an old target. The stream is a temporary and
// closes at the end of its statement, so the bytes are on disk before the next line of a test
// runs.
void Touch(const fs::path& path, const std::string& bytes = "copy") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as an empty string rather than an error, so comparing with the expected
// bytes also fails when the file is gone.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Stands in for the list behind the file dialog: a file without neighbours, and updates that go
// nowhere. What the dialog stores must therefore be checked in the database.
class OneFileList : public IFileList {
public:
    CDBItemFile* GetPreviousFile(long long) override { return nullptr; }
    CDBItemFile* GetNextFile(long long) override { return nullptr; }
    void SelectFile(long long) override {}
    void UpdateFile(CDBItemFile&) override {}
};

class FileTranscodingPage : public tsm::test::TranscodeLibraryTest {
protected:
    void SetUp() override {
        TranscodeLibraryTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function. Without this check the
        // lines below would go on with a library that may not have been set up.
        if (HasFatalFailure()) return;
        // This is only a path inside the temporary directory; nothing here creates it. Touch makes
        // the folder when a test needs a copy. Being one level down leaves room for a sibling
        // beside it, which the path check of the link test needs.
        folder = fs::path(transcoding.Path()) / "t";
        config->SetPathToTranscoding(folder.string());
        livingRoom = AddDevice("Living Room", "192.168.0.5");
        bedroom = AddDevice("Bedroom", "192.168.0.6");
        video = AddFile(11, "Summer Holiday", "/m/summer.mkv");
        song = AddFile(10, "Morning Tide", "/m/tide.flac");
        presenter = std::make_unique<Presenter>(*db);
        presenter->SetDevices(definitions.get(), nullptr);
        // The second number is how often a busy copy is tried again, as the last test shows with
        // 3. One retry here keeps a failing delete short.
        presenter->SetEraser(CTranscodedFileEraser(0, 1));
        page = std::make_unique<CDlgFilePPTranscoding>(presenter.get(), nullptr);
        tsm::test::CheckModel(page->Model());
    }
    // The page holds a plain pointer to the presenter, and the presenter was built on the
    // library's database. They must go in this order, and both before the base class takes the
    // library down.
    void TearDown() override {
        page.reset();
        presenter.reset();
        TranscodeLibraryTest::TearDown();
    }
    // Stores a file that can be transcoded and returns its record, owned by the caller. Type 11
    // gets a Matroska container with an h264 and an aac stream; any other type gets a single flac
    // stream and no video.
    std::unique_ptr<CDBItemFile> AddFile(int type, const std::string& title, const std::string& path) {
        auto file = std::make_unique<CDBItemFile>();
        file->Type = type;
        file->Title = file->SortTitle = title;
        file->Path = path;
        file->FileName = fs::path(path).filename().string();
        file->Container = type == 11 ? "matroska,webm" : "flac";
        if (type == 11) file->VideoStreams.push_back(Stream(0, 11, "h264"));
        file->AudioStreams.push_back(Stream(0, 10, type == 11 ? "aac" : "flac"));
        std::unique_ptr<CDBItemFolder> root;
        EXPECT_TRUE(db->GetRootFolder(root) && root);
        // The row's ID goes back into the record because versions, queue rows and the names of
        // copies are all tied to it.
        file->ID = db->AddFile(file.get(), root->ID);
        EXPECT_GT(file->ID, 0);
        return file;
    }
    // Stores the choice of a format for one device, without making a copy or a queue row. The
    // device is not checked here, which lets a test store a version for one that does not exist.
    CDBForcedFile Version(const CDBItemFile& file, long long device, const std::string& format) {
        CDBForcedFile forced;
        forced.FileID = file.ID;
        forced.DeviceID = device;
        forced.ContainerID = format;
        db->AddForcedFile(forced);
        return forced;
    }
    // Where the page looks for a version's copy (the fixture puts copies there).
    std::string CopyPath(const CDBItemFile& file, const CDBForcedFile& version) {
        // The presenter is given the file first so that the path is worked out for this one. This
        // goes past the page, so tests put the copy in place and only then call the page's own
        // Populate.
        presenter->Populate(file);
        CDBForcedFile completed;
        return presenter->VersionPath(version, true, completed);
    }
    // Counts in the database rather than in the presenter's rows, so a version that merely left
    // the view would still be noticed.
    int Versions(const CDBItemFile& file) {
        std::list<std::unique_ptr<CDBForcedFile>> rows;
        return db->GetForcedFilesOfFile(file.ID, rows);
    }
    // Adds a transcode for the version's copy and returns its row ID for Status. The tests use
    // status 1 for a queued transcode and 5 for a finished one.
    long long Queue(const CDBItemFile& file, long long device, const std::string& path, int status) {
        CDBTranscoding row;
        row.FileID = file.ID;
        row.DeviceID = device;
        row.Status = status;
        row.TranscodingPath = path;
        return helper->AddTranscoding(row);
    }
    // A missing row gives -1, so a deleted transcode cannot pass for a cancelled or finished one.
    int Status(long long id) {
        std::unique_ptr<CDBTranscoding> row;
        helper->GetTranscoding(id, row);
        return row ? row->Status : -1;
    }
    // Selects these record rows (group, child) in this order, as the user would.
    void Select(std::vector<std::pair<int, int>> rows) {
        QItemSelectionModel* selection = page->Report()->selectionModel();
        selection->clearSelection();
        for (const auto& [group, child] : rows) {
            const QModelIndex groupIndex = page->Model()->index(group, 0);
            // A negative child means the group row itself: {0, -1} is the first device's heading,
            // {1, 0} the first version under the second device.
            const QModelIndex index = child < 0 ? groupIndex : page->Model()->index(child, 0, groupIndex);
            // Rows are added one at a time without clearing, so each pair changes the selection on
            // its own and the last pair is the one selected last. The page's buttons depend on
            // that order.
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Takes one of the presenter's cell numbers, not a view column, and has the model translate
    // it. The device cell cannot be read this way, since it has no column.
    std::string Cell(int group, int child, int column) {
        const QModelIndex parent = page->Model()->index(group, 0);
        return page->Model()->index(child, page->Model()->ColumnOfCell(column), parent).data().toString().toStdString();
    }

    tsm::test::TempDir transcoding;
    // A place outside the transcoding folder: Delete must not reach into it, and Save As writes to
    // it.
    tsm::test::TempDir elsewhere;
    fs::path folder;
    long long livingRoom = 0, bedroom = 0;
    std::unique_ptr<CDBItemFile> video, song;
    std::unique_ptr<Presenter> presenter;
    std::unique_ptr<CDlgFilePPTranscoding> page;
};
}  // namespace

TEST_F(FileTranscodingPage, VersionsAreGroupedByDeviceAndAVanishedDevicesAreLeftOut) {
    Version(*video, livingRoom, "ts");
    Version(*video, bedroom, "ts");
    Version(*video, livingRoom, "MATROSKA");
    Version(*video, kVanished, "ts");
    page->Populate(*video);
    // Four versions were stored but three are listed: the one for the unknown device is dropped.
    ASSERT_EQ(presenter->Rows().size(), 3u);
    CReportGroupModel* model = page->Model();
    ASSERT_EQ(model->rowCount(), 2);
    // Groups come by device name, although Living Room got its version first. The other tests rely
    // on this when they address Bedroom as group 0 and Living Room as group 1.
    EXPECT_EQ(model->GroupCaption(0), CMsg(406).Text() + ": Bedroom");
    EXPECT_EQ(model->GroupCaption(1), CMsg(406).Text() + ": Living Room");
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 1);
    EXPECT_EQ(model->rowCount(model->index(1, 0)), 2);
    // Before any sorting, versions stand in their group in the order they were stored.
    EXPECT_EQ(Cell(1, 0, Presenter::kFormat), "ts");
    EXPECT_EQ(Cell(1, 1, Presenter::kFormat), "MATROSKA");
    // The path cell names the copy inside the transcoding folder; nothing was made yet.
    const std::string path = Cell(0, 0, Presenter::kPath);
    // Searching backwards from position 0 can only match at the start, so a result of 0 means
    // "begins with". For a file with ID 7 the next check wants a name beginning with "7-41.".
    EXPECT_EQ(path.rfind(folder.string(), 0), 0u) << path;
    EXPECT_EQ(fs::path(path).filename().string().rfind(std::to_string(video->ID) + "-41.", 0), 0u) << path;
    EXPECT_EQ(Cell(0, 0, Presenter::kSize), "");
    // Nothing selected yet: both buttons off.
    EXPECT_FALSE(page->DeleteButton()->isEnabled());
    EXPECT_FALSE(page->SaveAsButton()->isEnabled());

    // Sorting orders the versions inside their groups; the groups stay.
    page->Report()->sortByColumn(model->ColumnOfCell(Presenter::kFormat), Qt::DescendingOrder);
    EXPECT_EQ(model->GroupCaption(0), CMsg(406).Text() + ": Bedroom");
    EXPECT_EQ(Cell(1, 0, Presenter::kFormat), "ts");
    page->Report()->sortByColumn(model->ColumnOfCell(Presenter::kFormat), Qt::AscendingOrder);
    EXPECT_EQ(Cell(1, 0, Presenter::kFormat), "MATROSKA");
    EXPECT_EQ(Cell(1, 1, Presenter::kFormat), "ts");
}

TEST_F(FileTranscodingPage, ColumnsAndTheSubtitleChoiceFollowTheFileType) {
    Version(*song, livingRoom, "mp3");
    struct Case {
        const CDBItemFile* file;
        bool codecColumns;
    };
    // Both files go through the same page, video first, so the second pass also proves that
    // columns shown for one file are hidden again for the next.
    for (const Case& c : {Case{video.get(), true}, Case{song.get(), false}}) {
        SCOPED_TRACE(c.file->Title);
        page->Populate(*c.file);
        const QTreeView* report = page->Report();
        const CReportGroupModel* model = page->Model();
        // The device is no column: it heads the groups.
        EXPECT_EQ(model->ColumnOfCell(Presenter::kDevice), -1);
        // Format, video, audio, size and path. The count stays at five for the song too, because
        // the codec columns are hidden in the view and not taken out of the model.
        EXPECT_EQ(model->columnCount(), 5);
        EXPECT_EQ(report->isColumnHidden(model->ColumnOfCell(Presenter::kVideo)), !c.codecColumns);
        EXPECT_EQ(report->isColumnHidden(model->ColumnOfCell(Presenter::kAudio)), !c.codecColumns);
        for (int cell : {Presenter::kFormat, Presenter::kSize, Presenter::kPath})
            EXPECT_FALSE(report->isColumnHidden(model->ColumnOfCell(cell)));
        EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), CMsg(408).Text());
        // The page itself is never shown, so isVisible would be false for either file. This asks
        // whether the box would appear if the page did.
        EXPECT_EQ(page->DoNotBurnBox()->isVisibleTo(page.get()), c.codecColumns);
    }
    // The loop ended on the song, so the single row is its mp3 version; the video has none.
    EXPECT_EQ(presenter->Rows().size(), 1u);
    EXPECT_EQ(Cell(0, 0, Presenter::kFormat), "mp3");
}

TEST_F(FileTranscodingPage, SelectionEnablesDeleteAndSaveAsOnlyForACopyOnDisk) {
    // Renderers of one definition share the copy of a format: the bedroom's is another format.
    const CDBForcedFile made = Version(*video, livingRoom, "ts");
    Version(*video, bedroom, "MATROSKA");
    Touch(CopyPath(*video, made));
    page->Populate(*video);
    struct Case {
        std::vector<std::pair<int, int>> rows;
        bool deleteOn, saveAsOn;
    };
    const Case cases[] = {
        {{{1, 0}}, true, true},           // Living Room: its copy exists
        {{{0, 0}}, true, false},          // Bedroom: no copy yet
        {{{0, -1}}, false, false},        // a group row
        {{{0, -1}, {1, 0}}, true, true},  // the last selected row decides
    };
    // Delete needs a version row, Save As also needs that version's copy on disk. In the last case
    // the heading turns both buttons off and {1, 0}, selected after it, turns them on again.
    for (const Case& c : cases) {
        Select(c.rows);
        EXPECT_EQ(page->DeleteButton()->isEnabled(), c.deleteOn);
        EXPECT_EQ(page->SaveAsButton()->isEnabled(), c.saveAsOn);
    }
    // Nothing selected: the buttons keep their state.
    page->Report()->selectionModel()->clearSelection();
    EXPECT_TRUE(page->DeleteButton()->isEnabled());
}

TEST_F(FileTranscodingPage, DeletingAQueuedVersionCancelsItsTranscodeAndKeepsIt) {
    const CDBForcedFile queued = Version(*video, livingRoom, "ts");
    const std::string path = CopyPath(*video, queued);
    Touch(path);
    // The queue row names the same file, device and path as the version, so the page can match the
    // two.
    const long long job = Queue(*video, livingRoom, path, 1);
    page->Populate(*video);
    Select({{0, 0}});
    dialogs->answers = {kFileTranscodingPageYes};
    page->DeleteButton()->click();
    ASSERT_EQ(dialogs->specs.size(), 1u);
    EXPECT_EQ(dialogs->specs[0].mainInstruction, CMsg(409).Text());
    EXPECT_EQ(dialogs->specs[0].content, "Living Room");
    // Cancelling moves the transcode from 1 to 6 and does nothing else: the version, its row on
    // the page and the file already on disk all stay.
    EXPECT_EQ(Status(job), 6);
    EXPECT_EQ(Versions(*video), 1);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(presenter->Rows().size(), 1u);
}

TEST_F(FileTranscodingPage, DeletingAFinishedVersionRemovesItsRowsAndFileOnYesOnly) {
    const CDBForcedFile finished = Version(*video, livingRoom, "ts");
    const std::string path = CopyPath(*video, finished);
    Touch(path);
    const long long job = Queue(*video, livingRoom, path, 5);
    page->Populate(*video);
    Select({{0, 0}});
    dialogs->answers = {kFileTranscodingPageNo};
    page->DeleteButton()->click();
    EXPECT_EQ(Versions(*video), 1);
    EXPECT_TRUE(fs::exists(path));

    dialogs->answers = {kFileTranscodingPageYes};
    // Clicked again without selecting anew: after No the version must still be selected and the
    // button still enabled.
    page->DeleteButton()->click();
    EXPECT_EQ(Versions(*video), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Status(job), 5);  // a finished transcode is not cancelled after the fact
    EXPECT_TRUE(presenter->Rows().empty());
    // The last version of a device takes its heading with it, so no empty group stays behind.
    EXPECT_EQ(page->Model()->rowCount(), 0);
    EXPECT_EQ(dialogs->specs.size(), 2u);  // the two questions, no error
}

TEST_F(FileTranscodingPage, TwoSelectedVersionsAreAskedInTurnAndAGoneFileIsRemovedSilently) {
    const CDBForcedFile first = Version(*video, bedroom, "ts");
    Version(*video, livingRoom, "MATROSKA");
    Touch(CopyPath(*video, first));
    page->Populate(*video);
    // One click covers both versions, with one question and one answer for each. Only Bedroom's
    // copy was put on disk.
    Select({{0, 0}, {1, 0}});
    dialogs->answers = {kFileTranscodingPageYes, kFileTranscodingPageYes};
    page->DeleteButton()->click();
    ASSERT_EQ(dialogs->specs.size(), 2u);  // the second has no file on disk: no error shown
    EXPECT_EQ(dialogs->specs[0].content, "Bedroom");
    EXPECT_EQ(dialogs->specs[1].content, "Living Room");
    EXPECT_EQ(Versions(*video), 0);
    EXPECT_EQ(page->Model()->rowCount(), 0);
}

TEST_F(FileTranscodingPage, DeleteNeverFollowsALinkOutOfTheTranscodingFolder) {
    const CDBForcedFile linked = Version(*video, livingRoom, "ts");
    const std::string path = CopyPath(*video, linked);
    const fs::path precious = fs::path(elsewhere.Path()) / "precious.mkv";
    Touch(precious, "mine");
    // Creating a link does not create its parent folder, and no copy was made here that would have
    // done so.
    fs::create_directories(fs::path(path).parent_path());
    fs::create_symlink(precious, path);
    page->Populate(*video);
    Select({{0, 0}});
    dialogs->answers = {kFileTranscodingPageYes};
    page->DeleteButton()->click();
    EXPECT_EQ(ReadAll(precious), "mine");
    // The link's own status is read, because following it would report on the file it points to.
    // Both must survive: the link stays where the copy was expected and its target keeps its
    // bytes.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
    // The question first, then the error with the path that was not deleted.
    ASSERT_EQ(dialogs->specs.size(), 2u);
    EXPECT_EQ(dialogs->specs[1].mainInstruction, CMsg(410).Text());
    EXPECT_EQ(dialogs->specs[1].content, path);
    EXPECT_EQ(Versions(*video), 0);  // the rows go first, as for any version

    // The check itself: a linked subfolder, a path climbing out, a folder, a plain copy.
    const fs::path inner = fs::path(elsewhere.Path()) / "inner";
    Touch(inner / "1-41.tsmv");
    fs::create_directory_symlink(inner, folder / "linked");
    Touch(folder / "sub" / "1-41.tsmv");
    const std::string base = folder.string();
    EXPECT_FALSE(CTranscodedFileEraser::IsCopyInFolder((folder / "linked" / "1-41.tsmv").string(), base));
    // With the folder at /x/t this path is /x/t/../t2/x, which really means /x/t2/x. Both
    // spellings begin with the text /x/t, so comparing strings would wrongly accept it; the check
    // has to compare whole path components after resolving the dots.
    EXPECT_FALSE(CTranscodedFileEraser::IsCopyInFolder((folder / ".." / "t2" / "x").string(), base));
    EXPECT_FALSE(CTranscodedFileEraser::IsCopyInFolder((folder / "sub").string(), base));
    EXPECT_FALSE(CTranscodedFileEraser::IsCopyInFolder((folder / "sub" / "1-41.tsmv").string(), ""));
    // A trailing slash on the folder must make no difference to the answer.
    EXPECT_TRUE(CTranscodedFileEraser::IsCopyInFolder((folder / "sub" / "1-41.tsmv").string(), base + "/"));
}

TEST_F(FileTranscodingPage, SaveAsCopiesAfterTheChooserAndAMissingFileGives411) {
    const CDBForcedFile made = Version(*video, livingRoom, "ts");
    Version(*video, bedroom, "MATROSKA");
    const std::string path = CopyPath(*video, made);
    Touch(path, "transcoded bytes");
    page->Populate(*video);
    const fs::path target = fs::path(elsewhere.Path()) / "saved.ts";
    Touch(target, "old");  // the chooser has already asked about replacing it
    dialogs->chosen = {target.string()};
    // Bedroom comes first and gets the error without a chooser; the work then goes on to Living
    // Room. That is why one error and one proposed name are expected for two versions.
    Select({{0, 0}, {1, 0}});  // Bedroom has no copy; Living Room has
    page->OnSaveAs();
    ASSERT_EQ(dialogs->specs.size(), 1u);
    EXPECT_EQ(dialogs->specs[0].mainInstruction, CMsg(411).Text());
    EXPECT_EQ(dialogs->specs[0].icon, TaskDialogContent::kError);
    // The chooser is offered the file's title, not the ID-based name the copy has on disk.
    EXPECT_EQ(dialogs->proposed, std::vector<std::string>{"Summer Holiday"});
    EXPECT_EQ(ReadAll(target), "transcoded bytes");

    // Cancelled chooser: nothing copied; a target the copy cannot make: an error.
    fs::remove(target);
    // The one scripted choice was used up above, so this time the chooser returns nothing, as if
    // cancelled.
    Select({{1, 0}});
    page->OnSaveAs();
    EXPECT_FALSE(fs::exists(target));
    // The folders "no" and "such" do not exist, so the copy fails. The earlier missing-copy error
    // is still in the list, which makes this the second.
    dialogs->chosen = {(fs::path(elsewhere.Path()) / "no" / "such" / "x.ts").string()};
    page->OnSaveAs();
    ASSERT_EQ(dialogs->specs.size(), 2u);
    EXPECT_EQ(dialogs->specs[1].mainInstruction, CMsg(Presenter::kUnableToCopy).Text());
}

TEST_F(FileTranscodingPage, TheFileDialogStoresTheSubtitleChoiceAsMinusOneAndZero) {
    OneFileList list;
    // Each step opens a new dialog, so a ticked box in the second one has to come from what the
    // first one stored.
    auto open = [&] { return std::make_unique<CDlgFile>(video.get(), list, nullptr); };
    {
        auto dialog = open();
        EXPECT_FALSE(dialog->TranscodingPage()->DoNotBurnBox()->isChecked());
        // Filling the page must not count as an edit; only the click below does.
        EXPECT_FALSE(dialog->Presenter().HasChanges());
        dialog->TranscodingPage()->DoNotBurnBox()->click();
        EXPECT_TRUE(dialog->Presenter().HasChanges());
        ASSERT_TRUE(dialog->Presenter().ApplyChanges().accepted);
    }
    // The choice is kept for the file under device 0: -1 when the box is ticked, and 0 again once
    // it is cleared.
    EXPECT_EQ(db->GetDeviceSubtitle(video->ID, 0), -1);
    {
        auto dialog = open();
        EXPECT_TRUE(dialog->TranscodingPage()->DoNotBurnBox()->isChecked());
        dialog->TranscodingPage()->DoNotBurnBox()->click();
        ASSERT_TRUE(dialog->Presenter().ApplyChanges().accepted);
    }
    EXPECT_EQ(db->GetDeviceSubtitle(video->ID, 0), 0);
    // Closing without storing drops a change.
    {
        auto dialog = open();
        // This click ticks the box, so storing it would have written -1. The 0 read afterwards
        // shows that the closed dialog wrote nothing.
        dialog->TranscodingPage()->DoNotBurnBox()->click();
    }
    EXPECT_EQ(db->GetDeviceSubtitle(video->ID, 0), 0);
}

TEST_F(FileTranscodingPage, AFileTheSystemRefusesIsLeftAtOnceWithoutWaiting) {
    // A refusal (no permission) never changes by waiting: no pause, no retry; only a
    // busy copy is tried again, as often as asked.
    const fs::path stuck = folder / "1-41.tsmv";
    Touch(stuck);
    CTranscodedFileEraser eraser(50, 3);
    int pauses = 0;
    // The first step replaces the removal and returns an error number, the second replaces the
    // wait and only counts. No time passes, and the file on disk is not touched.
    eraser.SetSteps([](const std::string&) { return EACCES; }, [&](int) { ++pauses; });
    EXPECT_FALSE(eraser.Erase(stuck.string(), folder.string()));
    EXPECT_EQ(pauses, 0);
    eraser.SetSteps([](const std::string&) { return EBUSY; }, [&](int) { ++pauses; });
    EXPECT_FALSE(eraser.Erase(stuck.string(), folder.string()));
    // The refusal before added no pauses, so all three belong to the busy copy: one for each retry
    // asked for in the constructor.
    EXPECT_EQ(pauses, 3);
    EXPECT_TRUE(fs::exists(stuck));
    EXPECT_TRUE(CTranscodedFileEraser::MaySucceedLater(EBUSY));
    EXPECT_FALSE(CTranscodedFileEraser::MaySucceedLater(EACCES));
    EXPECT_TRUE(
        CTranscodedFileEraser(0, 0).Erase((folder / "2-41.tsmv").string(), folder.string()));  // gone counts as deleted
    // Only the transcoder's own names: a user's file in the folder stays.
    Touch(folder / "holiday.mkv");
    // A plain file directly inside the folder, so only its name can be the reason for refusing it.
    EXPECT_FALSE(CTranscodedFileEraser(0, 0).Erase((folder / "holiday.mkv").string(), folder.string()));
    EXPECT_TRUE(fs::exists(folder / "holiday.mkv"));
}
