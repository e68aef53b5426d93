// Transcoding from the real main window (offscreen, in a network namespace of the
// test's own), on the authored "tv" definition and a 1 s clip made by ffmpeg:
// Transcode... on the clip's row with the device chosen and OK stores the choice
// and queues it, the program's own transcoders thread writes the output with the
// real encoder; then Tools > Options > Transcoding deletes that output (the device
// thumbnails stay) and OK stores the folder's limits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <filesystem>
#include <fstream>

#include "DesktopTestSupport.h"
#include "LibraryRows.h"
#include "ModalScript.h"
#include "TranscodeFromTheList.h"
#include "WelcomeDecliner.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Transcoder/ThreadTranscoders.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Options/OptionsPageMask.h"
#include "desktop/Options/PPOptionsTranscoding.h"
#include "desktop/Options/PSOptions.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using tsm::test::ScriptedDialogService;

constexpr unsigned kOptions = CommandId::kOptions;

// The regular files under `folder` other than the device thumbnails.
std::vector<fs::path> Outputs(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() != ".tsmt") found.push_back(entry.path());
    return found;
}

TEST(TranscodeEndToEnd, TranscodeFromTheListThenDeleteTheOutputFromTheOptions) {
    // The program's pieces reach the network: only ever inside the test's own.
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::test::EnsureApplication();
    QSettings("Quendral", "Tesmarin Media").clear();
    ScriptedDialogService* dialogs = &ScriptedDialogService::Install();
    tsm::test::TempDir media;
    const fs::path clip = fs::path(media.Path()) / "clips" / "harbour.mp4";
    fs::create_directories(clip.parent_path());
    ASSERT_TRUE(tsm::test::MakeClip(clip.string(), "testsrc=size=160x120:rate=10"));
    const fs::path transcoding = fs::path(media.Path()) / "transcoding";
    const fs::path thumbnail = transcoding / "thumbnails" / "kept.tsmt";
    fs::create_directories(thumbnail.parent_path());
    std::ofstream(thumbnail) << "a device thumbnail";

    const tsm::test::StoredVideo video = tsm::test::StoreInNewPlaylist(clip.string(), "Clips");
    ASSERT_GT(video.file, 0);
    ASSERT_EQ(video.type, 11);
    const long long file = video.file;
    CDBConfig* config = CDBConfig::GetDB(false, false);
    config->SetPathToTranscoding(transcoding.string());
    const long long device = tsm::test::AddTvRenderer("192.168.0.5");
    ASSERT_GT(device, 0);

    // The transcoders thread looks at the queue often, so the run stays short.
    CThreadTranscoders::s_PassIntervalMs = 200;
    tsm::test::WelcomeDecliner welcome;
    CTesmarinMediaApp app(
        CMainFrame::Factory(),
        {.deviceDefinitionPath = tsm::test::SourceDir() + "/tests/desktop/data/TranscodeDefinitions.tsmx",
         .configureLogging = false});
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = CMainFrame::Of(app);
    tsm::test::TranscodeFromTheList(*frame, video);
    CDB* db = CDB::GetDB(false);
    std::list<std::unique_ptr<CDBForcedFile>> forced;
    ASSERT_EQ(db->GetForcedFilesOfFile(file, forced), 1);
    EXPECT_EQ(forced.front()->DeviceID, device);
    EXPECT_EQ(forced.front()->ContainerID, "ts");

    // The queued row is taken (the start writes a placeholder and a row of its own)
    // and goes once the encoder has ended; a failed run deletes its output before
    // its row goes. So the outcome is read once no row is left and the output, named
    // after the file, has been written.
    CDBHelper* helper = CDBHelper::GetDB(false);
    std::vector<fs::path> written;
    EXPECT_TRUE(tsm::test::ProcessEventsUntil(
        [&] {
            std::vector<std::unique_ptr<CDBTranscoding>> rows;
            if (helper->GetTranscodings(rows, false, true) != 0) return false;
            written = Outputs(transcoding);
            std::error_code error;
            return written.size() == 1 && fs::file_size(written.front(), error) > 1000 && !error;
        },
        120000))
        << ::testing::PrintToString(written);
    ASSERT_EQ(written.size(), 1u) << ::testing::PrintToString(written);
    const fs::path output = written.front();
    EXPECT_EQ(output.stem().string().rfind(std::to_string(file) + "-", 0), 0u) << output;
    char sync = 0;
    std::ifstream(output, std::ios::binary).read(&sync, 1);
    EXPECT_EQ(sync, 0x47) << "an MPEG transport stream";

    // Tools > Options > Transcoding: Delete All Transcoded Files, Yes; the limits, OK.
    dialogs->answers = {tsm::dialogs::kYes};
    {
        tsm::test::ModalScript script({[](QWidget* modal) {
            auto* sheet = qobject_cast<CPSOptions*>(modal);
            ASSERT_NE(sheet, nullptr);
            CPPOptionsTranscoding* page = nullptr;
            for (int i = 0; i < sheet->PageCount(); ++i)
                if (sheet->PageKind(i) == tsm::options::OptionsPage::Transcoding && sheet->SelectPage(i))
                    page = dynamic_cast<CPPOptionsTranscoding*>(sheet->Page(i));
            ASSERT_NE(page, nullptr);
            page->DeleteTranscodedButton()->click();
            for (QCheckBox* box : page->findChildren<QCheckBox*>())
                if (box->text().startsWith("Delete") && !box->isChecked()) box->click();
            page->findChild<QLineEdit*>("1000")->setText("40");
            page->findChild<QLineEdit*>("1001")->setText("30");
            tsm::test::PressOK(sheet);
        }});
        frame->Router().Run(kOptions);
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(dialogs->asked.size(), 1u);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(Outputs(transcoding).empty());
    EXPECT_TRUE(fs::exists(thumbnail));
    int size = 0, age = 0;
    // The program reopened this thread's connections: the one from before it is gone.
    CDBConfig::GetDB(false, false)->GetTranscodingLimits(size, age);
    EXPECT_EQ(size, 40);
    EXPECT_EQ(age, 30);

    app.StopAll();
    EXPECT_EQ(app.ExitInstance(), 0);
    CThreadTranscoders::s_PassIntervalMs = -1;
    CDialogService::Install(nullptr);
}

}  // namespace
