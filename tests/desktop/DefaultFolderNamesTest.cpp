// A language switch renames the library's default folders, records each as
// updated and announces the change once.
#include <gtest/gtest.h>

#include "core/Database/Main/DBMainTestSupport.h"
#include "desktop/Base/DefaultFolderNames.h"
#include "desktop/Base/StringTable.h"

namespace {

class DefaultFolderNames : public tsm::test::MainDBTest {
protected:
    void TearDown() override {
        // The string table is one instance for the whole process, so the test's pack is swapped
        // for an empty one before the base class tears down; left in place, its texts would reach
        // whatever runs next.
        CStringTable::Instance().UsePack({});
        MainDBTest::TearDown();
    }
};

TEST_F(DefaultFolderNames, RenamedWithUpdateRowsAndOneAnnouncement) {
    EXPECT_EQ(CDefaultFolderNames::StringOf(1), 278u);
    EXPECT_EQ(CDefaultFolderNames::StringOf(2), 260u);
    EXPECT_EQ(CDefaultFolderNames::StringOf(23), 809u);
    const long long videos = Number("SELECT ID FROM Folders WHERE CAST(Path AS INTEGER)=2");
    ASSERT_GT(videos, 0) << "a new library has its default folders";
    // String 260 names the folder whose path is 2 and string 278 the one whose path is 1. The
    // first gets a real text, the second an empty one, which must not end up as a blank title.
    CStringTable::Instance().UsePack({{260, "Meine Videos"}, {278, ""}});
    std::vector<long long> updated;
    int announced = 0;
    const int renamed = CDefaultFolderNames::Apply(
        *db, [&](long long id) { updated.push_back(id); }, [&] { ++announced; });
    EXPECT_GT(renamed, 1);
    EXPECT_EQ(static_cast<int>(updated.size()), renamed);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(Text("SELECT Title FROM Folders WHERE ID=" + std::to_string(videos)), "Meine Videos");
    EXPECT_EQ(Text("SELECT Title FROM Folders WHERE CAST(Path AS INTEGER)=1"), "MISSING STRING!")
        << "the pack's name is empty";
}

}  // namespace
