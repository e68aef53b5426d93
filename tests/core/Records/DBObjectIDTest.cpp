/*
 * Checks how CDBObjectID splits an object path into its numbers and its parent, and how
 * ParseNumber treats signs, stray characters and overflow. Both tests build an ID from text and
 * read it back through the getters. Malformed text is reported by IsValid and by default values.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/Records/DBObjectID.h"

namespace {

// The rows are filled by position, so a change in the order of these fields must be made in the
// table too.
struct ParsedCase {
    const char* text;
    bool valid;
    int type;
    long long itemID;
    const char* parentObjectID;
    long long parentID;
    int parentType;
    long long deviceID;
    int subtitleKind;
    int system;
};

// In "0I12I30I345I11S2D7.srt" the last pair gives item 345 of type 11, and the text before it,
// "0I12I30", is the parent with ID 12 and type 30. S2 sets system 2, D7 device 7, and the
// extension subtitle kind 9. A lone number such as "12345" becomes the type, while a single
// character other than "0" is invalid.
TEST(DBObjectIDTest, ParsesPathsSuffixesAndSpecialIds) {
    const ParsedCase cases[] = {
        {"0", true, 30, 0, "-1", -1, 0, 0, 0, 0},
        {"", false, 0, 0, "", -1, 0, 0, 0, 0},
        {"4", false, 0, 0, "", -1, 0, 0, 0, 0},
        {"A", false, 0, 0, "", -1, 0, 0, 0, 0},
        {"12345", true, 12345, 0, "", 0, 0, 0, 0, 0},
        {"0I12I30", true, 30, 12, "0", 0, 0, 0, 0, 0},
        {"0i12i30", true, 30, 12, "0", 0, 0, 0, 0, 0},
        {"0I12I30I345I11S2D7.srt", true, 11, 345, "0I12I30", 12, 30, 7, 9, 2},
        {"0I12I30I345I11.jpg", true, 11, 345, "0I12I30", 12, 30, 0, 0, 0},
        {"0I12I30I345I11.IDX", true, 11, 345, "0I12I30", 12, 30, 0, 23, 0},
        {"0I0I30", true, 30, 0, "", 0, 0, 0, 0, 0},
        {"7I123I34", true, 34, 123, "7", 7, 0, 0, 0, 0},
        {"FI55I31", true, 31, 55, "F", 0, 0, 0, 0, 0},
        {"0I3I30I10I32I25I32", true, 32, 25, "0I3I30I10I32", 10, 32, 0, 0, 0},
        {"0II12II30", true, 30, 12, "0", 0, 0, 0, 0, 0},
        {"0I12I30D", true, 30, 12, "0", 0, 0, 0, 0, 0},
        {"xIyIz", false, 0, 0, "", 0, 0, 0, 0, 0},
    };
    for (const ParsedCase& c : cases) {
        SCOPED_TRACE(c.text);
        const CDBObjectID id(c.text);
        EXPECT_EQ(id.IsValid(), c.valid);
        EXPECT_EQ(id.GetType(), c.type);
        EXPECT_EQ(id.GetItemID(), c.itemID);
        EXPECT_EQ(id.GetParentObjectID(), c.parentObjectID);
        EXPECT_EQ(id.GetParentID(), c.parentID);
        EXPECT_EQ(id.GetParentType(), c.parentType);
        EXPECT_EQ(id.GetDeviceID(), c.deviceID);
        EXPECT_EQ(id.GetSubtitleKind(), c.subtitleKind);
        EXPECT_EQ(id.GetSystem(), c.system);
    }
}

// Numbers too large are clamped instead of wrapping: the item stops at the range of long long, the
// type at that of int, and the neighbouring field keeps its value.
TEST(DBObjectIDTest, NumbersOutsideTheirRangeStopAtItsEnds) {
    const CDBObjectID item("0I5I99999999999999999999999I11");
    EXPECT_EQ(item.GetType(), 11);
    EXPECT_EQ(item.GetItemID(), LLONG_MAX);
    const CDBObjectID type("0I5I99999999999");
    EXPECT_EQ(type.GetType(), INT_MAX);
    EXPECT_EQ(type.GetItemID(), 5);
    EXPECT_EQ(CDBObjectID::ParseNumber("-99999999999999999999"), LLONG_MIN);
    EXPECT_EQ(CDBObjectID::ParseNumber("-9223372036854775808"), LLONG_MIN);
    // A sign is accepted and reading ends at the first character that is no digit; without leading
    // digits the result is 0.
    EXPECT_EQ(CDBObjectID::ParseNumber("+42x"), 42);
    EXPECT_EQ(CDBObjectID::ParseNumber("x42"), 0);
}

}  // namespace
