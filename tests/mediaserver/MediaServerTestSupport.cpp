/*
 * Puts a media server and its databases on one side of a private network and lets curl, run in a
 * peer namespace, act as the renderer on the other. Device definitions are written to a file, read
 * by the test host, and looked up by the server through that host when a request comes in.
 * PeerServerTest holds the shared state: OpenLibrary must come first, since StartServer needs the
 * peer's local address, and teardown runs in the opposite direction. The recognised renderer lives
 * on as a row in the configuration database, which ChangeRow and UseRenderer edit between
 * requests.
 */
#include "MediaServerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/MediaServerDevices.h"
#include "support/LibraryFolder.h"
#include "support/SourceDir.h"

namespace tsm::test {

namespace {

// Device 0 has no Identity and so no User-Agent word of its own. Some of the others differ in a
// single attribute on purpose: xbox360 and xbox360noxms share type and description and differ in
// xms, while sony lacks a description and dlink lacks a type.
const char* const kDevices = R"(<TSM><Version>1</Version><Transcoders/><MimeTypes/><FileExtensions/><Formats/><Devices>
  <Device ID="0"><Description manufacturer="Generic" model="renderer"/></Device>
  <Device ID="samsung"><Description manufacturer="Samsung" model="TV"><Identity useragent="samsungua"/><Advanced type="samsung" description="samsung"/></Description></Device>
  <Device ID="samsungnodcm"><Description manufacturer="Samsung" model="Old TV"><Identity useragent="nodcmua"/><Advanced type="samsung" description="samsungnodcm"/></Description></Device>
  <Device ID="xbox360"><Description manufacturer="Microsoft" model="Xbox 360"><Identity useragent="xboxua"/><Advanced type="microsoft" description="xbox360"/></Description></Device>
  <Device ID="xbox360noxms"><Description manufacturer="Microsoft" model="Xbox 360 without registrar"><Identity useragent="noxmsua"/><Advanced type="microsoft" description="xbox360" xms="0"/></Description></Device>
  <Device ID="ps3"><Description manufacturer="Sony" model="PlayStation 3"><Identity useragent="ps3ua"/><Advanced type="sony" description="ps3"/></Description></Device>
  <Device ID="sony"><Description manufacturer="Sony" model="TV"><Identity useragent="sonyua"/><Advanced type="sony"/></Description></Device>
  <Device ID="dlink"><Description manufacturer="D-Link" model="DSM"><Identity useragent="dlinkua"/><Advanced description="dlink"/></Description></Device>
  <Device ID="own"><Description manufacturer="Own" model="Server text"><Identity useragent="ownua" tsm="Own Server/1.0"/></Description></Device>
</Devices></TSM>)";

}  // namespace

// The folder is joined to the name as it stands, so it must end with a separator. The stream is a
// temporary, which closes the file at the end of its statement, before the path is returned.
std::string WriteTestDevices(const std::string& folder) {
    const std::string path = folder + "test-devices.tsmx";
    std::ofstream(path) << kDevices;
    return path;
}

// Works on the XML as text, so agent and advanced go in unescaped: agent must be valid inside an
// attribute, and advanced is a run of whole attributes such as type="lg". A shipped file without
// the generic device makes substr throw std::out_of_range.
std::string WriteRendererDevices(const std::string& folder, const std::string& fileName,
                                 const std::vector<std::pair<std::string, std::string>>& renderers) {
    std::ifstream in(SourceDir() + "/data/TesmarinDevices.tsmx", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t start = text.find("<Device ID=\"0\">");
    // The 9 is the length of the closing tag, so the copied block includes it.
    const size_t end = text.find("</Device>", start) + 9;
    const std::string generic = text.substr(start, end - start);
    std::string added;
    for (const auto& [agent, advanced] : renderers) {
        std::string device = generic;
        // Replaces the 6 characters of ID="0", so the word lgua gives ID="test-lgua". UseRenderer
        // builds the same "test-" name, and the two must stay in step.
        device.replace(device.find("ID=\"0\""), 6, "ID=\"test-" + agent + "\"");
        // The new elements go right behind the closing Details tag, whose length is the 10 added
        // here. For lgua that is an Identity with useragent="lgua", followed by an Advanced with
        // the given attributes.
        const size_t details = device.find("</Details>") + 10;
        device.insert(details, "<Identity useragent=\"" + agent + "\"/><Advanced " + advanced + "/>");
        added += device;
    }
    // Added in one piece ahead of the closing tag, so the shipped definitions keep their place and
    // the test ones follow in the order given.
    text.insert(text.find("</Devices>"), added);
    const std::string path = folder + fileName;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

CDB* OpenTestDatabases(const std::string& folder) {
    // The folder is set before the first database is asked for. The configuration database is the
    // first opened here and the last given back in ReleaseTestDatabases.
    UseLibraryFolder(folder);
    CDBConfig::GetDB(true, true);
    CDB* db = CDB::GetDB(true);
    // A fatal assertion can't be used in a function that returns a value, so a failed open is
    // recorded and the pointer still returned. OpenLibrary therefore checks the connection again
    // with ASSERT_NE.
    EXPECT_NE(db->GetConnection(), nullptr);
    CDBHelper::GetDB(true);
    return db;
}

void ReleaseTestDatabases() {
    CDB::ReleaseDB(true);
    CDBHelper::ReleaseDB(true);
    CDBConfig::ReleaseDB(true);
}

// Besides the two icons, copies each picture the delegate lists. Existing copies are overwritten,
// so a folder can be filled twice; a picture missing from the source tree makes copy_file throw.
void CopyIconFiles(const std::string& folder) {
    std::vector<std::string> names{"Tesmarin-120x120.tsmi", "Tesmarin-48x48.tsmi"};
    for (const std::string& picture : CDBMediaServerDelegate::GetWebPictureFiles()) names.push_back(picture);
    for (const std::string& name : names) {
        std::filesystem::copy_file(SourceDir() + "/data/" + name, folder + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

TestServerHost::TestServerHost(const std::string& devicesPath)
    : m_Devices(std::make_unique<CDevices>(true, devicesPath)) {
    // Not fatal, as gtest's fatal assertions don't work in constructors: the test is marked failed
    // but the host exists.
    EXPECT_TRUE(m_Devices->IsLoaded());
}

TestServerHost::~TestServerHost() = default;

// Counts the signal whether or not a watcher is set, so TriggerCount works without one. An index
// beyond the array is not counted but is still passed on.
void TestServerHost::TriggerMutex(uint32_t index) {
    if (index < m_Triggers.size()) ++m_Triggers[index];
    // The pointer serves as a switch here: the call names the class and does not go through
    // m_Watch.
    if (m_Watch) CThreadWatchMutex::TriggerMutex(static_cast<int>(index));
}

SoapAnswer PostDirectoryAction(PeerNamespace& peer, const std::string& url, const std::string& action,
                               const std::string& arguments, const std::string& agent, bool local) {
    // The arguments are pasted in as XML, so the caller writes the argument elements and escapes
    // their text. The action name must be the same here and in the SOAPACTION header below.
    const std::string envelope =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
        action + " xmlns:u=\"" + std::string(kDirectoryType) + "\">" + arguments + "</u:" + action +
        "></s:Body></s:Envelope>";
    const std::vector<std::string> curl{"curl",
                                        "-s",
                                        "-S",
                                        "--max-time",
                                        "20",
                                        "-w",
                                        "\n%{http_code}",
                                        "-A",
                                        agent,
                                        "-H",
                                        "Content-Type: text/xml; charset=\"utf-8\"",
                                        "-H",
                                        "SOAPACTION: \"" + std::string(kDirectoryType) + "#" + action + "\"",
                                        "--data-binary",
                                        envelope,
                                        url};
    ProcessResult run = RunProcess(local ? curl : peer.Exec(curl), 30000);
    SoapAnswer answer;
    // curl's -w text puts a line break and the status behind the body. The body may hold line
    // breaks itself, so the last one is the divider: "<a/>", a break and "200" give body "<a/>"
    // and status 200. Output without a break gives an empty body and status 0.
    const size_t split = run.output.rfind('\n');
    answer.body = run.output.substr(0, split == std::string::npos ? 0 : split);
    answer.status = split == std::string::npos ? 0 : std::atoi(run.output.c_str() + split + 1);
    return answer;
}

std::string SoapValue(const std::string& body, const char* local, bool* found) {
    pugi::xml_document doc;
    pugi::xml_node node;
    // Text that doesn't parse leaves the node null, which ends as an empty string with found set
    // to false.
    if (doc.load_string(body.c_str())) {
        node = doc.find_node([&](pugi::xml_node candidate) {
            const std::string name = candidate.name();
            // Matches the bare name or a name ending in a colon plus the local name. For
            // "u:Result" and "Result" the sizes are 8 and 6, so ":Result" is compared from
            // position 1; "MyResult" fails on the colon. The size check keeps the subtraction from
            // wrapping.
            return name == local ||
                   (name.size() > std::strlen(local) && name.compare(name.size() - std::strlen(local) - 1,
                                                                     std::string::npos, std::string(":") + local) == 0);
        });
    }
    if (found) *found = static_cast<bool>(node);
    // An empty element gives the same empty string as a missing one, so a caller who must tell
    // them apart passes found.
    return node ? node.child_value() : "";
}

// Defined here because the header merely declares CMediaServerDevices, and its unique_ptr needs
// the full type wherever the fixture is built or destroyed.
PeerServerTest::PeerServerTest() = default;
PeerServerTest::~PeerServerTest() = default;

void PeerServerTest::OpenLibrary() { OpenLibrary(std::string(), std::string()); }

void PeerServerTest::OpenLibrary(const std::string& localAddress, const std::string& peerAddress, int prefixLength) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    // An empty local address selects the default network, and then peerAddress and prefixLength
    // are ignored.
    m_Peer = localAddress.empty() ? std::make_unique<PeerNamespace>()
                                  : std::make_unique<PeerNamespace>(localAddress, peerAddress, prefixLength);
    ASSERT_TRUE(m_Peer->Ok());
    m_DB = OpenTestDatabases(m_Data.Path());
    ASSERT_NE(m_DB->GetConnection(), nullptr);
}

void PeerServerTest::StartServer(const std::string& devicesPath, int port) {
    m_Host = std::make_unique<TestServerHost>(devicesPath);
    m_Host->GetDevices()->SetRecognitionCacheTime(0);  // rows the tests change are read again
    // The devices are built on a reference to the host, so the host must outlive them.
    m_Devices = std::make_unique<CMediaServerDevices>(*m_Host);
    ASSERT_TRUE(m_Devices->CreateDevices(m_Engine, "Tesmarin Media", port, {m_Peer->LocalAddress()}));
    ASSERT_EQ(m_Engine.Start(), kResultSuccess);
}

void StopServerAndDatabases(upnp::UpnpEngine& engine, std::unique_ptr<CMediaServerDevices>& devices,
                            std::unique_ptr<TestServerHost>& host) {
    // The engine stops before the devices created on it go away, the devices go before the host
    // they refer to, and the databases close last.
    engine.Stop();
    devices.reset();
    host.reset();
    ReleaseTestDatabases();
}

// gtest calls this also after a SetUp that failed or was skipped, when the device and host
// pointers may still be null; resetting those does nothing.
void PeerServerTest::TearDown() { StopServerAndDatabases(m_Engine, m_Devices, m_Host); }

// Needs the row to exist, so the peer must have made a request already; otherwise the test fails
// here and change isn't called. StaticDevice is set before the callback, which can therefore
// override it.
void PeerServerTest::ChangeRow(const std::function<void(CDBDevice&)>& change) {
    std::unique_ptr<CDBDevice> row;
    CDBConfig* db = CDBConfig::GetDB(true, false);
    ASSERT_TRUE(db->GetDeviceByIP(m_Peer->PeerAddress(), row));
    ASSERT_NE(row, nullptr);
    row->StaticDevice = true;
    change(*row);
    db->UpdateDevice(*row);
}

void PeerServerTest::UseRenderer(const std::string& agent) {
    std::unique_ptr<CDBDevice> row;
    // Before the first request there is no row to change, and recognition by the User-Agent
    // decides. A row that already has the wanted definition is left as it is, its StaticDevice
    // flag included.
    if (!CDBConfig::GetDB(true, false)->GetDeviceByIP(m_Peer->PeerAddress(), row) || !row) return;
    if (row->DeviceDefinition == "test-" + agent) return;
    ChangeRow([&](CDBDevice& changed) { changed.DeviceDefinition = "test-" + agent; });
}

// Usable after StartServer has succeeded, since m_Devices is null until then.
CDBMediaServer& PeerServerTest::Server() const { return *m_Devices->GetMediaServers().at(0); }

long long PeerServerTest::Add(const std::string& source, const std::string& name, long long folderID) {
    const std::string path = m_Media.Path() + name;
    // A failed copy is recorded but AddFile still runs, so callers should check the returned id
    // too, as BuildLibrary does.
    EXPECT_TRUE(CopyFile(source, path));
    int type = -1;
    long long duration = -1;
    return m_DB->AddFile(path, folderID, nullptr, nullptr, type, duration, CDBUpdateFolderSettings());
}

}  // namespace tsm::test
