// One Transcoding row per output path, in new files and in files made before
// the rule, so two programs can never both claim one rendition.

#include <gtest/gtest.h>

#include "core/Database/Helper/DBHelperTestSupport.h"
#include "core/Records/DBQueueRecords.h"

using tsm::test::RawDB;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Checks that the Transcoding table holds one row for each output path, whichever program adds it.
// The first test adds rows through both programs' connections; the second takes the index away,
// inserts duplicates and opens the file as a new process, which must remove them and put the index
// back.
class HelperTranscodingPathTest : public tsm::test::HelperTest {
protected:
    bool OpenAsNewProcess() {
        CDBHelper::ReleaseDB(true);
        CDBHelper::ForgetFirstOpenForTests();
        return Server()->GetConnection() != nullptr;
    }
    static CDBTranscoding Claim(const std::string& path, int status) {
        CDBTranscoding t;
        t.TranscodingPath = path;
        t.Status = status;
        return t;
    }
};

TEST_F(HelperTranscodingPathTest, ASecondRowForAnOutputIsRefusedInEitherProgram) {
    // The status plays no part: a row with status 2 keeps out a later one with status 1.
    ASSERT_GT(Server()->AddTranscoding(Claim("/tc/a/1-41.tsmv", 2)), 0);
    EXPECT_EQ(Server()->AddTranscoding(Claim("/tc/a/1-41.tsmv", 1)), 0);
    EXPECT_EQ(Desktop()->AddTranscoding(Claim("/tc/a/1-41.tsmv", 1)), 0);
    // Names that differ in case are different files.
    EXPECT_GT(Desktop()->AddTranscoding(Claim("/tc/a/1-41.TSMV", 1)), 0);
    EXPECT_EQ(RawDB(File()).Int("SELECT COUNT(*) FROM Transcoding"), 2);
}

TEST_F(HelperTranscodingPathTest, AFileWithoutTheRuleKeepsTheFirstClaimOfEachOutput) {
    ASSERT_TRUE(OpenAsNewProcess());
    CDBHelper::ReleaseDB(true);
    {
        RawDB raw(File());
        raw.Exec(
            "DROP INDEX Transcoding1;"
            "INSERT INTO Transcoding (ID, Origin, Status, TranscodingPath) VALUES (1, 2, 1, '/tc/x'), (2, 2, 1, "
            "'/tc/y'), (3, 2, 9, '/tc/x'), (4, 2, 1, NULL), (5, 2, 1, NULL);");
    }
    ASSERT_TRUE(OpenAsNewProcess());
    RawDB raw(File());
    // Row 3 repeats the path of row 1 and goes. It has the desktop's origin, so the server's
    // cleanup of its own rows is not the cause. Rows 4 and 5 both stay, because a unique index in
    // SQLite treats NULLs as different.
    EXPECT_EQ(raw.Rows("SELECT ID FROM Transcoding ORDER BY ID"), (Rows{{"1"}, {"2"}, {"4"}, {"5"}}));
    EXPECT_EQ(raw.Int("SELECT COUNT(*) FROM sqlite_master WHERE name='Transcoding1'"), 1);
    EXPECT_EQ(Server()->AddTranscoding(Claim("/tc/y", 1)), 0);
}

}  // namespace
