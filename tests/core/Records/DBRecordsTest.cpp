/*
 * Checks the values a new folder, stream and file record start with, and that a very long chain of
 * criteria can be destroyed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/Records/DBCriteria.h"
#include "core/Records/DBItemFile.h"
#include "core/Records/DBItemFolder.h"
#include "core/Records/DBRecords.h"

namespace {

TEST(DBRecordsTest, NewRecordsCarryTheirDefaults) {
    CDBItemFolder folder;
    EXPECT_EQ(folder.ExtraData, 65001);
    EXPECT_TRUE(folder.SortAscending);
    EXPECT_TRUE(folder.ProcessSubfolders);
    EXPECT_EQ(folder.ID, 0);

    CDBStream stream;
    EXPECT_EQ(stream.Level, -99);
    EXPECT_EQ(stream.Profile, -99);
    EXPECT_EQ(stream.SampleFormat, -1);
    EXPECT_EQ(stream.PixelFormat, -1);
    EXPECT_EQ(stream.StreamIndex, -1);
    EXPECT_EQ(stream.CodecID, 0);

    CDBItemFile file;
    // A new file already has a valid date of adding, while its last played date is zero.
    EXPECT_EQ(file.DateAdded.GetStatus(), tsm::OleDateTime::valid);
    EXPECT_EQ(file.DateLastPlayed.Value(), 0.0);
}

TEST(DBRecordsTest, ALongChainIsFreedWithoutDeepRecursion) {
    auto head = std::make_unique<CDBCriteria>();
    CDBCriteria* last = head.get();
    // Builds a million Next links, each with a Child, walking by raw pointer since every record is
    // owned by the one before it. Default destruction would nest a call for each link.
    for (int i = 0; i < 1000000; ++i) {
        last->Next = std::make_unique<CDBCriteria>();
        last = last->Next.get();
        last->Child = std::make_unique<CDBCriteria>();
        // Parent points back up and must not own, or parent and child would each own the other.
        last->Child->Parent = last;
    }
    head.reset();  // a recursive release would overflow the stack here
    SUCCEED();
}

}  // namespace
