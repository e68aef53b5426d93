// The file worker with the steps for what lies beside a media file: metadata
// files, subtitles, the ".mta" link and covers end in the library, and the time
// one file takes with all of it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "CompanionTestSupport.h"
#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Library/FileCompanionSteps.h"
#include "core/Library/ThreadProcessFile.h"

using tsm::test::WaitUntil;

namespace {

// The pool gets a plain pointer to the steps, so the steps must outlive it. TearDown drops the
// pool explicitly, while the steps stay until the fixture itself is destroyed.
class FileCompanionStepsTest : public tsm::test::CompanionTest {
protected:
    void SetUp() override {
        CompanionTest::SetUp();
        steps = std::make_unique<CFileCompanionSteps>(true);
        pool = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
        // Set before Start so that no worker can take a file while the pool has no steps.
        pool->SetIntakeSteps(steps.get());
        ASSERT_EQ(pool->Start(), 0);
    }
    void TearDown() override {
        // The pool goes before the base class takes down what the test ran on, since its workers
        // still use the databases until they end.
        pool.reset();
        CompanionTest::TearDown();
    }
    // Adds the file as a walk does and waits until its row is done; the time taken.
    long long AddAndProcess(const std::string& path, long long& id) {
        CDBUpdateFolderSettings settings;
        int type = 0;
        long long duration = 0;
        const auto start = std::chrono::steady_clock::now();
        id = db->AddFile(path, 0, pool.get(), nullptr, type, duration, settings);
        EXPECT_GT(id, 0) << path;
        // A file can be missing from one count while it still shows in another, so all three must
        // be zero at once: entries pending in the pool, rows in the helper database and running
        // workers. A timeout marks the test as failed but still returns, with a time of about
        // 30000 ms.
        EXPECT_TRUE(WaitUntil([&] {
            return pool->GetPendingCount() == 0 && HelperNumber("SELECT COUNT(*) FROM ItemsToProcess") == 0 &&
                   pool->GetFileThreadCount() == 0;
        }, 30000));
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }

    std::unique_ptr<CFileCompanionSteps> steps;
    std::unique_ptr<CThreadProcessFiles> pool;
};

TEST_F(FileCompanionStepsTest, AVideoGetsItsMetadataSubtitlesLinkAndEmbeddedCover) {
    // clang-format off
    const std::string source = tsm::test::MediaFixture("companion-video.mp4", {
        "-f", "lavfi", "-i", "testsrc=s=320x240:r=5:d=3", "-f", "lavfi", "-i", "color=red:s=64x64:d=3",
        "-map", "0:v", "-map", "1:v", "-c:v:0", "libx264", "-preset", "ultrafast", "-c:v:1", "mjpeg"});
    // clang-format on
    ASSERT_FALSE(source.empty());
    // The companions are written before the video is added, because AddAndProcess waits for a
    // single pass over the file and that pass has to find them.
    MakeDir("films");
    const std::string video = media.File("films/Film.mp4");
    ASSERT_TRUE(tsm::test::CopyFile(source, video));
    Write("films/Film.nfo", "<movie><title>From The Nfo</title><genre>Drama</genre></movie>");
    Write("films/Film.en.srt", tsm::test::LongSrt("Line"));
    Write("films/Film.mta", "<meta/>");

    long long id = 0;
    const long long videoMs = AddAndProcess(video, id);
    EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(id)), "From The Nfo");
    EXPECT_EQ(Text("SELECT Origin FROM Thumbnails JOIN Files ON Files.ThumbnailID=Thumbnails.ID WHERE Files.ID=" +
                   std::to_string(id)),
              "1");
    // Rows puts "|" between columns and "," between rows. Ordering by type makes the text
    // predictable: the subtitle link of type 1 comes before the ".mta" link of type 16.
    EXPECT_EQ(Rows("SELECT ExternalPath, ExternalType FROM ExternalFilesToFiles WHERE FileID=" + std::to_string(id) +
                   " ORDER BY ExternalType"),
              media.File("films/Film.en.srt") + "|1," + media.File("films/Film.mta") + "|16");
    // AddAndProcess does not wait for subtitle rows, so they are polled for here. The "en" in the
    // file name is expected as the language "eng".
    EXPECT_TRUE(WaitUntil([&] {
        return Number("SELECT COUNT(*) FROM Subtitles WHERE SubtitleLanguage='eng' AND FileID=" + std::to_string(id)) ==
               1;
    }));

    // The ".mta" file is gone: the next pass drops the link; other kinds get none.
    std::filesystem::remove(media.File("films/Film.mta"));
    // Called directly on the test's thread, with the pool idle, so the result can be checked at
    // once.
    steps->ProcessExternalFiles(id, video, 11, false);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM ExternalFilesToFiles WHERE ExternalType=16"), 0);
    Write("films/Film.mta", "<meta/>");
    // The ".mta" file is back on disk and only the kind changes, from 11 to 10. The count of 0
    // therefore comes from the kind and not from a missing file.
    steps->ProcessExternalFiles(id, video, 10, true);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM ExternalFilesToFiles WHERE ExternalType=16"), 0);

    const std::string photo =
        tsm::test::MediaFixture("companion-photo.jpg", {"-f", "lavfi", "-i", "color=blue:s=640x480", "-frames:v", "1"});
    ASSERT_FALSE(photo.empty());
    ASSERT_TRUE(tsm::test::CopyFile(photo, media.File("films/photo.jpg")));
    long long photoID = 0;
    const long long photoMs = AddAndProcess(media.File("films/photo.jpg"), photoID);
    // Nothing lies beside the photo under its name, so its thumbnail has to come from the picture
    // itself.
    EXPECT_GT(Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(photoID)), 0);
    std::cout << "[ figures ] video with metadata, subtitles and cover: " << videoMs << " ms; photo: " << photoMs
              << " ms\n";
}

}  // namespace
