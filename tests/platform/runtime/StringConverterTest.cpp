#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/StringConverter.h"

namespace {

struct Case {
    const char* name;
    int codePage;
    std::string utf8;
    std::string bytes;  // in the code page, without terminator
};

// Texts with their exact bytes in each code page, both directions.
const std::vector<Case>& RoundTrips() {
    static const std::vector<Case> cases = {
        {"utf-8 copy", 65001, "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xAC",
         "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
        {"cp1252 letters", 1252, "Gr\xC3\xBC\xC3\x9F", "Gr\xFC\xDF"},
        {"cp1252 euro and quotes", 1252, "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D", "\x80 \x93x\x94"},
        {"cp1251", 1251, "\xD0\x9C\xD0\xB8\xD1\x80", "\xCC\xE8\xF0"},
        {"cp932", 932, "\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B"},
        {"utf-16le", 1200, "A\xC3\xA4\xF0\x9F\x8E\xAC", std::string("A\0\xE4\0\x3C\xD8\xAC\xDF", 8)},
        {"utf-16be", 1201, "A\xC3\xA4", std::string("\0A\0\xE4", 4)},
        {"utf-7", 65000, "A\xE2\x82\xAC", "A+IKw-"},
        {"empty", 1252, "", ""},
    };
    return cases;
}

int TerminatorWidth(int codePage) { return codePage == 1200 || codePage == 1201 ? 2 : 1; }

TEST(StringConverter, ToMultiByteGivesTheCodePageBytesAndTheirLength) {
    CStringConverter converter;
    for (const Case& c : RoundTrips()) {
        int length = -7;
        const char* result = converter.ToMultiByte(c.utf8, c.codePage, &length);
        const int width = TerminatorWidth(c.codePage);
        ASSERT_EQ(length, static_cast<int>(c.bytes.size()) + width) << c.name;
        EXPECT_EQ(std::string(result, c.bytes.size()), c.bytes) << c.name;
        EXPECT_EQ(std::string(result + c.bytes.size(), width), std::string(width, '\0')) << c.name;
    }
}

TEST(StringConverter, ToWideGivesUtf8AndItsLength) {
    CStringConverter converter;
    for (const Case& c : RoundTrips()) {
        // The input is zero-terminated in its own unit width, as a caller's buffer is.
        const std::string input = c.bytes + std::string(4, '\0');
        int length = -7;
        const char* result = converter.ToWide(input.data(), c.codePage, &length);
        EXPECT_EQ(std::string(result), c.utf8) << c.name;
        EXPECT_EQ(length, static_cast<int>(c.utf8.size()) + 1) << c.name;
    }
}

TEST(StringConverter, LengthsCountTheTerminator) {
    CStringConverter converter;
    int length = -7;
    EXPECT_STREQ(converter.ToMultiByte("abc", 65001, &length), "abc");
    EXPECT_EQ(length, 4);
    EXPECT_STREQ(converter.ToMultiByte("", 65001, &length), "");
    EXPECT_EQ(length, 1);
    converter.ToMultiByte("abc", 1200, &length);
    EXPECT_EQ(length, 8);
    // A text stops at its first zero byte, as a C string does.
    EXPECT_STREQ(converter.ToMultiByte(std::string("ab\0cd", 5), 65001, &length), "ab");
    EXPECT_EQ(length, 3);
    EXPECT_STREQ(converter.ToMultiByte("x", 0), "x");  // no out length asked for
}

TEST(StringConverter, FailuresGiveEmptyTextAndLeaveTheLengthAlone) {
    CStringConverter converter;
    int length = 42;
    const char* fromNull = converter.ToWide(nullptr, 65001, &length);
    ASSERT_NE(fromNull, nullptr);
    EXPECT_STREQ(fromNull, "");
    EXPECT_EQ(length, 42);

    const char* unknown = converter.ToMultiByte("abc", 4711, &length);
    ASSERT_NE(unknown, nullptr);
    EXPECT_STREQ(unknown, "");
    EXPECT_EQ(length, 42);
    EXPECT_STREQ(converter.ToWide("abc", 4711, &length), "");
    EXPECT_EQ(length, 42);
}

TEST(StringConverter, UnconvertibleTextIsReplacedNotDropped) {
    CStringConverter converter;
    // Greek omega has no place in CP1252: "?" as Windows writes it.
    EXPECT_STREQ(converter.ToMultiByte("a\xCE\xA9"
                                       "b",
                                       1252),
                 "a?b");
    // Malformed UTF-8 (a raw Latin-1 file name) also becomes "?" rather than ending the text.
    EXPECT_STREQ(converter.ToMultiByte("caf\xE9 x", 1252), "caf? x");
    // 0x81 is unassigned in CP1252; a lone lead byte at the end of CP932 text is cut off.
    EXPECT_STREQ(converter.ToWide("a\x81z", 1252), "a\xEF\xBF\xBDz");
    EXPECT_STREQ(converter.ToWide("ab\x93", 932), "ab\xEF\xBF\xBD");
}

TEST(StringConverter, BuffersStayValidUntilTheConverterDies) {
    CStringConverter converter;
    const char* first = converter.ToMultiByte("first", 65001);
    const char* second = converter.ToMultiByte("second", 65001);
    std::vector<const char*> more;
    for (int i = 0; i < 100; ++i) more.push_back(converter.ToWide("x", 1252));
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "first");
    EXPECT_STREQ(second, "second");
    EXPECT_STREQ(more.front(), "x");
}

TEST(StringConverter, CodePageZeroFollowsTheAnsiSetting) {
    CStringConverter converter;
    EXPECT_EQ(CStringConverter::GetAnsiCodePage(), 1252);
    EXPECT_STREQ(converter.ToMultiByte("\xC3\xA9", 0), "\xE9");
    CStringConverter::SetAnsiCodePage(1251);
    EXPECT_STREQ(converter.ToWide("\xE8", 0), "\xD0\xB8");
    EXPECT_STREQ(CStringConverter::CharsetName(0), "CP1251");
    CStringConverter::SetAnsiCodePage(1252);
    EXPECT_STREQ(converter.ToWide("\xE8", 0), "\xC3\xA8");
    EXPECT_EQ(CStringConverter::CharsetName(4711), nullptr);
}

}  // namespace
