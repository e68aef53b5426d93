/*
 * Checks the text helpers of CDBFuncs: number formatting with and without the user's locale,
 * replacing and reversing text, and searching lists. UserLocale selects the locale for a test, and
 * the separators it leads to are static members of CDBFuncs. A test that changes them by hand has
 * to put them back.
 */
#include <gtest/gtest.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>

#include "core/Database/Main/DBFuncs.h"
#include "support/UserLocale.h"

namespace {

using tsm::test::UserLocale;

// FormatString and the two number functions follow the locale, so 1.5 becomes "1,5", while the
// English variants always write a point. FormatFloat rounds to one decimal: 1234.56 gives
// "1.234,6".
TEST(FormatTest, GermanUserLocaleFormatsForPeopleButNotForRenderers) {
    UserLocale german("de_DE.UTF-8");
    if (!german.Available()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(CDBFuncs::FormatString("%0.1f", 1.5), "1,5");
    EXPECT_EQ(CDBFuncs::FormatStringEnglishA("%0.1f", 1.5), "1.5");
    EXPECT_EQ(CDBFuncs::FormatStringEnglish("%0.3f s", 0.25), "0.250 s");
    EXPECT_EQ(CDBFuncs::s_DecimalSeparator, ",");
    EXPECT_EQ(CDBFuncs::s_ThousandSeparator, ".");
    EXPECT_EQ(CDBFuncs::FormatFloat(1234.56f), "1.234,6");
    EXPECT_EQ(CDBFuncs::FormatInt64(1234567), "1.234.567");

    char buffer[32];
    // The C library itself must stay with the point: a change of its global numeric locale would
    // alter each printf and strtod in the program.
    std::snprintf(buffer, sizeof buffer, "%0.1f", 1.5);
    EXPECT_STREQ(buffer, "1.5") << "everything else keeps the C rules for numbers";
    EXPECT_DOUBLE_EQ(std::strtod("2.5", nullptr), 2.5);
}

TEST(FormatTest, GroupsThousandsWithTheSeparators) {
    UserLocale c("C.UTF-8");
    // The texts expected below are written with these two separators, so the test stops here if
    // they differ.
    ASSERT_EQ(CDBFuncs::s_DecimalSeparator, ".");
    ASSERT_EQ(CDBFuncs::s_ThousandSeparator, ",") << "a locale without grouping keeps the comma";
    const struct {
        long long value;
        const char* text;
    } integers[] = {{1234567, "1,234,567"}, {123, "123"}, {1000, "1,000"}, {0, "0"}, {999999, "999,999"}};
    for (const auto& c : integers) EXPECT_EQ(CDBFuncs::FormatInt64(c.value), c.text);
    EXPECT_EQ(CDBFuncs::FormatFloat(1234.56f), "1,234.6");
    // 0.25 is exact in binary and lies halfway between 0.2 and 0.3; the tie goes to the even
    // digit.
    EXPECT_EQ(CDBFuncs::FormatFloat(0.25f), "0.2");

    // Saved because the member is shared; without the restore at the end, later tests would format
    // with the wrong separator.
    const std::string saved = CDBFuncs::s_ThousandSeparator;
    CDBFuncs::s_ThousandSeparator = "ab";
    // Building the digits from the right and reversing the result would turn "ab" into "ba".
    EXPECT_EQ(CDBFuncs::FormatInt64(1234567), "1ab234ab567") << "a longer separator keeps its own order";
    CDBFuncs::s_ThousandSeparator = "\xe2\x80\xaf";  // narrow no-break space
    // The literal is split because a hex escape runs on through every hex digit, and "234" would
    // become part of the last one.
    EXPECT_EQ(CDBFuncs::FormatInt64(1234),
              "1\xe2\x80\xaf"
              "234")
        << "a UTF-8 separator stays whole";
    CDBFuncs::s_ThousandSeparator = saved;
}

TEST(FormatTest, FormatsNothingFromANullOrEmptyFormat) {
    EXPECT_EQ(CDBFuncs::FormatString(nullptr), "");
    EXPECT_EQ(CDBFuncs::FormatStringEnglishA(nullptr), "");
    const char* empty = "";
    EXPECT_EQ(CDBFuncs::FormatString("%s", empty), "");
}

TEST(FormatTest, ReplacesAndReversesText) {
    std::string text = "a&b&c";
    CDBFuncs::ReplaceAll(text, "&", "&amp;");
    EXPECT_EQ(text, "a&amp;b&amp;c") << "a replacement is not searched again";
    // An empty search text matches at every position, so it has to be turned away before the loop;
    // the text stays as it was.
    CDBFuncs::ReplaceAllA(text, "", "x");
    EXPECT_EQ(text, "a&amp;b&amp;c");
    // Reversing goes by UTF-8 character: the two bytes of the accented letter move to the front
    // together and keep their order.
    EXPECT_EQ(CDBFuncs::ReverseString("ab\xc3\xa9"),
              "\xc3\xa9"
              "ba");
}

// Case does not matter, but an entry counts only with its closing semicolon: ".mp3" is not found
// in the list ".mp3". The leading dot keeps ".ts" from matching the tail of ".m2ts;".
TEST(FormatTest, FindsExtensionsInLists) {
    const struct {
        const char* extension;
        const char* list;
        bool found;
    } cases[] = {{".MP3", ".aac;.mp3;", true}, {".mp", ".aac;.mp3;", false}, {".ts", ".m2ts;", false},
                 {".mkv", "", false},          {".aac", ".AAC;", true},      {".mp3", ".mp3", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CDBFuncs::IsExtensionInList(c.extension, c.list), c.found) << c.extension << " in " << c.list;
}

// The last argument decides whether a hit is also removed, and one call removes only the first:
// from 0, 5, 7, 5 the second 5 remains. As 0 is the answer for "not found", it cannot be looked up
// itself.
TEST(FormatTest, SearchesIdAndMetadataLists) {
    std::list<long long> ids = {0, 5, 7, 5};
    EXPECT_EQ(CDBFuncs::RemoveIDFromList(0, ids, true), 0) << "0 is never found";
    EXPECT_EQ(CDBFuncs::RemoveIDFromList(5, ids, false), 5);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(CDBFuncs::RemoveIDFromList(5, ids, true), 5);
    EXPECT_EQ(ids, (std::list<long long>{0, 7, 5}));
    EXPECT_EQ(CDBFuncs::RemoveIDFromList(9, ids, true), 0);

    CDBMetadataList list;
    EXPECT_TRUE(CDBFuncs::IsMetadataInList("", list)) << "an empty value counts as present";
    list.push_back(std::make_unique<CDBMetadata>(CDBMetadata{1, "Rock", 3}));
    list.push_back(std::make_unique<CDBMetadata>(CDBMetadata{2, "Jazz", 3}));
    EXPECT_TRUE(CDBFuncs::IsMetadataInList("rock", list));
    EXPECT_FALSE(CDBFuncs::IsMetadataInList("Pop", list));
    // Returns the spelling stored in the list, not the one asked for, and removes the entry.
    EXPECT_EQ(CDBFuncs::FindMetadataInList("JAZZ", list, true), "Jazz");
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(CDBFuncs::FindMetadataInList("", list, false), "") << "an empty value is searched like any other";
}

}  // namespace
