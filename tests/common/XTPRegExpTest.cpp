#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/XTPRegExp.h"
#include "platform/runtime/Log.h"

using tsm::log::Capture;

namespace {

struct Found {
    long first;
    long length;
};

// Execute, then the match of index 0 when there is one.
std::optional<Found> FirstMatch(CXTPRegExp& regex, const std::string& text) {
    Found found{-1, -1};
    if (regex.Execute(text) != 1 || !regex.GetMatch(0, &found.first, &found.length)) return std::nullopt;
    return found;
}

TEST(XTPRegExp, CaseMattersUntilTurnedOff) {
    CXTPRegExp regex;
    ASSERT_TRUE(regex.CreateInstance());
    regex.SetPattern("abc");
    EXPECT_FALSE(regex.Test("xxABCxx"));
    EXPECT_TRUE(regex.Test("xxabcxx"));
    regex.SetCaseSensitive(false);
    EXPECT_TRUE(regex.Test("xxABCxx"));
    // Beyond ASCII too, as the title clean-up sees accented names.
    regex.SetPattern("élan");
    EXPECT_TRUE(regex.Test("ÉLAN vital"));
    regex.SetCaseSensitive(true);
    EXPECT_FALSE(regex.Test("ÉLAN vital"));
}

TEST(XTPRegExp, OnlyTheFirstMatchIsKeptAndCountedInCharacters) {
    CXTPRegExp regex;
    regex.SetPattern("\\d+");
    // "Ünïcode " is 8 characters but 10 bytes.
    const auto found = FirstMatch(regex, "Ünïcode 123 and 456");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, 8);
    EXPECT_EQ(found->length, 3);
    long first = 0;
    long length = 0;
    EXPECT_FALSE(regex.GetMatch(1, &first, &length));
    EXPECT_FALSE(regex.GetMatch(0, nullptr, &length));

    EXPECT_EQ(regex.Execute("no digits"), 0);
    EXPECT_FALSE(regex.GetMatch(0, &first, &length));
}

TEST(XTPRegExp, NonGreedyGroupsAndClassesOfTheScriptSyntax) {
    CXTPRegExp regex;
    regex.SetPattern("\\[(.*?)\\]");
    auto found = FirstMatch(regex, "a [b] c [d]");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, 2);
    EXPECT_EQ(found->length, 3);
    // \s and \d stay ASCII classes.
    regex.SetPattern("^\\d\\s\\w$");
    EXPECT_TRUE(regex.Test("1 x"));
    EXPECT_FALSE(regex.Test("\xD9\xA1 x"));  // ARABIC-INDIC DIGIT ONE
}

TEST(XTPRegExp, BadPatternIsLoggedAndNeverMatches) {
    Capture capture;
    CXTPRegExp regex;
    regex.SetPattern("(unclosed");
    ASSERT_EQ(capture.Count(tsm::log::SEVERE, "Failed to put_Pattern: (unclosed"), 1);
    EXPECT_FALSE(regex.Test("(unclosed"));
    EXPECT_EQ(regex.Execute("(unclosed"), 0);
    // Changing the case rule recompiles without logging again, and still matches nothing.
    regex.SetCaseSensitive(false);
    EXPECT_FALSE(regex.Test("(UNCLOSED"));
    EXPECT_EQ(capture.Count(tsm::log::SEVERE), 1);
    // A good pattern afterwards works again.
    regex.SetPattern("ok");
    EXPECT_TRUE(regex.Test("OK"));
}

TEST(XTPRegExp, TextsThatAreNotUtf8StillMatchTheirValidParts) {
    CXTPRegExp regex;
    regex.SetPattern("Movie");
    const std::string raw = "\xFF\xFEMovie";  // two stray bytes count as one character each
    const auto found = FirstMatch(regex, raw);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, 2);
}

}  // namespace
