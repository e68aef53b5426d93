// The options sheet's Transcoding page on a configuration and helper database of
// the test's own and a transcoding folder with nested files and links out of it:
// the limits' ranges and storage, the hours, the folder's size and the two
// clean-up buttons (what they delete, what they never touch).
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "DesktopTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/Msg.h"
#include "desktop/Options/PPOptionsTranscoding.h"
#include "desktop/Options/PSOptions.h"
#include "desktop/Options/TranscodingFolderWalk.h"
#include "desktop/Options/TranscodingOptionsPresenter.h"
#include "support/LibraryFolder.h"
#include "support/TempDir.h"

using TranscodingPresenter = CTranscodingOptionsPresenter;
namespace fs = std::filesystem;

namespace {
// Missing parent folders are made first, so nested paths need no set-up of their own. The file
// holds exactly that many bytes, which the size sums below rely on.
void Write(const fs::path& path, size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << std::string(bytes, 'x');
}

// Each test gets databases of its own, four transcoder files of 200 bytes together, two empty
// files of the user's and two links into a separate tree. Presenters read the folder setting and
// the limits through config; jobs that shield a file go in through helper.
class TranscodingOptions : public ::testing::Test {
protected:
    // The old database path is saved before the test's folder takes its place, because TearDown
    // puts it back. A failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        tsm::test::EnsureApplication();
        dialogs = &tsm::test::ScriptedDialogService::Install();
        previousDBs = CDBBase::s_PathToDBs;
        tsm::test::UseLibraryFolder(databases.Path());
        CDBHelper::ForgetFirstOpenForTests();
        config = CDBConfig::GetDB(false, false);
        helper = CDBHelper::GetDB(false);
        ASSERT_TRUE(config && helper);
        folder = fs::path(root.Path()) / "transcoding";
        Write(folder / "1-41.tsmv", 100);
        Write(folder / "2-40.tsma", 20);
        // The upper-case extension makes the clean-up prove that it matches names without regard
        // to case.
        Write(folder / "sub" / "3-13.TSMT", 50);
        Write(folder / "sub" / "deep" / "4-13.tsmt", 30);
        // The user's own files, which the folder setting may hold too (empty: the sizes stay).
        Write(folder / "holiday.mkv", 0);
        // It has the thumbnails' extension but not the number-number form of name, so the
        // extension alone must not get it deleted.
        Write(folder / "sub" / "cover.tsmt", 0);
        Write(outside / "target.mkv", 1000);
        Write(outside / "inner" / "x.tsmt", 500);
        // Following this link would add 1000 bytes to the folder's size, and following the next
        // one 500 more.
        fs::create_symlink(outside / "target.mkv", folder / "link.mkv");
        fs::create_symlink(outside / "inner", folder / "linked");
        config->SetPathToTranscoding(folder.string());
    }
    void TearDown() override {
        CDBHelper::ReleaseDB(false);
        CDBConfig::ReleaseDB(false);
        CDBBase::s_PathToDBs = previousDBs;
    }
    void ExpectOutsideUntouched() {
        EXPECT_TRUE(fs::exists(outside / "target.mkv"));
        EXPECT_TRUE(fs::exists(outside / "inner" / "x.tsmt"));
    }
    tsm::test::DataDirScope data;
    tsm::test::TempDir databases;
    tsm::test::TempDir root;
    tsm::test::TempDir elsewhere;
    // Must stay declared below elsewhere: members are initialised in the order of their
    // declaration.
    fs::path outside = elsewhere.Path();
    fs::path folder;
    std::string previousDBs;
    CDBConfig* config = nullptr;
    CDBHelper* helper = nullptr;
    tsm::test::ScriptedDialogService* dialogs = nullptr;
    // A fixed time in place of the clock keeps the presenters' results the same on each run.
    tsm::OleDateTime now{2026, 12, 15, 12, 0, 0};
};
}  // namespace

TEST_F(TranscodingOptions, LimitsAreCheckedAndStoredWhileTicked) {
    struct Case {
        const char* size;
        const char* age;
        unsigned refusal;
    };
    // The first and last rows are the limits' ends: size 1 to 9999, age 1 to 120. Just outside
    // them, or with an empty or partly numeric text, a ticked box is refused, with 648 for the
    // size and 649 for the age.
    for (const Case& c : {Case{"9999", "120", 0},
                          {"10000", "5", 648},
                          {"0", "5", 648},
                          {"", "5", 648},
                          {"12x", "5", 648},
                          {"5", "121", 649},
                          {"5", "0", 649},
                          {"1", "1", 0}}) {
        SCOPED_TRACE(std::string(c.size) + "/" + c.age);
        TranscodingPresenter page(config, now);
        page.SizeTicked() = page.AgeTicked() = true;
        page.SizeText() = c.size;
        page.AgeText() = c.age;
        EXPECT_EQ(page.OnKillActive().refusalId, c.refusal);
        if (c.refusal) continue;
        page.OnOK();
        // Starting at -1 makes the comparison fail if the call leaves an output unwritten.
        int size = -1, age = -1;
        config->GetTranscodingLimits(size, age);
        EXPECT_EQ(std::to_string(size), c.size);
        EXPECT_EQ(std::to_string(age), c.age);
    }
    // A cleared box stores 0 whatever its edit shows, and opens unticked showing "0".
    TranscodingPresenter cleared(config, now);
    // The last case stored 1 and 1, so both boxes open ticked here. Clearing only the size turns
    // its limit to 0 and leaves the age at 1, which is why the age is still ticked on reopening.
    // Ticked, the text "10000" would be refused.
    cleared.SizeTicked() = false;
    cleared.SizeText() = "10000";
    EXPECT_TRUE(cleared.OnKillActive().accepted);
    cleared.OnOK();
    TranscodingPresenter again(config, now);
    EXPECT_FALSE(again.SizeTicked());
    EXPECT_EQ(again.SizeText(), "0");
    EXPECT_TRUE(again.AgeTicked());
}

TEST_F(TranscodingOptions, HoursKeepAMinuteApartAndAHalfStoredWindowOpensCleared) {
    TranscodingPresenter page(config, now);
    EXPECT_FALSE(page.HoursTicked());
    EXPECT_EQ(page.To().GetMinute(), 1);  // never the same time as "from"
    page.HoursTicked() = true;
    page.OnTimeChanged(TranscodingPresenter::kFrom, 22, 0);
    // Setting "to" equal to "from" moves it on by a minute: 22:00 becomes 22:01.
    page.OnTimeChanged(TranscodingPresenter::kTo, 22, 0);
    EXPECT_EQ(page.To().GetHour(), 22);
    EXPECT_EQ(page.To().GetMinute(), 1);
    // An end earlier than the start is kept as it is, so a window may run over midnight, here from
    // 22:00 to 6:00.
    page.OnTimeChanged(TranscodingPresenter::kTo, 6, 0);
    page.OnOK();
    TranscodingPresenter stored(config, now);
    EXPECT_TRUE(stored.HoursTicked());
    EXPECT_EQ(stored.From().GetHour(), 22);
    EXPECT_EQ(stored.To().GetHour(), 6);

    // The hours are stored as switched on, but "from" is the zero date, so the page must not open
    // ticked on half a window.
    config->SetTranscodingHours(true, tsm::OleDateTime(0.0), tsm::OleDateTime(2026, 12, 15, 6, 0, 0));
    EXPECT_FALSE(TranscodingPresenter(config, now).HoursTicked());
}

TEST_F(TranscodingOptions, TheButtonsDeleteTheirKindInsideTheFolderOnly) {
    TranscodingPresenter page(config, now);
    // Regular files below the folder only: links and what they point at are not counted.
    EXPECT_EQ(page.FolderSize(), 200);
    // The result is the number of files deleted. Those two held 50 and 30 bytes, so the size below
    // falls from 200 to 120; the folders they were in stay, even when empty.
    EXPECT_EQ(page.Delete(TranscodingPresenter::kThumbnails), 2);
    EXPECT_FALSE(fs::exists(folder / "sub" / "3-13.TSMT"));
    EXPECT_FALSE(fs::exists(folder / "sub" / "deep" / "4-13.tsmt"));
    EXPECT_TRUE(fs::is_directory(folder / "sub" / "deep"));
    EXPECT_TRUE(fs::exists(folder / "1-41.tsmv"));
    EXPECT_EQ(page.FolderSize(), 120);
    ExpectOutsideUntouched();

    // A copy being written and one waiting to be are passed over and their jobs left
    // alone (a renderer may be playing the first); the rest goes.
    Write(folder / "sub" / "5-41.tsmv", 7);
    Write(folder / "6-40.tsma", 5);
    Write(folder / "7-13.tsmt", 3);
    // A job is tied to its file by the path stored in the row, so the path is built from the same
    // folder as the file.
    const auto job = [&](const fs::path& path, int status) {
        CDBTranscoding row;
        row.Status = status;
        row.TranscodingPath = path.string();
        return helper->AddTranscoding(row);
    };
    const long long running = job(folder / "sub" / "5-41.tsmv", 2), waiting = job(folder / "6-40.tsma", 1);
    // Four files are of this kind by now; the two with a job of status 1 or 2 are passed over,
    // which leaves 1-41.tsmv and 2-40.tsma to count.
    EXPECT_EQ(page.Delete(TranscodingPresenter::kTranscodedFiles), 2);
    EXPECT_FALSE(fs::exists(folder / "1-41.tsmv"));
    EXPECT_FALSE(fs::exists(folder / "2-40.tsma"));
    EXPECT_TRUE(fs::exists(folder / "sub" / "5-41.tsmv"));
    EXPECT_TRUE(fs::exists(folder / "6-40.tsma"));
    EXPECT_TRUE(fs::exists(folder / "7-13.tsmt"));
    EXPECT_TRUE(fs::exists(folder / "holiday.mkv")) << "not a name the transcoder gives";
    EXPECT_TRUE(fs::exists(folder / "sub" / "cover.tsmt"));
    for (const auto& [id, status] : {std::pair{running, 2}, std::pair{waiting, 1}}) {
        std::unique_ptr<CDBTranscoding> read;
        helper->GetTranscoding(id, read);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->Status, status);
    }
    ExpectOutsideUntouched();
    EXPECT_TRUE(fs::is_symlink(folder / "link.mkv"));
}

TEST_F(TranscodingOptions, AFolderSettingThatIsNoAbsoluteFolderDeletesNothing) {
    const fs::path before = fs::current_path();
    // An empty setting must not be read as the current directory.
    fs::current_path(folder);
    // In turn: empty, relative, an absolute path that does not exist, and an absolute path to a
    // file instead of a folder.
    for (const std::string& setting :
         {std::string(), std::string("transcoding"), (folder / "missing").string(), (folder / "1-41.tsmv").string()}) {
        SCOPED_TRACE(setting);
        config->SetPathToTranscoding(setting);
        TranscodingPresenter page(config, now);
        EXPECT_EQ(page.Delete(TranscodingPresenter::kTranscodedFiles), 0);
        EXPECT_EQ(page.Delete(TranscodingPresenter::kThumbnails), 0);
        EXPECT_EQ(page.FolderSize(), 0);
    }
    // The current directory belongs to the whole process, so it is put back before later tests
    // run. The checks in the loop do not end the test, so this line is reached even if they fail.
    fs::current_path(before);
    EXPECT_TRUE(fs::exists(folder / "1-41.tsmv"));
    EXPECT_TRUE(fs::exists(folder / "sub" / "3-13.TSMT"));
}

TEST_F(TranscodingOptions, ThePageInTheSheetDeletesAtOnceAndStoresByOK) {
    config->SetTranscodingLimits(80, 0);
    CPSOptions sheet(nullptr, 0x10, 0, [](const std::string&) {});
    auto* page = dynamic_cast<CPPOptionsTranscoding*>(sheet.Page(0));
    ASSERT_NE(page, nullptr);
    const QString before = page->SizeLabel()->text();
    EXPECT_TRUE(before.contains(QString::fromStdString(CMsg(651).Text()))) << before.toStdString();
    EXPECT_TRUE(before.contains("200")) << before.toStdString();

    // One answer is used up by each question: the first click is declined and deletes nothing, the
    // second goes through.
    dialogs->answers = {tsm::dialogs::kNo, tsm::dialogs::kYes};
    page->DeleteThumbnailsButton()->click();
    EXPECT_TRUE(fs::exists(folder / "sub" / "3-13.TSMT"));
    page->DeleteThumbnailsButton()->click();
    ASSERT_EQ(dialogs->asked.size(), 2u);
    EXPECT_EQ(dialogs->asked[1], CMsg(652).Text());
    EXPECT_FALSE(fs::exists(folder / "sub" / "3-13.TSMT"));
    EXPECT_TRUE(page->SizeLabel()->text().contains("120")) << page->SizeLabel()->text().toStdString();

    // The edit is found by its object name. A stored limit of 80 has its box ticked, so 10000 is
    // checked and OK leaves the sheet open.
    auto* size = page->findChild<QLineEdit*>("1000");
    size->setText("10000");
    sheet.Buttons()->button(QDialogButtonBox::Ok)->click();
    EXPECT_NE(sheet.result(), CLibraryDialog::IDOK);
    // 30 is within the range, so only Cancel can be the reason that 80 is still stored afterwards.
    size->setText("30");
    sheet.Buttons()->button(QDialogButtonBox::Cancel)->click();
    int stored = 0, age = 0;
    config->GetTranscodingLimits(stored, age);
    EXPECT_EQ(stored, 80);  // Cancel stores nothing and brings back no file
    EXPECT_FALSE(fs::exists(folder / "sub" / "3-13.TSMT"));
}
