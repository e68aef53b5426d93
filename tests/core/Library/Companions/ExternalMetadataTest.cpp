// Metadata files beside a media file read into its record: the lookup order and
// which file wins, each reader's rules, other letter cases of names, and hostile
// files that must neither stop the reading nor reach outside their folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Library/Companions/ExternalMetadata.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

using tsm::log::Capture;

namespace {

// Each test writes companion files into its own temporary folder, has Read run the lookup for a
// media file there, and compares one line of text with the expected record. gtest builds a fresh
// fixture for every test, so files never carry over from one test to the next, but the cases
// inside one test do share the folder.
class ExternalMetadataTest : public ::testing::Test {
protected:
    // Writes the exact bytes, embedded zeros included, and makes the parent folders first because
    // ofstream creates none. The temporary stream closes at the end of its statement, so the
    // content is on disk before a reader opens the path returned.
    std::string Write(const std::string& relative, const std::string& content) {
        const std::string path = dir.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // The record after a lookup for the media file: title|sort|year|month|rating|
    // parental|album|description, then the lists.
    std::string Read(const std::string& media) {
        // A new record for each call, so whatever appears in the text came from this one lookup.
        CDBItemFile record;
        // The media file gets the placeholder content "media"; the results come from the files
        // beside it and in the folders above.
        CExternalMetadata::GetMetadataExternal(Write(media, "media"), &record);
        std::string text = record.Title + "|" + record.SortTitle + "|" + std::to_string(record.Year) + "|" +
                           std::to_string(record.Month) + "|" + std::to_string(record.Rating) + "|" +
                           std::to_string(record.Parental) + "|" + record.Album + "|" + record.Description;
        // Appends a list as " genres:Drama;War;" in the record's own order, so the expected
        // strings also pin order and duplicates. An empty list adds nothing, not even its name.
        const auto list = [&](const char* name, const CDBMetadataList& values) {
            if (values.empty()) return;
            text += std::string(" ") + name + ":";
            for (const auto& value : values) text += value->Data + ";";
        };
        list("genres", record.Genres);
        list("artists", record.Artists);
        list("creators", record.Authors);
        list("studios", record.Studios);
        // An unset date is left out entirely. Month and day carry no leading zero: 2001-02-03
        // reads "2001-2-3".
        if (record.DateCreated.Value() != 0)
            text += " created:" + std::to_string(record.DateCreated.GetYear()) + "-" +
                    std::to_string(record.DateCreated.GetMonth()) + "-" + std::to_string(record.DateCreated.GetDay());
        return text;
    }

    // Root of all relative paths passed to Write and Read.
    tsm::test::TempDir dir;
};

// The spaces around the title must be trimmed, and the second actor has its role before its name,
// so the name has to be found by its tag and not by its position.
const char kNfo[] =
    "<movie><title> Nfo Title </title><year>1999</year><rating>7.5</rating><mpaa>PG-13</mpaa>"
    "<plot>Plot</plot><genre>Drama</genre><genre>comedy</genre><director>Dee</director>"
    "<actor><name>Ann</name></actor><actor><role>x</role><name>Bob</name></actor></movie>";
// Overlaps kNfo on purpose: Comedy, Ann and Dee are already in the record by then and must not be
// added twice, while Action and Cid are new. Of the two certifications the "us" one counts: R
// gives parental 4, as it does in the package test.
const char kJson[] =
    R"({"title":"Json Title","vote_average":8.9,"genres":[{"name":"Comedy"},{"name":"Action"}],)"
    R"("production_companies":[{"name":"Studio A"}],"release_date":"2001-02-03",)"
    R"("casts":{"cast":[{"name":"Ann"},{"name":"Cid"}],"crew":[{"name":"Dee"}]},)"
    R"("releases":{"countries":[{"iso_3166_1":"de","certification":"16"},{"iso_3166_1":"us","certification":"R"}]}})";

TEST_F(ExternalMetadataTest, FilesAreReadInTheirOrderAndTheLastOneWins) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* media;
        const char* expected;
    };
    // EpisodeName stands before SeriesName here, which the reader needs to fill the album; a later
    // case reverses them and gets none. The bars at both ends of a list must not produce empty
    // entries, and guest stars join the artists.
    const std::string series =
        "<Series><EpisodeName>Pilot</EpisodeName><SeriesName>Show</SeriesName><Overview>Ov</Overview>"
        "<Genre>|Drama|Crime|</Genre><Actors>|Ann|Bob|</Actors><GuestStars>Cid</GuestStars><Director>Dee</Director>"
        "<FirstAired>2010-05-23</FirstAired></Series>";
    // Every case needs a folder of its own, since files of earlier cases stay on disk, and a
    // series.xml directly in the root would be picked up as a parent's. The UTF-16 text passes its
    // length, 2 signature bytes plus 7 characters of 2 bytes = 16, because a plain literal would
    // end at the first zero. The property lists hold day numbers: 36526 is 2000-01-01, and 40321.5
    // is 3795 days later, 2010-05-23, with the half day not shown.
    const Case cases[] = {
        {"an NFO, then a JSON movie record whose title wins; genres once ignoring case",
         {{"m/movie.nfo", kNfo}, {"m/tmdb3.json", kJson}},
         "m/Film.mkv",
         "Json Title|Json Title|1999|0|8|4||Plot genres:Drama;comedy;Action; artists:Ann;Bob;Cid; creators:Dee; "
         "studios:Studio A; created:2001-2-3"},
        {"names in other letter cases",
         {{"k/MOVIE.NFO", kNfo}, {"k/TMDB3.Json", kJson}},
         "k/Film.mkv",
         "Json Title|Json Title|1999|0|8|4||Plot genres:Drama;comedy;Action; artists:Ann;Bob;Cid; creators:Dee; "
         "studios:Studio A; created:2001-2-3"},
        {"a series file here: the parents are not read",
         {{"s/a/b/series.xml", series}, {"s/a/series.xml", "<Series><Overview>Parent</Overview></Series>"}},
         "s/a/b/E01.mkv",
         "Pilot|Pilot|2010|5|0|0|Show|Ov genres:Drama;Crime; artists:Ann;Bob;Cid; creators:Dee;"},
        {"no series file here: the parent's and then the grandparent's",
         {{"t/a/series.xml", "<Series><Overview>Grand</Overview><Genre>G1</Genre></Series>"},
          {"t/a/b/series.xml", "<Series><Overview>Parent</Overview><Genre>G2</Genre></Series>"},
          {"t/a/b/c/metadata/E01.xml", "<Item><EpisodeName>Meta</EpisodeName></Item>"}},
         "t/a/b/c/E01.mkv",
         "Meta|Meta|0|0|0|0||Grand genres:G2;G1;"},
        {"SERIESNAME before EPISODENAME is not found",
         {{"u/series.xml", "<Series><SeriesName>Show</SeriesName><EpisodeName>Ep</EpisodeName></Series>"}},
         "u/E.mkv",
         "Ep|Ep|0|0|0|0||"},
        {"catalogue XML: an empty LOCALTITLE hides ORIGINALTITLE",
         {{"c/Film.xml",
           "<Title><LocalTitle> </LocalTitle><OriginalTitle>Orig</OriginalTitle><SortTitle>S</SortTitle>"
           "<ProductionYear>2004</ProductionYear><ParentalRating><Value>3</Value></ParentalRating>"
           "<Genres><Genre>Drama, Crime</Genre><Genre>War</Genre></Genres><Studios><Studio>St</Studio></Studios>"
           "<Persons><Person><Type>Actor</Type><Name>Ann</Name></Person>"
           "<Person><Name>Dee</Name><Type>director</Type></Person></Persons><Rating>6</Rating>"
           "<ReleaseDate>2004-06-01</ReleaseDate></Title>"}},
         "c/Film.mkv",
         "||2004|0|6|2|| genres:Drama;Crime;War; artists:Ann; creators:Dee; studios:St; created:2004-6-1"},
        {"an NFO's AIRED and a UTF-8 signature",
         {{"n/Ep.nfo", "\xEF\xBB\xBF<episodedetails><aired>2010-05-23</aired><title>T</title></episodedetails>"}},
         "n/Ep.mkv",
         "T|T|2010|5|0|0||"},
        {"a UTF-16 file gives nothing",
         {{"w/Film.nfo", std::string("\xFF\xFE<\0m\0o\0v\0i\0e\0>\0", 16)}},
         "w/Film.mkv",
         "||0|0|0|0||"},
        {"an M2TS clip's property list under its full name is preferred",
         {{"v/CLIP.M2TS.modd",
           "<plist><dict><key>MetaDataList</key><array><dict><key>DateTimeOriginal</key><real>40321.5</real>"
           "</dict></array></dict></plist>"},
          {"v/CLIP.modd",
           "<plist><dict><key>MetaDataList</key><array><dict><key>DateTimeOriginal</key><real>36526</real>"
           "</dict></array></dict></plist>"}},
         "v/CLIP.M2TS",
         "||2010|5|0|0|| created:2010-5-23"},
        {"the short property-list name when the full one is missing",
         {{"x/clip.modd",
           "<plist><dict><key>MetaDataList</key><array><dict><key>DateTimeOriginal</key><real>36526</real>"
           "</dict></array></dict></plist>"}},
         "x/clip.m2ts",
         "||2000|1|0|0|| created:2000-1-1"},
    };
    // The order in which a case lists its files is only the order of writing; which one wins is
    // decided by the lookup. EXPECT lets the remaining cases run after a mismatch, and the label
    // tells which one failed.
    for (const Case& c : cases) {
        for (const auto& [name, content] : c.files) Write(name, content);
        EXPECT_EQ(Read(c.media), c.expected) << c.what;
    }
}

TEST_F(ExternalMetadataTest, APackagesNfoEntryIsRead) {
    const std::string nfo =
        "<movie><title>Packaged</title><year>2011</year><rating>5.2</rating><certification>R</certification>"
        "<director><name>Dee</name></director><genre><name>Drama</name><name>War</name></genre>"
        "<actor><name>Ann</name></actor><studio><name>St</name></studio></movie>";
    // Kept in a folder of its own, so the lookup can reach this text only through the package.
    const std::string nfoPath = Write("source/NFO", nfo);
    const std::string package = dir.File("p/Film.mkv.tgmd");
    // Python's zipfile does not create folders, and Read makes this one only later, when it writes
    // the media file.
    std::filesystem::create_directories(dir.File("p"));
    // The package is a zip named after the full media name plus ".tgmd". The second argument of
    // z.write sets the entry name to plain "NFO" in place of the source path.
    ASSERT_TRUE(tsm::test::RunProgram({tsm::test::kPython, "-c",
                                       "import sys, zipfile\n"
                                       "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                       "    z.write(sys.argv[2], 'NFO')\n",
                                       package, nfoPath}));
    // Names nested in genre, director and studio elements are read like the plain text in kNfo.
    // The rating 5.2 ends as 5.
    EXPECT_EQ(Read("p/Film.mkv"),
              "Packaged|Packaged|2011|0|5|4|| genres:Drama;War; artists:Ann; creators:Dee; studios:St;");
}

TEST_F(ExternalMetadataTest, HostileFilesAreLoggedAndTheOthersStillRead) {
    // Must exist before Read, as the counts below come from what it captures during the lookup.
    Capture capture;
    Write("h/Film.xml",
          "<!DOCTYPE t [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Title><LocalTitle>&e;</LocalTitle></Title>");
    // The one readable file of the four. Its cover path climbs out of the folder, and the title
    // beside it must still arrive.
    Write("h/mymovies.xml", "<Title><LocalTitle>Good</LocalTitle><Cover>../../x.jpg</Cover></Title>");
    // The closing brace is missing, so even the complete title before the break must not reach the
    // record.
    Write("h/tmdb3.json", "{\"title\": \"broken\"");
    {
        // Well-formed XML padded with 100 blocks of 1 MiB, so size is the only reason to refuse
        // it. The enclosing braces close the stream, putting the whole file on disk before Read.
        std::ofstream big(dir.File("h/Film.nfo"), std::ios::binary);
        const std::string block(1 << 20, ' ');
        big << "<movie><title>Huge</title>";
        for (int i = 0; i < 100; ++i) big << block;
        big << "</movie>";
    }
    // Neither the entity's content nor "Huge" may show up in the title.
    EXPECT_EQ(Read("h/Film.mkv"), "Good|Good|0|0|0|0||");
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Unable to parse external metadata file"), 2);  // DTD, too large
    // Broken JSON has its own message, so it is not part of the two XML failures counted above.
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Error in JSON: 1 "), 1);
}

}  // namespace
