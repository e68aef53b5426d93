// Online lookups paced per service, and the changed containers.

#include <gtest/gtest.h>

#include "core/Database/Helper/DBHelperTestSupport.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Log.h"

using tsm::test::RawDB;

namespace {

CDBOnlineQueueItem Lookup(long long file, int source, const std::string& title = "Title") {
    CDBOnlineQueueItem item;
    item.FileID = file;
    item.FileType = source == 5 ? 11 : 10;
    item.OnlineSource = source;
    item.FileTitle = title;
    item.FileArtist = "Artist";
    item.FileAlbum = "Album";
    item.ProcessingType = 1;
    return item;
}

class HelperOnlineTest : public tsm::test::HelperTest {
protected:
    // The file id of the lookup taken for the source, 0 when none.
    long long Take(int source) {
        std::unique_ptr<CDBOnlineQueueItem> item;
        return Server()->GetNextOnlineThreadToProcess(item, source, 1) && item ? item->FileID : 0;
    }
};

TEST_F(HelperOnlineTest, EachServiceGetsOneLookupPerOneAndAHalfSeconds) {
    CDBHelper* db = Server();  // the new file says both services were asked just now
    for (int file : {1, 2, 3}) db->AddItemToProcessed(Lookup(file, 2));
    db->AddItemToProcessed(Lookup(9, 5));
    EXPECT_EQ(db->GetOnlineQueueCount(), 4);

    Advance(1.4);
    EXPECT_EQ(Take(2), 0);
    Advance(0.1);
    tsm::log::Capture capture;
    std::unique_ptr<CDBOnlineQueueItem> item;
    ASSERT_TRUE(db->GetNextOnlineThreadToProcess(item, 2, 1));
    EXPECT_EQ(item->FileID, 1);  // the oldest first
    EXPECT_EQ(item->FileTitle, "Title");
    EXPECT_EQ(item->FileAlbum, "Album");
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Next online thread to process: 1, 10, origin: 2, type: 1"), 1);
    EXPECT_EQ(Take(5), 9);  // the other service has its own interval
    EXPECT_EQ(Take(2), 0);
    Advance(1.5);
    EXPECT_EQ(Take(2), 2);
    EXPECT_EQ(db->GetOnlineQueueCount(), 1);
}

TEST_F(HelperOnlineTest, AnEmptyServiceStaysReadyAndAServiceWithoutStatusIsNeverServed) {
    CDBHelper* db = Server();
    Advance(10);
    EXPECT_EQ(Take(2), 0);  // nothing waits: the time of the last lookup stays
    db->AddItemToProcessed(Lookup(4, 2));
    EXPECT_EQ(Take(2), 4);

    db->AddItemToProcessed(Lookup(5, 7));
    Advance(100);
    EXPECT_EQ(Take(7), 0);
    EXPECT_EQ(db->GetOnlineQueueCount(), 1);
}

TEST_F(HelperOnlineTest, ALastLookupInTheFutureHoldsItsServiceBackUntilThatTimeHasPassed) {
    CDBHelper* db = Server();
    db->AddItemToProcessed(Lookup(6, 5));
    Advance(-60);  // the clock was set back a minute
    EXPECT_EQ(Take(5), 0);
    Advance(61);
    EXPECT_EQ(Take(5), 0);
    Advance(1);
    EXPECT_EQ(Take(5), 6);
}

TEST_F(HelperOnlineTest, UpdateIdsAreHeldOncePerContainerAndDrained) {
    CDBHelper* db = Server();
    std::vector<long long> ids;
    db->GetUpdateIDs(ids);
    EXPECT_TRUE(ids.empty());
    for (long long id : {30, 31, 30}) db->AddUpdateID(id);
    db->GetUpdateIDs(ids);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<long long>{30, 31}));
    db->DeleteUpdateID(30);
    ids.clear();
    db->GetUpdateIDs(ids);
    EXPECT_EQ(ids, (std::vector<long long>{31}));
    db->ClearUpdateIDs();
    EXPECT_EQ(RawDB(File()).Int("SELECT COUNT(*) FROM UpdateIDs"), 0);
}

}  // namespace
