// Container tags into the library record. The tags come through FFmpeg itself:
// from its metadata text format, which keeps any key in the order written, and
// from an MP3 file tagged by the ffmpeg program.
#include <gtest/gtest.h>

#include <fstream>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/MediaFixtures.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

// FFmpeg's metadata text escapes "=", ";", "#", "\" and line feeds.
std::string Escape(const std::string& text) {
    // Works byte by byte: "a=b\c" becomes "a\=b\\c". UTF-8 text passes unchanged, because the
    // bytes of a multi-byte character never equal one of these ASCII marks. An unescaped "=" in a
    // key would end the key too early.
    std::string escaped;
    for (char c : text) {
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Carries tags from a test to the helper and back: Read writes them to a file that FFmpeg parses,
// and List flattens a name list for comparison. The caller supplies the record, so fields set
// beforehand show what a tag replaces and what it leaves alone.
class MetadataTest : public ::testing::Test {
protected:
    void SetUp() override { CFFmpegHelper::SetPathToTranscoders("/usr/bin/"); }

    // Reads the tags into a record whose file name and title are "rec" unless given.
    bool Read(const std::vector<std::pair<std::string, std::string>>& tags, CDBItemFile& file) {
        // Opening truncates the file, so tags from an earlier call in the same test can't leak
        // into this one.
        std::ofstream out(dir.File("tags.txt"));
        // FFmpeg recognises its metadata text by this first line; without it the file would not be
        // detected as such.
        out << ";FFMETADATA1\n";
        for (const auto& [key, value] : tags) out << Escape(key) << "=" << Escape(value) << "\n";
        // The helper opens the file by name, so the buffered text has to be written out first.
        out.close();
        // The defaults depend on FileName alone and overwrite Title and SortTitle as well. A test
        // that presets a title must therefore preset the file name too.
        if (file.FileName.empty()) file.FileName = file.Title = file.SortTitle = "rec";
        return helper.GetFileMetadataOnly(dir.File("tags.txt"), true, &file);
    }

    static std::string List(const CDBMetadataList& list) {
        std::string text;
        // No test value contains "|", so "Rock|Pop" can only mean two entries. An empty list gives
        // "".
        for (const auto& entry : list) text += (text.empty() ? "" : "|") + entry->Data;
        return text;
    }

    tsm::test::TempDir dir;
    CFFmpegHelper helper{true};
};

TEST_F(MetadataTest, TitlesMoveToTheAlbumNameWhenTheyNameMoreThanTheFile) {
    // A title equal to the file name, ignoring case, carries no information and is simply
    // replaced. Any other title moves to the album name: in the fourth case the title tag first
    // turns "rec" into "Series A", then WM/SubTitle sets "Episode 1" and pushes "Series A" to the
    // album. An empty title tag changes nothing.
    struct Case {
        std::string fileName, title;
        std::vector<std::pair<std::string, std::string>> tags;
        std::string expectedTitle, expectedAlbum;
    } cases[] = {
        {"Clip", "Clip", {{"title", "Holiday"}}, "Holiday", ""},
        {"Clip", "clip", {{"title", "Holiday"}}, "Holiday", ""},
        {"Clip", "Series A", {{"title", "Holiday"}}, "Holiday", "Series A"},
        {"rec", "rec", {{"title", "Series A"}, {"WM/SubTitle", "Episode 1"}}, "Episode 1", "Series A"},
        {"rec", "rec", {{"title", ""}}, "rec", ""},
        {"rec", "rec", {{"album", "Best Of"}, {"title", "Song"}}, "Song", "Best Of"},
    };
    for (const Case& c : cases) {
        CDBItemFile file;
        file.FileName = c.fileName;
        file.Title = c.title;
        ASSERT_TRUE(Read(c.tags, file));
        EXPECT_EQ(file.Title, c.expectedTitle) << c.title;
        // Each case sets FileName, so Read skips its defaults and the sort title starts empty. It
        // follows the title only when a tag changes that.
        EXPECT_EQ(file.SortTitle, c.expectedTitle == c.title ? "" : c.expectedTitle) << c.title;
        EXPECT_EQ(file.Album, c.expectedAlbum) << c.title;
    }
}

TEST_F(MetadataTest, NameListsAreSplitTrimmedAndKeptOnceIgnoringCase) {
    // A semicolon takes precedence as the separator, and a comma splits only when there is none:
    // "Rock;Pop, Jazz" gives "Rock" and "Pop, Jazz". A leading comma doesn't split. Blank parts
    // are dropped, and of names that differ only in case the first spelling stays.
    struct Case {
        std::string key, value;
        std::string genres, artists, albumArtists, authors;
    } cases[] = {
        {"genre", "Rock; Pop;rock", "Rock|Pop", "", "", ""},
        {"genre", "Rock, Pop", "Rock|Pop", "", "", ""},
        {"genre", ",Rock", ",Rock", "", "", ""},
        {"genre", "Rock;Pop, Jazz", "Rock|Pop, Jazz", "", "", ""},
        {"artist", " A ;\tB\t; ;", "", "A|B", "", ""},
        {"album_artist", "C", "", "", "C", ""},
        {"composer", "D/E", "", "", "", "D/E"},
        // Credits: artists, then creators, then artists again; names apart by "/".
        {"WM/MediaCredits", "A1/A2;D1;H1", "", "A1|A2|H1", "", "D1"},
        {"WM/MediaCredits", ";D1/D2;H1//H2; a1", "", "H1|H2| a1", "", "D1|D2"},
    };
    // In the second credits case the first section is empty, the second fills the authors, and the
    // third and fourth go to the artists. The space before "a1" survives, as credit names are not
    // trimmed, and the empty name in "H1//H2" is dropped.
    for (const Case& c : cases) {
        CDBItemFile file;
        ASSERT_TRUE(Read({{c.key, c.value}}, file));
        // All four lists are checked for every key, so a name that lands in the wrong list fails
        // as well.
        EXPECT_EQ(List(file.Genres), c.genres) << c.value;
        EXPECT_EQ(List(file.Artists), c.artists) << c.value;
        EXPECT_EQ(List(file.AlbumArtists), c.albumArtists) << c.value;
        EXPECT_EQ(List(file.Authors), c.authors) << c.value;
    }
}

TEST_F(MetadataTest, SingleValuesDatesAndTrackNumbers) {
    CDBItemFile file;
    file.Album = "Old";
    Capture capture;
    ASSERT_TRUE(Read({{"creation_time", "2015-02-14T12:30:00.000000Z"},
                      {"comment", "A comment"},
                      {"track", "7/10"},
                      {"album", "  old  "},
                      {"major_brand", "qt  "},
                      {"encoder", "Lavf59"}},
                     file));
    // One tag fills three fields: the full date, the year and the month. The expected time repeats
    // the clock time of the tag.
    EXPECT_EQ(file.DateCreated, tsm::OleDateTime(2015, 2, 14, 12, 30, 0));
    EXPECT_EQ(file.Year, 2015);
    EXPECT_EQ(file.Month, 2);
    EXPECT_EQ(file.Description, "A comment");
    EXPECT_EQ(file.TrackOrder, 7);
    EXPECT_EQ(file.Album, "Old") << "the same name ignoring case";
    // Set by the "qt  " brand; the "isom" brand in the cases below leaves it at 0. A brand that is
    // used this way is not logged, while "isom" is logged like an unknown tag.
    EXPECT_EQ(file.Advanced, 1);
    EXPECT_EQ(capture.Count(INFO, "Found stream metadata: encoder = Lavf59"), 1);
    EXPECT_EQ(capture.Count(INFO, "Found stream metadata: major_brand"), 0);

    const struct {
        std::vector<std::pair<std::string, std::string>> tags;
        int track, year, advanced;
        std::string album, description;
    } cases[] = {
        {{{"ITRK", "12"}}, 12, 0, 0, "Old", ""},
        {{{"track", "/5"}}, 0, 0, 0, "Old", ""},
        {{{"track", "x"}}, 0, 0, 0, "Old", ""},
        {{{"date_released", "1999"}}, -5, 1999, 0, "Old", ""},
        {{{"WM/MediaOriginalBroadcastDateTime", "not a date"}}, -5, 0, 0, "Old", ""},
        // Only the three date keys give dates: "date" and "year" are merely logged.
        {{{"date", "2019"}}, -5, 0, 0, "Old", ""},
        {{{"date", "2019-06-01"}}, -5, 0, 0, "Old", ""},
        {{{"year", "2019"}}, -5, 0, 0, "Old", ""},
        {{{"date", "2019"}, {"creation_time", "2015-02-14T12:30:00.000000Z"}}, -5, 2015, 0, "Old", ""},
        {{{"album", "   "}}, -5, 0, 0, "", ""},
        {{{"major_brand", "isom"}, {"WM/SubTitleDescription", "About"}}, -5, 0, 0, "Old", "About"},
    };
    for (const auto& c : cases) {
        CDBItemFile other;
        other.Album = "Old";
        // -5 tells a track number that was written from one left alone: "/5" and "x" store 0,
        // while cases without a track tag keep -5.
        other.TrackOrder = -5;
        Capture log;
        ASSERT_TRUE(Read(c.tags, other));
        EXPECT_EQ(other.TrackOrder, c.track) << c.tags[0].first;
        EXPECT_EQ(other.Year, c.year) << c.tags[0].first;
        EXPECT_EQ(other.Advanced, c.advanced) << c.tags[0].first;
        // An album of blanks clears "Old", unlike an empty title tag, which leaves the title as it
        // was.
        EXPECT_EQ(other.Album, c.album) << c.tags[0].first;
        EXPECT_EQ(other.Description, c.description) << c.tags[0].first;
        if (c.tags[0].first == "major_brand") {
            EXPECT_EQ(log.Count(INFO, "Found stream metadata: major_brand = isom"), 1);
        }
        if (c.tags[0].first == "date" || c.tags[0].first == "year") {
            EXPECT_EQ(log.Count(INFO, "Found stream metadata: " + c.tags[0].first + " = " + c.tags[0].second), 1);
            // The year is 0 in all "date" and "year" cases but the one with creation_time, whose
            // 2015 wins over the logged 2019.
            if (c.year == 0) {
                EXPECT_EQ(other.Month, 0) << c.tags[0].second;
                EXPECT_EQ(other.DateCreated.Value(), 0) << c.tags[0].second;
            }
        }
    }
}

TEST_F(MetadataTest, TheTagsOfAMediaFileAreReadWithItsStreamsWhenAsked) {
    const std::string path = tsm::test::MediaFixture(
        "tagged.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.5", "-c:a", "libmp3lame",
                       "-id3v2_version", "3", "-metadata", "title=Song", "-metadata", "artist=A; B", "-metadata",
                       "album=Album", "-metadata", "track=3/12", "-metadata", "genre=Rock"});
    ASSERT_FALSE(path.empty());
    for (bool withMetadata : {false, true}) {
        CDBItemFile file;
        // The title equals the file name, so the title tag replaces it instead of moving it to the
        // album.
        file.FileName = file.Title = "tagged";
        ASSERT_TRUE(helper.GetFileInformation(path, withMetadata, &file, 1));
        EXPECT_EQ(file.Type, 10);
        EXPECT_EQ(file.Title, withMetadata ? "Song" : "tagged");
        EXPECT_EQ(List(file.Artists), withMetadata ? "A|B" : "");
        EXPECT_EQ(file.Album, withMetadata ? "Album" : "");
        EXPECT_EQ(file.TrackOrder, withMetadata ? 3 : 0);
        EXPECT_EQ(List(file.Genres), withMetadata ? "Rock" : "");
    }

    // Reading the metadata alone leaves the streams and the type as they were.
    CDBItemFile file;
    // Set beforehand to show that this call doesn't reset it; GetFileInformation determines the
    // type itself.
    file.Type = 10;
    ASSERT_TRUE(helper.GetFileMetadataOnly(path, true, &file));
    EXPECT_EQ(file.Title, "Song");
    EXPECT_TRUE(file.AudioStreams.empty());
    EXPECT_EQ(file.Type, 10);
    EXPECT_EQ(file.Duration, 0);

    Capture capture;
    CDBItemFile missing;
    // An open that fails must leave the record as it was, so a title already stored isn't lost.
    missing.Title = "kept";
    EXPECT_FALSE(helper.GetFileMetadataOnly(dir.File("missing.mp3"), true, &missing));
    EXPECT_EQ(missing.Title, "kept");
    EXPECT_EQ(capture.Count(SEVERE, "FFmpeg: ENOENT (-2)"), 1);
}

}  // namespace
