// The search grammar as control points write it: what each text becomes, and the
// texts that are refused.

#include <gtest/gtest.h>

#include <string>

#include "core/Database/Main/SearchCriteriaParser.h"
#include "core/Database/Main/SearchQuery.h"

namespace {

// Gives one fixed spelling for each operator, so a tree reads the same however the text was
// written: DOESNOTCONTAIN comes out as "doesNotContain".
const char* OpName(SearchCriteria::Op op) {
    switch (op) {
        case SearchCriteria::Op::Equal:
            return "=";
        case SearchCriteria::Op::NotEqual:
            return "!=";
        case SearchCriteria::Op::Less:
            return "<";
        case SearchCriteria::Op::LessEqual:
            return "<=";
        case SearchCriteria::Op::Greater:
            return ">";
        case SearchCriteria::Op::GreaterEqual:
            return ">=";
        case SearchCriteria::Op::Contains:
            return "contains";
        case SearchCriteria::Op::DoesNotContain:
            return "doesNotContain";
        case SearchCriteria::Op::StartsWith:
            return "startsWith";
        case SearchCriteria::Op::DerivedFrom:
            return "derivedfrom";
        case SearchCriteria::Op::Exists:
            return "exists";
    }
    // Reached just for a value outside the enumeration. With no default in the switch, compilers
    // can warn when a new operator is not handled.
    return "?";
}

// The tree as one line: conditions in brackets, and/or as prefix lists.
std::string Describe(const SearchCriteria& node) {
    switch (node.kind) {
        case SearchCriteria::Kind::All:
            return "*";
        case SearchCriteria::Kind::Condition:
            // An exists condition carries its answer in a flag of its own and not in the value, so
            // it is written apart from the others.
            if (node.op == SearchCriteria::Op::Exists)
                return "[" + node.property + " exists " + (node.exists ? "true" : "false") + "]";
            // The value stands without quotes, just as the parser stored it, so an empty one
            // leaves "= ]" and resolved escapes can be seen.
            return "[" + node.property + " " + OpName(node.op) + " " + node.value + "]";
        case SearchCriteria::Kind::And:
        case SearchCriteria::Kind::Or: {
            std::string text = node.kind == SearchCriteria::Kind::And ? "(and" : "(or";
            // The operands are described in turn by the same function, so nesting in the tree
            // shows as nested brackets. "a or b and c" gives "(or [a] (and [b] [c]))", with full
            // conditions in place of the letters.
            for (const auto& operand : node.operands) text += " " + Describe(*operand);
            return text + ")";
        }
    }
    return "?";
}

// Puts the tree or the error into one string, so a test can compare either. A refused text gives
// no tree, and the "error: " prefix is what the tests look for, not the wording after it.
std::string Parsed(const std::string& text) {
    std::string error;
    const auto tree = SearchCriteriaParser::Parse(text, error);
    return tree ? Describe(*tree) : "error: " + error;
}

// Nested(2) gives ((dc:title = "x")), with as many closing brackets as opening ones, so depth is
// the one thing that can make it fail.
std::string Nested(int depth) {
    return std::string(static_cast<size_t>(depth), '(') + "dc:title = \"x\"" +
           std::string(static_cast<size_t>(depth), ')');
}

// The first condition is there before the loop, which therefore starts at 1: Conditions(3) has the
// values 0, 1 and 2, joined by two "or".
std::string Conditions(int count) {
    std::string text = "dc:title = \"0\"";
    for (int i = 1; i < count; ++i) text += " or dc:title = \"" + std::to_string(i) + "\"";
    return text;
}

TEST(SearchCriteriaTest, WhatEachTextBecomes) {
    struct Case {
        std::string text;
        std::string tree;
    };
    // Covers blanks and line breaks around any part, operators without blanks, keywords in any
    // case, brackets, and the escapes for quote and backslash. Brackets leave no node of their
    // own: doubled ones around a single condition give just that condition.
    const Case cases[] = {
        {"*", "*"},
        {"  *\t", "*"},
        {"dc:title = \"a\"", "[dc:title = a]"},
        {"dc:title!=\"a\"", "[dc:title != a]"},
        {"res@size < \"1\"", "[res@size < 1]"},
        {"res@size <= \"1\"", "[res@size <= 1]"},
        {"res@size>\"1\"", "[res@size > 1]"},
        {"res@size >= \"1\"", "[res@size >= 1]"},
        {"dc:title contains \"Song\"", "[dc:title contains Song]"},
        {"dc:title DOESNOTCONTAIN \"x\"", "[dc:title doesNotContain x]"},
        {"dc:title startsWith \"x\"", "[dc:title startsWith x]"},
        {"upnp:class derivedfrom \"object.item\"", "[upnp:class derivedfrom object.item]"},
        {"@refID exists false", "[@refID exists false]"},
        {"upnp:genre exists TRUE", "[upnp:genre exists true]"},
        // "and" binds before "or", whatever the case of the keywords.
        {"dc:title = \"a\" or dc:title = \"b\" AND upnp:album = \"c\"",
         "(or [dc:title = a] (and [dc:title = b] [upnp:album = c]))"},
        {"(dc:title = \"a\" Or dc:title = \"b\") and upnp:album = \"c\"",
         "(and (or [dc:title = a] [dc:title = b]) [upnp:album = c])"},
        {"( ( dc:title = \"a\" ) )", "[dc:title = a]"},
        {"dc:title = \"say \\\"hi\\\" \\\\ o\"", "[dc:title = say \"hi\" \\ o]"},
        {"\n\tdc:title\r\n=\n\"a b\"\t and\n@id = \"0\"", "(and [dc:title = a b] [@id = 0])"},
        {"dc:title = \"\"", "[dc:title = ]"},
        {"dc:title = \"'; DROP TABLE Files; --\"", "[dc:title = '; DROP TABLE Files; --]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.tree) << c.text;
}

// Texts that break the grammar or go beyond a limit. A property that does not exist is no matter
// for the parser and is tested further down.
TEST(SearchCriteriaTest, RefusedTexts) {
    // The last three pass one limit each: one bracket too deep, one condition too many, and a text
    // too long. In the last the value alone has the full length allowed, and the 13 characters
    // around it put the text over.
    const std::string refused[] = {
        "",
        "   ",
        "((upnp:class = \"x\"",
        "upnp:class = \"x\")",
        "dc:title = \"unterminated",
        "dc:title = \"bad \\n escape\"",
        "dc:title like \"x\"",
        "dc:title == \"x\"",
        "dc:title = x",
        "dc:title containsx \"x\"",
        "dc:title exists maybe",
        "dc:title = \"a\" and",
        "dc:title = \"a\" dc:title = \"b\"",
        "* and dc:title = \"a\"",
        "= \"a\"",
        "()",
        "dc:title = \"a\" xor dc:title = \"b\"",
        Nested(SearchCriteriaParser::kMaxDepth + 1),
        Conditions(SearchCriteriaParser::kMaxConditions + 1),
        "dc:title = \"" + std::string(SearchCriteriaParser::kMaxLength, 'a') + "\"",
    };
    // Searching backwards from position 0 can match just at the start, so this asks whether the
    // text begins with the prefix. The trace is cut because the long cases would fill the log.
    for (const std::string& text : refused) EXPECT_EQ(Parsed(text).rfind("error: ", 0), 0u) << text.substr(0, 80);
    // Right at the limits the text is still read.
    EXPECT_EQ(Parsed(Nested(SearchCriteriaParser::kMaxDepth)), "[dc:title = x]");
    // At the limit all conditions still form one "or" list; together with the refused case this
    // fixes the limit exactly.
    EXPECT_EQ(Parsed(Conditions(SearchCriteriaParser::kMaxConditions)).rfind("(or ", 0), 0u);
}

// All these texts parse. Check then decides whether the property is known and whether the value
// fits it, so a case refused by the parser would stop at the ASSERT instead of counting as refused
// here.
TEST(SearchCriteriaTest, PropertiesAndValuesChecked) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // For sizes the bound is the largest signed 64-bit number itself, and one more is refused. The
    // longest duration accepted here is 9223372036853999999 microseconds, less than a second below
    // that number. The last case hides its unknown property in a bracket, so Check has to go
    // through the whole tree.
    const Case cases[] = {
        {"dc:title contains \"x\" and upnp:artist = \"y\" and res@size >= \"10\"", true},
        {"UPNP:Genre = \"Rock\"", true},
        {"upnp:producer = \"x\"", true},  // advertised, though no file has one
        {"res@duration < \"0:03:00.500\"", true},
        {"res@duration contains \"x\"", true},  // a text operator on a number selects nothing
        {"dc:nothing = \"x\"", false},
        {"@parentID = \"0\"", false},
        {"res@bitrate = \"1\"", false},
        {"res@size >= \"ten\"", false},
        {"res@duration < \"3 minutes\"", false},
        // Numbers past the largest one are refused, not wrapped (the fuzz target found the length).
        {"res@duration < \"2562047788:00:53.999999\"", true},
        {"res@duration < \"2562047788:00:54\"", false},
        {"dc:date= \"1010-039\" and res@duration < \"0:555555555033:0.50\"", false},
        {"res@size >= \"9223372036854775807\"", true},
        {"res@size >= \"9223372036854775808\"", false},
        {"res@size >= \"9999999999999999999\"", false},
        {"dc:title = \"a\" or (upnp:album = \"b\" and x:y exists true)", false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto tree = SearchCriteriaParser::Parse(c.text, error);
        ASSERT_NE(tree, nullptr) << c.text << ": " << error;
        EXPECT_EQ(SearchQuery::Check(*tree, error), c.accepted) << c.text;
    }
}

// IsClassOnly accepts one derivedfrom condition on a class below object.item, or on the playlist
// container, with or without "@refID exists false". Plain object.item, equality, a second class or
// any further condition needs a built query.
TEST(SearchCriteriaTest, ClassOnlyCriteriaKeepTheFixedStatements) {
    struct Case {
        std::string text;
        bool classOnly;
    };
    const Case cases[] = {
        {"upnp:class derivedfrom \"object.item.audioItem\"", true},
        {"upnp:class derivedfrom \"object.item.videoItem.movie\"", true},
        {"upnp:class derivedfrom \"object.item.audioItem\" and @refID exists false", true},
        {"upnp:class derivedfrom \"object.container.playlistContainer\"", true},
        {"upnp:class derivedfrom \"object.item\"", false},
        {"upnp:class = \"object.item.audioItem\"", false},
        {"upnp:class derivedfrom \"object.item.audioItem\" and dc:title contains \"x\"", false},
        {"upnp:class derivedfrom \"object.item.audioItem\" or upnp:class derivedfrom \"object.item.videoItem\"", false},
        {"*", false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto tree = SearchCriteriaParser::Parse(c.text, error);
        ASSERT_NE(tree, nullptr) << c.text;
        EXPECT_EQ(SearchQuery::IsClassOnly(*tree), c.classOnly) << c.text;
    }
    EXPECT_TRUE(SearchQuery::IsDefaultOrder(""));
    EXPECT_TRUE(SearchQuery::IsDefaultOrder("+dc:title"));
    // A property that files cannot be ordered by drops out, which leaves the default order. A
    // descending title or another usable property does not count as default.
    EXPECT_TRUE(SearchQuery::IsDefaultOrder("upnp:producer"));  // nothing files can be ordered by
    EXPECT_FALSE(SearchQuery::IsDefaultOrder("-dc:title"));
    EXPECT_FALSE(SearchQuery::IsDefaultOrder("+dc:date"));
}

// Whatever the criteria and sort texts say, none of them is in the statement: values
// are bound, and names only choose among the builder's own fragments.
TEST(SearchCriteriaTest, NoTextOfTheCriteriaReachesTheStatement) {
    // DROP is no word of the builder's own, so finding it in a statement means that criteria text
    // got in. The marker has a single quote to end an SQL string, but no double quote or
    // backslash, so it needs no escape inside the criteria.
    const std::string marker = "x'); DROP TABLE Files; --";
    const std::string criteria[] = {
        "dc:title = \"" + marker + "\" or dc:title contains \"" + marker + "\"",
        "upnp:artist startsWith \"" + marker + "\" and upnp:genre doesNotContain \"" + marker + "\"",
        "dc:date >= \"" + marker + "\" and dc:date <= \"" + marker + "\" or dc:date = \"" + marker + "\"",
        "upnp:author@role = \"" + marker + "\" or upnp:class derivedfrom \"" + marker + "\"",
        "@id = \"" + marker + "\" or @refID = \"" + marker + "\" or dc:description > \"" + marker + "\"",
    };
    for (const std::string& text : criteria) {
        std::string error;
        const auto tree = SearchCriteriaParser::Parse(text, error);
        ASSERT_NE(tree, nullptr) << text << ": " << error;
        // The marker has to pass as a value for every property used here; a refused one would
        // never reach Build and the test would show nothing.
        ASSERT_TRUE(SearchQuery::Check(*tree, error)) << text << ": " << error;
        // The sort text carries the marker as well, as the name of a property, since names take
        // another way into the statement than values. The statement for the rows and the one for
        // the count are both searched.
        const SearchQuery query = SearchQuery::Build(*tree, 12, 3, "+dc:title, -" + marker);
        EXPECT_EQ(query.sql.find("DROP"), std::string::npos) << query.sql;
        EXPECT_EQ(query.countSql.find("DROP"), std::string::npos) << query.countSql;
    }
}

}  // namespace
