/*
 * Pins down an order in which runs of digits compare by value and ASCII letters compare without
 * case. One table of pairs with expected signs is run through the byte, counted, wide and UTF-8
 * forms, so a change to one form that leaves the others behind shows up as a disagreement. The
 * later tests check what callers build on that order: std::sort needs it free of contradictions,
 * and SQLite calls it as a collation with lengths and possibly null buffers.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Records/NaturalSort.h"

namespace {

// Only the sign of a comparison is checked, so whatever size it has is reduced to -1, 0 or 1: for
// -5 this is 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

// Turns each byte into one wide character, which is right for ASCII only. A two-byte UTF-8 letter
// would become two characters, so callers must leave such text out.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

struct Case {
    const char* first;
    const char* second;
    int expected;  // sign
};

// The rows fix three classes whatever the character codes say: punctuation sorts below digits, and
// digits below letters. '_' is 0x5F and '1' is 0x31, yet "_1" comes before "12". Leading zeros do
// not count, so "a007b" equals "a7b". 4294967296 is 2^32, which leaves 0 in 32 bits and so equals
// "x0".
const Case kCases[] = {
    {"Track 2", "Track 10", -1},
    {"track 2", "TRACK 2", 0},
    {"Track 01", "Track 1", 0},
    {"a007b", "a7b", 0},
    {"abc", "abcd", -1},
    {"abcd", "abc", 1},
    {"", "", 0},
    {"", "a", -1},
    {"_1", "12", -1},
    {"a1", "a_", 1},
    {"a1", "ab", -1},
    {"a1", "a{", 1},
    {"Episode 9 b", "Episode 10 a", -1},
    {"x4294967296", "x0", 0},  // the run wraps past 32 bits
    {"x3000000000", "x0", 1},  // a large run is still the greater
    {"x0", "x3000000000", -1},
    {"x18446744073709551616", "x0", 0},  // longer than 64 bits: still no overflow trap
    {"\xc3\xa9", "z", 1},                // every non-ASCII byte after ASCII
    {"Z", "\xc3\xa9", -1},
    {"2 a", "2a", -1},  // a space is below every letter
};

TEST(NaturalSortTest, ComparesDigitRunsByValueAndLettersWithoutCase) {
    for (const Case& c : kCases) {
        EXPECT_EQ(Sign(NaturalSortCompareA(c.first, c.second)), c.expected) << c.first << " vs " << c.second;
        // The swapped pair must give the opposite sign, and a pair expected to be equal must be
        // equal both ways.
        EXPECT_EQ(Sign(NaturalSortCompareA(c.second, c.first)), -c.expected) << c.second << " vs " << c.first;
        EXPECT_EQ(Sign(NaturalSortCompareN(c.first, static_cast<int>(std::string(c.first).size()), c.second,
                                           static_cast<int>(std::string(c.second).size()))),
                  c.expected)
            << c.first << " vs " << c.second;
    }
}

TEST(NaturalSortTest, WideFormAgreesOnAsciiAndFoldsBeyondIt) {
    for (const Case& c : kCases) {
        const std::string first = c.first, second = c.second;
        // The top bit marks a byte outside ASCII whether char is signed or not. Those pairs are
        // skipped because Widen cannot decode them.
        if (std::any_of(first.begin(), first.end(), [](char ch) { return ch & 0x80; }) ||
            std::any_of(second.begin(), second.end(), [](char ch) { return ch & 0x80; }))
            continue;
        EXPECT_EQ(Sign(NaturalSortCompareW(Widen(first).c_str(), Widen(second).c_str())), c.expected)
            << c.first << " vs " << c.second;
    }
    EXPECT_GT(NaturalSortCompareW(L"\u00e9", L"z"), 0);
    EXPECT_GT(NaturalSortCompareW(L"\u212a", L"z"), 0) << "a sign that folds to an ASCII k stays after ASCII";
}

// The characters of UTF-8 text (the tests run in C.UTF-8).
std::wstring Decoded(const char* text) {
    // With a null target mbstowcs only counts the characters, without the terminator, hence the +
    // 1. The two bytes of U+00E9 give 1 + 1 = 2 places, and the resize below cuts that back to 1.
    // The text must be valid in the current locale.
    std::wstring wide(std::mbstowcs(nullptr, text, 0) + 1, L'\0');
    wide.resize(std::mbstowcs(wide.data(), text, wide.size()));
    return wide;
}

// The desktop's lists sort UTF-8 texts as the wide form sorts their characters.
TEST(NaturalSortTest, Utf8FormIsTheWideFormOverTheDecodedCharacters) {
    for (const Case& c : kCases)
        EXPECT_EQ(Sign(NaturalSortCompareUtf8(c.first, c.second)),
                  Sign(NaturalSortCompareW(Decoded(c.first).c_str(), Decoded(c.second).c_str())))
            << c.first << " vs " << c.second;
    // Letters beyond ASCII fold too in this form, so the two spellings are equal right through to
    // the number.
    EXPECT_EQ(NaturalSortCompareUtf8("\u00c9pisode 2", "\u00e9PISODE 2"), 0);
    EXPECT_LT(NaturalSortCompareUtf8("\u00e9pisode 2", "\u00c9pisode 10"), 0);
    EXPECT_GT(NaturalSortCompareUtf8("\u00e9", "z"), 0);
    // A sequence cut short by the end of the text is read no further than its end.
    EXPECT_EQ(NaturalSortCompareUtf8("a\xe2\x82", "A\xe2\x82"), 0);
    // 0xE2 opens a three-byte sequence and only one byte follows it. The incomplete rest still
    // counts as non-ASCII and sorts after "z".
    EXPECT_GT(NaturalSortCompareUtf8("a\xe2\x82", "az"), 0);
}

// std::sort needs a strict weak order: no string before itself, no cycles, and
// "equal" transitive. The set mixes every kind of unit the order treats apart.
TEST(NaturalSortTest, IsAStrictWeakOrder) {
    // These 40 strings give 64,000 triples, few enough to try every one.
    const std::vector<std::string> strings = {
        "",   "0",  "00", "1",  "01", "9",  "10",       "a",           "A",  "b",           "z",   "Z",  "_",  "[",
        "`",  "{",  "~",  ":",  "@",  "-",  " ",        "/",           "a1", "a01",         "a_",  "a{", "a:", "ab",
        "1a", "1_", "1{", "_1", "{1", "~z", "\xc3\xa9", "x4294967296", "x0", "x3000000000", "a b", "A B"};
    auto less = [](const std::string& x, const std::string& y) {
        return NaturalSortCompareA(x.c_str(), y.c_str()) < 0;
    };
    // Equality is derived as std::sort sees it: neither string comes before the other.
    auto equal = [&](const std::string& x, const std::string& y) { return !less(x, y) && !less(y, x); };
    for (const auto& x : strings) {
        EXPECT_FALSE(less(x, x)) << x;
        for (const auto& y : strings) {
            EXPECT_FALSE(less(x, y) && less(y, x)) << x << " / " << y;
            for (const auto& z : strings) {
                if (less(x, y) && less(y, z)) {
                    EXPECT_TRUE(less(x, z)) << x << " < " << y << " < " << z;
                }
                // Strings can be equal without being identical, such as "0" and "00" or
                // "x4294967296" and "x0". Each must then stand in the same place relative to all
                // the others.
                if (equal(x, y) && equal(y, z)) {
                    EXPECT_TRUE(equal(x, z)) << x << " = " << y << " = " << z;
                }
            }
        }
    }
}

TEST(NaturalSortTest, KeysEndAtTheirLengthOrAtAZeroByte) {
    // Both lengths reach past the zero byte, but the differing 'z' and 'y' behind it must not
    // count.
    EXPECT_EQ(NaturalSortCompareN("ab\0z", 4, "ab\0y", 4), 0);
    EXPECT_LT(NaturalSortCompareN("abc", 2, "abc", 3), 0);
    // A negative length, or a null buffer with a length above zero, compares as equal instead of
    // being read.
    EXPECT_EQ(DBNaturalSortCollation(nullptr, -1, "a", 1, "b"), 0);
    EXPECT_EQ(DBNaturalSortCollation(nullptr, 1, nullptr, 1, "b"), 0);
    EXPECT_LT(DBNaturalSortCollation(nullptr, 0, nullptr, 1, "b"), 0) << "an empty text may come without a buffer";
}

TEST(NaturalSortTest, SortsRowsAsTheCollation) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // The name must match the COLLATE clause below and be registered before that statement is
    // prepared.
    ASSERT_EQ(sqlite3_create_collation(db, "DBNaturalSort", SQLITE_UTF8, nullptr, DBNaturalSortCollation), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t (x);"
                           "INSERT INTO t VALUES ('Episode 10'), ('episode 9'), ('Episode 1'), ('_Extras'), "
                           "('Episode 100'), ('');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* select = nullptr;
    // Only the sort key is lowered. The selected x keeps its case, so "episode 9" comes out as
    // stored, between 1 and 10.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT x FROM t ORDER BY lower(x) COLLATE DBNaturalSort", -1, &select, nullptr),
              SQLITE_OK);
    std::string order;
    while (sqlite3_step(select) == SQLITE_ROW)
        order += std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))) + "|";
    // The statement has to go first: sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(select);
    sqlite3_close(db);
    // The leading bar is the row with the empty text, which sorts before everything else.
    EXPECT_EQ(order, "|_Extras|Episode 1|episode 9|Episode 10|Episode 100|");
}

}  // namespace
