/*
 * Checks the object IDs built by walking from a folder up to the root, and the lookup of the
 * folders that hold a file. The tests set up small folder trees through the fixture's helpers,
 * then damage them by deleting a row or closing a loop, to show where the walk ends. Each test
 * makes the folders it changes.
 */
#include <list>
#include <string>

#include "core/Database/Main/DBBrowseTestSupport.h"

using namespace tsm::test;

namespace {

class DBUpdateIDsTest : public BrowseDBTest {
protected:
    // The string starts with other text, so an ID appended to it instead of replacing it would
    // show.
    std::string ObjectID(long long folderID) {
        std::string id = "stale";
        db->GetFolderObjectID(folderID, id);
        return id;
    }
    void SetParent(long long folderID, long long parentID) { db->SetFolderParent(folderID, parentID); }
};

TEST_F(DBUpdateIDsTest, ObjectIdsNameEachFolderOnTheWayFromTheRoot) {
    const long long videos = db->GetFolderIDBySubtype(1);
    const long long outer = AddDiskFolder("Outer", videos);
    const long long inner = AddDiskFolder("Inner", outer);
    const std::string videosID = "0I" + std::to_string(videos) + "I30";
    EXPECT_EQ(ObjectID(1), "0");
    EXPECT_EQ(ObjectID(0), "0");
    EXPECT_EQ(ObjectID(videos), videosID);
    // Each folder below the root adds its ID and a second number, 32 for disk folders. With IDs 5,
    // 90 and 91 the text is "0I5I30I90I32I91I32".
    EXPECT_EQ(ObjectID(inner), videosID + "I" + std::to_string(outer) + "I32I" + std::to_string(inner) + "I32");

    Run("DELETE FROM Folders WHERE ID=" + std::to_string(outer));
    EXPECT_EQ(ObjectID(inner), "0I" + std::to_string(inner) + "I32") << "the walk stops at a missing row";
}

TEST_F(DBUpdateIDsTest, AParentChainThatLoopsStopsAtTheFirstFolderPassedTwice) {
    const long long a = AddDiskFolder("A", db->GetFolderIDBySubtype(1));
    const long long b = AddDiskFolder("B", a);
    const long long c = AddDiskFolder("C", b);
    // Now A lies below C. The walk from C passes C, B and A, meets C again and stops, and the ID
    // lists the three from A down.
    SetParent(a, c);
    tsm::log::Capture capture;
    const std::string ids[] = {std::to_string(a), std::to_string(b), std::to_string(c)};
    EXPECT_EQ(ObjectID(c), "0I" + ids[0] + "I32I" + ids[1] + "I32I" + ids[2] + "I32");
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "is its own ancestor"), 1);
    SetParent(a, a);
    EXPECT_EQ(ObjectID(a), "0I" + ids[0] + "I32");
}

TEST_F(DBUpdateIDsTest, FoldersThatShowAFile) {
    const long long disk = AddDiskFolder("Disk", db->GetFolderIDBySubtype(3));
    const long long linked = AddMedia(MediaFile(kMusic, "Linked"), disk);
    const long long loose = AddMedia(MediaFile(kMusic, "Loose"));
    const long long first = db->GetFolderIDByTitle("All Music Files", db->GetFolderIDBySubtype(3));
    Link(linked, first);
    Link(linked, first + 1);
    std::list<long long> folders{-5};
    db->GetFileFolderIDs(linked, folders);
    EXPECT_EQ(folders.front(), -5) << "appended to what the list held";
    // The order of the appended folders is left open, so the list is sorted; -5 stays first as the
    // lowest.
    folders.sort();
    EXPECT_EQ(folders, (std::list<long long>{-5, first, first + 1, disk}));
    folders.clear();
    db->GetFileFolderIDs(loose, folders);
    EXPECT_TRUE(folders.empty());
}

}  // namespace
