// tsm-add-folder run beside the open desktop program, on its data folder, while
// the desktop transcodes a film with the real encoder: the tool leaves the
// transcode alone (it runs on to its end, its row and its output stay), and the
// folder it adds, with the sub-folders its walk stores, shows in the open tree.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSettings>
#include <cstdio>
#include <filesystem>

#include "DesktopTestSupport.h"
#include "LibraryRows.h"
#include "RealTimeDefinitions.h"
#include "TranscodeFromTheList.h"
#include "WelcomeDecliner.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBTranscodeTaskState.h"
#include "core/Transcoder/ThreadTranscoders.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

namespace fs = std::filesystem;
// The library rows' reader, beside any other Number of the test program's batch.
using ::tsm::test::Number;

// Longer than a run of the tool.
constexpr int kLongFilmSeconds = 8;

std::vector<std::unique_ptr<CDBTranscoding>> TranscodingRows() {
    std::vector<std::unique_ptr<CDBTranscoding>> rows;
    CDBHelper::GetDB(false)->GetTranscodings(rows, false, true);
    return rows;
}

TEST(FolderToolBesideDesktop, TheToolLeavesTheDesktopsTranscodeAloneAndItsFolderReachesTheOpenTree) {
    // The program's pieces reach the network: only ever inside the test's own.
    TSM_REQUIRE_PRIVATE_NETWORK();
    DataDirScope data;
    EnsureApplication();
    QSettings("Quendral", "Tesmarin Media").clear();
    ScriptedDialogService::Install();
    TempDir media;
    const std::string film = media.Path() + "Films/harbour.mp4";
    fs::create_directories(media.Path() + "Films");
    ASSERT_TRUE(MakeClip(film, "testsrc=size=160x120:rate=10", kLongFilmSeconds));
    // The folder the tool adds: two sub-folders of one clip each.
    const std::string trips = media.Path() + "Trips";
    for (const char* sub : {"/Coast", "/Hills"}) {
        fs::create_directories(trips + sub);
        ASSERT_TRUE(MakeClip(trips + sub + "/clip.mp4", "testsrc=size=96x64:rate=5"));
    }
    const std::string definitions = media.Path() + "RealTime.tsmx";
    ASSERT_TRUE(WriteRealTimeDefinitions(SourceDir() + "/tests/desktop/data/TranscodeDefinitions.tsmx", definitions,
                                         "ffmpeg ?INPATH"));

    const StoredVideo video = StoreInNewPlaylist(film, "Films");
    ASSERT_GT(video.file, 0);
    CDBConfig::GetDB(false, false)->SetPathToTranscoding(media.Path() + "transcoding");
    ASSERT_GT(AddTvRenderer("192.168.20.5"), 0);

    // The transcoders thread looks at the queue often, so the run stays short.
    CThreadTranscoders::s_PassIntervalMs = 200;
    WelcomeDecliner welcome;
    CTesmarinMediaApp app(CMainFrame::Factory(), {.deviceDefinitionPath = definitions, .configureLogging = false});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = CMainFrame::Of(app);
    TranscodeFromTheList(*frame, video);

    // The encoder runs and reports its pace: it has opened its output (it holds its
    // first seconds back, so the output may still be empty).
    std::string output;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            const auto rows = TranscodingRows();
            if (rows.size() != 1 || rows.front()->Status != TranscodeTaskState::kRunning) return false;
            output = rows.front()->TranscodingPath;
            return rows.front()->CurrentFps > 0 && fs::is_regular_file(output);
        },
        60000));

    const ProcessResult added = RunProcess({TSM_ADD_FOLDER_TOOL, "--video", trips}, 60000);
    ASSERT_EQ(added.exitCode, 0) << added.output;
    QElapsedTimer sinceTheTool;
    sinceTheTool.start();
    {
        // The film lasts longer than the tool's run.
        const auto rows = TranscodingRows();
        EXPECT_EQ(rows.size(), 1u) << "the transcode's row is gone";
        EXPECT_TRUE(fs::exists(output)) << "the output of the running transcode was deleted";
    }

    // The folder, under My Videos, with the two sub-folders the tool's walk stored.
    CDB* db = CDB::GetDB(false);
    sqlite3* main = db->GetConnection();
    CTesmarinMediaTreeView* tree = frame->TreeView();
    const long long addedId = Number(main, "SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Path='" + trips + "'");
    ASSERT_GT(addedId, 0) << added.output;
    long long shownAfter = -1;
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            const CFolderTreeItem* node = tree->FindItem(addedId);
            if (!node || node->children.size() != 2) return false;
            shownAfter = sinceTheTool.elapsed();
            return true;
        },
        10000))
        << "the tool's folder is not in the open tree";
    if (shownAfter >= 0) {
        std::printf("The tool's folder and its sub-folders reached the open tree %lld ms after the tool ended\n",
                    shownAfter);
        const CFolderTreeItem* node = tree->FindItem(addedId);
        ASSERT_NE(node->parent, nullptr);
        EXPECT_EQ(node->parent->folder->Subtype, 1) << "under My Videos";
        EXPECT_TRUE(ProcessEventsUntil(
            [&] {
                return Number(CDBHelper::GetDB(false)->GetConnection(), "SELECT COUNT(*) FROM FoldersToProcess") == 0;
            },
            10000))
            << "the tree left rows of the tool's folders";
    }

    // The transcode runs to its end: its output is kept, with the library's record of it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return TranscodingRows().empty(); }, 120000));
    std::error_code error;
    const auto size = fs::file_size(output, error);
    EXPECT_TRUE(!error && size > 1000) << output << " is not there or too small";
    std::list<std::unique_ptr<CDBForcedFile>> forced;
    EXPECT_EQ(db->GetForcedFilesOfFile(video.file, forced), 1);

    app.StopAll();
    EXPECT_EQ(app.ExitInstance(), 0);
    CThreadTranscoders::s_PassIntervalMs = -1;
    CDialogService::Install(nullptr);
}

}  // namespace
}  // namespace tsm::test
