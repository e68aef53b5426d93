// The media-server devices on two networks, seen by real peers (gssdp-discover,
// gupnp-event-dumper, curl) from a namespace on each network.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "MediaServerTestSupport.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Connection/DBBase.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/ContentDirectoryScpd.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/MediaServerDevices.h"
#include "platform/upnp/Service.h"
#include "platform/upnp/UpnpEngine.h"
#include "platform/xml/XmlDocument.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

constexpr const char* kConnectionsType = "urn:schemas-upnp-org:service:ConnectionManager:1";
constexpr const char* kRegistrarType = "urn:microsoft.com:service:X_MS_MediaReceiverRegistrar:1";
// The first of two neighbouring ports: the device on network 0 is expected on 53180 and the one on
// network 1 on 53181, which is how Base() builds its URLs.
constexpr int kFirstPort = 53180;

// One HTTP answer taken apart by ParseCurl. Lookups that find nothing return a marker in angle
// brackets instead of an empty string, so a test can tell an empty header or element from an
// absent one.
struct NetworkReply {
    int status = 0;
    std::string headers;  // lower-cased names, as "name: value\n" lines
    std::string body;

    // The name must be given in lower case, as ParseCurl stores it. If a header came twice, the
    // first one is returned.
    std::string Header(const std::string& name) const {
        const std::string key = "\n" + name + ": ";
        // The newline put in front lets the first header match like the others and keeps a name
        // from matching the tail of a longer one. It also shifts positions by one, which the next
        // offset takes back: with headers "ext: \nserver: x\n" and the name "server", at is 6, the
        // key is 9 long, and the value starts at 6 + 9 - 1 = 14 in headers.
        std::size_t at = ("\n" + headers).find(key);
        if (at == std::string::npos) return "<none>";
        std::size_t start = at + key.size() - 1;
        return headers.substr(start, headers.find('\n', start) - start);
    }
    // True for a header with an empty value too, which is what the checks for EXT rely on.
    bool HasHeader(const std::string& name) const { return Header(name) != "<none>"; }
    // The text of the first element of that local name in an XML body, unescaped.
    std::string Value(const std::string& name) const {
        xml::XmlDocument doc;
        if (!doc.Parse(body)) return "<unreadable>";
        // The prefix of an element depends on who wrote the XML, so both "Result" and "u:Result"
        // match "Result". For "u:Result" the comparison starts at 8 - 6 - 1 = 1, at the colon;
        // asking for the colon as well keeps "ObjectID" from matching "ID".
        pugi::xml_node node = doc.Document().find_node([&](pugi::xml_node n) {
            std::string element = n.name();
            return element == name ||
                   (element.size() > name.size() &&
                    element.compare(element.size() - name.size() - 1, std::string::npos, ":" + name) == 0);
        });
        // An element that is there but empty gives "", so a test that expects "" also proves that
        // the element was sent.
        return node ? node.child_value() : "<none>";
    }
};

// Splits the output of "curl -i" at the first blank line into head and body. Without a blank line
// everything counts as head and the body is empty; without a usable status line the status stays
// 0, which no test expects.
NetworkReply ParseCurl(const std::string& output) {
    NetworkReply reply;
    std::size_t split = output.find("\r\n\r\n");
    std::string head = output.substr(0, split);
    reply.body = split == std::string::npos ? "" : output.substr(split + 4);
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    // In "HTTP/1.1 200 OK" the code starts at offset 9, after the version and a space. The length
    // check keeps the offset inside the line, and atoi stops at the first character that is no
    // digit.
    if (line.size() > 12) reply.status = std::atoi(line.c_str() + 9);
    while (std::getline(lines, line)) {
        // getline cuts at the line feed only, so the carriage return of the HTTP line end is still
        // there and would become part of the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        // The cast comes first because tolower is undefined for a negative char, which a byte
        // above 127 can be.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // The separator is written as a colon and one space whatever the server sent. A bare
        // "EXT:" is stored as "ext: ", the form that Header() searches for.
        reply.headers += name + ": " + value + "\n";
    }
    return reply;
}

// Runs two media-server devices, one on each of two private networks, with a peer namespace beside
// each to send requests from. Start() builds everything in order of dependence and TearDown()
// takes it down again. Requests go through Curl() or Soap() and come back as a NetworkReply;
// ChangeRow() and Count() reach into the databases behind the server. A network index, 0 or 1,
// selects the peer, its device and its port alike.
class MediaServerNetworkTest : public ::testing::Test {
protected:
    // A skip or a failed assertion inside Start() only returns from Start(), but googletest then
    // leaves out the test body as well.
    void SetUp() override { Start(true); }

    // The steps depend on each other: the private network must be entered before the peers are
    // made, the data directory is filled before the devices are created, and the devices are
    // created before the engine starts.
    void Start(bool icons) {
        std::string why;
        if (!EnterPrivateNetwork(&why)) GTEST_SKIP() << why;
        for (int network : {0, 1}) {
            m_Peers[network] = std::make_unique<PeerNamespace>(network);
            ASSERT_TRUE(m_Peers[network]->Ok());
        }
        CDBMediaServer::InstallServerText();
        if (icons) CopyIconFiles(m_Data.Path());
        CImageHelper::InitialiseLibrary();
        ASSERT_NE(OpenTestDatabases(m_Data.Path())->GetConnection(), nullptr);
        m_Host = std::make_unique<TestServerHost>(WriteTestDevices(m_Data.Path()));
        m_Devices = std::make_unique<CMediaServerDevices>(*m_Host);
        // Signals arrive here by index and are passed on to the devices. The callback reads
        // m_Devices through this, so the watch must not outlive them.
        m_Watch = std::make_unique<CThreadWatchMutex>(
            true,
            [this](uint32_t index) {
                m_Devices->WatchMutexCallback(index);
                return 0;
            },
            nullptr, nullptr, nullptr);
        ASSERT_EQ(m_Watch->Start(), 0);
        m_Host->SetWatch(m_Watch.get());
        // One device is made for each address, in the order given, so the index into
        // GetMediaServers() is also the network number that Device() and Base() use.
        ASSERT_TRUE(m_Devices->CreateDevices(m_Engine, "Tesmarin Media", kFirstPort,
                                             {m_Peers[0]->LocalAddress(), m_Peers[1]->LocalAddress()}));
        ASSERT_EQ(m_Engine.Start(), kResultSuccess);
    }

    // googletest calls this even when Start() skipped or failed half way, so the pointers can
    // still be null. The watch goes first, because its callback uses the devices that the next
    // call takes down.
    void TearDown() override {
        m_Watch.reset();
        StopServerAndDatabases(m_Engine, m_Devices, m_Host);
    }

    CDBMediaServer& Device(int network) const { return *m_Devices->GetMediaServers().at(network); }
    std::string Base(int network) const {
        return "http://" + m_Peers[network]->LocalAddress() + ":" + std::to_string(kFirstPort + network);
    }

    // curl from the peer of `from`, with extra arguments before the URL.
    NetworkReply Curl(int from, const std::string& url, const std::vector<std::string>& extra = {}) {
        // The -i puts the headers in front of the body, as ParseCurl needs, and -S still reports
        // errors although -s hides the progress display. curl's own limit of 10 s lies below the
        // 15 s given to RunProcess, so a server that hangs normally ends in curl's timeout.
        std::vector<std::string> argv{"curl", "-s", "-S", "-i", "--max-time", "10"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(url);
        ProcessResult result = RunProcess(m_Peers[from]->Exec(argv), 15000);
        return ParseCurl(result.output);
    }

    // headers: further "Name: value" lines; one of them may replace the XML content type.
    NetworkReply Soap(int from, int device, const char* serviceType, const std::string& action,
                      const std::string& arguments, const std::vector<std::string>& headers = {}) {
        const std::string envelope =
            "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
            action + " xmlns:u=\"" + serviceType + "\">" + arguments + "</u:" + action + "></s:Body></s:Envelope>";
        // With --data-binary curl sends a POST with the envelope unchanged. The action name in
        // SOAPACTION carries its quotes as part of the value, in the form service type, "#",
        // action.
        std::vector<std::string> extra{"-H", "SOAPACTION: \"" + std::string(serviceType) + "#" + action + "\"",
                                       "--data-binary", envelope};
        bool typed = false;
        for (const std::string& header : headers) {
            extra.insert(extra.end(), {"-H", header});
            // Looks at the start of the line only, and the case must be exactly "Content-Type:".
            // Another spelling would count as a different header, and two content types would go
            // out.
            typed = typed || header.rfind("Content-Type:", 0) == 0;
        }
        // Without this, curl would label the data as a submitted web form.
        if (!typed) extra.insert(extra.end(), {"-H", "Content-Type: text/xml; charset=\"utf-8\""});
        // The service is used without a null check, so serviceType must be one that the device
        // has.
        return Curl(from, Base(device) + Device(device).FindServiceByType(serviceType)->GetControlURL(), extra);
    }

    // Changes the peer's renderer row, made by its first request.
    void ChangeRow(int network, const std::function<void(CDBDevice&)>& change) {
        // The row is found by the peer's address, so the peer must have made a request before this
        // is called. If there is none, the assertion marks the test as failed but returns only
        // from this helper.
        std::unique_ptr<CDBDevice> row;
        CDBConfig* db = CDBConfig::GetDB(true, false);
        ASSERT_TRUE(db->GetDeviceByIP(m_Peers[network]->PeerAddress(), row));
        row->StaticDevice = true;  // no re-detection from curl's User-Agent
        change(*row);
        db->UpdateDevice(*row);
    }

    // Reads the first column of the first row. A query without rows gives -1, so a missing record
    // is not mistaken for a stored 0.
    long long Count(const std::string& sql) {
        tsm::db::Statement statement(CDB::GetDB(true)->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Int64(0) : -1;
    }

    // Declared first and so destroyed last: the data directory stays until the members that work
    // with its files are gone.
    DataDirScope m_Data;
    std::unique_ptr<PeerNamespace> m_Peers[2];
    std::unique_ptr<TestServerHost> m_Host;
    std::unique_ptr<CMediaServerDevices> m_Devices;
    std::unique_ptr<CThreadWatchMutex> m_Watch;
    upnp::UpnpEngine m_Engine;
};

// The same two networks, with the icon files left out of the data directory.
class MediaServerWithoutIconsTest : public MediaServerNetworkTest {
protected:
    void SetUp() override { Start(false); }
};

// Reads bytes unchanged, so that line ends count in a comparison. A file that cannot be opened
// gives an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(MediaServerNetworkTest, EachNetworkFindsItsOwnServerWithinMx) {
    const std::string server = kReleaseServerText;
    for (int network : {0, 1}) {
        SCOPED_TRACE(network);
        const PeerNamespace& peer = *m_Peers[network];
        // The search is sent by an independent UPnP client. Finding the own device is half of the
        // check; the other half is that the neighbour's UUID appears nowhere in the output, since
        // a device that answered on both networks would hand out an address the renderer cannot
        // use.
        ProcessResult discover = RunProcess(peer.Exec({"gssdp-discover", "-i", peer.PeerInterface(), "--timeout=2",
                                                       "-t", upnp::MediaServer::kDeviceType}),
                                            15000);
        EXPECT_NE(discover.output.find("USN:      uuid:" + Device(network).GetUUID()), std::string::npos)
            << discover.output;
        EXPECT_EQ(discover.output.find(Device(1 - network).GetUUID()), std::string::npos) << discover.output;
        EXPECT_NE(discover.output.find("Location: " + Base(network) + "/DeviceDescription.xml"), std::string::npos)
            << discover.output;

        // The answers themselves, within the MX of one second.
        ProcessResult search =
            RunProcess(peer.Exec({"/usr/bin/python3", SourceDir() + "/tests/mediaserver/ssdp_probe.py", "search",
                                  peer.PeerAddress(), upnp::MediaServer::kDeviceType, "1.5"}),
                       15000);
        // The dashes end a message, so this makes sure that at least one complete answer arrived
        // before the text in front of them is examined.
        ASSERT_NE(search.output.find("----"), std::string::npos) << search.output;
        const std::string first = search.output.substr(0, search.output.find("----"));
        EXPECT_NE(first.find("SERVER: " + server + "\r\n"), std::string::npos) << first;
        EXPECT_NE(first.find("CACHE-CONTROL: max-age=1800"), std::string::npos) << first;
        EXPECT_NE(first.find("LOCATION: " + Base(network) + "/DeviceDescription.xml"), std::string::npos) << first;
        EXPECT_NE(first.find("EXT:"), std::string::npos) << first;
        // Searches the whole output, not just the first answer, because a wrong device could just
        // as well answer second.
        EXPECT_EQ(search.output.find(Device(1 - network).GetUUID()), std::string::npos) << search.output;
    }
}

TEST_F(MediaServerNetworkTest, IdentitiesSurviveARestart) {
    const std::string first = Device(0).GetUUID();
    const std::string second = Device(1).GetUUID();
    EXPECT_NE(first, second);
    // The first engine stops before a second set of devices is created for the same addresses and
    // ports. The new engine is never started, as only the identities are compared.
    m_Engine.Stop();
    upnp::UpnpEngine engine;
    // A new object on the same host and databases. Identities made afresh for each object would
    // differ from the ones read above. It is declared after the engine it uses and is therefore
    // destroyed before it.
    CMediaServerDevices again(*m_Host);
    ASSERT_TRUE(again.CreateDevices(engine, "Tesmarin Media", kFirstPort,
                                    {m_Peers[0]->LocalAddress(), m_Peers[1]->LocalAddress()}));
    EXPECT_EQ(again.GetMediaServers()[0]->GetUUID(), first);
    EXPECT_EQ(again.GetMediaServers()[1]->GetUUID(), second);
    EXPECT_EQ(again.GetMediaServers()[1]->GetPort(), kFirstPort + 1);
}

TEST_F(MediaServerNetworkTest, DescriptionsPerRendererEqualTheirExpectedFiles) {
    ASSERT_EQ(Curl(0, Base(0) + "/DeviceDescription.xml").status, 200);  // makes the peer's row
    // Taken after the first request, so that signals from making the row do not count in the
    // difference checked at the end.
    const int before = m_Host->TriggerCount(CMediaServerHost::kSignalDevices);
    for (const char* definition : {"0", "samsung", "samsungnodcm", "xbox360", "xbox360noxms", "ps3", "sony", "dlink"}) {
        SCOPED_TRACE(definition);
        ChangeRow(0, [&](CDBDevice& row) { row.DeviceDefinition = definition; });
        NetworkReply reply = Curl(0, Base(0) + "/DeviceDescription.xml");
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.Header("content-type"), "text/xml; charset=\"utf-8\"");
        EXPECT_EQ(reply.Header("server"), kReleaseServerText);
        EXPECT_TRUE(reply.HasHeader("date"));
        EXPECT_TRUE(reply.HasHeader("ext"));
        xml::XmlDocument parsed;
        EXPECT_TRUE(parsed.Parse(reply.body)) << parsed.GetError();
        std::string body = reply.body;
        const std::string uuid = Device(0).GetUUID();
        // The expected files hold the word UUID in place of the device's identity. The loop ends
        // because the replacement does not contain the text searched for.
        for (std::size_t at; (at = body.find(uuid)) != std::string::npos;) body.replace(at, uuid.size(), "UUID");
        const std::string expected =
            ReadText(FixturePath(std::string("mediaserver/description-") + definition + ".xml"));
        // A run that rewrites the expected file still fails here, as the comparison comes first;
        // the next run compares with the new file.
        EXPECT_EQ(body, expected);
        // TSM_UPDATE_FIXTURES=1 writes what was served as the new expected file.
        if (body != expected && std::getenv("TSM_UPDATE_FIXTURES"))
            std::ofstream(FixturePath(std::string("mediaserver/description-") + definition + ".xml")) << body;
    }
    // One device signal for each of the eight definitions in the list above, so the number has to
    // change along with the list.
    EXPECT_EQ(m_Host->TriggerCount(CMediaServerHost::kSignalDevices) - before, 8);
}

TEST_F(MediaServerNetworkTest, BlockedBoundAndForeignRenderersAreRefused) {
    ASSERT_EQ(Curl(0, Base(0) + "/DeviceDescription.xml").status, 200);
    const std::string searchCaps = "GetSearchCapabilities";

    // A blocked renderer is refused on each path it could take: the description, a SOAP action and
    // an event subscription.
    ChangeRow(0, [](CDBDevice& row) { row.DeviceAccess = false; });
    NetworkReply blocked = Curl(0, Base(0) + "/DeviceDescription.xml");
    EXPECT_EQ(blocked.status, 403);
    EXPECT_EQ(blocked.Header("server"), CDBMediaServer::GetServerText()) << "the server task's text on failures";
    EXPECT_EQ(Soap(0, 0, kDirectoryType, searchCaps, "").status, 403);
    const std::string events = Base(0) + Device(0).FindServiceByType(kDirectoryType)->GetEventSubURL();
    EXPECT_EQ(Curl(0, events,
                   {"-X", "SUBSCRIBE", "-H", "NT: upnp:event", "-H",
                    "CALLBACK: <http://" + m_Peers[0]->PeerAddress() + ":4004/>"})
                  .status,
              403);

    // Bound to the other server address: refused here.
    ChangeRow(0, [&](CDBDevice& row) {
        // Access is switched on again, so the refusals that follow can only come from the address
        // the row is bound to.
        row.DeviceAccess = true;
        row.DeviceAccessIP = m_Peers[1]->LocalAddress();
    });
    EXPECT_EQ(Curl(0, Base(0) + "/DeviceDescription.xml").status, 403);
    EXPECT_EQ(Soap(0, 0, kDirectoryType, searchCaps, "").status, 403);
    ChangeRow(0, [&](CDBDevice& row) { row.DeviceAccessIP = m_Peers[0]->LocalAddress(); });
    EXPECT_EQ(Curl(0, Base(0) + "/DeviceDescription.xml").status, 200);
    EXPECT_EQ(Soap(0, 0, kDirectoryType, searchCaps, "").status, 200);

    // From the other network, even with a Host header of the other network's own server address.
    EXPECT_EQ(Curl(0, Base(1) + "/DeviceDescription.xml").status, 500);
    // The Host header names an address of this machine with the right port, so the name is
    // acceptable, yet the answer stays 500: what counts is the network the request came from.
    EXPECT_EQ(Curl(0, Base(1) + "/DeviceDescription.xml",
                   {"-H", "Host: " + m_Peers[0]->LocalAddress() + ":" + std::to_string(kFirstPort + 1)})
                  .status,
              500);
    // Shows that device 1 does answer its own network, so the 500s above are refusals and not a
    // broken device.
    EXPECT_EQ(Curl(1, Base(1) + "/DeviceDescription.xml").status, 200);
}

// Network 1's device asked for each thing it serves: from its own network under
// its own address, under another site's name (a page whose name was rebound to the
// address), and from another network.
TEST_F(MediaServerNetworkTest, AnotherNetworkOrAnotherSitesNameGetsNothing) {
    // A complete and valid request, so that a status other than 200 comes from who asks or under
    // which name, not from the arguments.
    const std::string browse =
        "<ObjectID>0</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
        "<StartingIndex>0</StartingIndex><RequestedCount>10</RequestedCount><SortCriteria></SortCriteria>";
    const upnp::Service& directory = *Device(1).FindServiceByType(kDirectoryType);
    const std::string port = ":" + std::to_string(kFirstPort + 1);
    // Returns a function that is called later from the table, so the path is captured by value;
    // the parameter itself is gone by then.
    const auto get = [&](const std::string& path) {
        return [&, path](int from, const std::string& host) {
            return Curl(from, Base(1) + path, {"-H", "Host: " + host});
        };
    };
    const auto event = [&](const std::string& method, const std::vector<std::string>& fields) {
        return [&, method, fields](int from, const std::string& host) {
            std::vector<std::string> extra{"-X", method, "-H", "Host: " + host};
            for (std::string field : fields) {
                // The callback must lie at the address of the peer that asks, which is known only
                // when the request is made. The field is a copy, so the next call finds the
                // placeholder again; 6 is the length of "@PEER@".
                for (size_t at; (at = field.find("@PEER@")) != std::string::npos;)
                    field.replace(at, 6, m_Peers[from]->PeerAddress());
                extra.insert(extra.end(), {"-H", field});
            }
            return Curl(from, Base(1) + directory.GetEventSubURL(), extra);
        };
    };
    // Here own is the status for the device's own network under its own address. It is not 200
    // throughout: media is asked for with an id that names nothing (404), and UNSUBSCRIBE with an
    // unknown SID (412). The icon is the one entry that another network gets as well.
    struct Case {
        const char* what;
        std::function<NetworkReply(int, const std::string&)> ask;
        int own;
        int elsewhere;  // from the other network
    } cases[] = {
        {"description", get("/DeviceDescription.xml"), 200, 500},
        {"SCPD", get(directory.GetSCPDURL()), 200, 500},
        {"icon", get("/icon/48x48.png"), 200, 200},
        {"Browse",
         [&](int from, const std::string& host) {
             return Soap(from, 1, kDirectoryType, "Browse", browse, {"Host: " + host});
         },
         200, 500},
        // A body no browser asks a preflight for.
        {"Browse as plain text",
         [&](int from, const std::string& host) {
             return Soap(from, 1, kDirectoryType, "Browse", browse, {"Host: " + host, "Content-Type: text/plain"});
         },
         200, 500},
        {"media", get("/0I999I10"), 404, 500},
        {"web page", get("/html/0"), 200, 500},
        {"web picture", get("/html/img/logo.png"), 200, 500},
        {"SUBSCRIBE", event("SUBSCRIBE", {"NT: upnp:event", "CALLBACK: <http://@PEER@:4004/>", "TIMEOUT: Second-60"}),
         200, 500},
        {"UNSUBSCRIBE", event("UNSUBSCRIBE", {"SID: uuid:none"}), 412, 500},
    };
    for (const Case& c : cases) {
        const NetworkReply own = c.ask(1, m_Peers[1]->LocalAddress() + port);
        EXPECT_EQ(own.status, c.own) << c.what << "\n" << own.body.substr(0, 300);
        // The name is judged before the request itself: the media id that gives 404 and the SID
        // that gives 412 under the right address both give 403 here, and so does the icon.
        EXPECT_EQ(c.ask(1, "rebound.example" + port).status, 403) << c.what << " under another name";
        EXPECT_EQ(c.ask(0, m_Peers[1]->LocalAddress() + port).status, c.elsewhere) << c.what << " from another network";
    }
    // SUBSCRIBE was sent three times: under the own address, under the foreign name and from the
    // other network. Only the first may be left, and the UNSUBSCRIBE with the unknown SID must not
    // have removed it.
    EXPECT_EQ(Device(1).GetSubscriberCount(&directory), 1) << "the refused SUBSCRIBEs left no subscription";

    // The machine's addresses (with the request's port or none) and the names the
    // user set pass; another port, another machine's address or name do not.
    std::ofstream(m_Data.Path() + "TesmarinMedia.conf") << "WebHostNames=media.home, tv.home\n";
    // The server is already running when the names are written, so it has to take them up without
    // a restart. Requests go to port 53181, which is why the same address with 53180 is refused.
    // "TV.home" passes for the setting "tv.home", so case does not matter.
    const struct {
        std::string host;
        int status;
    } hosts[] = {{"rebound.example" + port, 403},
                 {m_Peers[1]->LocalAddress() + port, 200},
                 {m_Peers[1]->LocalAddress(), 200},
                 {m_Peers[0]->LocalAddress() + port, 200},
                 {m_Peers[1]->LocalAddress() + ":" + std::to_string(kFirstPort), 403},
                 {m_Peers[1]->PeerAddress() + port, 403},
                 {"TV.home" + port, 200},
                 {"media.home", 200}};
    for (const auto& [host, status] : hosts) {
        const NetworkReply page = Curl(1, Base(1) + "/html/0", {"-H", "Host: " + host});
        EXPECT_EQ(page.status, status) << host;
        if (status == 200) {
            // Links in the page are built from the host of the request, with its port and
            // spelling, so the browser stays on the name it came by.
            EXPECT_NE(page.body.find("http://" + host), std::string::npos) << host;
        }
        // The control URL follows the same rule as the web page, so a name refused for one is
        // refused for the other.
        EXPECT_EQ(Soap(1, 1, kDirectoryType, "Browse", browse, {"Host: " + host}).status, status) << host;
    }
}

TEST_F(MediaServerNetworkTest, StandardActionsAnswerFromTheirStateVariables) {
    NetworkReply search = Soap(0, 0, kDirectoryType, "GetSearchCapabilities", "");
    EXPECT_EQ(search.status, 200) << search.body;
    EXPECT_EQ(search.Value("SearchCaps"), kSearchCapabilities);
    EXPECT_EQ(Soap(0, 0, kDirectoryType, "GetSortCapabilities", "").Value("SortCaps"), kSortCapabilities);
    // No container has changed since the start, so the counter still stands at 0; the subscriber
    // test below shows it counting up.
    EXPECT_EQ(Soap(0, 0, kDirectoryType, "GetSystemUpdateID", "").Value("Id"), "0");

    NetworkReply protocols = Soap(0, 0, kConnectionsType, "GetProtocolInfo", "");
    EXPECT_EQ(protocols.Value("Source"), GetSourceProtocolInfo());
    EXPECT_EQ(protocols.Value("Sink"), "");
    EXPECT_EQ(Soap(0, 0, kConnectionsType, "GetCurrentConnectionIDs", "").Value("ConnectionIDs"), "0");
    NetworkReply info = Soap(0, 0, kConnectionsType, "GetCurrentConnectionInfo", "<ConnectionID>0</ConnectionID>");
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.Value("Direction"), "Output");
    EXPECT_EQ(info.Value("Status"), "OK");
    EXPECT_EQ(info.Value("RcsID"), "-1");
    // Connection 0 is the only one listed above, so any other number, here 3, is answered with the
    // error for an invalid connection reference.
    EXPECT_EQ(
        Soap(0, 0, kConnectionsType, "GetCurrentConnectionInfo", "<ConnectionID>3</ConnectionID>").Value("errorCode"),
        "706");

    // The registrar answers also when the renderer's description does not list it.
    EXPECT_EQ(Soap(0, 0, kRegistrarType, "IsAuthorized", "<DeviceID></DeviceID>").Value("Result"), "1");
    EXPECT_EQ(Soap(0, 0, kRegistrarType, "IsValidated", "<DeviceID>any</DeviceID>").Value("Result"), "1");
    NetworkReply registered =
        Soap(0, 0, kRegistrarType, "RegisterDevice", "<RegistrationReqMsg>AAEC</RegistrationReqMsg>");
    EXPECT_EQ(registered.status, 200);
    EXPECT_EQ(registered.Value("RegistrationRespMsg"), "");
}

TEST_F(MediaServerNetworkTest, FaultsOfActionsAndRequests) {
    const std::string browse =
        "<ObjectID>0</ObjectID><BrowseFlag>%s</BrowseFlag><Filter>*</Filter>"
        "<StartingIndex>%s</StartingIndex><RequestedCount>10</RequestedCount>"
        "<SortCriteria></SortCriteria>";
    auto Browse = [&](const std::string& flag, const std::string& index) {
        // Works on a copy and fills the placeholders from left to right: once the flag has
        // replaced the first "%s", the next search finds the one for the index.
        std::string arguments = browse;
        arguments.replace(arguments.find("%s"), 2, flag);
        arguments.replace(arguments.find("%s"), 2, index);
        return Soap(0, 0, kDirectoryType, "Browse", arguments);
    };
    struct Case {
        const char* name;
        NetworkReply reply;
        int status;
        const char* code;
    };
    // The requests are sent while this table is built, in the order written; the loop below only
    // examines the stored replies. 4294967296 is one more than a ui4 can hold. Cut to 32 bits it
    // would become 0, a valid index, so the 402 shows that the range is checked before the value
    // is narrowed.
    const Case cases[] = {
        {"undeclared action", Soap(0, 0, kDirectoryType, "X_Unknown", ""), 500, "401"},
        {"missing argument", Soap(0, 0, kDirectoryType, "X_SetBookmark", "<ObjectID>0</ObjectID>"), 500, "402"},
        {"bad BrowseFlag", Browse("BrowseAll", "0"), 500, "402"},
        {"index no ui4", Browse("BrowseDirectChildren", "-1"), 500, "402"},
        {"index past 32 bits", Browse("BrowseMetadata", "4294967296"), 500, "402"},
        {"unknown object id",
         Soap(0, 0, kDirectoryType, "Browse",
              "<ObjectID>no-such-id</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag><Filter>*</Filter>"
              "<StartingIndex>0</StartingIndex><RequestedCount>10</RequestedCount><SortCriteria></SortCriteria>"),
         500, "701"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.name << "\n" << c.reply.body;
        EXPECT_EQ(c.reply.Value("errorCode"), c.code) << c.name;
        // A fault must carry the same standard headers as a success.
        EXPECT_TRUE(c.reply.HasHeader("date")) << c.name;
        EXPECT_TRUE(c.reply.HasHeader("ext")) << c.name;
    }
    NetworkReply options = Curl(0, Base(0) + "/DeviceDescription.xml", {"-X", "OPTIONS"});
    EXPECT_EQ(options.status, 500);
    EXPECT_EQ(options.Header("server"), CDBMediaServer::GetServerText());
    NetworkReply missing = Curl(0, Base(0) + "/nothing/here");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.Header("server"), CDBMediaServer::GetServerText());
    EXPECT_TRUE(missing.HasHeader("date"));
    EXPECT_TRUE(missing.HasHeader("ext"));
    NetworkReply scpd = Curl(0, Base(0) + Device(0).FindServiceByType(kDirectoryType)->GetSCPDURL());
    EXPECT_EQ(scpd.status, 200);
    EXPECT_EQ(scpd.body, kContentDirectoryScpd);
}

TEST_F(MediaServerNetworkTest, ARenderersOwnServerTextOnSuccessfulAnswersOnly) {
    ASSERT_EQ(Curl(0, Base(0) + "/DeviceDescription.xml").status, 200);
    // This definition brings a server text of its own. The checks below sort the answers by who
    // made them: the handlers that know the renderer use its text, while failures and icons carry
    // the general one.
    ChangeRow(0, [](CDBDevice& row) { row.DeviceDefinition = "own"; });
    EXPECT_EQ(Curl(0, Base(0) + "/DeviceDescription.xml").Header("server"), "Own Server/1.0");
    EXPECT_EQ(Soap(0, 0, kDirectoryType, "GetSystemUpdateID", "").Header("server"), "Own Server/1.0");
    // The resource handler's own 404 for an id that names nothing is an answer it made...
    EXPECT_EQ(Curl(0, Base(0) + "/nothing").Header("server"), "Own Server/1.0");
    // ...and so is a web page; a request it fails (a page of a text that is no object id) is not.
    EXPECT_EQ(Curl(0, Base(0) + "/html/0").Header("server"), "Own Server/1.0");
    EXPECT_EQ(Curl(0, Base(0) + "/html/nothing").Header("server"), CDBMediaServer::GetServerText());
    EXPECT_EQ(Curl(0, Base(0) + "/icon/48x48.png").Header("server"), CDBMediaServer::GetServerText());
}

TEST_F(MediaServerNetworkTest, ManufacturerExtensions) {
    CDB* db = CDB::GetDB(true);
    const long long video = db->GetFolderIDBySubtype(1);
    const long long music = db->GetFolderIDBySubtype(3);
    const long long photo = db->GetFolderIDBySubtype(2);
    // A real folder is needed here, because the test later deletes it and expects a different id
    // in its place.
    ASSERT_GT(music, 1);
    // Builds the complete expected document, since the text is compared character by character:
    // the blank inside schemaLocation and the order video, music, photo all count.
    auto Features = [&](const std::string& videoID, const std::string& musicID, const std::string& photoID) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Features xmlns=\"urn:schemas-upnp-org:av:avs\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\" "
               "urn:schemas-upnp-org:av:avs http://www.upnp.org/schemas/av/avs.xsd\"><Feature "
               "name=\"samsung.com_BASICVIEW\" version=\"1\"><container id=\"" +
               videoID + "\" type=\"object.item.videoItem\"/><container id=\"" + musicID +
               "\" type=\"object.item.audioItem\"/><container id=\"" + photoID +
               "\" type=\"object.item.imageItem\"/></Feature></Features>";
    };
    // The object id of a root folder as the server is expected to write it: folder 12 becomes
    // "0I12I30".
    auto Root = [](long long id) { return "0I" + std::to_string(id) + "I30"; };
    NetworkReply features = Soap(0, 0, kDirectoryType, "X_GetFeatureList", "");
    EXPECT_EQ(features.status, 200);
    EXPECT_EQ(features.Value("FeatureList"), Features(Root(video), Root(music), Root(photo)));
    ASSERT_EQ(CDBFuncs::SQLExecute(db->GetConnection(), "DELETE FROM Folders WHERE Subtype=3"), SQLITE_DONE);
    // With its folder gone, music falls back to "0", the id of the top of the tree, while the
    // entry itself stays and the other two do not change.
    EXPECT_EQ(Soap(0, 0, kDirectoryType, "X_GetFeatureList", "").Value("FeatureList"),
              Features(Root(video), "0", Root(photo)));

    // The 77 in the object id is the file that the queries below look up in AuxFileData.
    auto Bookmark = [&](const std::string& position) {
        return Soap(0, 0, kDirectoryType, "X_SetBookmark",
                    "<ObjectID>0I5I30I77I11</ObjectID><PosSecond>" + position +
                        "</PosSecond><CategoryType>video</CategoryType><RID>r1</RID>");
    };
    NetworkReply first = Bookmark("12");
    EXPECT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.Value("Result"), "");
    EXPECT_EQ(Bookmark("95").status, 200);
    // The second bookmark replaces the first: still one row for the file, now holding 95 instead
    // of 12.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM AuxFileData WHERE FileID=77"), 1);
    EXPECT_EQ(Count("SELECT CAST(DataB AS INTEGER) FROM AuxFileData WHERE FileID=77"), 95);

    // Refused to a renderer whose definition turns them off, and to a request no
    // renderer record was found for.
    const std::pair<const char*, std::function<void()>> refusals[] = {
        {"switched off", [&] { ChangeRow(0, [](CDBDevice& row) { row.DisableManufacturerExtensions = true; }); }},
        {"no record",
         [&] {
             // The extensions are switched on again first, so that this refusal comes from the
             // missing record alone and not from the case before.
             ChangeRow(0, [](CDBDevice& row) { row.DisableManufacturerExtensions = false; });
             m_Host->SetRecognition(false);
         }},
    };
    for (const auto& [name, refuse] : refusals) {
        SCOPED_TRACE(name);
        // The table holds functions and not results, so each change takes effect only here, one
        // after the other.
        refuse();
        NetworkReply refusedList = Soap(0, 0, kDirectoryType, "X_GetFeatureList", "");
        EXPECT_EQ(refusedList.status, 500);
        EXPECT_EQ(refusedList.Value("errorCode"), "401");
        EXPECT_EQ(refusedList.Value("errorDescription"), "No Such Action.");
        NetworkReply refusedMark = Bookmark("200");
        // Unlike the feature list, a refused bookmark is answered with status 200 and carries the
        // error only in its body, so the status alone does not show the refusal.
        EXPECT_EQ(refusedMark.status, 200);
        EXPECT_EQ(refusedMark.Value("errorCode"), "401");
        // The position 200 must not have been stored: the 95 from before the refusals is still
        // there.
        EXPECT_EQ(Count("SELECT CAST(DataB AS INTEGER) FROM AuxFileData WHERE FileID=77"), 95);
        EXPECT_EQ(Soap(0, 0, kDirectoryType, "GetSortCapabilities", "").status, 200);
    }
}

TEST_F(MediaServerNetworkTest, LibraryChangesReachSubscribersAsContainerUpdateIds) {
    // The event dumper subscribes like a real control point, and its output is what the test waits
    // for. The limits of 60 s are for slow machines; a wait ends as soon as the text appears.
    PeerProcess dumper(m_Peers[0]->Exec({"gupnp-event-dumper"}));
    ASSERT_TRUE(dumper.WaitForOutput("ContentDirectory|SystemUpdateID|0", 60000)) << dumper.Output();
    // Past the moderation window of the values set at start.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    CDB* db = CDB::GetDB(true);
    CDBHelper* helper = CDBHelper::GetDB(true);
    const std::string video = "0I" + std::to_string(db->GetFolderIDBySubtype(1)) + "I30";
    const std::string music = "0I" + std::to_string(db->GetFolderIDBySubtype(3)) + "I30";
    const std::string photo = "0I" + std::to_string(db->GetFolderIDBySubtype(2)) + "I30";
    // The changed folder is recorded before the signal is given, because the signal only says that
    // something changed and the ids are read from the record.
    helper->AddUpdateID(db->GetFolderIDBySubtype(1));
    m_Host->TriggerMutex(CMediaServerHost::kSignalContainersServer);
    ASSERT_TRUE(dumper.WaitForOutput("ContainerUpdateIDs|" + video + ",1", 60000)) << dumper.Output();
    ASSERT_TRUE(dumper.WaitForOutput("SystemUpdateID|1", 60000)) << dumper.Output();

    // Three containers changed inside the 2 s window that event opened go out
    // together in the next event, each with its update id; SystemUpdateID sends its
    // latest value only. Changed one after the other, with no pause between: the
    // window is the program's, and a loaded machine may take much of it to show the
    // first event.
    const std::pair<int, uint32_t> changes[] = {{3, CMediaServerHost::kSignalContainersDesktop},
                                                {2, CMediaServerHost::kSignalContainersServer},
                                                {1, CMediaServerHost::kSignalContainersServer}};
    for (const auto& [subtype, signal] : changes) {
        helper->AddUpdateID(db->GetFolderIDBySubtype(subtype));
        m_Host->TriggerMutex(signal);
    }
    ASSERT_TRUE(dumper.WaitForOutput("SystemUpdateID|4", 60000)) << dumper.Output();
    // The order follows the update ids: music was changed first and gets 2, then photo 3 and video
    // 4. Video had 1 in the event before and appears once, with its new id.
    ASSERT_TRUE(dumper.WaitForOutput("ContainerUpdateIDs|" + music + ",2," + photo + ",3," + video + ",4", 60000))
        << dumper.Output();
    // Copied after both waits, so the search for the skipped values 2 and 3 covers everything up
    // to the last event.
    const std::string output = dumper.Output();
    EXPECT_EQ(output.find("SystemUpdateID|2"), std::string::npos) << output;
    EXPECT_EQ(output.find("SystemUpdateID|3"), std::string::npos) << output;
    std::vector<long long> left;
    // What has been sent to subscribers is taken off the list, so the same changes are not
    // announced again.
    helper->GetUpdateIDs(left);
    EXPECT_TRUE(left.empty());
}

TEST_F(MediaServerNetworkTest, IconsAtTheirSizes) {
    const std::string description = Curl(0, Base(0) + "/DeviceDescription.xml").body;
    for (const char* size : {"120x120", "48x48"}) {
        for (const char* kind : {"png", "jpg"}) {
            const std::string path = std::string("/icon/") + size + "." + kind;
            SCOPED_TRACE(path);
            EXPECT_NE(description.find("<url>" + path + "</url>"), std::string::npos);
            const std::string file = m_Data.Path() + "icon." + kind;
            // Saved straight to a file rather than through Curl(), since a picture has to be
            // examined as a file. curl also exits with 0 when the server answers with an HTTP
            // error, so it is identify that proves a picture of the stated format and size came
            // back, for example "PNG 48x48".
            ProcessResult fetched = RunProcess(
                m_Peers[0]->Exec({"curl", "-s", "-S", "--max-time", "10", "-o", file, Base(0) + path}), 15000);
            ASSERT_EQ(fetched.exitCode, 0) << fetched.output;
            ProcessResult identify = RunProcess({"identify", "-format", "%m %wx%h", file}, 15000);
            EXPECT_EQ(identify.output, std::string(kind[0] == 'p' ? "PNG " : "JPEG ") + size);
        }
    }
}

TEST_F(MediaServerWithoutIconsTest, NoIconsWithoutTheirFiles) {
    NetworkReply description = Curl(0, Base(0) + "/DeviceDescription.xml");
    EXPECT_EQ(description.status, 200);
    // The whole list is left out of the description, so a renderer is not pointed to pictures that
    // would give 404.
    EXPECT_EQ(description.body.find("iconList"), std::string::npos);
    EXPECT_EQ(Curl(0, Base(0) + "/icon/48x48.png").status, 404);
}

TEST_F(MediaServerNetworkTest, AResumeSaysByebyeThenAliveOnce) {
    const PeerNamespace& peer = *m_Peers[0];
    // The listener must be running before the resume, because multicast announcements are not
    // repeated for someone who joins late.
    PeerProcess listener(peer.Exec(
        {"/usr/bin/python3", SourceDir() + "/tests/mediaserver/ssdp_probe.py", "listen", peer.PeerAddress(), "60"}));
    ASSERT_TRUE(listener.WaitForOutput("listening", 60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Device(0).SetResendTimes(200, 2000);
    // Announcements of the device's own start may still arrive: only what follows the resume counts.
    const double resumed = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    Device(0).ResendServerAdvertisment();
    Device(0).ResendServerAdvertisment();  // replaces the first
    // A device announces itself under several names in each round. Counting only the root device
    // line gives one entry for each round.
    const std::string uuid = "USN: uuid:" + Device(0).GetUUID() + "::upnp:rootdevice";
    // The resume's messages in the order they came: waited for until the repeat
    // after the first announcement is in, however slowly the machine gets there.
    const auto kindsSinceResume = [&] {
        // Reads the listener's whole output afresh on each call. A message still being written has
        // no closing dashes yet and is left for the next call.
        std::vector<std::string> kinds;
        std::istringstream messages(listener.Output());
        std::string block, line;
        while (std::getline(messages, line)) {
            // This line is no message. Left in, it would stand at the start of the first block,
            // and the time there would be read as 0.
            if (line == "listening") continue;
            if (line != "----") {
                block += line + "\n";
                continue;
            }
            // Each message starts with the listener's clock: "<seconds> from <address>".
            if (block.find(uuid) != std::string::npos && std::strtod(block.c_str(), nullptr) >= resumed)
                kinds.push_back(block.find("ssdp:byebye") != std::string::npos ? "byebye" : "alive");
            block.clear();
        }
        return kinds;
    };
    std::vector<std::string> kinds;
    // The result of the wait is not looked at: kinds keeps what the last try found, and the
    // comparison below reports a list that is too short.
    WaitUntil([&] { return (kinds = kindsSinceResume()).size() >= 3; }, 60000);
    // A second schedule (the first resume's kept) would say byebye and alive twice before the repeat.
    kinds.resize(std::min<size_t>(kinds.size(), 3));
    EXPECT_EQ(kinds, (std::vector<std::string>{"byebye", "alive", "alive"})) << listener.Output();
}

}  // namespace
}  // namespace tsm::test
