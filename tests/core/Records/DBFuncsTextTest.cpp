/*
 * These tests cover the text side of CDBFuncs: title cleaning, language lookups, URL encoding,
 * code page and subtitle names, and the merging of metadata lists. Most feed a table of inputs to
 * a static function and print the input when a result differs. The merge tests take their lists
 * from Values, whose records carry non-zero IDs and types so that copied fields can be told from
 * fresh ones.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Database/Main/DBFuncs.h"
#include "platform/os/TempFolder.h"

namespace {

// The title is cut at the first release mark, so "1080p Movie" leaves nothing. Dots and
// underscores become blanks, hyphens and quotes vanish, and runs of blanks shrink to one. A year
// cuts only when it stands far enough in: in "Up.2009" it starts at character 3 and stays, in
// "Ärger.2010.German" it starts at 6 and goes.
TEST(DBFuncsText, CleanTitle) {
    const struct {
        const char* title;
        const char* clean;
    } cases[] = {
        {"The.Movie.2010.720p.BluRay.x264-GROUP", "The Movie"},
        {"Movie (Director's Cut) [1080p]", "Movie"},
        {"1080p Movie", ""},
        {"Up.2009", "Up 2009"},
        {"Spider-Man", "SpiderMan"},
        {"[Fansub] Show & Tell: Part`s", "Show Tell Parts"},
        {"Some_Film.DE.AC3.DVDRip", "Some Film"},
        {"Holiday 1920x1080 cut", "Holiday"},
        {"a.b.c.HDTV.XviD", "a b c"},
        // Positions count characters: the year starts at character 3 here (byte 5), so it stays.
        {"Été.2010", "Été 2010"},
        {"Ärger.2010.German", "Ärger"},
        {"  lots   of    blanks  ", "lots of blanks"},
    };
    for (const auto& c : cases) EXPECT_EQ(CDBFuncs::GetCleanTitle(c.title), c.clean) << c.title;
}

// Apart from case the whole name must match, so a trailing blank finds nothing. Several languages
// have two three-letter codes in ISO 639-2, and the table holds one: German is "ger", and "deu" is
// refused.
TEST(DBFuncsText, LanguageLookupsIgnoreCaseBeyondAscii) {
    EXPECT_EQ(CDBFuncs::GetLanguageCodeFromName("Deutsch"), "ger");
    EXPECT_EQ(CDBFuncs::GetLanguageCodeFromName("deutsch"), "ger");
    EXPECT_EQ(CDBFuncs::GetLanguageCodeFromName("ESPAÑOL"), "spa");
    EXPECT_EQ(CDBFuncs::GetLanguageCodeFromName("français"), "fre");
    EXPECT_EQ(CDBFuncs::GetLanguageCodeFromName("Bengali; Bangla"), "ben");
    EXPECT_EQ(CDBFuncs::GetLanguageCodeFromName("Not Specified"), "");
    // Languages the DVD reader knows but the table lacks.
    EXPECT_EQ(CDBFuncs::GetLanguageCodeFromName("Javanese"), "");
    EXPECT_EQ(CDBFuncs::GetLanguageCodeFromName("Español "), "");

    EXPECT_EQ(CDBFuncs::GetLanguageCode3("de"), "ger");
    EXPECT_EQ(CDBFuncs::GetLanguageCode3("DE"), "ger");
    EXPECT_EQ(CDBFuncs::GetLanguageCode3("zu"), "zul");
    EXPECT_EQ(CDBFuncs::GetLanguageCode3("xx"), "");

    EXPECT_TRUE(CDBFuncs::IsLanguageCode3("ger"));
    EXPECT_TRUE(CDBFuncs::IsLanguageCode3("ZHA"));
    // An empty code passes, so callers that need a real language must check for emptiness
    // themselves.
    EXPECT_TRUE(CDBFuncs::IsLanguageCode3(""));
    EXPECT_FALSE(CDBFuncs::IsLanguageCode3("deu"));
}

TEST(DBFuncsText, UrlEncodeKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(CDBFuncs::URLEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(CDBFuncs::URLEncode("a b"), "a%20b");
    // Encoding works on the UTF-8 bytes, so one character can become two escapes.
    EXPECT_EQ(CDBFuncs::URLEncode("ä"), "%C3%A4");
    EXPECT_EQ(CDBFuncs::URLEncode("/?&=+%"), "%2F%3F%26%3D%2B%25");
    // The explicit length keeps the zero byte in the input; the encoder stops there and drops the
    // "b".
    EXPECT_EQ(CDBFuncs::URLEncode(std::string("a\0b", 3)), "a");
}

// Numbers without a name of their own, such as 0, 437 and 1259, fall back to ISO-8859-1, so the
// caller gets a usable name for them too.
TEST(DBFuncsText, CodePageNamesAreKnownToIconv) {
    const struct {
        int codePage;
        const char* name;
    } cases[] = {
        {0, "ISO-8859-1"},      {437, "ISO-8859-1"},    {850, "LATIN1"},      {852, "LATIN2"},
        {874, "CP874"},         {932, "CP932"},         {936, "CP936"},       {949, "CP949"},
        {950, "CP950"},         {1200, "UTF-16LE"},     {1201, "UTF-16BE"},   {1250, "WINDOWS-1250"},
        {1252, "WINDOWS-1252"}, {1258, "WINDOWS-1258"}, {1259, "ISO-8859-1"}, {65000, "UTF-7"},
        {65001, "UTF-8"},
    };
    for (const auto& c : cases) {
        const std::string name = CDBFuncs::GetCodepageName(c.codePage);
        EXPECT_EQ(name, c.name) << c.codePage;
        // The name goes to the encoder, which hands it to iconv.
        iconv_t converter = iconv_open("UTF-8", name.c_str());
        // iconv_open reports failure as -1 cast to the handle type, not as null, and such a value
        // must not be closed.
        EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << name;
        if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
    }
}

// The named types are single bits. A combination such as 3 (1 and 2 together) has no name, and
// neither do the bits 8 and 128. For sample formats, 5, 6 and 7 repeat the widths of 0, 1 and 2,
// and unsupported ones give -1.
TEST(DBFuncsText, SubtitleTypeNamesAndSampleWidths) {
    const std::pair<int, const char*> names[] = {{1, "SRT"},  {2, "SMI"},    {4, "SUB"},   {16, "MTA"}, {32, "IFO"},
                                                 {64, "ASS"}, {256, "MDVD"}, {512, "IDX"}, {0, ""},     {3, ""},
                                                 {8, ""},     {128, ""},     {1024, ""}};
    for (const auto& [type, name] : names) EXPECT_EQ(CDBFuncs::GetSubtitleTypeName(type), name) << type;

    const std::pair<int, int> widths[] = {{0, 8},  {5, 8},  {1, 16}, {6, 16}, {2, 32},
                                          {7, 32}, {3, -1}, {8, -1}, {-1, -1}};
    for (const auto& [format, bits] : widths) EXPECT_EQ(CDBFuncs::GetBitsPerSample(format), bits) << format;
}

TEST(DBFuncsText, TempSubtitlePathLiesInThePrivateTemporaryFolder) {
    // The second number is above 2147483647, so it comes out right only if it is formatted with
    // more than 31 value bits.
    const std::string path = CDBFuncs::GetTempSubtitlePath(12, 3000000000LL);
    EXPECT_EQ(path, tsm::os::TempFolder::Path() + "TSM_12_3000000000.tsms");
}

// IDs count up from 1 in the order of the texts, which the ID lookup below relies on.
CDBMetadataList Values(std::initializer_list<const char*> data) {
    CDBMetadataList list;
    long long id = 0;
    for (const char* value : data) {
        auto entry = std::make_unique<CDBMetadata>();
        entry->ID = ++id;
        entry->Data = value;
        entry->DataType = 4;
        list.push_back(std::move(entry));
    }
    return list;
}

TEST(DBFuncsText, MergeAddsEachNewValueOnceAsAFreshRecord) {
    CDBMetadataList target = Values({"Jazz"});
    // "Rock" is added; "rock" then matches the entry just added, so the search must cover the
    // growing target. The empty text is skipped and "JAZZ" matches "Jazz", which leaves two
    // entries.
    CDBFuncs::MergeMetadataLists(target, Values({"Rock", "rock", "", "JAZZ"}));
    ASSERT_EQ(target.size(), 2u);
    const CDBMetadata& added = *target.back();
    EXPECT_EQ(added.Data, "Rock");
    EXPECT_EQ(added.ID, 0);
    EXPECT_EQ(added.DataType, 0);

    // The same rule with the upper-case form already in the target: the existing spelling stays
    // and nothing is added.
    CDBMetadataList upper = Values({"ROCK"});
    CDBFuncs::MergeMetadataLists(upper, Values({"Rock"}));
    EXPECT_EQ(upper.size(), 1u);

    EXPECT_TRUE(CDBFuncs::IsMetadataIDInList(2, Values({"a", "b"})));
    EXPECT_FALSE(CDBFuncs::IsMetadataIDInList(3, Values({"a", "b"})));
}

}  // namespace
