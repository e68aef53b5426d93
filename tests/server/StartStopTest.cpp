// Start and stop of the server's pieces: their orders, a failed start taking
// down what it had started, and the pieces that exist so far against a real
// data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Library/Intake/ThreadProcessFiles.h"
#include "core/Records/DBQueueRecords.h"
#include "server/StandbyResume.h"
#include "server/TesmarinMediaServer.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

class RecordingPart : public CServerPart {
public:
    RecordingPart(std::string name, std::vector<std::string>& journal, bool fails = false)
        : m_Name(std::move(name)), m_Journal(journal), m_Fails(fails) {}
    const char* Name() const override { return m_Name.c_str(); }
    bool Start() override {
        m_Journal.push_back("start " + m_Name);
        return !m_Fails;
    }
    void Stop() override { m_Journal.push_back("stop " + m_Name); }

private:
    std::string m_Name;
    std::vector<std::string>& m_Journal;
    bool m_Fails;
};

// The server's real places, added out of order.
void AddRecordingParts(CTesmarinMediaServer& server, std::vector<std::string>& journal, const std::string& failing) {
    namespace place = tsm::server::place;
    const std::pair<const char*, ServerPartPlace> parts[] = {
        {"online", place::kOnlineQueue},      {"criteria", place::kCriteriaQueue}, {"helper", place::kHelperDatabase},
        {"main", place::kMainDatabase},       {"files", place::kFileQueue},        {"watcher", place::kEventWatcher},
        {"transcoders", place::kTranscoders}, {"engine", place::kUpnpEngine},      {"devices", place::kDeviceProfiles},
        {"listener", place::kListener},
    };
    for (const auto& [name, where] : parts)
        server.AddPart(where, std::make_unique<RecordingPart>(name, journal, failing == name));
}

TEST(StartStop, PiecesStartAndStopInTheirOwnOrders) {
    std::vector<std::string> journal;
    CTesmarinMediaServer server(false);
    AddRecordingParts(server, journal, "");
    ASSERT_TRUE(server.Start());
    ASSERT_NE(server.GetStopEvent(), nullptr);
    EXPECT_FALSE(server.GetStopEvent()->Wait(0));
    server.Stop();
    const std::vector<std::string> expected = {
        "start main",  "start helper",     "start devices", "start criteria", "start transcoders",
        "start files", "start watcher",    "start online",  "start listener", "start engine",
        "stop online", "stop transcoders", "stop watcher",  "stop files",     "stop listener",
        "stop engine", "stop helper",      "stop criteria", "stop devices",   "stop main",
    };
    EXPECT_EQ(journal, expected);
    // A second Stop finds nothing up.
    journal.clear();
    server.Stop();
    EXPECT_TRUE(journal.empty());
}

TEST(StartStop, AFailedStartStopsWhatItStartedInTheStopOrder) {
    std::vector<std::string> journal;
    CTesmarinMediaServer server(false);
    AddRecordingParts(server, journal, "watcher");
    EXPECT_FALSE(server.Start());
    const std::vector<std::string> expected = {
        "start main",    "start helper",  "start devices",    "start criteria", "start transcoders",
        "start files",   "start watcher", "stop transcoders", "stop files",     "stop helper",
        "stop criteria", "stop devices",  "stop main",
    };
    EXPECT_EQ(journal, expected);
}

TEST(StartStop, TheStopEventStaysSetOnceSignalled) {
    CTesmarinMediaServer server(false);
    server.SignalStop();  // before Start: nothing to set
    ASSERT_TRUE(server.Start());
    EXPECT_FALSE(server.GetStopEvent()->Wait(0));
    server.SignalStop();
    EXPECT_TRUE(server.GetStopEvent()->Wait(0));
    EXPECT_TRUE(server.GetStopEvent()->Wait(0));
    server.Stop();
}

TEST(StartStop, StandardPiecesOpenTheDatabasesAndResetClaimedWork) {
    // The server's own pieces may reach the network: only ever inside the test's own.
    TSM_REQUIRE_PRIVATE_NETWORK();
    // The databases as a new process opens them, in a data folder of the case's own.
    tsm::test::DataDirScope data;
    tsm::test::UseLibraryFolder("");
    // The file queue must not take the row this test claims itself first.
    CThreadProcessFiles::s_PassPauseMs = 3000;
    CTesmarinMediaServer server;
    ASSERT_TRUE(server.Start());
    EXPECT_NE(server.GetDevices(), nullptr);
    EXPECT_NE(server.GetWatchMutex(), nullptr);
    EXPECT_NE(server.GetThreadTranscoders(), nullptr);
    const std::string folder = CDBConfig::GetDBPath();
    struct stat info;
    EXPECT_EQ(::stat((folder + "TesmarinMediaMain.tsm").c_str(), &info), 0);
    EXPECT_EQ(::stat((folder + "TesmarinMediaHelper.tsm").c_str(), &info), 0);
    EXPECT_EQ(::stat((folder + "TesmarinMediaConfig.tsm").c_str(), &info), 0);
    // A file this run claimed but did not finish.
    CDBItemToProcess item;
    item.ItemID = 7;
    item.Path = "/media/a.mkv";
    item.ItemType = 11;
    CDBHelper::GetDB(true)->AddItemToProcessed(item);
    std::unique_ptr<CDBItemToProcess> claimed;
    CDBHelper::GetDB(true)->GetNextFileToProcess(claimed, 1);
    ASSERT_TRUE(claimed);
    server.Stop();
    EXPECT_EQ(server.GetDevices(), nullptr);
    EXPECT_EQ(server.GetWatchMutex(), nullptr);
    // Every connection was released and the claimed file waits again for the next run.
    std::vector<std::unique_ptr<CDBItemToProcess>> waiting;
    EXPECT_EQ(CDBHelper::GetDB(true)->GetItemsToProcess(waiting, 0, 10), 1);
    CDBHelper::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
}

TEST(StartStop, AMainDatabaseThatCannotOpenFailsTheStart) {
    // The server's own pieces may reach the network: only ever inside the test's own.
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::test::DataDirScope data;
    CDBConfig* config = CDBConfig::GetDB(true, false);
    ASSERT_TRUE(config && config->GetConnection());
    // A folder below a plain file can never be created.
    const std::string blocker = data.Path() + "file";
    FILE* file = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    config->SetPathToDBs(blocker + "/dbs");
    CDBConfig::ReleaseDB(true);
    // Read from the configuration by the start, as in a new process (the folder an
    // earlier case of this process opened is kept until the process ends).
    tsm::test::UseLibraryFolder("");
    CTesmarinMediaServer server;
    EXPECT_FALSE(server.Start());
    CDB::ReleaseDB(true);
    CDBHelper::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
}

TEST(StandbyResume, OnlyAJumpOfTheSuspendedTimeBetweenTwoLooksIsAResume) {
    long long slept = 500;
    tsm::server::StandbyResume standby([&] { return slept; });
    const struct {
        long long add;
        bool resumed;
    } looks[] = {{0, false}, {3, false},    {2000, false}, {2001, true},
                 {0, false}, {1999, false}, {1999, false}, {60000, true}};
    for (const auto& look : looks) {
        slept += look.add;
        EXPECT_EQ(standby.Resumed(), look.resumed) << look.add;
    }
}

}  // namespace
