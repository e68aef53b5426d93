// Item, special-file, play-list and object-id types, parental ratings and their
// names, month names, file sizes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <fstream>

#include "core/Database/Main/DBFuncs.h"
#include "support/TempDir.h"

namespace {

// Letter case is ignored, but the text must otherwise match exactly: "PG13" and " G" give 0.
// Digits are codes of their own and not levels, so "3" gives 2, "4" gives 3 and "6" gives 4.
TEST(DBFuncsItemTypesTest, RatingTextsGiveLevels) {
    const std::pair<const char*, int> cases[] = {{"G", 1}, {"1", 1}, {"PG", 2},   {"tv-pg", 2}, {"3", 2},  {"PG-13", 3},
                                                 {"4", 3}, {"R", 4}, {"6", 4},    {"nc-17", 5}, {"AO", 5}, {"5", 5},
                                                 {"2", 0}, {"", 0},  {"PG13", 0}, {" G", 0}};
    for (const auto& [text, level] : cases) EXPECT_EQ(CDBFuncs::ParseParentalRating(text), level) << text;

    // The names are static and outlive the test, so the empty map at the end keeps them from
    // reaching others. Level 2 has no entry here and falls back to "Unknown".
    CDBFuncs::SetParentalRatingNames({{1, "Kids"}, {3, "Teens"}});
    EXPECT_EQ(CDBFuncs::GetParentalRatingName(3), "Teens");
    EXPECT_EQ(CDBFuncs::GetParentalRatingName(2), "Unknown");
    CDBFuncs::SetParentalRatingNames({});
}

TEST(DBFuncsItemTypesTest, TypesAreClassified) {
    // The loop runs past both ends of the ranges, so their edges are checked too: 30 and 34 are
    // folders, 29 and 35 are not.
    for (int type = -1; type <= 45; ++type) {
        EXPECT_EQ(CDBFuncs::IsFolderType(type), type == 1 || (type >= 30 && type <= 34)) << type;
        EXPECT_EQ(CDBFuncs::IsFileType(type), type == 2 || (type >= 10 && type <= 15) || (type >= 40 && type <= 42))
            << type;
    }
    const std::pair<const char*, int> special[] = {
        {"/d/VIDEO_TS.IFO", 12}, {"/d/vts_01_0.ifo", 12}, {"/d/x.BUP", 0}, {"/d/ifo", 0}};
    for (const auto& [path, type] : special) EXPECT_EQ(CDBFuncs::GetSpecialFileType(path), type) << path;
    const std::pair<const char*, int> playlists[] = {
        {"a.m3u", 15}, {"a.PLS", 14}, {"a.Wpl", 16}, {"a.m3u8", 0}, {"m3u", 0}};
    for (const auto& [path, type] : playlists) EXPECT_EQ(CDBFuncs::GetPlaylistType(path), type) << path;
    // Texts are compared, not numbers: "01" is refused although "1" and "13" look alike to a
    // number parser, and "18" is refused although "f" gives 18.
    const std::pair<const char*, int> fields[] = {{"0", 0},   {"13", 13}, {"14", 14}, {"a", 14}, {"V", 15},
                                                  {"i", 16},  {"17", 17}, {"f", 18},  {"B", 19}, {"18", -1},
                                                  {"01", -1}, {"", -1},   {"x", -1}};
    for (const auto& [field, type] : fields) EXPECT_EQ(CDBFuncs::GetObjectType(field), type) << field;
}

TEST(DBFuncsItemTypesTest, MonthNamesDatesAndFileSizes) {
    EXPECT_EQ(CDBFuncs::GetMonthName(1), "January");
    EXPECT_EQ(CDBFuncs::GetMonthName(12), "December");
    EXPECT_EQ(CDBFuncs::GetMonthName(13), "");
    if (std::setlocale(LC_TIME, "de_DE.UTF-8")) {
        EXPECT_EQ(CDBFuncs::GetMonthName(3), "März");
        std::setlocale(LC_TIME, "C.UTF-8");
    }

    tsm::DateFields fields;
    // A value that cannot come from the date shows whether the field is overwritten.
    fields.year = -5;
    CDBFuncs::ConvertDateTime(fields, tsm::OleDateTime(2015, 2, 14, 12, 30, 59));
    // Packing the fields into one number checks three at once: 2015 * 10000 + 2 * 100 + 14 is
    // 20150214.
    EXPECT_EQ(fields.year * 10000 + fields.month * 100 + fields.day, 20150214);
    EXPECT_EQ(fields.hour * 10000 + fields.minute * 100 + fields.second, 123059);

    tsm::test::TempDir folder;
    std::ofstream(folder.File("f.bin"), std::ios::binary) << std::string(1234, 'x');
    // Opening a FIFO for reading normally blocks until a writer comes, so a size query that did so
    // would hang here.
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
    bool exists = false;
    EXPECT_EQ(CDBFuncs::GetFileSize(folder.File("f.bin"), exists), 1234);
    EXPECT_TRUE(exists);
    for (const std::string& other : {folder.File("missing"), folder.File("fifo"), folder.Path()}) {
        // Preset to true, so false can only come from the call. Folders and FIFOs count as not
        // existing, just like a missing path.
        exists = true;
        EXPECT_EQ(CDBFuncs::GetFileSize(other, exists), 0) << other;
        EXPECT_FALSE(exists) << other;
    }
}

}  // namespace
