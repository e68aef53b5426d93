// Rendition paths of library files and their production: names and folders, the
// run decision over the Transcoding rows, the placeholder, the forced format,
// requests that meet, and pictures converted at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>
#include <tuple>

#include "core/Transcoder/TranscoderTestSupport.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/Log.h"

using tsm::log::Capture;
using tsm::test::Timed;

namespace {

// Follows a request for a rendition through CTranscoder::GetFilePath: the path is named, the
// Transcoding rows and the existing output decide whether to run, and a start leaves a row, an
// empty placeholder and a ForcedFile entry before the request waits for bytes. The tests replace
// the starter and the command source, so they can count starts without running an encoder or step
// in while the line is built. Starter, command source, wait times and the cancel flag are static,
// shared by the whole process; the database objects belong to a thread and are released by the
// thread that used them.
class TranscoderPathTest : public tsm::test::TranscoderTest {
protected:
    // The video rendition of the test video for renderer "0", as the callers ask for it.
    std::string VideoPath(CDBItemFile& file, bool start, CDBForcedFile& request) {
        // Looks the format up anew on each call, as a separate request would. The lookup gets its
        // own CDBForcedFile so that `request` shows just what GetFilePath did with it.
        const CDBDevice device = Renderer();
        CDevicesFormatChoice choice;
        CDBForcedFile search;
        const CDevicesFormat* format =
            devices->FindTranscodingFormatVideo(device, file, choice, search, false, true, false);
        EXPECT_NE(format, nullptr);
        CTranscoder transcoder(true, nullptr);
        return transcoder.GetFilePath(file, 41, device, *devices, format, choice, start, request);
    }
    std::string VideoPath(CDBItemFile& file, bool start) {
        CDBForcedFile request;
        // A fresh request is queued; switching that off makes this overload ask for an immediate
        // start when `start` is set.
        request.QueueTranscode = false;
        return VideoPath(file, start, request);
    }
    // No rows, no ForcedFile, no output, and a fresh recording starter (or none).
    void StartAfresh(const std::string& path, bool starter = true) {
        // A remembered format could steer the next lookup, so it goes before the rows and the
        // output do.
        Run("DELETE FROM ForcedFile");
        CDBHelper* helper = CDBHelper::GetDB(true);
        std::vector<std::unique_ptr<CDBTranscoding>> rows;
        // The rows are collected first and deleted by ID afterwards, so the table is not changed
        // while it is being read.
        helper->GetTranscodings(rows, false, true);
        for (const auto& row : rows) helper->DeleteTranscoding(row->ID);
        std::filesystem::remove(path);
        // The recorder is renewed even when no starter is installed, so tests can still ask it for
        // starts and get an empty list.
        recorder = std::make_shared<tsm::test::RecordingStarter>();
        CTranscodeStarter::Set(starter ? recorder : nullptr);
    }
    // The renderer's video and thumbnail formats for a file.
    struct Choices {
        // The format pointers are not owned here and are good while the fixture's `devices` lives.
        // The choices are filled by the same lookup and belong with their format.
        CDevicesFormatChoice video, thumbnail;
        const CDevicesFormat* videoFormat = nullptr;
        const CDevicesFormat* thumbnailFormat = nullptr;
    };
    // True when the renderer has both formats. Both lookups run before the check, so on failure
    // one half may still be filled.
    bool Choose(const CDBDevice& device, CDBItemFile& file, Choices& choices) {
        CDBForcedFile search;
        choices.videoFormat =
            devices->FindTranscodingFormatVideo(device, file, choices.video, search, false, true, false);
        choices.thumbnailFormat =
            devices->FindTranscodingFormatImage(device, file, choices.thumbnail, true, search, false);
        return choices.videoFormat && choices.thumbnailFormat;
    }
    // One row reads like "5 7 ts h264_enc aac_enc ", with a trailing space when there is no
    // subtitle codec. group_concat gives NULL for an empty table, which coalesce turns into an
    // empty text. Joining with NULL also gives NULL, so a row with a NULL column would drop out of
    // the text.
    std::string ForcedFiles() const {
        return Text(
            "SELECT coalesce(group_concat(FileID || ' ' || DeviceID || ' ' || ContainerID || ' ' || VideoCodecID || "
            "' ' || AudioCodecID || ' ' || SubtitleCodecID, ','), '') FROM ForcedFile");
    }
};

TEST_F(TranscoderPathTest, NamesLieInTheFormatsSubfolderAndNothingStartsWithoutTheStartFlag) {
    auto file = Video();
    ASSERT_TRUE(file);
    // A fixed ID in the record, not in the database, makes the expected names predictable.
    file->ID = 1234;
    const CDBDevice device = Renderer();
    Choices choices;
    ASSERT_TRUE(Choose(device, *file, choices));
    const CDevicesFormatChoice &video = choices.video, &thumbnail = choices.thumbnail;
    const CDevicesFormat *videoFormat = choices.videoFormat, *thumbnailFormat = choices.thumbnailFormat;
    // The kind decides the suffix and is part of the name: item 1234 as kind 41 becomes
    // 1234-41.tsmv. Kind 7 has no folder name and falls back to Failed. The choices are held by
    // reference, so they must outlive the array.
    struct Case {
        int kind;
        const CDevicesFormatChoice& choice;
        std::string expected;
    } cases[] = {
        {41, video, "ts_h264_enc_00_aac_enc_01_00/1234-41.tsmv"},
        {13, thumbnail, "jpeg_tn_jpeg_tn/1234-13.tsmt"},
        {7, video, "Failed/1234-7.tsm"},
    };
    Capture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CDBForcedFile request;
        request.QueueTranscode = false;
        CTranscoder transcoder(true, nullptr);
        const std::string path = transcoder.GetFilePath(
            *file, c.kind, device, *devices, c.kind == 13 ? thumbnailFormat : videoFormat, c.choice, false, request);
        EXPECT_EQ(path, transcoding + "/" + c.expected);
        // Asking for a path makes its folder even when nothing is started; the rendition itself is
        // not created.
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(path).parent_path()));
        EXPECT_FALSE(Exists(path));
        // Without a start no format is written back into the request.
        EXPECT_TRUE(request.ContainerID.empty());
    }
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Failed to find transcoding folder name for item 1234, type 7"), 1);
    // One look for the file per call, three calls. The capture is set up before the loop to gather
    // them all.
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Checking for existence: "), 3);
    EXPECT_TRUE(recorder->Starts().empty());
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(TranscodingRows(), 0);
    EXPECT_EQ(Rows("ForcedFile"), 0);
}

// A listing names the copy it looks for without making its folder or reading the
// Transcoding rows; the text is the one a request gets.
TEST_F(TranscoderPathTest, AListingNamesTheSamePathWithoutMakingItsFolder) {
    const CDBDevice device = Renderer();
    auto file = Video();
    Choices c;
    ASSERT_TRUE(file && Choose(device, *file, c));
    // Removed first, so that a folder found after the listing could only have been made by it.
    std::filesystem::remove_all(transcoding);
    // Kind 7 passes no format at all, which covers the fallback folder on the listing side too.
    const std::tuple<int, const CDevicesFormat*, const CDevicesFormatChoice*> kinds[] = {
        {41, c.videoFormat, &c.video}, {13, c.thumbnailFormat, &c.thumbnail}, {7, nullptr, &c.video}};
    for (const auto& [kind, format, choice] : kinds) {
        SCOPED_TRACE(kind);
        CTranscoder transcoder(true, nullptr);
        Capture capture;
        const std::string listed = transcoder.GetListingPath(*file, kind, device, format, *choice);
        EXPECT_FALSE(std::filesystem::exists(transcoding));
        EXPECT_EQ(capture.Count(tsm::log::INFO, "Checking for existence: "), 0);
        CDBForcedFile request;
        // GetFilePath runs second because it does make the folder, which would spoil the check
        // above.
        EXPECT_EQ(listed, transcoder.GetFilePath(*file, kind, device, *devices, format, *choice, false, request));
        // Clears what GetFilePath made, so the next kind starts without a folder again.
        std::filesystem::remove_all(transcoding);
    }
    // Without a transcoding folder there is no path (a thread of its own reads the setting afresh).
    CDBConfig::GetDB(true, false)->SetPathToTranscoding("");
    // Set to something other than empty, so the final check fails if the thread never assigned it.
    std::string unset = "?";
    std::thread([&] {
        CTranscoder transcoder(true, nullptr);
        unset = transcoder.GetListingPath(*file, 41, device, c.videoFormat, c.video);
        // The thread opened its own configuration object and has to release it before it ends.
        CDBConfig::ReleaseDB(false);
    }).join();
    EXPECT_EQ(unset, "");
}

TEST_F(TranscoderPathTest, AStartLeavesAPlaceholderARowAThreadAndTheForcedFormatAndASecondRequestWaits) {
    auto file = Video();
    ASSERT_TRUE(file);
    std::string path;
    // The recording starter runs nothing, so the file stays empty and the request leaves through
    // the give-up time.
    const long long firstWait = Timed([&] { path = VideoPath(*file, true); });
    ASSERT_FALSE(path.empty());
    std::printf("nothing written: released after %lld ms\n", firstWait);
    // Nothing written: released after the 1.5-s give-up time, not before the renderer's
    // wait time; only a wait that never gives up misses the upper bound.
    EXPECT_GE(firstWait, 1500);
    EXPECT_LT(firstWait, 30000);
    // The placeholder is an empty file with the final name and mode, there before an encoder
    // writes.
    EXPECT_EQ(Size(path), 0);
    EXPECT_EQ(Mode(path), 0640u);

    auto row = TranscodingRow(path);
    ASSERT_TRUE(row);
    // A started row has status 2 and a queued one status 1. Origin 1 stands for this program; the
    // tests below use 2 for the other one.
    EXPECT_EQ(row->Status, 2);
    EXPECT_EQ(row->Origin, 1);
    EXPECT_EQ(row->FileID, file->ID);
    EXPECT_EQ(row->DeviceID, 7);
    EXPECT_EQ(row->FilePath, file->Path);
    EXPECT_EQ(row->FileType, 11);
    // The row keeps both the identifiers of the device file and the ffmpeg names they stand for,
    // ts beside mpegts and h264_enc beside h264.
    EXPECT_EQ(row->ContainerID, "ts");
    EXPECT_EQ(row->ContainerName, "mpegts");
    EXPECT_EQ(row->VideoCodecID, "h264_enc");
    EXPECT_EQ(row->VideoCodecName, "h264");
    EXPECT_EQ(row->AudioCodecID, "aac_enc");
    EXPECT_EQ(row->AudioCodecName, "aac");

    auto starts = recorder->Starts();
    ASSERT_EQ(starts.size(), 1u);
    // The start carries the row's ID, which ties the running encoder to its row.
    EXPECT_EQ(starts[0].TranscodingID, row->ID);
    EXPECT_TRUE(starts[0].Server);
    EXPECT_EQ(starts[0].CommandLine.back(), "file:" + path);
    // File, device, container, video and audio; the trailing space is the empty subtitle codec.
    const std::string forced = std::to_string(file->ID) + " 7 ts h264_enc aac_enc ";
    EXPECT_EQ(ForcedFiles(), forced);

    // The second GET finds the row and the placeholder, starts nothing and waits like the first.
    Capture capture;
    std::string again;
    const long long secondWait = Timed([&] { again = VideoPath(*file, true); });
    EXPECT_EQ(again, path);
    // Finding the row does not shorten the wait: the placeholder is still empty, so this request
    // has to give up as well.
    EXPECT_GE(secondWait, 1500);
    EXPECT_EQ(
        capture.Count(tsm::log::INFO, "File is currently being transcoded (" + std::to_string(row->ID) + "): " + path),
        1);
    EXPECT_EQ(recorder->Starts().size(), 1u);
    EXPECT_EQ(TranscodingRows(), 1);
    EXPECT_EQ(ForcedFiles(), forced);
}

TEST_F(TranscoderPathTest, AQueuedRequestLeavesOnlyAQueuedRowAndDoesNotWait) {
    auto file = Video();
    ASSERT_TRUE(file);
    CDBForcedFile request;  // queued, as a fresh request is
    std::string path;
    // A request that waited would wait out the minute's give-up time.
    CTranscoder::SetWaitTimes({10, 60000});
    const long long waited = Timed([&] { path = VideoPath(*file, true, request); });
    std::printf("the queued request returned after %lld ms\n", waited);
    EXPECT_LT(waited, 30000);
    auto row = TranscodingRow(path);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Status, 1);
    // No placeholder is left for a queued job, yet the chosen format is already remembered in
    // ForcedFile.
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(recorder->Starts().empty());
    EXPECT_EQ(Rows("ForcedFile"), 1);
}

TEST_F(TranscoderPathTest, ExistingOutputsAndEndedRows) {
    auto file = Video();
    ASSERT_TRUE(file);
    // Asked for without a start, just to learn where the cases below must put their output.
    const std::string path = VideoPath(*file, false);
    // With an output present and no overwrite nothing happens. Overwriting without a row adds one
    // and starts it with status 2. A row of status 7 blocks overwriting while the output exists,
    // but once the output is gone the encoder runs under that same row, whose status stays 7. A
    // status 5 row without output is replaced by a new queued row of status 1.
    struct Case {
        const char* name;
        bool output;    // a rendition lies there
        int rowStatus;  // 0: no row
        bool overwrite;
        bool queued;
        size_t starts;  // starts afterwards
        int rowsAfter;
        int statusAfter;
        bool sameRow;  // the row afterwards is the one there before
    } cases[] = {
        {"kept", true, 0, false, false, 0, 0, 0, false},
        {"made again", true, 0, true, false, 1, 1, 2, false},
        {"a finished row stays in the way", true, 7, true, false, 0, 1, 7, true},
        {"gone output, run under its own row", false, 7, false, false, 1, 1, 7, true},
        {"gone output, queued anew", false, 5, false, true, 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh(path);
        CDBHelper* helper = CDBHelper::GetDB(true);
        // The size differs from the empty placeholder, so 5000 bytes at the end prove the file was
        // not truncated. The temporary stream is closed at the end of the statement, before the
        // request looks at the file.
        if (c.output) std::ofstream(path) << std::string(5000, 'r');
        // The row gets a path and a status but no file, so a FileID of 0 later tells it from a row
        // the transcoder added.
        if (c.rowStatus) {
            CDBTranscoding row;
            row.TranscodingPath = path;
            row.Status = c.rowStatus;
            ASSERT_GT(helper->AddTranscoding(row), 0);
        }
        CDBForcedFile request;
        request.QueueTranscode = c.queued;
        request.OverwriteExisting = c.overwrite;
        EXPECT_EQ(VideoPath(*file, true, request), path);
        const auto starts = recorder->Starts();
        EXPECT_EQ(starts.size(), c.starts);
        EXPECT_EQ(TranscodingRows(), c.rowsAfter);
        auto row = TranscodingRow(path);
        if (c.rowsAfter) {
            ASSERT_TRUE(row);
            EXPECT_EQ(row->Status, c.statusAfter);
            // Rows made here carry the file; the ones the test put there do not.
            EXPECT_EQ(row->FileID == 0, c.sameRow);
            // Holds for a new row and for a reused one: the encoder is started under the ID of the
            // row that remains.
            if (!starts.empty()) EXPECT_EQ(starts[0].TranscodingID, row->ID);
        }
        // Nothing ran: the placeholder never replaces a rendition that is there.
        if (c.output) EXPECT_EQ(Size(path), 5000);
    }
}

TEST_F(TranscoderPathTest, AStartedEncoderReleasesTheRequestOnceTheMinimumIsWritten) {
    auto file = Video();
    ASSERT_TRUE(file);
    auto runner = std::make_shared<tsm::test::RunningStarter>();
    CTranscodeStarter::Set(runner);
    // Replaces the real command line by one that takes about six seconds, long enough to observe
    // the release while the encoder still writes.
    CTranscodeCommandSource::Set([](CTranscoder&, CDBItemFile&, const std::string& output, const CDBDevice&,
                                    CDevicesFormat&, CDevicesFormatChoice&, CDevices&,
                                    std::string*) { return tsm::test::EncoderLine(output, 6); });
    CTranscoder::SetWaitTimes({10, 20000});
    std::string path;
    const long long waited = Timed([&] { path = VideoPath(*file, true); });
    ASSERT_FALSE(path.empty());
    // Read directly after the release; a later reading would include what the encoder added since.
    const long long released = Size(path);
    std::printf("released after %lld ms with %lld bytes written\n", waited, released);
    EXPECT_GE(released, 4096);
    // The encoder writes in real time for six seconds: the request goes before it ends (the
    // file grows after the release, below) and before the give-up time.
    EXPECT_LT(waited, 20000);
    // Growth, container and mode can be judged only when the encoder has ended, so this must come
    // before the checks below.
    runner->WaitForAll();
    EXPECT_GT(Size(path), released);
    EXPECT_EQ(runner->Count(), 1);
    const auto probe = tsm::test::Probe(path);
    // The map is const, so the count guards at() against throwing. A missing stream reads as an
    // empty name and fails the comparison.
    EXPECT_EQ(probe.count("streams.stream.0.codec_name") ? probe.at("streams.stream.0.codec_name") : "", "h264");
    // The encoder writes into the placeholder that is already there, so the mode set on it
    // survives.
    EXPECT_EQ(Mode(path), 0640u);
}

TEST_F(TranscoderPathTest, TwoThreadsAskingAtOnceStartOneTranscode) {
    auto file = Video();
    ASSERT_TRUE(file);
    std::string paths[2];
    // Each thread writes its own element, and the results are read after both joins, so no lock is
    // needed.
    long long waited[2] = {0, 0};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i)
        threads[i] = std::thread([&, i] {
            // Each thread loads its own record, since the request takes the record as non-const
            // and two requests must not share one.
            std::unique_ptr<CDBItemFile> own;
            CDB::GetDB(true)->GetItemFile(file->ID, own);
            if (own) waited[i] = Timed([&] { paths[i] = VideoPath(*own, true); });
            // The three objects were opened for this thread by the calls above and are released
            // here, before it ends.
            CDB::ReleaseDB(false);
            CDBHelper::ReleaseDB(false);
            CDBConfig::ReleaseDB(false);
        });
    for (auto& thread : threads) thread.join();
    // Checked first, as two empty paths would also be equal.
    EXPECT_FALSE(paths[0].empty());
    EXPECT_EQ(paths[0], paths[1]);
    // The later one found the earlier one's row and waited for the rendition as well.
    EXPECT_GE(waited[0], 1500);
    EXPECT_GE(waited[1], 1500);
    EXPECT_EQ(recorder->Starts().size(), 1u);
    EXPECT_EQ(TranscodingRows(), 1);
    EXPECT_EQ(Rows("ForcedFile"), 1);
}

TEST_F(TranscoderPathTest, AnOutputClaimedByTheOtherProgramIsLeftToIt) {
    auto file = Video();
    ASSERT_TRUE(file);
    // The other program claims the output while this request builds its command line.
    auto desktop = std::make_unique<CDBHelper>(false);
    // A second helper on the same database files plays the other program; what it adds is visible
    // to the transcoder as a foreign row.
    ASSERT_TRUE(desktop->OpenDatabase(CDBBase::s_PathToDBs));
    // Called after the transcoder has decided to run but before it adds its own row, which is the
    // gap in which another program can get in first.
    CTranscodeCommandSource::Set([&](CTranscoder&, CDBItemFile&, const std::string& output, const CDBDevice&,
                                     CDevicesFormat&, CDevicesFormatChoice&, CDevices&, std::string*) {
        CDBTranscoding claim;
        claim.TranscodingPath = output;
        claim.Status = 3;
        claim.Origin = 2;
        EXPECT_GT(desktop->AddTranscoding(claim), 0);
        // A second row for the same output cannot be added by anyone.
        EXPECT_EQ(desktop->AddTranscoding(claim), 0);
        return tsm::test::EncoderLine(output);
    });
    CDBForcedFile request;
    request.QueueTranscode = false;
    std::string path;
    // A request that waited would wait out the minute's give-up time.
    CTranscoder::SetWaitTimes({10, 60000});
    const long long waited = Timed([&] { path = VideoPath(*file, true, request); });
    std::printf("the request left to the other program returned after %lld ms\n", waited);
    EXPECT_LT(waited, 30000);
    EXPECT_FALSE(path.empty());
    // The request went in as not queued and comes back queued, which tells the caller that no
    // encoder of this program is writing the file.
    EXPECT_TRUE(request.QueueTranscode);
    EXPECT_TRUE(recorder->Starts().empty());
    auto row = TranscodingRow(path);
    ASSERT_TRUE(row);
    // The surviving row is the other program's; no second one was added beside it.
    EXPECT_EQ(row->Origin, 2);
    EXPECT_EQ(TranscodingRows(), 1);
}

TEST_F(TranscoderPathTest, ALineThatIsNotStartedLeavesNoRenderedSubtitleBehind) {
    auto file = Video();
    ASSERT_TRUE(file);
    const std::string ass =
        "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize\r\n"
        "Style: Default,Serif,20\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Text\r\n"
        "Dialogue: 0,0:00:00.00,0:00:01.00,Default,Hello\r\n";
    db->AddSubtitle(file->ID, 1, "eng", "/library/paths.ass", ass.data(), static_cast<int>(ass.size()));
    // The subtitle is looked up again by its path, because the request below names it by row ID.
    const long long subtitle = db->GetSubtitleID(file->ID, "/library/paths.ass");
    ASSERT_GT(subtitle, 0);
    // The transcoder's own line, which renders the subtitle into the private
    // temporary folder; "claimed" has the other program take the output meanwhile.
    auto desktop = std::make_unique<CDBHelper>(false);
    ASSERT_TRUE(desktop->OpenDatabase(CDBBase::s_PathToDBs));
    bool claim = false;
    std::string rendered;
    CTranscodeCommandSource::Set([&](CTranscoder& transcoder, CDBItemFile& source, const std::string& output,
                                     const CDBDevice& device, CDevicesFormat& format, CDevicesFormatChoice& choice,
                                     CDevices& all, std::string* subtitleFile) {
        // Uses the real line builder, so a real subtitle file is rendered and its path comes back
        // through the last argument.
        auto line = transcoder.BuildCommandLine(source, output, device, format, choice, all, subtitleFile);
        rendered = *subtitleFile;
        // The claim is made after the file was rendered. The transcoder then loses the row and has
        // a file on its hands that no encoder will use.
        if (claim) {
            CDBTranscoding row;
            row.TranscodingPath = output;
            row.Status = 3;
            row.Origin = 2;
            EXPECT_GT(desktop->AddTranscoding(row), 0);
        }
        return line;
    });
    const std::string path = VideoPath(*file, false);
    // In each case the line is built and the subtitle rendered. What differs is whether a start
    // follows; if not, the transcoder has to remove the file itself.
    struct Case {
        const char* name;
        bool starter;
        bool queued;
        bool claimed;
        bool started;  // the file then belongs to the transcode
    } cases[] = {
        {"started", true, false, false, true},
        {"no starter", false, false, false, false},
        {"queued", true, true, false, false},
        {"claimed by the other program", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh(path, c.starter);
        claim = c.claimed;
        // Cleared so that a name left from the previous case cannot pass the checks below.
        rendered.clear();
        CDBForcedFile request;
        request.QueueTranscode = c.queued;
        request.SubtitleCodecID = "libass";
        // SubtitleIndex takes the database ID here, not a position in a list.
        request.SubtitleIndex = subtitle;
        EXPECT_EQ(VideoPath(*file, true, request), path);
        // A match at position 0 means the path starts with the temporary folder. It also rules out
        // an empty name, which the substr below relies on.
        ASSERT_EQ(rendered.rfind(tsm::os::TempFolder::Path(), 0), 0u) << rendered;
        EXPECT_EQ(rendered.substr(rendered.size() - 5), ".tsms");
        EXPECT_EQ(Exists(rendered), c.started);
        const auto starts = recorder->Starts();
        ASSERT_EQ(starts.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(starts[0].SubtitleFile, rendered);
            // The recording starter runs no encoder and cleans nothing up, so the test removes the
            // file that was handed over.
            std::filesystem::remove(rendered);
        }
    }
}

TEST_F(TranscoderPathTest, PicturesAndThumbnailsAreConvertedAtOnce) {
    auto file = Photo();
    ASSERT_TRUE(file);
    {
        std::ifstream in(file->Path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The photo's own bytes serve as the stored thumbnail, so the thumbnail cases have an
        // image to read from the database.
        file->ThumbnailID = db->AddThumbnailImage(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), 1);
        ASSERT_GT(file->ThumbnailID, 0);
    }
    // The same photo and thumbnail go through two renderer definitions. The sizes keep the 4:3
    // shape, 640x480 down to 96x72, and ffprobe reports JPEG files as mjpeg.
    struct Case {
        const char* definition;
        int kind;
        const char* codec;
        const char* width;
        const char* height;
        const char* folder;
    } cases[] = {
        {"0", 42, "mjpeg", "640", "480", "jpeg_enc_jpeg_enc/"},
        {"0", 13, "mjpeg", "160", "120", "jpeg_tn_jpeg_tn/"},
        {"png", 42, "png", "320", "240", "png_enc_png_enc/"},
        {"png", 13, "png", "96", "72", "png_tn_png_tn/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.definition) + " " + std::to_string(c.kind));
        const CDBDevice device = Renderer(c.definition);
        CDevicesFormatChoice choice;
        CDBForcedFile search;
        // Kind 13 asks the lookup for the thumbnail format, kind 42 for the picture format; the
        // wrong one would give another size and folder.
        const CDevicesFormat* format =
            devices->FindTranscodingFormatImage(device, *file, choice, c.kind == 13, search, false);
        ASSERT_NE(format, nullptr);
        CDBForcedFile request;
        CTranscoder transcoder(true, nullptr);
        const std::string path = transcoder.GetFilePath(*file, c.kind, device, *devices, format, choice, true, request);
        EXPECT_EQ(path, transcoding + "/" + c.folder + CTranscoder::GetFileName(*file, c.kind));
        // Probed without any wait: the conversion is complete when GetFilePath returns, even
        // though a start was asked for.
        const auto probe = tsm::test::Probe(path);
        EXPECT_EQ(probe.count("streams.stream.0.codec_name") ? probe.at("streams.stream.0.codec_name") : "", c.codec);
        EXPECT_EQ(probe.count("streams.stream.0.width") ? probe.at("streams.stream.0.width") : "", c.width);
        EXPECT_EQ(probe.count("streams.stream.0.height") ? probe.at("streams.stream.0.height") : "", c.height);
    }
    EXPECT_TRUE(recorder->Starts().empty());
    EXPECT_EQ(TranscodingRows(), 0);
    // The picture's format is kept for the renderer; a thumbnail's never is.
    EXPECT_EQ(Rows("ForcedFile"), 1);

    // No stored thumbnail: no path.
    file->ThumbnailID = 0;
    // Another ID gives another file name. With the old one the thumbnail converted above would be
    // found on disk and the missing source would go unnoticed.
    file->ID += 1000;
    const CDBDevice device = Renderer();
    CDevicesFormatChoice choice;
    CDBForcedFile search, request;
    const CDevicesFormat* format = devices->FindTranscodingFormatImage(device, *file, choice, true, search, false);
    Capture capture;
    CTranscoder transcoder(true, nullptr);
    EXPECT_EQ(transcoder.GetFilePath(*file, 13, device, *devices, format, choice, true, request), "");
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Failed to load thumbnail for item: " + std::to_string(file->ID)), 1);
}

TEST_F(TranscoderPathTest, ImageFormatCodesAndSaveFlags) {
    // Codec names are matched without regard to case. The JPEG flags share 0x20080 and add one bit
    // for the pixel format: 12 adds 0x4000, 14 adds 0x10000, 7 adds 0x1000 and -1 adds 0x8000. A
    // codec that is not known gives format -1 and no flags.
    struct Case {
        const char* codec;
        int pixelFormat;
        int format;
        int flags;
    } cases[] = {
        {"jpeg", 12, 2, 0x24080}, {"JPG", 14, 2, 0x30080}, {"jpeg", 7, 2, 0x21080},
        {"jpg", -1, 2, 0x28080},  {"PNG", 12, 13, 0x100},  {"gif", 12, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        CDevicesFormatChoice choice;
        choice.Image.Codec = c.codec;
        choice.Image.PixelFormat = c.pixelFormat;
        int flags = 0;
        EXPECT_EQ(CTranscoder::GetImageFormat(choice, flags), c.format);
        EXPECT_EQ(flags, c.flags);
    }
}

// The ways a waiting request is released, with the renderer's wait time
// and minimum size and a give-up time. Each release is told from the next one
// by whole seconds: a wait time of 5 s, a give-up time of 15 s.
TEST(TranscoderWaitTest, ReleasedByTheMinimumBySomeBytesAfterTheWaitTimeOrByGivingUp) {
    tsm::test::TempDir dir;
    CTranscoder::SetWaitTimes({10, 15000});
    // Declared before the device that is given its address, so it outlives it.
    CDevice profile;
    profile.waitbytes = 192000;
    profile.waitseconds = 5;
    CDBDevice device;
    device.SetDefinition(&profile);
    // 192000 bytes after 200 ms meet the minimum and release early. Ten bytes stay below it, so
    // the wait runs to 5 s, after which some bytes are enough. An empty file is not enough even
    // then and holds on until 15 s.
    struct Case {
        const char* name;
        int writeAfter;  // ms; -1 writes nothing
        size_t bytes;
        long long atLeast;
        long long below;
    } cases[] = {
        {"minimum written", 200, 192000, 150, 5000},
        {"ten bytes after the wait time", 0, 10, 5000, 15000},
        {"nothing written", -1, 0, 15000, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path() + "wait-" + std::to_string(c.bytes) + ".tsmv";
        // Creates the empty placeholder a started transcode would leave. The byte count in the
        // name gives each case a file of its own.
        std::ofstream(path).close();
        // Captures the path and the case by reference, so it must be joined before the loop body
        // ends. It may start before the clock does, hence a lower bound of 150 ms for a write
        // after 200 ms.
        std::thread writer([&] {
            if (c.writeAfter < 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(c.writeAfter));
            std::ofstream(path, std::ios::binary) << std::string(c.bytes, 'w');
        });
        const long long waited = Timed([&] { CTranscoder::WaitForFile(path, device); });
        writer.join();
        std::printf("%s: released after %lld ms\n", c.name, waited);
        EXPECT_GE(waited, c.atLeast);
        EXPECT_LT(waited, c.below);
    }
    // A renderer without a profile waits for the defaults' minimum.
    const std::string full = dir.Path() + "full.tsmv";
    // Already holds the full minimum when the wait begins, so the first look should be enough.
    std::ofstream(full, std::ios::binary) << std::string(192000, 'w');
    // (A wait that missed the minimum would last the defaults' 7-s wait time.)
    EXPECT_LT(Timed([&] { CTranscoder::WaitForFile(full, CDBDevice()); }), 5000);
    // A stopping server releases a wait for a file nothing writes at once.
    CTranscoder::SetWaitTimes({10, 60000});
    // Cancels from another thread while the main one waits. The 250 ms bound leaves room for the
    // thread starting before the clock.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CTranscoder::SetWaitsCancelled(true);
    });
    // The file does not exist at all, and the wait goes on regardless. With the give-up time at a
    // minute, a return under 30 s has to come from the cancellation.
    const long long cancelled = Timed([&] { CTranscoder::WaitForFile(dir.Path() + "never.tsmv", device); });
    stopper.join();
    std::printf("cancelled after %lld ms\n", cancelled);
    EXPECT_GE(cancelled, 250);
    EXPECT_LT(cancelled, 30000);
    // The flag and the times are shared by the process; left set, the flag would cut short the
    // waits of tests that run later.
    CTranscoder::SetWaitsCancelled(false);
    CTranscoder::SetWaitTimes({});
}

}  // namespace
