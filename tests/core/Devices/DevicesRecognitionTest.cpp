// Renderer recognition on a real configuration file: which row, with which
// definition, a request is answered for, what is stored, and what is remembered.
// MAC addresses are given per remote address here; the network test reads real ones.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Config/DBConfigTestSupport.h"
#include "core/Devices/Devices.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/http/HttpRequest.h"
#include "platform/runtime/Log.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

using tsm::log::Capture;
using tsm::test::RawDB;

namespace {

// Runs the renderer recognition of CDevices against the small definition file below and a fresh
// configuration database in a temporary data directory. SetUp writes the file, creates the
// database and calls Use, which loads the model and sets its cache times to zero; the tests then
// send requests through Get. The MAC for a request comes from the macs map, so a test fills that
// first. Answers are checked twice: on the returned device, and in the Devices table, which Stored
// and Rows read from the database file directly.
const char* const kFile = R"(<TSM><Version>1</Version><Transcoders/><MimeTypes/><FileExtensions/><Formats/><Devices>
  <Device ID="0"><Description manufacturer="Generic" model="renderer"/></Device>
  <Device ID="5"><Description manufacturer="Maker" model="Five"><Identity useragent="five"/></Description></Device>
  <Device ID="7"><Description manufacturer="Maker" model="Seven"><Identity useragent="seven"/></Description></Device>
  <Device ID="a"><Description manufacturer="A"><Identity useragent="alpha" xavclient="ax"/></Description></Device>
  <Device ID="b"><Description manufacturer="B"><Identity useragent="beta"/></Description></Device>
  <Device ID="c"><Description manufacturer="C"><Identity xavclient="cx"/></Description></Device>
</Devices></TSM>)";

// The resolver set in Use ignores this address, so it has no influence on the MAC a request gets.
const std::string kLocal = "10.0.0.1";

// An empty argument leaves the header out instead of sending it blank, so Get(ip, "") stands for a
// renderer that sends no User-Agent at all.
tsm::http::HttpRequest Request(const std::string& userAgent, const std::string& xavClient = "") {
    tsm::http::HttpRequest request("GET", "/");
    if (!userAgent.empty()) request.GetHeaders().Set("User-Agent", userAgent);
    if (!xavClient.empty()) request.GetHeaders().Set("X-AV-Client-Info", xavClient);
    return request;
}

class DevicesRecognitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // The inner block ends the stream's life here: the text is flushed and the file closed
            // before Use loads it.
            std::ofstream out(data.Path() + "test.tsmx");
            out << kFile;
        }
        CDBConfig::GetDB(true, true);  // a new file, made with its checks
        Use(data.Path() + "test.tsmx");
    }
    // The model goes before the connections are released, and both before the fixture's members,
    // the data directory among them, are destroyed.
    void TearDown() override {
        devices.reset();
        CDBConfig::ReleaseDB(true);
    }

    // Replaces the model and keeps the database, so rows stored earlier stay. A test may call it
    // again to switch to another definition file; the cache times and the resolver belong to the
    // model and have to be set anew each time.
    void Use(const std::string& file) {
        // A model going away releases this thread's connections: the pointer is taken afterwards.
        devices.reset();
        devices = std::make_unique<CDevices>(true, file);
        db = CDBConfig::GetDB(true, false);
        ASSERT_TRUE(devices->IsLoaded());
        // Every request is recognised afresh unless a test asks for the memory.
        devices->SetRecognitionCacheTime(0);
        // Some tests change a setting between two requests. With zero here the next request
        // already follows it, as SetUseOnlyMAC needs after the first Get of its test.
        devices->SetSettingsReadTime(0);
        // An address missing from macs yields an empty string, which is how a test gets a renderer
        // whose MAC is unknown.
        devices->SetMACResolver([this](const std::string&, const std::string& remote) { return macs[remote]; });
    }

    // Sends one request as a renderer at the remote address would. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value; a null device is therefore
    // reported and still handed back to the caller.
    std::unique_ptr<CDBDevice> Get(const std::string& remote, const std::string& userAgent,
                                   const std::string& xavClient = "") {
        auto device = devices->GetDeviceHttp(Request(userAgent, xavClient), kLocal, remote);
        EXPECT_NE(device, nullptr);
        if (device) {
            EXPECT_NE(device->GetDefinition(), nullptr);
        }
        return device;
    }

    // A stored row, as the desktop program or an earlier request left it.
    long long AddRow(const std::string& ip, const std::string& mac, const std::string& definition, bool isStatic) {
        CDBDevice row;
        row.IPAddress = ip;
        row.MACAddress = mac;
        row.DeviceDefinition = definition;
        row.StaticDevice = isStatic;
        row.DeviceFriendlyName = "Named";
        // The returned ID is what tests compare with later answers, to tell a found row from a
        // newly made one.
        return db->AddDevice(row);
    }

    // Reads the column from the file, so it shows what was really written even where the device
    // returned by a request differs, as with a definition that is served but not stored.
    std::string Stored(long long id, const char* column) {
        RawDB raw(data.Path() + "TesmarinMediaConfig.tsm");
        return raw.Value(std::string("SELECT ") + column + " FROM Devices WHERE ID=" + std::to_string(id));
    }
    // The default condition "1" is true for every row, so Rows() counts the whole table.
    long long Rows(const std::string& where = "1") {
        RawDB raw(data.Path() + "TesmarinMediaConfig.tsm");
        return raw.Int("SELECT count(*) FROM Devices WHERE " + where);
    }

    tsm::test::DataDirScope data;
    std::unique_ptr<CDevices> devices;
    // Not owned. It is valid only until the model is replaced or the connections are released,
    // which is why Use fetches it again.
    CDBConfig* db = nullptr;
    std::map<std::string, std::string> macs;
};

// Calls the matching step directly, so no row takes part. In {"alpha", "cx"} definition a drops
// out because its second pattern "ax" is not met, and c wins since it asks for "cx" alone.
// "ALPHA/2" shows that a pattern need only occur within the header.
TEST_F(DevicesRecognitionTest, BothHeadersChooseAsTheRulesSay) {
    struct Case {
        const char* userAgent;
        const char* xavClient;
        const char* expected;
    } cases[] = {
        {"alpha", "ax", "a"},  // both patterns match
        {"alpha", "", "0"},    // a definition with both patterns needs both headers
        {"beta", "", "b"},     // a User-Agent pattern alone, no X-AV-Client-Info sent
        {"beta", "zz", "0"},   // ... never for a request that sends one
        {"beta", "cx", "c"},   // an X-AV-Client-Info pattern alone, whatever the User-Agent
        {"", "cx", "c"},      {"alpha", "cx", "c"}, {"ALPHA/2", "AX", "a"},  // letter case does not matter
        {"", "", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(devices->GetDeviceUAXAVServer(c.userAgent, c.xavClient, "alpha"), c.expected)
            << c.userAgent << " / " << c.xavClient;
}

TEST_F(DevicesRecognitionTest, ANewRendererIsStoredWithTheAccessDefaults) {
    // Values a new row must pick up: access refused and rating 3.
    db->SetAccessSettings(false, 3);
    macs["10.0.0.5"] = "aa:bb:cc:dd:ee:05";
    auto seven = Get("10.0.0.5", "Seven/1.0");
    // An ID of 0 would mean the renderer was answered without being stored.
    ASSERT_GT(seven->ID, 0);
    EXPECT_EQ(seven->DeviceDefinition, "7");
    EXPECT_EQ(seven->GetDefinition()->ID, "7");
    EXPECT_FALSE(seven->DeviceAccess);
    EXPECT_EQ(seven->DeviceRating, 3);
    // The friendly name of a new row is put together from the manufacturer and model of its
    // definition.
    EXPECT_EQ(seven->DeviceFriendlyName, "Maker Seven");
    // The resolver gave lower case; the row holds the MAC in upper case.
    EXPECT_EQ(Stored(seven->ID, "MACAddress"), "AA:BB:CC:DD:EE:05");
    EXPECT_EQ(Stored(seven->ID, "DeviceDefinition"), "7");
    EXPECT_EQ(Stored(seven->ID, "DeviceAccess"), "0");

    auto unknown = Get("10.0.0.6", "Something/1.0");
    ASSERT_GT(unknown->ID, seven->ID);
    EXPECT_EQ(unknown->DeviceDefinition, "0");
    EXPECT_EQ(unknown->DeviceFriendlyName, "Generic renderer");
    EXPECT_EQ(unknown->MACAddress, "");

    // The renderer moved (DHCP): found by its MAC, its address kept current, its settings kept.
    db->SetAccessSettings(true, 0);
    macs["10.0.0.9"] = macs["10.0.0.5"];
    auto moved = Get("10.0.0.9", "Seven/1.0");
    EXPECT_EQ(moved->ID, seven->ID);
    // The defaults are now access granted and rating 0, so a rating of 3 proves that the old row
    // was used without applying them again.
    EXPECT_EQ(moved->DeviceRating, 3);
    EXPECT_EQ(Stored(seven->ID, "IPAddress"), "10.0.0.9");
    // The two rows are those of the "Seven" and the unknown renderer; the move added none.
    EXPECT_EQ(Rows(), 2);
}

TEST_F(DevicesRecognitionTest, WithOnlyMACsAnEmptyMACFindsTheRowWithoutOne) {
    const long long blank = AddRow("10.0.0.20", "", "5", true);
    // Without the setting, the address decides: a renderer elsewhere is a new one.
    auto other = Get("10.0.0.21", "five");
    // Both have an empty MAC, yet that alone does not make them the same renderer while addresses
    // count.
    EXPECT_NE(other->ID, blank);
    db->SetUseOnlyMAC(true);
    auto found = Get("10.0.0.22", "");
    EXPECT_EQ(found->ID, blank);
    EXPECT_EQ(found->DeviceDefinition, "5");
    EXPECT_EQ(Stored(blank, "IPAddress"), "10.0.0.22");
}

// Separates what is served from what is stored. A pinned row ignores the new match, unless it is
// pinned to "0", which does not hold a match back. On a row that is not pinned a match replaces
// the stored definition, while finding nothing serves "0" and leaves "5" in the table, so one odd
// request does not lose what was known.
TEST_F(DevicesRecognitionTest, RedetectionKeepsPinnedRowsAndStoresOnlyRealMatches) {
    struct Case {
        const char* what;
        bool isStatic;
        const char* storedBefore;
        const char* userAgent;
        const char* served;
        const char* storedAfter;
    } cases[] = {
        {"pinned", true, "5", "seven", "5", "5"},
        {"not pinned", false, "5", "seven", "7", "7"},
        {"not pinned, nothing matches", false, "5", "unknown", "0", "5"},
        {"pinned to the default", true, "0", "seven", "7", "7"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string ip = "10.0.1." + std::to_string(++n);
        macs[ip] = "02:00:00:00:01:0" + std::to_string(n);
        const long long id = AddRow(ip, macs[ip], c.storedBefore, c.isStatic);
        auto device = Get(ip, c.userAgent);
        EXPECT_EQ(device->ID, id) << c.what;
        EXPECT_EQ(device->DeviceDefinition, c.served) << c.what;
        EXPECT_EQ(device->GetDefinition()->ID, c.served) << c.what;
        EXPECT_EQ(Stored(id, "DeviceDefinition"), c.storedAfter) << c.what;
    }

    // A row whose values did not change is not written again.
    const unsigned long long changes = CDBConfig::GetDevicesChangeCount();
    // This is the second case's renderer, whose row already holds "7" and the same address and
    // MAC.
    auto again = Get("10.0.1.2", "seven");
    EXPECT_EQ(again->DeviceDefinition, "7");
    EXPECT_EQ(CDBConfig::GetDevicesChangeCount(), changes);
}

TEST_F(DevicesRecognitionTest, ASamsungRowStaysSamsungAcrossItsMediaAgent) {
    Use(tsm::test::SourceDir() + "/data/TesmarinDevices.tsmx");
    macs["10.0.2.1"] = "5c:49:7d:00:00:01";
    auto browse = Get("10.0.2.1", "DLNADOC/1.50 SEC_HHP_[TV] UE65JU7000/1.0 UPnP/1.0");
    // The row made by this request is pinned, and the media agent's request below relies on that:
    // its own User-Agent matches no definition.
    ASSERT_EQ(browse->DeviceDefinition, "samsung-tv-2015");
    auto fetch = Get("10.0.2.1", "samsung-agent/1.1");
    EXPECT_EQ(fetch->ID, browse->ID);
    EXPECT_EQ(fetch->DeviceDefinition, "samsung-tv-2015");
    EXPECT_EQ(fetch->GetDefinition()->type, 3);

    // Not pinned: the fetch is served with the default definition, the row keeps Samsung.
    fetch->StaticDevice = false;
    db->UpdateDevice(*fetch);
    auto unpinned = Get("10.0.2.1", "samsung-agent/1.1");
    EXPECT_EQ(unpinned->DeviceDefinition, "0");
    EXPECT_EQ(Stored(browse->ID, "DeviceDefinition"), "samsung-tv-2015");
    // The full User-Agent matches by itself, so it is served Samsung without the pin.
    EXPECT_EQ(Get("10.0.2.1", "DLNADOC/1.50 SEC_HHP_[TV] UE65JU7000/1.0 UPnP/1.0")->DeviceDefinition,
              "samsung-tv-2015");
}

TEST_F(DevicesRecognitionTest, TwoFirstRequestsLeaveOneRow) {
    // Each round uses a new address, giving the race between first requests five chances to show.
    for (int round = 0; round < 5; ++round) {
        const std::string ip = "10.0.3." + std::to_string(round + 1);
        macs[ip] = "02:00:00:00:03:0" + std::to_string(round);
        std::atomic<int> ready{0};
        // Sized before the threads start, so each thread writes its own element and the vector
        // never reallocates under them.
        std::vector<long long> ids(4);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < ids.size(); ++t) {
            // The index is captured by value because the loop goes on changing it. The counter
            // holds every thread back until all four are running, so their requests overlap.
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < static_cast<int>(ids.size())) std::this_thread::yield();
                ids[t] = devices->GetDeviceHttp(Request("five"), kLocal, ip)->ID;
                // Connections belong to a thread, so each one gives up its own before it ends.
                CDBConfig::ReleaseDB(false);
            });
        }
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(Rows("IPAddress='" + ip + "'"), 1) << ip;
        // The threads that did not create the row must still be answered with its ID.
        for (long long id : ids) EXPECT_EQ(id, ids[0]) << ip;
    }
}

TEST_F(DevicesRecognitionTest, NewRowsPerMinuteAreCapped) {
    devices->SetNewDeviceLimit(2);
    Capture log;
    EXPECT_GT(Get("10.0.4.1", "five")->ID, 0);
    EXPECT_GT(Get("10.0.4.2", "five")->ID, 0);
    auto third = Get("10.0.4.3", "five");
    // ID 0 marks a device that has no row behind it.
    EXPECT_EQ(third->ID, 0);
    EXPECT_EQ(third->DeviceDefinition, "5");  // still answered, as the renderer it is
    EXPECT_EQ(log.Count(tsm::log::WARNING, "New device on IP 10.0.4.3 not stored"), 1);
    EXPECT_EQ(Rows(), 2);
}

TEST_F(DevicesRecognitionTest, ARememberedRendererIsForgottenOnAnyDevicesChange) {
    devices->SetRecognitionCacheTime(60000);
    // The request that stores the row changed the table itself: only the next one is remembered.
    Get("10.0.5.1", "five");
    auto first = Get("10.0.5.1", "five");
    // Nothing left to find in the table: the answer can only come from memory.
    RawDB(data.Path() + "TesmarinMediaConfig.tsm").Exec("UPDATE Devices SET DeviceRating=4");
    auto remembered = Get("10.0.5.1", "five");
    EXPECT_EQ(remembered->ID, first->ID);
    // The update went past CDBConfig, so its change count did not move and the remembered answer,
    // still with rating 0, remained valid.
    EXPECT_EQ(remembered->DeviceRating, 0);
    // The same pointer: both answers refer to one definition object of the model.
    EXPECT_EQ(remembered->GetDefinition(), first->GetDefinition());
    // Another source is recognised afresh.
    EXPECT_EQ(Get("10.0.5.1", "seven")->DeviceRating, 4);

    first->DeviceRating = 9;
    // A write through CDBConfig counts as a change and drops the remembered answer, so the next
    // request reads rating 9.
    db->UpdateDevice(*first);
    EXPECT_EQ(Get("10.0.5.1", "five")->DeviceRating, 9);
}

TEST_F(DevicesRecognitionTest, RowsByIdAndByAddress) {
    const long long id = AddRow("10.0.6.1", "AA:00:00:00:06:01", "7", true);
    auto row = devices->GetDeviceDB(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetDefinition()->ID, "7");
    EXPECT_EQ(CDevices::GetDeviceFriendlyName(id, true), "Named");
    EXPECT_EQ(CDevices::GetDeviceFriendlyName(id + 1, true), "");
    EXPECT_NE(devices->GetDeviceIPMac("10.0.6.1", "aa:00:00:00:06:01"), nullptr);
    // An empty address is left out of the search, and the MAC decides alone.
    EXPECT_NE(devices->GetDeviceIPMac("", "aa:00:00:00:06:01"), nullptr);

    Capture log;
    EXPECT_EQ(devices->GetDeviceDB(id + 1), nullptr);
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Device not found in DB: " + std::to_string(id + 1)), 1);
    // When both are given both must fit, unlike GetDeviceHttp, which follows a known MAC to a new
    // address.
    EXPECT_EQ(devices->GetDeviceIPMac("10.0.6.2", "aa:00:00:00:06:01"), nullptr);
    EXPECT_EQ(log.Count(tsm::log::INFO, "Device not found in DB with IP: 10.0.6.2 and MAC: aa:00:00:00:06:01"), 1);

    // A definition the file no longer has is served as "0".
    const long long gone = AddRow("10.0.6.3", "", "removed", true);
    // The row itself is still returned; only its definition is replaced, and the log names the
    // missing one.
    EXPECT_EQ(devices->GetDeviceDB(gone)->GetDefinition()->ID, "0");
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Device definition not found: removed"), 1);
}

}  // namespace
