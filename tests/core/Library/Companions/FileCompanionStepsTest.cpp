// The file worker with the steps for what lies beside a media file: metadata
// files, subtitles, the ".mta" link and covers end in the library, and the time
// one file takes with all of it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CompanionTestSupport.h"
#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Companions/FileCompanionSteps.h"
#include "core/Library/Intake/IntakeSteps.h"
#include "core/Library/Intake/ThreadProcessFile.h"
#include "support/TempDir.h"

using tsm::test::WaitUntil;

namespace {

class FileCompanionStepsTest : public tsm::test::CompanionTest {
protected:
    void SetUp() override {
        CompanionTest::SetUp();
        steps = std::make_unique<CFileCompanionSteps>(true);
        pool = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
        pool->SetIntakeSteps(steps.get());
        ASSERT_EQ(pool->Start(), 0);
    }
    void TearDown() override {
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
        EXPECT_TRUE(WaitUntil(
            [&] {
                return pool->GetPendingCount() == 0 && HelperNumber("SELECT COUNT(*) FROM ItemsToProcess") == 0 &&
                       pool->GetFileThreadCount() == 0;
            },
            30000));
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }

    std::unique_ptr<CFileCompanionSteps> steps;
    std::unique_ptr<CThreadProcessFiles> pool;
};

// A stop of the program does not wait for thumbnail runs of the ffmpeg program
// (each may take minutes): the item's run under way ends, and so does every run
// its worker would try after it.
TEST_F(FileCompanionStepsTest, AStoppedItemEndsItsThumbnailRunsAtOnce) {
    tsm::test::TempDir programs;
    const std::string started = programs.File("started");
    const std::string program = programs.File("ffmpeg");
    std::ofstream(program) << "#!/bin/sh\ntouch '" << started << "'\nexec sleep 120\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    CFFmpegHelper::SetPathToTranscoders(programs.Path());
    Write("long.mkv", "not looked at: the program is a stand-in");
    const std::string video = media.File("long.mkv");
    // Two minutes long: a worker would try three positions.
    constexpr long long kDuration = 120LL * 1000000;
    const auto thumbnail = [&](long long itemID) {
        CThumbnailBytes bytes;
        const bool made = steps->GetFileThumbnail(itemID, video, 11, kDuration, bytes, -1, -1, true);
        CDB::ReleaseDB(false);
        return made;
    };

    const auto start = std::chrono::steady_clock::now();
    bool made = true;
    std::thread worker([&] { made = thumbnail(7); });
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(started); }, 60000));
    steps->StopTools(7);
    worker.join();
    EXPECT_FALSE(made);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("the stopped item's thumbnail run ended after %lld ms\n", static_cast<long long>(took));
    // Half a run of the stand-in: only a stop that waits for the run misses it.
    EXPECT_LT(took, 60000);

    // Stopped before its worker came to the thumbnail: no run starts at all.
    std::filesystem::remove(started);
    steps->StopTools(8);
    std::thread([&] { made = thumbnail(8); }).join();
    EXPECT_FALSE(made);
    EXPECT_FALSE(std::filesystem::exists(started));
    CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
}

// With videos analysed beside each other, the hard links of one file share one run
// of the ffmpeg program for their thumbnail, and every link gets the same bytes;
// by default each link makes its own.
TEST_F(FileCompanionStepsTest, HardLinksShareOneThumbnailRunOnlyWhenVideosHaveSlots) {
    const std::string source = tsm::test::MediaFixture(
        "companion-video.mp4",
        {"-f", "lavfi", "-i", "testsrc=s=320x240:r=5:d=3", "-c:v", "libx264", "-preset", "ultrafast"});
    ASSERT_FALSE(source.empty());
    tsm::test::TempDir programs;
    const std::string runs = programs.File("runs");
    const std::string program = programs.File("ffmpeg");
    std::ofstream(program) << "#!/bin/sh\necho run >> '" << runs << "'\nexec /usr/bin/ffmpeg \"$@\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string video = media.File("original.mp4");
    ASSERT_TRUE(tsm::test::CopyFile(source, video));
    for (const char* link : {"link1.mp4", "link2.mp4"}) std::filesystem::create_hard_link(video, media.File(link));

    for (const auto& [conf, expectedRuns] : {std::pair<std::string, int>{"", 3}, {"FileQueueVideosAtOnce=2\n", 1}}) {
        std::ofstream(data.Path() + "TesmarinMedia.conf") << conf;
        std::filesystem::remove(runs);
        CFileCompanionSteps linked(true);
        CFFmpegHelper::SetPathToTranscoders(programs.Path());
        std::vector<std::string> made;
        for (const char* name : {"original.mp4", "link1.mp4", "link2.mp4"}) {
            CThumbnailBytes bytes;
            std::thread([&] {
                EXPECT_TRUE(linked.GetFileThumbnail(1, media.File(name), 11, 3000000, bytes, -1, -1, true)) << name;
                CDB::ReleaseDB(false);
            }).join();
            made.emplace_back(reinterpret_cast<const char*>(bytes.data.get()), bytes.length);
        }
        CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
        std::ifstream counted(runs);
        const std::string text((std::istreambuf_iterator<char>(counted)), std::istreambuf_iterator<char>());
        EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')), expectedRuns) << conf;
        EXPECT_FALSE(made[0].empty());
        EXPECT_EQ(made[1], made[0]) << conf;
        EXPECT_EQ(made[2], made[0]) << conf;
    }
}

TEST_F(FileCompanionStepsTest, AVideoGetsItsMetadataSubtitlesLinkAndEmbeddedCover) {
    // clang-format off
    const std::string source = tsm::test::MediaFixture("companion-video.mp4", {
        "-f", "lavfi", "-i", "testsrc=s=320x240:r=5:d=3", "-f", "lavfi", "-i", "color=red:s=64x64:d=3",
        "-map", "0:v", "-map", "1:v", "-c:v:0", "libx264", "-preset", "ultrafast", "-c:v:1", "mjpeg"});
    // clang-format on
    ASSERT_FALSE(source.empty());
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
    EXPECT_EQ(Rows("SELECT ExternalPath, ExternalType FROM ExternalFilesToFiles WHERE FileID=" + std::to_string(id) +
                   " ORDER BY ExternalType"),
              media.File("films/Film.en.srt") + "|1," + media.File("films/Film.mta") + "|16");
    EXPECT_TRUE(WaitUntil([&] {
        return Number("SELECT COUNT(*) FROM Subtitles WHERE SubtitleLanguage='eng' AND FileID=" + std::to_string(id)) ==
               1;
    }));

    // The ".mta" file is gone: the next pass drops the link; other kinds get none.
    std::filesystem::remove(media.File("films/Film.mta"));
    steps->ProcessExternalFiles(id, video, 11, false);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM ExternalFilesToFiles WHERE ExternalType=16"), 0);
    Write("films/Film.mta", "<meta/>");
    steps->ProcessExternalFiles(id, video, 10, true);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM ExternalFilesToFiles WHERE ExternalType=16"), 0);

    const std::string photo =
        tsm::test::MediaFixture("companion-photo.jpg", {"-f", "lavfi", "-i", "color=blue:s=640x480", "-frames:v", "1"});
    ASSERT_FALSE(photo.empty());
    ASSERT_TRUE(tsm::test::CopyFile(photo, media.File("films/photo.jpg")));
    long long photoID = 0;
    const long long photoMs = AddAndProcess(media.File("films/photo.jpg"), photoID);
    EXPECT_GT(Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(photoID)), 0);
    std::cout << "[ figures ] video with metadata, subtitles and cover: " << videoMs << " ms; photo: " << photoMs
              << " ms\n";
}

}  // namespace
