// The server program with everything that is built, end to end: a library with a
// live disk folder of generated music (added with tsm-add-folder), two networks
// with a peer on each, and the program run, stopped, killed and run again, always
// inside the test's own network namespace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "ServerTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Tick.h"
#include "support/GeneratedMedia.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace {

using tsm::test::PeerNamespace;
using tsm::test::PeerProcess;
using tsm::test::ProcessResult;
using tsm::test::RunProcess;
using tsm::test::ServerProcess;

constexpr const char* kMediaServerType = "urn:schemas-upnp-org:device:MediaServer:1";

// The first value of a query on a library file, read on a connection of its own
// (the program writes meanwhile); "-1" when the file or the table is not there yet.
std::string Value(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value = "-1";
    if (sqlite3_open_v2((CDBConfig::GetDBPath() + file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long long Library(const std::string& sql) { return std::stoll(Value("TesmarinMediaMain.tsm", sql)); }
long long Queue(const std::string& sql) { return std::stoll(Value("TesmarinMediaHelper.tsm", sql)); }
long long Config(const std::string& sql) { return std::stoll(Value("TesmarinMediaConfig.tsm", sql)); }

template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs) {
    const long long deadline = tsm::GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (tsm::GetTickCount64() > deadline) return false;
        tsm::SleepMs(50);
    }
    return true;
}

// True when no process of the program's group is left.
bool NothingLeftRunning(pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; }

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSM_REQUIRE_PRIVATE_NETWORK();
        // The library of this case's data folder, where the programs it runs find it.
        tsm::test::UseLibraryFolder("");
        ::unsetenv("NOTIFY_SOCKET");
        for (int network : {0, 1}) {
            m_Peers[network] = std::make_unique<PeerNamespace>(network);
            ASSERT_TRUE(m_Peers[network]->Ok());
        }
        m_Folder = m_Media.Path() + "Music";
        ASSERT_EQ(::mkdir(m_Folder.c_str(), 0700), 0);
    }

    void MakeFiles(int count, const std::string& prefix = "track") {
        for (int i = 0; i < count; ++i) {
            const std::string sub = m_Folder + "/d" + std::to_string(i % 3);
            ::mkdir(sub.c_str(), 0700);
            tsm::test::WriteSilentWav(sub + "/" + prefix + std::to_string(i) + ".wav");
        }
    }

    void AddFolder() {
        const ProcessResult add = RunProcess({TSM_ADD_FOLDER_TOOL, "--music", m_Folder}, 120000);
        ASSERT_EQ(add.exitCode, 0) << add.output;
    }

    // Every file once, none waiting, each with the streams its analysis found.
    void ExpectLibraryComplete(int files) {
        EXPECT_EQ(Library("SELECT COUNT(*) FROM Files"), files);
        EXPECT_EQ(Library("SELECT COUNT(DISTINCT Path) FROM Files"), files);
        EXPECT_EQ(Library("SELECT COUNT(*) FROM (SELECT DISTINCT FileID, FolderID FROM FilesToFolders)"),
                  Library("SELECT COUNT(*) FROM FilesToFolders"));
        EXPECT_EQ(Library("SELECT COUNT(*) FROM Files WHERE ID NOT IN (SELECT FileID FROM FileStreams)"), 0);
        EXPECT_EQ(Queue("SELECT COUNT(*) FROM ItemsToProcess"), 0);
        // On the library's own connections, which know its collations.
        for (sqlite3* db : {CDB::GetDB(false)->GetConnection(), CDBHelper::GetDB(false)->GetConnection()}) {
            sqlite3_stmt* check = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
            sqlite3_finalize(check);
        }
        CDB::ReleaseDB(true);
        CDBHelper::ReleaseDB(true);
    }

    // The test's own connections go with the case's data folder.
    void TearDown() override {
        CDB::ReleaseDB(true);
        CDBHelper::ReleaseDB(true);
        CDBConfig::ReleaseDB(true);
    }

    bool Analysed(int files) {
        return Library("SELECT COUNT(*) FROM Files") == files && Queue("SELECT COUNT(*) FROM ItemsToProcess") == 0;
    }

    tsm::test::DataDirScope m_DataDir;
    std::unique_ptr<PeerNamespace> m_Peers[2];
    tsm::test::TempDir m_Media;
    std::string m_Folder;
};

std::string Uuid(const std::string& output, const std::string& address) {
    std::smatch match;
    const std::regex adding("Adding server ([0-9a-f-]+) on IP " + address + ":([0-9]+)");
    return std::regex_search(output, match, adding) ? match[1].str() + " " + match[2].str() : "";
}

TEST_F(EndToEndTest, ForegroundRunServesBothNetworksPublishesChangesAndStopsInOrder) {
    MakeFiles(6);
    AddFolder();
    ServerProcess server({"foreground", "expandedlog"});
    ASSERT_TRUE(server.WaitForOutput("Adding server", 60000)) << server.Output();
    ASSERT_TRUE(WaitUntil([&] { return Analysed(6); }, 60000)) << server.Output();
    const std::string started = server.Output();
    for (const char* line :
         {"=============== Tesmarin Media Server ================", "Started file criteria queue thread",
          "Started file queue thread", "Started mutex watching thread", "Started folder queue thread",
          "Started folder update thread", "Started streaming status thread", "Started online threads queue thread"})
        EXPECT_NE(started.find(line), std::string::npos) << line << "\n" << started;
    // One device per interface address, on consecutive ports.
    const std::string first = Uuid(started, m_Peers[0]->LocalAddress());
    const std::string second = Uuid(started, m_Peers[1]->LocalAddress());
    ASSERT_FALSE(first.empty()) << started;
    ASSERT_FALSE(second.empty()) << started;
    const int firstPort = std::stoi(first.substr(first.find(' ') + 1));
    const int secondPort = std::stoi(second.substr(second.find(' ') + 1));
    EXPECT_EQ(std::abs(firstPort - secondPort), 1) << started;
    EXPECT_NE(first.substr(0, first.find(' ')), second.substr(0, second.find(' ')));

    for (int network : {0, 1}) {
        SCOPED_TRACE(network);
        const PeerNamespace& peer = *m_Peers[network];
        const ProcessResult discover = RunProcess(
            peer.Exec({"gssdp-discover", "-i", peer.PeerInterface(), "--timeout=3", "-t", kMediaServerType}), 15000);
        const std::string own = network == 0 ? first : second;
        const std::string other = network == 0 ? second : first;
        EXPECT_NE(discover.output.find("USN:      uuid:" + own.substr(0, own.find(' '))), std::string::npos)
            << discover.output;
        EXPECT_EQ(discover.output.find(other.substr(0, other.find(' '))), std::string::npos) << discover.output;
        EXPECT_NE(
            discover.output.find("Location: http://" + peer.LocalAddress() + ":" + own.substr(own.find(' ') + 1) + "/"),
            std::string::npos)
            << discover.output;
    }

    // A control point of its own walks the whole tree from the first network: every
    // container gives as many children as it announces, and the items are the library's files.
    const ProcessResult gupnp = RunProcess(
        {"/usr/bin/python3", "-c", "import gi; gi.require_version('GUPnP', '1.6'); from gi.repository import GUPnP"},
        20000);
    if (gupnp.exitCode == 0) {
        const ProcessResult walk =
            RunProcess(m_Peers[0]->Exec({"/usr/bin/python3", tsm::test::SourceDir() + "/tests/mediaserver/tree_walk.py",
                                         m_Peers[0]->PeerInterface(), "60"}),
                       90000);
        ASSERT_NE(walk.output.find("done"), std::string::npos) << walk.output;
        std::smatch items;
        ASSERT_TRUE(std::regex_search(walk.output, items, std::regex("\\nitems (\\d+)\\n"))) << walk.output;
        EXPECT_EQ(std::stoll(items[1]), Library("SELECT COUNT(*) FROM Files")) << walk.output;
        const std::regex container("(\\S+) (\\d+) (\\d+)\\n");
        int containers = 0;
        for (auto line = std::sregex_iterator(walk.output.begin(), walk.output.end(), container);
             line != std::sregex_iterator(); ++line, ++containers)
            EXPECT_EQ((*line)[2], (*line)[3]) << (*line)[0];
        EXPECT_GT(containers, 1) << walk.output;
    } else {
        std::printf("GUPnP for Python is not installed: the tree walk is left out\n");
    }

    // curl on the first network takes a slice of a library file from its resource.
    {
        const std::string path = Value("TesmarinMediaMain.tsm", "SELECT Path FROM Files ORDER BY ID LIMIT 1");
        const long long file = Library("SELECT ID FROM Files ORDER BY ID LIMIT 1");
        ASSERT_GT(file, 0);
        const std::string url = "http://" + m_Peers[0]->LocalAddress() + ":" + std::to_string(firstPort) + "/0I" +
                                std::to_string(file) + "I10";
        const std::string headers = m_Media.Path() + "range.headers";
        const std::string body = m_Media.Path() + "range.body";
        const ProcessResult curl = RunProcess(m_Peers[0]->Exec({"curl", "-sS", "--max-time", "20", "-H",
                                                                "Range: bytes=10-109", "-D", headers, "-o", body, url}),
                                              30000);
        ASSERT_EQ(curl.exitCode, 0) << curl.output;
        const std::string head = ReadWhole(headers);
        EXPECT_EQ(head.rfind("HTTP/1.1 206", 0), 0u) << head;
        EXPECT_NE(head.find("Content-Range: bytes 10-109/" + std::to_string(ReadWhole(path).size())), std::string::npos)
            << head;
        EXPECT_EQ(ReadWhole(body), ReadWhole(path).substr(10, 100));
    }

    // Every request must name the server in its Host field: under another site's
    // name (a page whose name was rebound to the server's address) the description,
    // a Browse (also one with a body no browser asks a preflight for), a file and a
    // subscription are refused; under the server's address they are served.
    {
        const std::string uuid = first.substr(0, first.find(' '));
        const std::string port = ":" + std::to_string(firstPort);
        const std::string base = "http://" + m_Peers[0]->LocalAddress() + port;
        const std::string browse =
            "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
            "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><ObjectID>0</ObjectID><BrowseFlag>"
            "BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>0</StartingIndex><RequestedCount>10"
            "</RequestedCount><SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>";
        const std::pair<const char*, std::vector<std::string>> requests[] = {
            {"description", {base + "/DeviceDescription.xml"}},
            {"Browse",
             {"-H", "Content-Type: text/plain", "-H",
              "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"", "--data-binary", browse,
              base + "/" + uuid + "/ContentDirectory/control"}},
            {"media", {base + "/0I" + std::to_string(Library("SELECT ID FROM Files ORDER BY ID LIMIT 1")) + "I10"}},
            {"SUBSCRIBE",
             {"-X", "SUBSCRIBE", "-H", "NT: upnp:event", "-H",
              "CALLBACK: <http://" + m_Peers[0]->PeerAddress() + ":4004/>",
              base + "/" + uuid + "/ContentDirectory/event"}},
        };
        const std::pair<std::string, std::string> hosts[] = {{"rebound.example" + port, "403"},
                                                             {m_Peers[0]->LocalAddress() + port, "200"}};
        for (const auto& [host, status] : hosts) {
            for (const auto& [what, arguments] : requests) {
                std::vector<std::string> curl{"curl",      "-sS", "--max-time",   "20", "-o",
                                              "/dev/null", "-w",  "%{http_code}", "-H", "Host: " + host};
                curl.insert(curl.end(), arguments.begin(), arguments.end());
                EXPECT_EQ(RunProcess(m_Peers[0]->Exec(curl), 30000).output, status) << what << " under " << host;
            }
        }
    }

    // A file put into the live folder reaches a subscriber as a container update:
    // the containers it joined, as "object id,update id" pairs.
    PeerProcess dumper(m_Peers[0]->Exec({"gupnp-event-dumper"}));
    ASSERT_TRUE(dumper.WaitForOutput("ContentDirectory|SystemUpdateID|", 60000)) << dumper.Output();
    // The live folder is watched once the first analysis is over.
    ASSERT_TRUE(server.WaitForOutput("Adding live folder: " + m_Folder, 90000)) << server.Output();
    tsm::test::WriteSilentWav(m_Folder + "/new.wav");
    EXPECT_TRUE(dumper.WaitForOutput("ContentDirectory|ContainerUpdateIDs|0I", 60000))
        << dumper.Output() << server.Output();
    EXPECT_TRUE(WaitUntil([&] { return Analysed(7); }, 60000));

    // A folder added with tsm-add-folder while the server runs is analysed at
    // once, not at the server's next start: the tool leaves its files in the shared
    // queue, which the running server looks at.
    {
        const std::string more = m_Media.Path() + "More";
        ASSERT_EQ(::mkdir(more.c_str(), 0700), 0);
        for (int i = 0; i < 3; ++i) tsm::test::WriteSilentWav(more + "/more" + std::to_string(i) + ".wav");
        const ProcessResult add = RunProcess({TSM_ADD_FOLDER_TOOL, "--music", more}, 120000);
        ASSERT_EQ(add.exitCode, 0) << add.output;
        const long long added = tsm::GetTickCount64();
        EXPECT_TRUE(WaitUntil([&] { return Analysed(10); }, 60000)) << server.Output();
        std::printf("Files added with tsm-add-folder while the server ran were analysed within %lld ms\n",
                    tsm::GetTickCount64() - added);
    }

    server.Signal(SIGINT);
    ASSERT_EQ(server.Wait(60000), 0) << server.Output();
    const std::string log = server.Output();
    EXPECT_NE(log.find("======================== End ========================="), std::string::npos) << log;
    // The online queue first, then folder watching, folder processing, the
    // watcher and the file queue; the criteria queue after the UPnP engine.
    size_t at = log.find("Request: 0x2");
    ASSERT_NE(at, std::string::npos) << log;
    for (const char* line : {"Stopped online threads queue thread", "Stopped folder update thread",
                             "Stopped folder queue thread", "Stopped mutex watching thread",
                             "Stopped file queue thread", "Stopped file criteria queue thread", "= End ="}) {
        const size_t next = log.find(line, at);
        EXPECT_NE(next, std::string::npos) << line << "\n" << log.substr(at);
        if (next != std::string::npos) at = next;
    }

    // The next run keeps both identities and ports; SIGTERM ends it as well.
    ServerProcess again({"foreground", "expandedlog"});
    ASSERT_TRUE(again.WaitForOutput("on IP " + m_Peers[1]->LocalAddress(), 60000)) << again.Output();
    EXPECT_EQ(Uuid(again.Output(), m_Peers[0]->LocalAddress()), first);
    EXPECT_EQ(Uuid(again.Output(), m_Peers[1]->LocalAddress()), second);
    EXPECT_TRUE(WaitUntil([&] { return Analysed(10); }, 60000));
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(60000), 0) << again.Output();
    EXPECT_NE(again.Output().find("= End ="), std::string::npos);
    ExpectLibraryComplete(10);
}

// Kill -9 while the files are analysed, SIGTERM while they are analysed again
// (timed), and a last run that finishes: every file once and analysed.
TEST_F(EndToEndTest, KilledOrStoppedDuringAScanTheLibraryEndsCompleteAndSigtermIsQuick) {
    constexpr int kFiles = 120;
    MakeFiles(kFiles);
    AddFolder();
    ASSERT_EQ(Library("SELECT COUNT(*) FROM Files"), kFiles);
    auto waiting = [] { return Queue("SELECT COUNT(*) FROM ItemsToProcess"); };
    const long long queued = waiting();
    ASSERT_GT(queued, 0);

    {
        ServerProcess killed({"foreground"});
        ASSERT_TRUE(WaitUntil([&] { return waiting() >= 0 && waiting() < queued - 20; }, 60000)) << killed.Output();
        ASSERT_GT(waiting(), 0) << "the scan ended before the kill";
        killed.Signal(SIGKILL);
        killed.Wait(10000);
    }
    {
        ServerProcess stopped({"foreground", "expandedlog"});
        const long long before = waiting();
        ASSERT_TRUE(WaitUntil([&] { return waiting() >= 0 && waiting() < before - 20; }, 60000)) << stopped.Output();
        ASSERT_GT(waiting(), 0) << "the scan ended before the stop";
        const long long signalled = tsm::GetTickCount64();
        stopped.Signal(SIGTERM);
        EXPECT_EQ(stopped.Wait(60000), 0) << stopped.Output();
        const long long tookMs = tsm::GetTickCount64() - signalled;
        std::printf("SIGTERM during the scan ended the program in %lld ms\n", tookMs);
        const std::string log = stopped.Output();
        std::printf("%s\n", log.substr(log.find("Request: 0x")).c_str());
        // Wide enough that only a stop that hangs misses it; the figure is printed above.
        EXPECT_LT(tookMs, 60000);
    }
    ServerProcess last({"foreground"});
    ASSERT_TRUE(WaitUntil([&] { return Analysed(kFiles); }, 120000)) << last.Output();
    last.Signal(SIGTERM);
    EXPECT_EQ(last.Wait(60000), 0) << last.Output();
    ExpectLibraryComplete(kFiles);
}

// A renderer with automatic transcoding on gets its copy of a file that arrives
// in a live folder while the server runs, queued by the file's analysis and made
// by the server's own encoder; a renderer without it gets none.
TEST_F(EndToEndTest, ANewFileIsTranscodedAheadForEachDeviceWithAutomaticTranscoding) {
    const std::string transcoding = m_Media.Path() + "Transcoding";
    CDBConfig* config = CDBConfig::GetDB(false, false);
    config->SetPathToTranscoding(transcoding);
    long long automatic = 0;
    for (int i : {1, 2}) {
        // Definition "0" plays no 16-bit little-endian PCM: a WAV file goes to LPCM for it.
        CDBDevice renderer;
        renderer.DeviceFriendlyName = "Renderer " + std::to_string(i);
        renderer.DeviceDefinition = "0";
        renderer.IPAddress = "192.168.0." + std::to_string(200 + i);
        renderer.MACAddress = "00:11:22:33:44:0" + std::to_string(i);
        renderer.DeviceUUID = "uuid:auto-" + std::to_string(i);
        renderer.AutoTranscode = i == 1;
        const long long id = config->AddDevice(renderer);
        ASSERT_GT(id, 0);
        if (i == 1) automatic = id;
    }
    CDBConfig::ReleaseDB(false);
    AddFolder();

    ServerProcess server({"foreground", "expandedlog"});
    ASSERT_TRUE(server.WaitForOutput("Adding live folder: " + m_Folder, 90000)) << server.Output();
    // Made beside the folder and moved in whole: the watcher never sees half a file.
    const std::string made = m_Media.Path() + "tone.wav";
    ASSERT_TRUE(tsm::test::MakeToneClip(made, 440, 3));
    ASSERT_EQ(std::rename(made.c_str(), (m_Folder + "/tone.wav").c_str()), 0);
    ASSERT_TRUE(WaitUntil([&] { return Analysed(1); }, 60000)) << server.Output();
    const long long file = Library("SELECT ID FROM Files");

    // Done and its row gone: the rendition stays only when the encoder ended well.
    namespace fs = std::filesystem;
    const std::string name = std::to_string(file) + "-40.tsma";
    std::vector<fs::path> copies;
    auto finished = [&] {
        copies.clear();
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(transcoding, error); !error && it != fs::end(it);
             it.increment(error))
            if (it->path().filename() == name) copies.push_back(it->path());
        // The copy's file exists from the encoder's start, possibly before its queue row: done is a
        // whole copy (three seconds of 44.1 kHz stereo 16-bit samples) and no row.
        std::error_code sizeError;
        return copies.size() == 1 && fs::file_size(copies[0], sizeError) > 500000u && !sizeError &&
               Queue("SELECT COUNT(*) FROM Transcoding") == 0;
    };
    ASSERT_TRUE(WaitUntil(finished, 120000)) << server.Output();
    // The first copy made for a renderer fixes the file's format there: for the automatic one only.
    EXPECT_EQ(Library("SELECT COUNT(*) FROM ForcedFile WHERE FileID=" + std::to_string(file) +
                      " AND DeviceID=" + std::to_string(automatic)),
              1);
    EXPECT_EQ(Library("SELECT COUNT(*) FROM ForcedFile"), 1);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30000), 0) << server.Output();
}

// One device serves each address: the one on an interface's second address
// answers a renderer of that address's own network, as the first address's does.
TEST_F(EndToEndTest, EachAddressOfAnInterfaceAnswersItsOwnSubnet) {
    // A second network on the first pair, with a mask of its own: ours 10.0.0.1/8, the peer's 10.0.0.2/8.
    const std::string second = "10.0.0.1";
    const ProcessResult add = RunProcess({"ip", "addr", "add", second + "/8", "dev", "tsm-host0"}, 10000);
    ASSERT_EQ(add.exitCode, 0) << add.output;
    ASSERT_TRUE(m_Peers[0]->AddPeerAddress("10.0.0.2", 8));
    AddFolder();

    ServerProcess server({"foreground", "expandedlog"});
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !Uuid(server.Output(), m_Peers[0]->LocalAddress()).empty() && !Uuid(server.Output(), second).empty();
        },
        30000))
        << server.Output();
    for (const std::string& address : {m_Peers[0]->LocalAddress(), second}) {
        SCOPED_TRACE(address);
        const std::string device = Uuid(server.Output(), address);
        const std::string url =
            "http://" + address + ":" + device.substr(device.find(' ') + 1) + "/DeviceDescription.xml";
        const ProcessResult curl = RunProcess(
            m_Peers[0]->Exec({"curl", "-sS", "--max-time", "20", "-o", "/dev/null", "-w", "%{http_code}", url}), 30000);
        EXPECT_EQ(curl.output, "200") << server.Output();
    }
    EXPECT_EQ(server.Output().find("Wrong subnet"), std::string::npos) << server.Output();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(30000), 0) << server.Output();
}

TEST_F(EndToEndTest, AnUnreadableDeviceFileEndsTheStartWithNothingLeftRunning) {
    // The data folder's own copy is read before the shipped one.
    tsm::test::WriteFile(CDBConfig::GetDBPath() + "TesmarinDevices.tsmx", "<Devices><Device");
    ServerProcess server({"foreground", "expandedlog"});
    EXPECT_EQ(server.Wait(60000), 4) << server.Output();
    EXPECT_NE(server.Output().find("Failed to load and parse the devices definition file!"), std::string::npos)
        << server.Output();
    EXPECT_EQ(server.Output().find("Started file queue thread"), std::string::npos) << server.Output();
    EXPECT_TRUE(NothingLeftRunning(server.Pid()));
}

// The server's own devices are no renderers: its control point finds a renderer
// on the network but never fetches the server's own description, so none of its
// addresses gets a Devices row and nothing logs that their MAC address is unknown.
TEST_F(EndToEndTest, ItsOwnAddressesGetNoDeviceRowAtStart) {
    if (::access("/usr/bin/gmediarender", X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
    ServerProcess server({"foreground", "expandedlog"});
    ASSERT_TRUE(server.WaitForOutput("Adding server", 60000)) << server.Output();
    const std::string uuid = "7e1b6f1c-0000-4000-8000-00000000e2e1";
    PeerProcess renderer(m_Peers[0]->Exec({"/usr/bin/gmediarender", "-I", m_Peers[0]->PeerInterface(), "-u", uuid, "-f",
                                           "Porch", "--gstout-audiosink=fakesink", "--gstout-videosink=fakesink"}));
    ASSERT_TRUE(renderer.Started());
    // The control point has searched and taken in what answered: the renderer has its row.
    ASSERT_TRUE(
        WaitUntil([&] { return Config("SELECT COUNT(*) FROM Devices WHERE DeviceUUID='" + uuid + "'") == 1; }, 60000))
        << server.Output();
    for (int network : {0, 1})
        EXPECT_EQ(Config("SELECT COUNT(*) FROM Devices WHERE IPAddress='" + m_Peers[network]->LocalAddress() + "'"), 0)
            << server.Output();
    EXPECT_EQ(server.Output().find("Unable to retrieve MAC address"), std::string::npos) << server.Output();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(60000), 0);
}

}  // namespace
