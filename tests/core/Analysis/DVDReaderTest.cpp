// DVD-Video folders authored by dvdauthor, read by our reader and by lsdvd; the
// file rules of a title set; folder names; VOB files probed with their title set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/Analysis/DVD.h"
#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBItemFile.h"
#include "support/TempDir.h"

namespace {

// Three titles in two title sets: 3 s in three chapters, 6 s in two, and 3 s.
const char* kTwoTitleSets = R"(<dvdauthor>
  <vmgm />
  <titleset>
    <titles>
      <audio lang="en"/>
      <pgc><vob file="@CLIP@" chapters="0,0:01,0:02"/></pgc>
      <pgc><vob file="@CLIP@"/><vob file="@CLIP@"/></pgc>
    </titles>
  </titleset>
  <titleset>
    <titles>
      <audio lang="de"/>
      <pgc><vob file="@CLIP@"/></pgc>
    </titles>
  </titleset>
</dvdauthor>
)";

// Turns lsdvd's "hours:minutes:seconds" text into seconds: "01:02:03.500" gives (1 * 60 + 2) * 60
// + 3.5 = 3723.5. A field that does not parse keeps its 0, so malformed text shows up as a wrong
// length in the comparison, not as an error here.
double Seconds(const std::string& text) {
    int hours = 0, minutes = 0;
    double seconds = 0;
    std::sscanf(text.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds);
    return (hours * 60 + minutes) * 60 + seconds;
}

// Returns -1 when stat fails, so a missing file cannot be mistaken for an empty one.
long long FileSize(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// lsdvd's view of a disc: its titles with title set, number in the set, length,
// chapter lengths, cell count and audio, and the longest title.
struct LsdvdTitle {
    // Both titleSet and number count from 1, as lsdvd prints them; number is the position within
    // the title set, not on the disc.
    int titleSet = 0, number = 0, cells = 0;
    double length = 0;
    std::vector<double> chapters;
    std::vector<std::pair<std::string, int>> audio;  // language name, stream id
};
struct Lsdvd {
    std::vector<LsdvdTitle> titles;
    // Counts the disc's titles from 1; 0 means that lsdvd's closing line was not found.
    int longest = 0;
};

// Reads lsdvd's listing line by line: a "Title:" line opens a new entry, and the title set, audio
// and chapter lines after it fill the entry opened last. A failed run is noted with EXPECT, as
// ASSERT cannot be used in a function that returns a value; the caller's check of the title count
// then stops the test.
Lsdvd ReadWithLsdvd(const std::string& root) {
    std::string output;
    EXPECT_TRUE(tsm::test::RunProgram({"/usr/bin/lsdvd", "-x", root}, &output));
    const std::regex title(R"(^Title: (\d+), Length: ([\d:.]+) Chapters: \d+, Cells: (\d+),)");
    const std::regex set(R"(^\s+VTS: (\d+), TTN: (\d+),)");
    // Takes the language name after the dash, not the code before it, because the reader's streams
    // are compared by name. The id keeps its "0x", which std::stoi accepts in base 16: "0x80"
    // gives 128.
    const std::regex audio(R"(^\s+Audio: \d+, Language: \w+ - ([^,]+),.*Stream id: (0x[0-9a-f]+))");
    const std::regex chapter(R"(^\s+Chapter: \d+, Length: ([\d:.]+),)");
    const std::regex longest(R"(^Longest track: (\d+))");
    Lsdvd disc;
    std::istringstream lines(output);
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        // The match points into `line`, so its groups must be converted before the next getline
        // overwrites the text.
        if (std::regex_search(line, match, title)) {
            disc.titles.emplace_back();
            disc.titles.back().length = Seconds(match[2]);
            disc.titles.back().cells = std::stoi(match[3]);
        } else if (std::regex_search(line, match, set) && !disc.titles.empty()) {
            // The check for an empty list in this branch and its neighbours keeps back() from
            // being called before a title line has been seen.
            disc.titles.back().titleSet = std::stoi(match[1]);
            disc.titles.back().number = std::stoi(match[2]);
        } else if (std::regex_search(line, match, audio) && !disc.titles.empty()) {
            disc.titles.back().audio.emplace_back(match[1], std::stoi(match[2], nullptr, 16));
        } else if (std::regex_search(line, match, chapter) && !disc.titles.empty()) {
            disc.titles.back().chapters.push_back(Seconds(match[1]));
        } else if (std::regex_search(line, match, longest)) {
            disc.longest = std::stoi(match[1]);
        }
    }
    return disc;
}

// Finds a title set by its number instead of its place in the list. The pointer is borrowed from
// the disc object and must not outlive it; nullptr means there is no such title set.
const CDVD::CMovie* Movie(const CDVD::CDVD& dvd, int titleSet) {
    for (const auto& movie : dvd.GetMovies())
        if (movie->GetTitleSetNumber() == titleSet) return movie.get();
    return nullptr;
}

TEST(DVDReaderTest, AnAuthoredDiscReadsAsLsdvdReadsIt) {
    const std::string folder = tsm::test::DVDFixture("twosets", kTwoTitleSets);
    ASSERT_FALSE(folder.empty());
    // lsdvd takes the disc's root, while our reader takes the video folder inside it; the root's
    // own name is what GetName must return.
    const std::string root = std::filesystem::path(folder).parent_path();
    const Lsdvd expected = ReadWithLsdvd(root);
    ASSERT_EQ(expected.titles.size(), 3u);

    CDVD::CDVD dvd;
    ASSERT_TRUE(dvd.SetPath(folder));
    EXPECT_EQ(dvd.GetName(), std::filesystem::path(root).filename().string());
    // The video manager is read first, as it gives the disc-wide count of title sets; the title
    // sets themselves fill GetMovies afterwards.
    ASSERT_TRUE(dvd.ReadVideoManager());
    EXPECT_EQ(dvd.GetDiscInfo()->TitleSets, 2);
    dvd.ReadTitleSets();
    ASSERT_EQ(dvd.GetMovies().size(), 2u);
    // No message list at all means that nothing went wrong; a title set without its IFO file
    // leaves one, as a later test shows.
    EXPECT_EQ(dvd.GetMessages(), nullptr);

    for (const LsdvdTitle& title : expected.titles) {
        SCOPED_TRACE("title set " + std::to_string(title.titleSet) + " title " + std::to_string(title.number));
        const CDVD::CMovie* movie = Movie(dvd, title.titleSet);
        ASSERT_NE(movie, nullptr);
        ASSERT_GE(movie->Titles.size(), static_cast<size_t>(title.number));
        // Title numbers start at 1 and the vector at 0, hence the size check before this access.
        const CDVD::CTitle& ours = movie->Titles[title.number - 1];
        EXPECT_EQ(ours.GetVOBNumber(), title.number);
        ASSERT_EQ(ours.Angles.size(), 1u);
        const CDVD::CAngle& angle = ours.Angles[0];
        // Half a millisecond of tolerance absorbs floating-point rounding but still catches a
        // length that is one video frame off.
        EXPECT_NEAR(angle.PlaybackTime, title.length, 0.0005);
        EXPECT_NEAR(angle.Totals.Duration, title.length, 0.0005);
        EXPECT_EQ(angle.Totals.Cells, title.cells);
        ASSERT_EQ(angle.Chapters.size(), title.chapters.size());
        for (size_t c = 0; c < title.chapters.size(); ++c)
            EXPECT_NEAR(angle.Chapters[c].Totals.Duration, title.chapters[c], 0.0005) << "chapter " << c + 1;
        // Audio belongs to the title set, not to a single title, so both titles of set 1 are
        // compared with the same streams.
        ASSERT_EQ(movie->Audio.Streams.size(), title.audio.size());
        for (size_t a = 0; a < title.audio.size(); ++a) {
            EXPECT_EQ(movie->Audio.Streams[a].Language, title.audio[a].first);
            EXPECT_EQ(movie->Audio.Streams[a].SubstreamID, title.audio[a].second);
        }
    }

    // The main title is lsdvd's longest track; it names its VOB file by its title number.
    CDVD::MainTitle main;
    ASSERT_TRUE(dvd.GetMainTitle(main));
    // The authored titles last 3, 6 and 3 seconds, so lsdvd reports track 2, which is index 1
    // here: title 2 of title set 1, hence VTS_01_2.VOB. Had no longest track been parsed, at()
    // would throw instead of reading outside the vector.
    const LsdvdTitle& longest = expected.titles.at(expected.longest - 1);
    EXPECT_EQ(main.Movie->GetTitleSetNumber(), longest.titleSet);
    EXPECT_EQ(main.Title->GetVOBNumber(), longest.number);
    EXPECT_EQ(main.VOBName, "VTS_01_2.VOB");
    EXPECT_NEAR(main.Duration, longest.length, 0.0005);

    // The sizes are those of the title sets' VOB files on disk.
    for (const auto& movie : dvd.GetMovies()) {
        long long total = 0;
        for (const CDVD::t_VOB& vob : movie->VOBs) {
            char name[32];
            std::snprintf(name, sizeof name, "/VTS_%02d_%d.VOB", vob.TitleSetNumber, vob.VOBNumber);
            // For title set 1 and VOB 1 the name is "/VTS_01_1.VOB". A listed VOB that is not on
            // disk fails here, since FileSize gives -1.
            EXPECT_EQ(vob.Size, FileSize(folder + name)) << name;
            total += vob.Size;
        }
        // Without this an empty list would pass unnoticed: the loop would check nothing and both
        // totals could be 0.
        EXPECT_FALSE(movie->VOBs.empty());
        EXPECT_EQ(movie->GetSize(), total);
        EXPECT_EQ(movie->IFOSize, static_cast<uint32_t>(FileSize(
                                      folder + (movie->GetTitleSetNumber() == 1 ? "/VTS_01_0.IFO" : "/VTS_02_0.IFO"))));
    }
}

// Probes one VOB from each title set and expects the audio language declared when the disc was
// authored, "en" for the first and "de" for the second. The second half takes away what ties a VOB
// to its title set and expects the probe to succeed without a language.
TEST(DVDReaderTest, AVOBFileIsProbedWithTheLanguagesOfItsTitleSet) {
    const std::string folder = tsm::test::DVDFixture("twosets", kTwoTitleSets);
    ASSERT_FALSE(folder.empty());
    CFFmpegHelper::SetPathToTranscoders("/usr/bin/");
    CFFmpegHelper helper(true);
    const struct {
        const char* file;
        const char* language;
    } cases[] = {{"/VTS_01_1.VOB", "English"}, {"/VTS_02_1.VOB", "Deutsch"}};
    for (const auto& c : cases) {
        CDBItemFile file;
        ASSERT_TRUE(helper.GetFileInformation(folder + c.file, false, &file, 1)) << c.file;
        EXPECT_EQ(file.Type, 11);
        ASSERT_EQ(file.AudioStreams.size(), 1u);
        // If the language name were unknown, the lookup below might give an empty code and match
        // an empty stream language, so emptiness is ruled out first.
        EXPECT_FALSE(file.AudioStreams.front()->StreamLanguage.empty());
        EXPECT_EQ(file.AudioStreams.front()->StreamLanguage, CDBFuncs::GetLanguageCodeFromName(c.language)) << c.file;
    }

    // Named in lower case the file is no title-set file; outside its folder neither.
    tsm::test::TempDir copy;
    // Works on a copy because the authored folder is used by other tests too. The IFO files keep
    // their names, so the renamed VOB differs from the passing case by its name alone; the other
    // VOB keeps its name but has no IFO beside it.
    std::filesystem::copy(folder, copy.Path() + "VIDEO_TS");
    std::filesystem::rename(copy.Path() + "VIDEO_TS/VTS_01_1.VOB", copy.Path() + "VIDEO_TS/vts_01_1.vob");
    ASSERT_TRUE(tsm::test::CopyFile(folder + "/VTS_02_1.VOB", copy.File("VTS_02_1.VOB")));
    for (const std::string& path : {copy.Path() + "VIDEO_TS/vts_01_1.vob", copy.File("VTS_02_1.VOB")}) {
        CDBItemFile file;
        ASSERT_TRUE(helper.GetFileInformation(path, false, &file, 1)) << path;
        ASSERT_EQ(file.AudioStreams.size(), 1u);
        EXPECT_EQ(file.AudioStreams.front()->StreamLanguage, "") << path;
    }
}

// The files hold filler, not video, and their sizes are chosen so that a sum tells which files
// were counted.
TEST(DVDReaderTest, TitleSetsAreFoundByTheirFilesIgnoringCase) {
    tsm::test::TempDir dir;
    for (const auto& [name, size] : std::vector<std::pair<std::string, int>>{{"vts_01_1.vob", 1},
                                                                             {"vts_01_2.vob", 2},
                                                                             {"VTS_01_3.VOB", 3},
                                                                             {"vts_01_5.vob", 5},
                                                                             {"VTS_02_0.VOB", 7},
                                                                             {"VTS_02_1.VOB", 11},
                                                                             {"vts_24_1.vob", 13}}) {
        // The temporary stream closes at the end of the statement, so the full size is on disk
        // before the reader looks.
        std::ofstream(dir.File(name)) << std::string(size, 'x');
    }
    CDVD::CDVD dvd;
    ASSERT_TRUE(dvd.SetPath(dir.Path()));
    // There is no video manager file here, and ReadTitleSets must still find the sets from their
    // VOB names.
    EXPECT_FALSE(dvd.ReadVideoManager());
    dvd.ReadTitleSets();
    ASSERT_EQ(dvd.GetMovies().size(), 2u) << "title set 24 is never read";
    const CDVD::CMovie& first = *dvd.GetMovies()[0];
    ASSERT_EQ(first.VOBs.size(), 3u) << "the list ends at the first missing number";
    EXPECT_EQ(first.VOBs[2].VOBNumber, 3);
    // 1 + 2 + 3; the 5 bytes of VOB 5 are left out because VOB 4 is missing.
    EXPECT_EQ(first.GetSize(), 6);
    const CDVD::CMovie& second = *dvd.GetMovies()[1];
    EXPECT_EQ(second.GetTitleSetNumber(), 2);
    // 7 + 11: VOB 0 counts towards the size as well.
    EXPECT_EQ(second.GetSize(), 18);
    // Titles come from the IFO file, which this set lacks, yet the set is still listed with its
    // VOBs.
    EXPECT_TRUE(second.Titles.empty());
    ASSERT_NE(dvd.GetMessages(), nullptr);
    EXPECT_EQ(dvd.GetMessages()->back(), "vts_02_0.ifo : file open error");
}

TEST(DVDReaderTest, TheFolderNamesTheDisc) {
    // `result` is what SetPath returns; the other fields are the state it leaves, checked even
    // where it returns false.
    struct Case {
        std::string text;
        bool result;
        std::string name, folder;
        bool drive;
    } cases[] = {
        {"/videos/Holiday/VIDEO_TS/", true, "Holiday", "/videos/Holiday/VIDEO_TS/", false},
        {"/videos/Holiday/video_ts", true, "Holiday", "/videos/Holiday/video_ts", false},
        {"/videos/Holiday", true, "Holiday", "/videos/Holiday", false},
        {"Holiday", false, "Movie", "Holiday", false},
        // Mount points stand for drive roots, named by the mount point.
        {"/proc", true, "proc", "/proc/VIDEO_TS", true},
        {"/proc/", true, "proc", "/proc/VIDEO_TS", true},
        {"/proc/VIDEO_TS", true, "proc", "/proc/VIDEO_TS", true},
    };
    // Each path gets a new object, so nothing from an earlier SetPath can carry over. /proc serves
    // as the mount point because a running Linux system has it, and it needs no VIDEO_TS folder
    // for the path to be accepted.
    for (const Case& c : cases) {
        CDVD::CDVD dvd;
        EXPECT_EQ(dvd.SetPath(c.text), c.result) << c.text;
        EXPECT_EQ(dvd.GetName(), c.name) << c.text;
        EXPECT_EQ(dvd.GetFolder(), c.folder) << c.text;
        EXPECT_EQ(dvd.IsDrive(), c.drive) << c.text;
    }
}

}  // namespace
