/*
 * Reads small music files, built by a script, through CTagLibHelper and compares the filled
 * record, the cover bytes, the log lines and the return value with fixed expectations. The rules
 * for splitting text into values and for turning a popularimeter byte into a rating are checked
 * directly on static methods; the other tests call GetFileInformationGuarded on the fixture's
 * helper. A read writes into a TagRead, which owns the record and the picture, so a test can
 * preset values there and see which ones a read replaces. The format table compares fields and
 * cover for one file per row, while later tests cover state between reads, file access and paths
 * that give no tags.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Analysis/TagLibHelper.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

namespace {

using tsm::test::ReadWholeFile;
using Values = std::vector<std::string>;

// Keeps the list's order, so a comparison with the result checks order as well as content. An
// empty list gives an empty vector.
Values ValuesOf(const CDBMetadataList& list) {
    Values values;
    for (const auto& entry : list) values.push_back(entry->Data);
    return values;
}

// The outputs of one read. The helper gets the record as a raw pointer and fills picture and
// length by reference, so ownership of both the record and the picture bytes stays here. The
// unique_ptr members make it movable but not copyable.
struct TagRead {
    bool ok = false;
    std::unique_ptr<CDBItemFile> record = std::make_unique<CDBItemFile>();
    std::unique_ptr<unsigned char[]> picture;
    unsigned length = 0;

    // Uses length rather than a terminator, because image data can hold zero bytes. Without a
    // picture the result is empty whatever length says, which matters because a read that finds no
    // cover leaves length as it was.
    std::string Cover() const {
        return picture ? std::string(reinterpret_cast<const char*>(picture.get()), length) : std::string();
    }
};

// The class passes itself to its base as template argument, so the base can reach the static
// kScript and Command without an object of this class.
class TagLibHelperTest : public tsm::test::ScriptFixtureTest<TagLibHelperTest> {
public:
    static constexpr const char* kScript = "make_tag_fixtures.py";
    // The command is a list of separate arguments: the interpreter, the script, and the ffmpeg
    // program that is handed to the script.
    static std::vector<std::string> Command() {
        return {tsm::test::kPython, tsm::test::FixtureScript(kScript), tsm::test::kFFmpeg};
    }

protected:
    // Starts from a fresh record, no picture and length 0. Tests that must preset one of these
    // call the helper directly instead.
    TagRead Read(const std::string& name, bool wantPicture = true) {
        TagRead read;
        read.ok = m_Helper.GetFileInformationGuarded(Path(name), read.record.get(), true, read.picture, read.length,
                                                     wantPicture);
        return read;
    }

    // Shared by the reads within one test, so anything it kept from one file could show up in the
    // next. Googletest builds a new fixture object for each test, so nothing carries over between
    // tests.
    CTagLibHelper m_Helper;
};

// A semicolon wins over a comma: "Doe, John; Roe, Jane" splits once and keeps its commas. A
// separator in first position does not count, so ";Anna, Bert" falls back to the comma and gives
// ";Anna" and "Bert", while in " ;Anna" the semicolon is second, splits, and the blank piece is
// dropped. Pieces are trimmed, and repeats are dropped regardless of letter case with the first
// spelling kept.
TEST(TagValueList, SplitRules) {
    struct Case {
        std::string text;
        Values expected;
    };
    const Case cases[] = {
        {"Anna; Bert", {"Anna", "Bert"}},
        {"Doe, John", {"Doe", "John"}},
        {"Doe, John; Roe, Jane", {"Doe, John", "Roe, Jane"}},
        {",Solo", {",Solo"}},
        {" ;Anna", {"Anna"}},
        {"Anna;;Bert;", {"Anna", "Bert"}},
        {";Anna, Bert", {";Anna", "Bert"}},
        {"\t Padded \r\n", {"Padded"}},
        {"anna; ANNA; Anna", {"anna"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        CDBMetadataList list;
        CTagLibHelper::AddMetadataValues(c.text, list);
        EXPECT_EQ(ValuesOf(list), c.expected) << "\"" << c.text << "\"";
        // Splitting supplies text alone; the ID and the data type stay 0.
        for (const auto& entry : list) {
            EXPECT_EQ(entry->ID, 0);
            EXPECT_EQ(entry->DataType, 0);
        }
    }
    // Duplicates are also checked against what the list already holds: "ANNA" from the second call
    // is dropped because the first call added "Anna".
    CDBMetadataList list;
    CTagLibHelper::AddMetadataValues("Anna", list);
    CTagLibHelper::AddMetadataValues("ANNA; Carl", list);
    EXPECT_EQ(ValuesOf(list), (Values{"Anna", "Carl"}));
}

TEST(TagRating, PopularimeterBands) {
    // Both edges of each band are listed, because the widths differ: 26 to 51 is 26 values wide,
    // 52 to 75 is 24. A plain division by 25 would fail here: (51 - 1) / 25 + 1 gives 3, but 51
    // belongs to 2. The value 0 has a band of its own.
    const int bands[][2] = {{0, 0},   {1, 1},   {25, 1},  {26, 2},  {51, 2},  {52, 3},   {75, 3},
                            {76, 4},  {101, 4}, {102, 5}, {125, 5}, {126, 6}, {151, 6},  {152, 7},
                            {175, 7}, {176, 8}, {201, 8}, {202, 9}, {225, 9}, {226, 10}, {255, 10}};
    for (const auto& band : bands) EXPECT_EQ(CTagLibHelper::RatingFromPopularimeter(band[0]), band[1]) << band[0];
}

TEST_F(TagLibHelperTest, RatingsWrittenByMutagen) {
    // The expected value comes from the conversion itself, whose bands are pinned above, so this
    // loop checks that the byte stored in the file reaches it unchanged. 128, for example, has to
    // arrive as 6.
    for (int rating : {1, 25, 26, 51, 52, 128, 225, 226, 255}) {
        TagRead read = Read("rating-" + std::to_string(rating) + ".mp3");
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.record->Rating, CTagLibHelper::RatingFromPopularimeter(rating)) << rating;
    }
    // Without a POPM frame every read sets the rating back to 0.
    TagRead read;
    // A non-zero start value is needed, since a new record's rating is 0 anyway and the reset
    // would not show.
    read.record->Rating = 7;
    ASSERT_TRUE(m_Helper.GetFileInformationGuarded(Path("no-popm.mp3"), read.record.get(), true, read.picture,
                                                   read.length, true));
    EXPECT_EQ(read.record->Rating, 0);
}

// What each reader takes from a file that mutagen tagged.
TEST_F(TagLibHelperTest, FieldsAndCoversPerFormat) {
    // The covers are compared byte for byte with these files. They must not be empty, or a
    // picture's content could not be told from the empty string Cover() gives when there is none.
    const std::string front = ReadWholeFile(Path("front.jpg"));
    const std::string back = ReadWholeFile(Path("back.png"));
    ASSERT_FALSE(front.empty());
    ASSERT_FALSE(back.empty());
    // A null cover means that the read must hand out no picture. Otherwise it points to one of the
    // two strings above, which outlive the table.
    struct Case {
        const char* file;
        const char* title;
        const char* album;
        Values artists, albumArtists, creators, genres, studios;
        const char* description;
        int year, track, rating;
        const std::string* cover;
    };
    // The first APIC frame (a back cover) wins over the front cover and the APE item.
    const Case full = {"full.mp3", "Title One", "Album One", {"Anna", "Bert"}, {"Band A", "Band B"},
                       {"Carl"},   {"Rock"},    {},          "A comment",      2009,
                       7,          6,           &back};
    // Same content under a name with a leading dash, quotes and shell syntax: the expected values
    // are unchanged, so the name has to be taken literally.
    Case oddName = full;
    oddName.file = "-odd \"name\" $(touch x) 'q'.mp3";
    const Case cases[] = {
        full,
        oddName,
        {"txxx.mp3", "", "", {}, {}, {}, {}, {}, "[note] hello", 0, 0, 0, nullptr},
        {"txxx-comment.mp3", "", "", {}, {}, {}, {}, {}, "the comment", 0, 0, 0, nullptr},
        {"creators-two.mp3", "", "", {}, {}, {"Carl", "Dora"}, {}, {}, "", 0, 0, 0, nullptr},
        // No ID3v2 tag: the ID3v1 fields and the APE cover after its zero-terminated name.
        {"v1-ape.mp3",
         "Old Title",
         "Old Album",
         {"Old Artist"},
         {},
         {},
         {"Rock"},
         {},
         "Old comment",
         1999,
         4,
         0,
         &front},
        {"ape-no-zero.mp3", "", "", {}, {}, {}, {}, {}, "", 0, 0, 0, nullptr},
        {"ape-zero-last.mp3", "", "", {}, {}, {}, {}, {}, "", 0, 0, 0, nullptr},
        // Two ARTIST fields make one text; the first picture block is taken, front cover or not.
        {"xiph.flac", "Flac Title", "Flac Album", {"Anna Bert"}, {"Xaver", "Yvonne"}, {}, {}, {}, "", 0, 0, 0, &back},
        {"upper.FLAC", "Flac Title", "Flac Album", {"Anna Bert"}, {"Xaver", "Yvonne"}, {}, {}, {}, "", 0, 0, 0, &back},
        // An ID3v2 tag before the FLAC data: the MPEG reader's frames, and its APIC before the picture block.
        {"id3-in-front.flac", "Flac Title", "", {}, {"Front Band"}, {"Comp"}, {}, {}, "", 0, 0, 10, &front},
        // The extension decides: as ".MP3" the same FLAC file gets only the MPEG reader.
        {"upper-mp3.MP3", "", "", {}, {}, {}, {}, {}, "", 0, 0, 0, nullptr},
        {"vorbis.ogg", "Ogg Title", "", {"Oscar"}, {}, {}, {}, {}, "", 0, 0, 0, nullptr},
        {"covers.m4a",
         "Mp4 Title",
         "Mp4 Album",
         {"Anna", "Bert"},
         {},
         {},
         {"Pop"},
         {},
         "Mp4 comment",
         2011,
         3,
         0,
         &front},
        // TagLib lists the WM/Genre value that mutagen put in the header extension first.
        {"attributes.wma",
         "Wma Title",
         "Wma Album",
         {"Wanda"},
         {"Alpha", "Beta"},
         {},
         {"Blues", "Soul", "Jazz"},
         {"Studio X"},
         "",
         2005,
         5,
         0,
         &front},
        // TPE2 comes from the MPEG reader, which finds the ID3v2 chunk; the WAV reader reads no album artist.
        {"chunk.wav", "Wav Title", "", {}, {"Wav Band"}, {}, {}, {}, "", 0, 0, 0, &back},
        {"chunk.aiff", "Aiff Title", "", {}, {}, {}, {}, {}, "", 0, 0, 0, nullptr},
        {"apetag.wv", "Wv Title", "", {"Wolf"}, {}, {}, {}, {}, "", 0, 0, 0, &front},
        {"id3.tta", "Tta Title", "", {}, {"Tta Band"}, {}, {}, {}, "", 0, 0, 0, &front},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TagRead read;
        // A marker that no read would leave by chance: without a cover, length must still be 77
        // afterwards. Callers therefore have to test the picture pointer, not the length.
        read.length = 77;
        read.ok =
            m_Helper.GetFileInformationGuarded(Path(c.file), read.record.get(), true, read.picture, read.length, true);
        ASSERT_TRUE(read.ok);
        const CDBItemFile& record = *read.record;
        EXPECT_EQ(record.Title, c.title);
        EXPECT_EQ(record.Album, c.album);
        EXPECT_EQ(ValuesOf(record.Artists), c.artists);
        EXPECT_EQ(ValuesOf(record.AlbumArtists), c.albumArtists);
        EXPECT_EQ(ValuesOf(record.Authors), c.creators);
        EXPECT_EQ(ValuesOf(record.Genres), c.genres);
        EXPECT_EQ(ValuesOf(record.Studios), c.studios);
        EXPECT_EQ(record.Description, c.description);
        EXPECT_EQ(record.Year, c.year);
        EXPECT_EQ(record.TrackOrder, c.track);
        EXPECT_EQ(record.Rating, c.rating);
        if (c.cover) {
            // Exactly the picture's bytes: no MIME type, description or neighbouring data.
            EXPECT_EQ(read.length, c.cover->size());
            // Comparing inside EXPECT_TRUE keeps a failure from printing the raw image bytes.
            EXPECT_TRUE(read.Cover() == *c.cover);
        } else {
            EXPECT_EQ(read.picture, nullptr);
            EXPECT_EQ(read.length, 77u);
        }
    }
}

TEST_F(TagLibHelperTest, PictureLogLines) {
    tsm::log::Capture capture("TSMM");
    TagRead read = Read("v1-ape.mp3");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "No ID3V2 tag found!"), 1);
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "ID3V1 tag found!"), 1);

    // Drops the lines of the first read, so that the count below belongs to the AIFF file alone.
    capture.Clear();
    read = Read("chunk.aiff");
    int aiffLines = 0;
    // The records are walked by hand because the function name has to match too, which ties the
    // line to the AIFF reader.
    for (const tsm::log::Record& record : capture.Records())
        if (record.message == "No picture frame found!" && record.level == tsm::log::INFO &&
            std::string(record.function) == "CTagLibHelper::ReadFileAIFF")
            ++aiffLines;
    EXPECT_EQ(aiffLines, 1);
}

// One helper reads a file with a cover, then one without, then the first again with the picture
// not wanted. A cover remembered from the first read would surface in the second.
TEST_F(TagLibHelperTest, CoverHandedOutOnlyForTheReadThatFoundIt) {
    tsm::log::Capture capture("TSMM");
    TagRead first = Read("full.mp3");
    ASSERT_NE(first.picture, nullptr);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Data: 1 (" + std::to_string(first.length) + " bytes)"), 1);

    capture.Clear();
    TagRead second = Read("chunk.aiff");
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.picture, nullptr);
    // The leading 1 reflects that a picture was asked for, not that one was found: the size is 0
    // here. With wantPicture false the same line starts with 0.
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Data: 1 (0 bytes)"), 1);

    capture.Clear();
    // Declining the picture must not cost the text fields, so the title is still expected.
    TagRead unwanted = Read("full.mp3", false);
    EXPECT_TRUE(unwanted.ok);
    EXPECT_EQ(unwanted.picture, nullptr);
    EXPECT_EQ(unwanted.record->Title, "Title One");
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Data: 0 (0 bytes)"), 1);
}

// Tags are only read: a reader that opened the file for writing would wake every
// watch on its folder when it closes it, and a live folder would walk again after
// every music file it analysed.
TEST_F(TagLibHelperTest, ReadingOpensNoFileForWriting) {
    const char* const files[] = {"full.mp3",  "chunk.wav",  "chunk.aiff", "apetag.wv",     "id3.tta",
                                 "xiph.flac", "vorbis.ogg", "covers.m4a", "attributes.wma"};
    // The copies are made before the watch is added, since writing them would itself raise the
    // event being looked for.
    for (const char* name : files) std::filesystem::copy_file(Path(name), Out(name));
    // Without IN_NONBLOCK the read below would wait forever in the good case, where no event
    // arrives.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_CLOSE_WRITE fires when a file that was open for writing is closed, even if nothing was
    // written to it.
    ASSERT_GE(::inotify_add_watch(watch, m_Out.Path().c_str(), IN_CLOSE_WRITE), 0);
    for (const char* name : files) {
        TagRead read;
        EXPECT_TRUE(
            m_Helper.GetFileInformationGuarded(Out(name), read.record.get(), true, read.picture, read.length, true))
            << name;
        // Large enough for an event with the longest name, 16 + 255 + 1 = 272 bytes. With too
        // small a buffer, read would fail as well and look like "no event".
        char event[4096];
        EXPECT_LT(::read(watch, event, sizeof event), 0) << name << " was opened for writing";
    }
    ::close(watch);
}

TEST_F(TagLibHelperTest, PathsThatReadNothing) {
    // No extension: nothing runs and the record stays as it was.
    TagRead read;
    // The preset title shows whether a read touched the record; an empty one would look the same
    // after being cleared.
    read.record->Title = "kept";
    read.ok = m_Helper.GetFileInformationGuarded(Path("noextension"), read.record.get(), true, read.picture,
                                                 read.length, true);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.record->Title, "kept");
    EXPECT_EQ(read.record->Rating, 0);

    // A file TagLib cannot parse, or that is missing, still counts as read, with nothing written.
    std::filesystem::copy_file(Path("front.jpg"), Out("picture.mp3"));
    // JPEG data under an .mp3 name and a missing .flac both have an extension that selects a
    // reader. The true result means just that, so it does not tell a caller that tags were found.
    for (const std::string& path : {Out("picture.mp3"), Path("missing.flac")}) {
        TagRead other;
        other.record->Title = "kept";
        other.ok =
            m_Helper.GetFileInformationGuarded(path, other.record.get(), true, other.picture, other.length, true);
        EXPECT_TRUE(other.ok) << path;
        EXPECT_EQ(other.record->Title, "kept") << path;
        EXPECT_EQ(other.picture, nullptr) << path;
    }
}

}  // namespace
