// A video's subtitles: the files beside it found, linked and converted on threads
// of their own (with the language their names carry), the streams inside it
// extracted, and the rule that only a usable conversion replaces a stored track.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "CompanionTestSupport.h"
#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Companions/ThreadProcessSubtitlesExternal.h"
#include "core/Records/DBRecords.h"
#include "platform/os/TempFolder.h"
#include "platform/runtime/Log.h"

using tsm::log::Capture;
using tsm::test::WaitUntil;

namespace {

using tsm::test::LongSrt;

class SubtitleSearchTest : public tsm::test::CompanionTest {
protected:
    void SetUp() override {
        CompanionTest::SetUp();
        CThreadProcessSubtitlesExternal::Register();
        video = MakeFile("films/Film.mkv");
        file = AddFile(video, 11);
    }
    void TearDown() override {
        CDBFuncs::s_WaitLimitMs = 120000;
        CompanionTest::TearDown();
    }
    std::string Links() const {
        return Rows("SELECT ExternalPath, ExternalType FROM ExternalFilesToFiles WHERE FileID=" + std::to_string(file) +
                    " ORDER BY ExternalPath");
    }
    std::string Tracks() const {
        return Rows("SELECT SubtitleFile, SubtitleType, SubtitleLanguage FROM Subtitles WHERE FileID=" +
                    std::to_string(file) + " ORDER BY SubtitleFile");
    }
    std::string Rel(const std::string& relative) const { return media.File(relative); }

    std::string video;
    long long file = 0;
};

TEST_F(SubtitleSearchTest, FilesInTheFolderAndItsSubfoldersAreLinkedAndConvertedWithTheirLanguage) {
    Write("films/Film.srt", LongSrt("Plain"));
    Write("films/Film.en.srt", LongSrt("English"));
    Write("films/SUBS/film.SMI", "<SAMI><BODY><SYNC Start=1000><P>Hi</P></SYNC></BODY></SAMI>");
    Write("films/Subtitles/Film-ger.srt", LongSrt("Deutsch"));
    Write("films/Film 2.srt", LongSrt("Other film"));
    Write("films/Other.srt", LongSrt("Not ours"));

    CDBFuncs::ProcessSubtitles(file, video, true, true);
    EXPECT_EQ(Links(), Rel("films/Film 2.srt") + "|1," + Rel("films/Film.en.srt") + "|1," + Rel("films/Film.srt") +
                           "|1," + Rel("films/SUBS/film.SMI") + "|2," + Rel("films/Subtitles/Film-ger.srt") + "|1");
    // The SAMI file's one cue is a track of its own, however short.
    EXPECT_EQ(Tracks(), Rel("films/Film 2.srt") + "|1|," + Rel("films/Film.en.srt") + "|1|eng," +
                            Rel("films/Film.srt") + "|1|," + Rel("films/SUBS/film.SMI") + "|2|," +
                            Rel("films/Subtitles/Film-ger.srt") + "|1|ger");
    EXPECT_NE(
        Text("SELECT CAST(SubtitleData AS TEXT) FROM Subtitles WHERE SubtitleFile='" + Rel("films/Film.en.srt") + "'")
            .find("English 30"),
        std::string::npos);

    // Gone from the disk: gone from the library at the next search.
    std::filesystem::remove(Rel("films/Film.en.srt"));
    std::filesystem::remove(Rel("films/SUBS/film.SMI"));
    CDBFuncs::ProcessSubtitles(file, video, true, true);
    EXPECT_EQ(Links().find("Film.en.srt"), std::string::npos);
    EXPECT_EQ(Links().find("film.SMI"), std::string::npos);
    EXPECT_EQ(Tracks().find("Film.en.srt"), std::string::npos);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Subtitles WHERE FileID=" + std::to_string(file)), 3);
}

// A sub-folder found in any case and then removed whole: its name is known only
// from the links, and the next search drops them and their tracks.
TEST_F(SubtitleSearchTest, ARemovedSubfolderOfAnyCaseTakesItsLinksAndTracks) {
    Write("films/Film.srt", LongSrt("Plain"));
    for (const char* folder : {"SUBS", "Subtitles"}) {
        SCOPED_TRACE(folder);
        const std::string subtitle = Rel(std::string("films/") + folder + "/Film.en.srt");
        Write(std::string("films/") + folder + "/Film.en.srt", LongSrt("English"));
        CDBFuncs::ProcessSubtitles(file, video, true, true);
        ASSERT_NE(Links().find(subtitle), std::string::npos) << Links();
        ASSERT_NE(Tracks().find(subtitle), std::string::npos) << Tracks();

        std::filesystem::remove_all(Rel(std::string("films/") + folder));
        CDBFuncs::ProcessSubtitles(file, video, true, true);
        EXPECT_EQ(Links(), Rel("films/Film.srt") + "|1");
        EXPECT_EQ(Tracks(), Rel("films/Film.srt") + "|1|");
    }
}

TEST_F(SubtitleSearchTest, ACodePageSettingDecodesAnOldSubtitleFile) {
    Write("films/Film.srt", LongSrt("Caf\xE9 na\xEFve \x80"));
    CDBConfig::GetDB(true, false)->SetDefaultCodepage(1252);
    CDBFuncs::ProcessSubtitles(file, video, true, true);
    EXPECT_NE(Text("SELECT CAST(SubtitleData AS TEXT) FROM Subtitles").find("Caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC"),
              std::string::npos);
}

TEST_F(SubtitleSearchTest, WaitingWithoutSubtitleFilesReturnsAtOnce) {
    Capture capture;
    CDBFuncs::ProcessSubtitles(file, video, true, true);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Waiting"), 0);
    EXPECT_EQ(Links(), "");
}

// A search that gives up waiting leaves its threads a list that stays valid until
// the last of them has left (run under ASan to see a use after free).
TEST_F(SubtitleSearchTest, AWaitThatTimesOutLeavesRunningThreadsAValidList) {
    std::atomic<int> running{0};
    CDBFuncs::SetExternalStarter(
        [&](bool, long long, int, const std::string&, const std::shared_ptr<CSubtitlesPending>& pending) {
            // Entered on the search's thread, as a conversion thread's constructor does.
            ++running;
            pending->Add(&running);
            std::thread([&running, pending] {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                pending->Remove(&running);
                --running;
            }).detach();
            return true;
        });
    Write("films/Film.srt", "x");
    Write("films/Film.fr.srt", "x");
    CDBFuncs::s_WaitLimitMs = 100;
    Capture capture;
    CDBFuncs::ProcessSubtitles(file, video, true, true);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Timeout, "), 1);
    EXPECT_GT(running.load(), 0);
    EXPECT_TRUE(WaitUntil([&] { return running.load() == 0; }));
    CThreadProcessSubtitlesExternal::Register();
}

TEST_F(SubtitleSearchTest, TheLanguageComesFromTheEndOfTheName) {
    struct Case {
        const char* name;
        const char* language;
        int unknown;
    };
    const Case cases[] = {
        {"/m/movie-eng.srt", "eng", 0}, {"/m/movie-en.srt", "eng", 0}, {"/m/movie.ger.srt", "ger", 0},
        {"/m/movie-xyz.srt", "", 1},    {"/m/movie.srt", "", 0},       {"/m/my-film.fr.srt", "fre", 0},
        {"/m/movie.qq.srt", "", 0},     {"/m/-en.srt", "eng", 0},
    };
    for (const Case& c : cases) {
        Capture capture;
        EXPECT_EQ(CThreadProcessSubtitlesExternal::GetSubtitleLanguage(c.name), c.language) << c.name;
        EXPECT_EQ(capture.Count(tsm::log::WARNING, "Unknown language: xyz (3)"), c.unknown) << c.name;
    }
}

// A conversion is kept when it gave at least one cue, however short; a header
// alone (a failed conversion) keeps the track stored before.
TEST_F(SubtitleSearchTest, OnlyAConversionWithACueReplacesTheStoredTrack) {
    const std::string key = Rel("films/Film.srt");
    db->AddSubtitle(file, 1, "eng", key, "old", 3);
    const std::string header =
        "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
        "MarginV, Effect, Text\n";
    const auto converted = [&](const std::string& text) {
        const std::string path = tsm::os::TempFolder::CreateTempFile("TSM", ".tsms");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    Capture capture;
    // Padded past any size rule: still no cue.
    const std::string headerAlone = converted(header + std::string(2000, ';') + "\n");
    CDBFuncs::StoreConvertedSubtitles(db, file, 1, "ger", key, headerAlone, tsm::log::WARNING);
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "Converted subtitles hold no cue"), 1);
    EXPECT_EQ(Tracks(), key + "|1|eng");
    EXPECT_FALSE(std::filesystem::exists(headerAlone));

    // A forced-only track: one cue, a few hundred bytes.
    const std::string oneCue = header + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Halt!\r\n";
    const std::string forced = converted(oneCue);
    CDBFuncs::StoreConvertedSubtitles(db, file, 1, "ger", key, forced, tsm::log::WARNING);
    EXPECT_EQ(Tracks(), key + "|1|ger");
    EXPECT_EQ(Number("SELECT length(SubtitleData) FROM Subtitles"), static_cast<long long>(oneCue.size()));
    EXPECT_FALSE(std::filesystem::exists(forced));
}

// A short .srt of three cues beside the film goes through the real conversion and is kept whole.
TEST_F(SubtitleSearchTest, AThreeCueSubtitleFileIsKept) {
    Write("films/Film.srt",
          "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n\r\n"
          "3\r\n00:00:05,000 --> 00:00:06,000\r\nThree\r\n");
    Capture capture;
    CDBFuncs::ProcessSubtitles(file, video, true, true);
    EXPECT_EQ(Tracks(), Rel("films/Film.srt") + "|1|");
    const std::string stored =
        Text("SELECT CAST(SubtitleData AS TEXT) FROM Subtitles WHERE SubtitleFile='" + Rel("films/Film.srt") + "'");
    EXPECT_LT(stored.size(), 1023u);
    for (const char* cue : {"One", "Two", "Three"}) EXPECT_NE(stored.find(cue), std::string::npos) << cue;
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "no cue") + capture.Count(tsm::log::WARNING, "no cue"), 0);
}

TEST_F(SubtitleSearchTest, EmbeddedStreamsAreKeyedByFileAndIndexAcrossExtractions) {
    const std::string first = tsm::test::TextFixture("embedded-first.srt", LongSrt("First stream"));
    const std::string second = tsm::test::TextFixture("embedded-second.srt", LongSrt("Second stream"));
    // clang-format off
    const std::string source = tsm::test::MediaFixture("embedded-two-subtitles.mkv", {
        "-f", "lavfi", "-i", "testsrc=s=64x48:r=5:d=2", "-i", first, "-i", second,
        "-map", "0:v", "-map", "1", "-map", "2", "-c:v", "libx264", "-preset", "ultrafast",
        "-c:s", "srt", "-metadata:s:s:0", "language=ger", "-metadata:s:s:1", "language=eng"});
    // clang-format on
    ASSERT_FALSE(source.empty());
    ASSERT_TRUE(tsm::test::CopyFile(source, video));
    const std::string id = std::to_string(file);

    // Each track keeps the language its stream is tagged with.
    const std::string tracks = id + "_1|64|ger," + id + "_2|64|eng";
    const std::string keys = "SELECT SubtitleFile, SubtitleType, SubtitleLanguage FROM Subtitles ORDER BY SubtitleFile";
    CDBFuncs::ProcessSubtitlesEmbedded(file, video, true);
    EXPECT_EQ(Rows(keys), tracks);
    const long long firstMax = Number("SELECT MAX(ID) FROM FileStreams WHERE FileID=" + id);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FileStreams WHERE Type=14 AND FileID=" + id), 2);
    // Another file's stream after them, so that the row ids are not handed out again.
    CDBStream other;
    other.Type = 14;
    db->AddStream(file + 1, &other);

    CDBFuncs::ProcessSubtitlesEmbedded(file, video, true);
    EXPECT_EQ(Rows(keys), tracks);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FileStreams WHERE Type=14 AND FileID=" + id), 2);
    EXPECT_GT(Number("SELECT MIN(ID) FROM FileStreams WHERE FileID=" + id), firstMax);
    EXPECT_NE(Text("SELECT CAST(SubtitleData AS TEXT) FROM Subtitles WHERE SubtitleFile='" + id + "_2'")
                  .find("Second stream 30"),
              std::string::npos);
}

}  // namespace
