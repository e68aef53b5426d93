/*
 * Checks the string helpers mostly through tables of input and expected output, run case by case
 * in a loop. Helpers that edit in place get a fresh copy of the text, so one case cannot affect
 * the next. Much of the attention goes to bytes outside ASCII: case folding leaves them alone,
 * while the UTF-8 functions must agree with each other on what one character is. The last test
 * covers the collapsing of blank and invisible runs, which treats ill-formed bytes as the
 * sanitizer does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/BlankRuns.h"
#include "platform/runtime/StringUtil.h"

using namespace tsm::str;

namespace {

TEST(StringUtil, FormatGrowsPastItsStackBuffer) {
    EXPECT_EQ(Format("%lld-%d.%s", 123456789012LL, 2, "tsmv"), "123456789012-2.tsmv");
    // With its two brackets the result is 5,002 characters long, and it must arrive whole, not cut
    // at a fixed size.
    const std::string long_text(5000, 'x');
    EXPECT_EQ(Format("<%s>", long_text.c_str()), "<" + long_text + ">");
    EXPECT_EQ(Format("%s", ""), "");
}

TEST(StringUtil, CaseFoldingTouchesAsciiOnly) {
    EXPECT_TRUE(EqualsNoCase("Movie.MKV", "movie.mkv"));
    EXPECT_FALSE(EqualsNoCase("movie", "movies"));
    // "Ä" and "ä" differ in UTF-8 bytes; SQLite's lower() leaves them apart too.
    EXPECT_FALSE(EqualsNoCase("\xC3\x84", "\xC3\xA4"));
    EXPECT_EQ(ToLowerAscii("AbC\xC3\x84"), "abc\xC3\x84");
    EXPECT_EQ(ToUpperAscii("aBc\xC3\xA4"), "ABC\xC3\xA4");

    EXPECT_EQ(CompareNoCase("abc", "ABC"), 0);
    // The difference lies in the last letter: folded, c sorts before d, whichever side has the
    // capitals.
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(CompareNoCase("abcd", "ABC"), 0);
    EXPECT_LT(CompareNoCase("", "a"), 0);
    // Bytes compare unsigned: a UTF-8 lead byte sorts after ASCII.
    EXPECT_GT(CompareNoCase("\xC3\xA4", "z"), 0);
}

TEST(StringUtil, ReplaceCountsEveryOccurrenceWithoutRescanning) {
    struct Case {
        std::string text, from, to, expected;
        int count;
    };
    // Matches do not overlap: "aaaa" holds "aa" twice, at 0 and 2, not three times. An empty
    // search text matches nothing and gives 0, where a plain search would find it at each
    // position.
    const std::vector<Case> cases = {
        {"a.b.c", ".", " ", "a b c", 2}, {"aaa", "a", "aa", "aaaaaa", 3},  // inserted text is not scanned again
        {"aaaa", "aa", "b", "bb", 2},    {"abc", "x", "y", "abc", 0},
        {"abc", "", "y", "abc", 0},      {"abcabc", "abc", "", "", 2},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(Replace(text, c.from, c.to), c.count) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
    }
    std::string text = "a_b_c_";
    EXPECT_EQ(Remove(text, '_'), 3);
    EXPECT_EQ(text, "abc");
}

TEST(StringUtil, TrimWhiteSpaceOrAGivenSet) {
    struct Case {
        std::string text, both, left, right;
    };
    // Only the ends are trimmed; the blank between a and b stays. A text of blanks alone becomes
    // empty from either side.
    const std::vector<Case> cases = {
        {" \t a b \r\n", "a b", "a b \r\n", " \t a b"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"x", "x", "x", "x"},
    };
    for (const Case& c : cases) {
        std::string both = c.text, left = c.text, right = c.text;
        EXPECT_EQ(Trim(both), c.both);
        EXPECT_EQ(TrimLeft(left), c.left);
        EXPECT_EQ(TrimRight(right), c.right);
    }
    std::string brackets = "[[Title]]";
    EXPECT_EQ(Trim(brackets, "[]"), "Title");
}

TEST(StringUtil, PrefixSuffixAndSearch) {
    EXPECT_TRUE(StartsWith("http://host", "http://"));
    EXPECT_FALSE(StartsWith("HTTP://host", "http://"));
    EXPECT_TRUE(StartsWithNoCase("HTTP://host", "http://"));
    EXPECT_FALSE(StartsWithNoCase("ht", "http"));
    EXPECT_TRUE(EndsWith("a.mkv", ".mkv"));
    EXPECT_TRUE(EndsWithNoCase("a.MKV", ".mkv"));
    EXPECT_FALSE(EndsWithNoCase("kv", ".mkv"));

    EXPECT_EQ(FindNoCase("Movie 1080P remux", "1080p"), 6u);
    // Starting at 1 skips the match at 0, and the result 3 still counts from the start of the
    // text, not from the offset.
    EXPECT_EQ(FindNoCase("abcABC", "abc", 1), 3u);
    EXPECT_EQ(FindNoCase("abc", "abcd"), std::string::npos);
    // An offset beyond the end of the text is allowed and finds nothing.
    EXPECT_EQ(FindNoCase("abc", "a", 4), std::string::npos);
}

TEST(StringUtil, SplitLeavesOutEmptyFieldsUnlessAsked) {
    EXPECT_EQ(Split(".avi;.mkv;", ';'), (std::vector<std::string>{".avi", ".mkv"}));
    EXPECT_EQ(Split(";;a;;b", ';'), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Split("", ';'), std::vector<std::string>{});
    // When empty fields are kept, n separators give n + 1 fields: the three here give four, and an
    // empty text gives one empty field.
    EXPECT_EQ(Split("a;;b;", ';', true), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(Split("", ';', true), std::vector<std::string>{""});
}

TEST(StringUtil, Utf8CountsOffsetsAndSanitizingAgree) {
    struct Case {
        const char* name;
        std::string text;
        std::string sanitized;
        size_t chars;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // An ill-formed sequence is replaced without swallowing the valid text behind it. In
    // "caf\xE9.mkv" the E9 would open a three-byte sequence, but a dot cannot continue it, so E9
    // alone becomes U+FFFD and the count is 3 + 1 + 4 = 8. In the surrogate case A0 may not follow
    // ED, so each of the three bytes is a unit of its own.
    const std::vector<Case> cases = {
        {"ascii", "abc", "abc", 3},
        {"two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xAC", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xAC",
         3},
        {"Latin-1 byte from a raw file name", "caf\xE9.mkv", "caf" + fffd + ".mkv", 8},
        {"truncated three-byte sequence is one unit", "a\xE2\x82z", "a" + fffd + "z", 3},
        {"overlong slash", "\xC0\xAF", fffd + fffd, 2},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd, 3},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, 4},
        {"stray continuation", "\x80x", fffd + "x", 2},
        {"sequence cut at the end", "x\xF0\x9F\x8E", "x" + fffd, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8Sanitize(c.text), c.sanitized) << c.name;
        EXPECT_EQ(Utf8CharCount(c.text), c.chars) << c.name;
        // Counting the raw text must give the same number as counting the repaired one, so that
        // positions hold for both.
        EXPECT_EQ(Utf8CharCount(c.sanitized), c.chars) << c.name;
        EXPECT_EQ(IsValidUtf8(c.text), c.text == c.sanitized) << c.name;
    }
    // Four characters of 2, 1, 4 and 1 bytes, 8 in all, so they begin at offsets 0, 2, 3 and 7. An
    // index past the last character yields the size.
    const std::string mixed =
        "\xC3\xA4"
        "b\xF0\x9F\x8E\xAC"
        "d";
    EXPECT_EQ(Utf8ByteOffset(mixed, 0), 0u);
    EXPECT_EQ(Utf8ByteOffset(mixed, 1), 2u);
    EXPECT_EQ(Utf8ByteOffset(mixed, 2), 3u);
    EXPECT_EQ(Utf8ByteOffset(mixed, 3), 7u);
    EXPECT_EQ(Utf8ByteOffset(mixed, 9), mixed.size());
}

}  // namespace

TEST(StringUtil, BlankAndInvisibleRunsBecomeOneSpace) {
    // A run inside the text becomes one space, while a run at either end disappears, as the 230
    // trailing spaces of the first case do.
    const struct {
        std::string in, out;
    } cases[] = {
        {"REALRENDER2 (10.88.0.3)" +
             [] {
                 std::string run;
                 for (int i = 0; i < 230; ++i) run += "\u2003";  // EM SPACE
                 return run;
             }(),
         "REALRENDER2 (10.88.0.3)"},
        {"  Living \t\r\n Room  ", "Living Room"},
        // Zero-width, no-break, ideographic, braille blank, Hangul filler, soft hyphen.
        {"A\u200B\u00A0\u3000\u2800\u3164\u00ADB", "A B"},
        // Bidirectional controls and isolates, the byte order mark, a tag character.
        {"\u202ELeft\u2066\u2069\uFEFFRight\U000E0041", "Left Right"},
        {"\x01"
         "Ctrl\x7F\xC2\x85Text",
         "Ctrl Text"},
        // One joiner or variation selector after a visible character is writing; two are padding.
        {"\u0645\u200C\u0646", "\u0645\u200C\u0646"},
        {"Hall \u2764\uFE0F", "Hall \u2764\uFE0F"},
        {"a\u200D\u200Db", "a b"},
        {"\u200D", ""},
        {"Caf\xC3\xA9 \xFF", "Caf\xC3\xA9 \xEF\xBF\xBD"},  // ill-formed bytes as U+FFFD, as Utf8Sanitize
        {"", ""},
    };
    for (const auto& test : cases) EXPECT_EQ(tsm::str::CollapseBlankRuns(test.in), test.out) << test.in;
}
