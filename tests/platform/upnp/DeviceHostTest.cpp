#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

#include "../http/HttpTestSupport.h"
#include "ToyDevices.h"
#include "platform/http/HttpServer.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/SsdpAnswerBudget.h"
#include "platform/upnp/UpnpEngine.h"
#include "support/FileText.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

constexpr const char* kHostedServerUuid = "2f1d6a3e-0000-4000-8000-00000000aa01";
constexpr const char* kOtherUuid = "2f1d6a3e-0000-4000-8000-00000000aa02";
constexpr const char* kDirectoryType = "urn:schemas-upnp-org:service:ContentDirectory:1";

using tsm::test::ReadFile;

// A search for everything, as floods send it, and where it goes.
constexpr const char* kSearchAll =
    "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: ssdp:all\r\n\r\n";

sockaddr_in SsdpGroup() {
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    ::inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    return group;
}

class DeviceHostTest : public ::testing::Test {
protected:
    std::shared_ptr<ToyMediaServer> StartOn(const std::string& address, const char* uuid = kHostedServerUuid) {
        auto device = std::make_shared<ToyMediaServer>(uuid, address);
        EXPECT_EQ(m_Engine.AddDevice(device), kResultSuccess);
        if (!m_Engine.IsRunning()) {
            EXPECT_EQ(m_Engine.Start(), kResultSuccess);
        }
        if (!m_Device) m_Device = device;
        return device;
    }
    std::string Url(const std::string& path) const {
        return "http://" + m_Device->GetBindAddress() + ":" + std::to_string(m_Device->GetPort()) + path;
    }
    std::string ControlPath() const { return m_Device->ContentDirectory()->GetControlURL(); }
    // A loopback server receiving event notifications; null when it cannot start.
    static std::unique_ptr<http::HttpServer> StartCallbackServer(http::HttpRequestHandler& receiver,
                                                                 const char* address = "127.0.0.1") {
        http::HttpServerConfig config;
        config.address = address;
        auto server = std::make_unique<http::HttpServer>(config);
        server->AddHandler("/", &receiver, true);
        if (server->Start() != kResultSuccess) return nullptr;
        return server;
    }
    std::string EventPath() const { return m_Device->ContentDirectory()->GetEventSubURL(); }

    // curl POST of a SOAP body; returns "<status>\n<body>".
    std::string Soap(const std::string& action, const std::string& arguments, const std::string& body = "") {
        std::string envelope =
            body.empty() ? "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                           "<s:Body><u:" +
                               action + " xmlns:u=\"" + kDirectoryType + "\">" + arguments + "</u:" + action +
                               "></s:Body></s:Envelope>"
                         : body;
        ProcessResult curl = RunProcess({"curl", "-s", "-S", "--max-time", "10", "-w", "\n%{http_code}", "-H",
                                         "Content-Type: text/xml; charset=\"utf-8\"", "-H",
                                         "SOAPACTION: \"" + std::string(kDirectoryType) + "#" + action + "\"",
                                         "--data-binary", envelope, Url(ControlPath())},
                                        15000);
        std::size_t split = curl.output.rfind('\n');
        return curl.output.substr(split + 1) + "\n" + curl.output.substr(0, split);
    }

    upnp::UpnpEngine m_Engine;
    std::shared_ptr<ToyMediaServer> m_Device;
    TempDir m_Temp;
};

TEST_F(DeviceHostTest, FoundByGssdpDiscoverAndDescribedOverHttp) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    StartOn("127.0.0.1");
    ProcessResult discover = RunProcess(
        {"gssdp-discover", "-i", "lo", "--timeout=3", "-t", "urn:schemas-upnp-org:device:MediaServer:1"}, 15000);
    EXPECT_NE(discover.output.find(std::string("USN:      uuid:") + kHostedServerUuid +
                                   "::urn:schemas-upnp-org:device:MediaServer:1"),
              std::string::npos)
        << discover.output;
    EXPECT_NE(discover.output.find("Location: " + Url("/DeviceDescription.xml")), std::string::npos) << discover.output;

    std::string description = m_Temp.File("description.xml");
    ProcessResult curl = RunProcess({"curl", "-s", "-S", "--max-time", "10", "-D", m_Temp.File("headers"), "-o",
                                     description, Url("/DeviceDescription.xml")},
                                    15000);
    ASSERT_EQ(curl.exitCode, 0) << curl.output;
    EXPECT_EQ(RunProcess({"xmllint", "--noout", description}, 10000).exitCode, 0);
    std::string text = ReadFile(description);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root", 0), 0u) << text;
    EXPECT_NE(text.find(std::string("<UDN>uuid:") + kHostedServerUuid + "</UDN>"), std::string::npos);
    EXPECT_NE(text.find("<dlna:X_DLNADOC>DMS-1.50</dlna:X_DLNADOC>"), std::string::npos);
    EXPECT_NE(text.find("<SCPDURL>" + m_Device->ContentDirectory()->GetSCPDURL() + "</SCPDURL>"), std::string::npos);
    EXPECT_NE(text.find("<url>/icon/120x120.png</url>"), std::string::npos);
    EXPECT_NE(ReadFile(m_Temp.File("headers")).find("Server: Windows, UPnP/1.0 DLNADOC/1.50"), std::string::npos);

    ProcessResult scpd =
        RunProcess({"curl", "-s", "-S", "--max-time", "10", Url(m_Device->ContentDirectory()->GetSCPDURL())}, 15000);
    EXPECT_EQ(scpd.output, kToyContentDirectoryScpd);
    ProcessResult icon = RunProcess({"curl", "-s", "-S", "--max-time", "10", Url("/icon/48x48.png")}, 15000);
    EXPECT_EQ(icon.output, std::string("\x89PNG\r\n\x1a\nsmall", 13));
}

TEST_F(DeviceHostTest, SoapActionsAnswerAndFail) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    StartOn("127.0.0.1");
    struct Case {
        const char* name;
        std::string action, arguments, body;
        const char* expected;  // status line, then a text the body holds
        bool reachesHandler;
    };
    const Case cases[] = {
        {"browse", "Browse", "<ObjectID>0</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag>", "",
         "200\n<Result>&lt;DIDL-Lite&gt;0 &amp; more&lt;/DIDL-Lite&gt;</Result><UpdateID>0</UpdateID>", true},
        {"getter from state variable", "GetSystemUpdateID", "", "", "200\n<Id>0</Id>", true},
        {"unknown action", "Frobnicate", "", "", "500\n<errorCode>401</errorCode>", false},
        {"missing argument", "Browse", "<ObjectID>0</ObjectID>", "", "500\n<errorCode>402</errorCode>", false},
        {"handler failure", "Browse", "<ObjectID>0</ObjectID><BrowseFlag>Sideways</BrowseFlag>", "",
         "500\n<errorCode>402</errorCode>", true},
        {"success with error", "X_Refuse", "", "", "200\n<errorDescription>No Such Action.</errorDescription>", true},
        {"broken envelope", "Browse", "", "<s:Envelope><s:Body><u:Browse>", "500\n<errorCode>401</errorCode>", false},
        {"entity declaration", "Browse", "",
         "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>",
         "500\n<errorCode>401</errorCode>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int before = m_Device->actions;
        std::string reply = Soap(c.action, c.arguments, c.body);
        std::string expected = c.expected;
        std::string status = expected.substr(0, expected.find('\n'));
        EXPECT_EQ(reply.substr(0, reply.find('\n')), status) << reply;
        EXPECT_NE(reply.find(expected.substr(expected.find('\n') + 1)), std::string::npos) << reply;
        EXPECT_EQ(m_Device->actions - before, c.reachesHandler ? 1 : 0);
    }
}

// The timestamp of a gupnp-event-dumper line ("2026-01-01T12:00:00.123456+01|uuid...").
double LineSeconds(const std::string& line) {
    std::tm parts{};
    if (!strptime(line.c_str(), "%Y-%m-%dT%H:%M:%S", &parts)) return 0;
    double fraction = std::atof(line.substr(line.find('.')).c_str());
    return static_cast<double>(parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec) + fraction;
}

std::vector<std::string> LinesWith(const std::string& output, const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        std::string line = output.substr(start, end - start);
        if (line.find(text) != std::string::npos) lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

TEST_F(DeviceHostTest, EventDumperGetsInitialAndModeratedEvents) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    StartOn("127.0.0.1");
    PeerProcess dumper({"gupnp-event-dumper"});
    ASSERT_TRUE(dumper.WaitForOutput("ContentDirectory|SystemUpdateID|0", 30000)) << dumper.Output();

    // Once the moderation window of the last event (setting "0" at start) has
    // passed, a change goes out at once; the next ones wait out the 2 s window
    // and only the latest value is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    upnp::Service* directory = m_Device->ContentDirectory();
    directory->SetStateVariable("SystemUpdateID", "5");
    ASSERT_TRUE(dumper.WaitForOutput("SystemUpdateID|5", 3000)) << dumper.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    directory->SetStateVariable("SystemUpdateID", "6");
    directory->SetStateVariable("SystemUpdateID", "7");
    ASSERT_TRUE(dumper.WaitForOutput("SystemUpdateID|7", 10000)) << dumper.Output();
    std::string output = dumper.Output();
    EXPECT_EQ(output.find("SystemUpdateID|6"), std::string::npos) << output;
    auto first = LinesWith(output, "SystemUpdateID|5");
    auto last = LinesWith(output, "SystemUpdateID|7");
    ASSERT_EQ(first.size(), 1u) << output;
    ASSERT_EQ(last.size(), 1u);
    double gap = LineSeconds(last[0]) - LineSeconds(first[0]);
    EXPECT_GT(gap, 1.8) << output;
    EXPECT_LT(gap, 4.0) << output;
}

TEST_F(DeviceHostTest, SubscriptionsKeepToTheSubscribersOwnAddress) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    StartOn("127.0.0.1");
    // Our own callback receiver, to see the events arrive.
    std::mutex lock;
    std::vector<std::string> events;
    FunctionHandler receiver([&](http::HttpRequest& request, const http::HttpRequestContext&, http::HttpResponse&) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(request.GetHeaders().Get("SEQ") + " " + request.GetBody());
        return kResultSuccess;
    });
    std::unique_ptr<http::HttpServer> callbackServer = StartCallbackServer(receiver);
    ASSERT_TRUE(callbackServer);
    const std::string callback = "<http://127.0.0.1:" + std::to_string(callbackServer->GetPort()) + "/cb>";

    auto subscribe = [&](const std::string& fields) {
        return RawExchange(m_Device->GetPort(), "SUBSCRIBE " + EventPath() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                                    fields + "Connection: close\r\n\r\n");
    };
    tsm::log::Capture capture("platinum");
    struct Refusal {
        const char* name;
        std::string fields;
        const char* status;
    };
    const Refusal refusals[] = {
        {"no callback", "NT: upnp:event\r\n", "HTTP/1.1 412 "},
        {"no NT", "CALLBACK: " + callback + "\r\n", "HTTP/1.1 412 "},
        {"https callback", "CALLBACK: <https://127.0.0.1:443/cb>\r\nNT: upnp:event\r\n", "HTTP/1.1 412 "},
        {"host name", "CALLBACK: <http://localhost:80/cb>\r\nNT: upnp:event\r\n", "HTTP/1.1 412 "},
        {"unknown SID", "SID: uuid:nobody\r\nTIMEOUT: Second-300\r\n", "HTTP/1.1 412 "},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(subscribe(refusal.fields).rfind(refusal.status, 0), 0u) << refusal.name;
    }
    EXPECT_EQ(m_Device->GetSubscriberCount(m_Device->ContentDirectory()), 0);

    std::string accepted = subscribe("CALLBACK: " + callback + "\r\nNT: upnp:event\r\nTIMEOUT: Second-300\r\n");
    ASSERT_EQ(accepted.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << accepted;
    EXPECT_NE(accepted.find("TIMEOUT: Second-300\r\n"), std::string::npos);
    std::size_t at = accepted.find("SID: ");
    ASSERT_NE(at, std::string::npos);
    std::string sid = accepted.substr(at + 5, accepted.find("\r\n", at) - at - 5);

    auto waitEvents = [&](std::size_t count) {
        for (int i = 0; i < 100; ++i) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (events.size() >= count) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    ASSERT_TRUE(waitEvents(1));
    m_Device->ContentDirectory()->SetStateVariable("ContainerUpdateIDs", "12,3");
    ASSERT_TRUE(waitEvents(2));
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(events[0].rfind("0 ", 0), 0u);
        EXPECT_NE(events[0].find("<SystemUpdateID>0</SystemUpdateID>"), std::string::npos);
        EXPECT_EQ(events[1].rfind("1 ", 0), 0u);
        EXPECT_NE(events[1].find("<ContainerUpdateIDs>12,3</ContainerUpdateIDs>"), std::string::npos);
    }

    EXPECT_EQ(subscribe("SID: " + sid + "\r\nCALLBACK: " + callback + "\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
    EXPECT_EQ(subscribe("SID: " + sid + "\r\nTIMEOUT: Second-60\r\n").rfind("HTTP/1.1 200 ", 0), 0u);
    std::string unsubscribe =
        "UNSUBSCRIBE " + EventPath() + " HTTP/1.1\r\nSID: " + sid + "\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(RawExchange(m_Device->GetPort(), unsubscribe).rfind("HTTP/1.1 200 ", 0), 0u);
    EXPECT_EQ(RawExchange(m_Device->GetPort(), unsubscribe).rfind("HTTP/1.1 412 ", 0), 0u);
    EXPECT_EQ(m_Device->GetSubscriberCount(m_Device->ContentDirectory()), 0);

    // The events go to the subscriber itself: never to a neighbour on its own
    // network (127.0.0.0/8 here), nor to a host of another network.
    std::atomic<int> atOtherHost{0};
    FunctionHandler otherHost([&](http::HttpRequest&, const http::HttpRequestContext&, http::HttpResponse&) {
        ++atOtherHost;
        return kResultSuccess;
    });
    std::unique_ptr<http::HttpServer> otherServer = StartCallbackServer(otherHost, "127.0.0.2");
    ASSERT_TRUE(otherServer);
    struct Target {
        const char* host;
        bool accepted;
    };
    const Target targets[] = {{"127.0.0.2", false}, {"10.20.30.40", false}};
    for (const Target& target : targets) {
        const std::string url =
            "http://" + std::string(target.host) + ":" + std::to_string(otherServer->GetPort()) + "/cb";
        const std::string answer = subscribe("CALLBACK: <" + url + ">\r\nNT: upnp:event\r\n");
        EXPECT_EQ(answer.rfind(target.accepted ? "HTTP/1.1 200 " : "HTTP/1.1 412 ", 0), 0u) << target.host;
        EXPECT_EQ(capture.Count(tsm::log::WARNING, "Refused event callback " + url), target.accepted ? 0 : 1)
            << target.host;
    }
    // One of them with the subscriber's own callback: that one alone gets the events.
    const std::string both = subscribe("CALLBACK: <http://127.0.0.2:" + std::to_string(otherServer->GetPort()) +
                                       "/cb>" + callback + "\r\nNT: upnp:event\r\n");
    EXPECT_EQ(both.rfind("HTTP/1.1 200 ", 0), 0u) << both;
    EXPECT_TRUE(waitEvents(3));
    EXPECT_EQ(m_Device->GetSubscriberCount(m_Device->ContentDirectory()), 1);
    EXPECT_EQ(atOtherHost, 0);
}

// Every request must name the device's own address in its Host field, with its
// port or none (a page of another site rebound to the address names that site);
// a request without the field (HTTP/1.0) comes from no such page. A field that
// is empty or given twice, or a target naming another host, is malformed (400).
TEST_F(DeviceHostTest, EveryRequestNamesTheDevicesOwnAddressAsItsHost) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    StartOn("127.0.0.1");
    const std::string port = std::to_string(m_Device->GetPort());
    struct Case {
        std::string authority;  // before the path: an absolute-form target
        std::string head;       // the request line's version and the Host fields
        const char* status;
    };
    const Case cases[] = {
        {"", "HTTP/1.1\r\nHost: 127.0.0.1:" + port, "200"},
        {"", "HTTP/1.1\r\nHost: 127.0.0.1", "200"},
        {"", "HTTP/1.0", "200"},
        {"", "HTTP/1.1\r\nHost: rebound.example:" + port, "403"},
        {"", "HTTP/1.1\r\nHost: rebound.example", "403"},
        {"", "HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_Device->GetPort() + 1), "403"},
        {"", "HTTP/1.1\r\nHost: 10.20.30.40:" + port, "403"},
        {"", "HTTP/1.1\r\nHost: 127.0.0.01:" + port, "403"},
        {"", "HTTP/1.1\r\nHost: 127.0.0.1:99999", "403"},
        {"", "HTTP/1.1\r\nHost: [::1]:" + port, "403"},
        {"", "HTTP/1.1\r\nHost:", "400"},
        {"", "HTTP/1.1\r\nHost: \t", "400"},
        {"", "HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nHost: rebound.example", "400"},
        {"", "HTTP/1.1\r\nHost:\r\nHost: rebound.example", "400"},
        {"", "HTTP/1.1\r\nHost: 127.0.0.1\r\nhost: 127.0.0.1", "400"},
        {"http://evil.example", "HTTP/1.1\r\nHost: 127.0.0.1:" + port, "400"},
        {"HTTP://evil.example", "HTTP/1.1\r\nHost: 127.0.0.1:" + port, "400"},
        {"http://127.0.0.1:" + port + "@evil.example", "HTTP/1.1\r\nHost: 127.0.0.1:" + port, "400"},
        {"http://", "HTTP/1.1\r\nHost: 127.0.0.1:" + port, "400"},
        {"http://127.0.0.1:" + port, "HTTP/1.1\r\nHost: 127.0.0.1:" + port, "200"},
        {"http://127.0.0.1", "HTTP/1.0", "200"},
    };
    // The description and an icon, which the device host serves without SetupResponse.
    for (const char* path : {"/DeviceDescription.xml", "/icon/48x48.png"}) {
        for (const Case& c : cases) {
            const std::string request = "GET " + c.authority + path + " " + c.head + "\r\nConnection: close\r\n\r\n";
            const std::string answer = RawExchange(m_Device->GetPort(), request);
            EXPECT_EQ(answer.substr(9, 3), c.status) << request << "\n" << answer.substr(0, 200);
        }
    }
}

TEST_F(DeviceHostTest, ASilentCallbackHoldsUpNoOtherSubscriber) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    StartOn("127.0.0.1");
    // A callback that takes the connection and never answers: the kernel accepts
    // for the listening socket, nobody reads.
    int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 64), 0);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string silentCallback = "<http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/cb>";

    std::atomic<int> received{0};
    FunctionHandler receiver([&](http::HttpRequest&, const http::HttpRequestContext&, http::HttpResponse&) {
        ++received;
        return kResultSuccess;
    });
    std::unique_ptr<http::HttpServer> callbackServer = StartCallbackServer(receiver);
    ASSERT_TRUE(callbackServer);
    const std::string callback = "<http://127.0.0.1:" + std::to_string(callbackServer->GetPort()) + "/cb>";
    auto subscribe = [&](const std::string& url) {
        return RawExchange(m_Device->GetPort(), "SUBSCRIBE " + EventPath() +
                                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nCALLBACK: " + url +
                                                    "\r\nNT: upnp:event\r\nConnection: close\r\n\r\n");
    };
    // An event send gives up 5 s after it began: whatever waited for the two hanging
    // sends comes after hangsBegan + kSendTimeout, whatever did not comes before.
    constexpr auto kSendTimeout = std::chrono::milliseconds(5000);
    const auto hangsBegan = std::chrono::steady_clock::now();
    ASSERT_EQ(subscribe(silentCallback).rfind("HTTP/1.1 200 ", 0), 0u);
    ASSERT_EQ(subscribe(silentCallback).rfind("HTTP/1.1 200 ", 0), 0u);
    // Both initial events hang once their connections are taken (and never answered).
    std::vector<int> hanging;
    for (int i = 0; i < 2; ++i) {
        pollfd pending{silent, POLLIN, 0};
        ASSERT_EQ(::poll(&pending, 1, 60000), 1) << "initial event " << i << " never connected";
        hanging.push_back(::accept(silent, nullptr, nullptr));
    }
    auto sinceHangs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - hangsBegan)
            .count();
    };

    ASSERT_EQ(subscribe(callback).rfind("HTTP/1.1 200 ", 0), 0u);
    ASSERT_TRUE(WaitUntil([&] { return received > 0; }, 60000));
    const long long receivedAt = sinceHangs();
    std::printf("the third subscriber's event came %lld ms after the hanging sends began\n", receivedAt);
    EXPECT_EQ(received, 1);
    EXPECT_LT(receivedAt, kSendTimeout.count()) << "it waited out the silent callbacks";

    // One peer gets a share of the places, not all of them: past its share each new
    // subscription takes the place of its oldest (the two silent ones first).
    for (int i = 3; i < upnp::GenaPublisher::kMaxSubscribersPerPeer + 3; ++i)
        EXPECT_EQ(subscribe(callback).rfind("HTTP/1.1 200 ", 0), 0u) << i;
    EXPECT_EQ(m_Device->GetSubscriberCount(m_Device->ContentDirectory()), upnp::GenaPublisher::kMaxSubscribersPerPeer);

    // The stop ends the hanging sends instead of waiting out their time-outs.
    const long long stopping = sinceHangs();
    m_Engine.Stop();
    const long long stopped = sinceHangs();
    std::printf("the stop began %lld ms and ended %lld ms after the hanging sends began\n", stopping, stopped);
    if (stopping < kSendTimeout.count()) EXPECT_LT(stopped, kSendTimeout.count()) << "it waited out the hanging sends";
    for (int fd : hanging) ::close(fd);
    ::close(silent);
}

// A control point that subscribed 15 times and ended without UNSUBSCRIBE starts
// again on another port and subscribes 15 times more: it is not locked out, and
// events reach its new subscriptions, as many as its share allows.
TEST_F(DeviceHostTest, ARestartedSubscriberIsNotLockedOut) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    StartOn("127.0.0.1");
    constexpr int kSubscriptions = 15;
    std::mutex lock;
    std::set<std::string> notified;  // SIDs that got an event of the changed value
    FunctionHandler receiver([&](http::HttpRequest& request, const http::HttpRequestContext&, http::HttpResponse&) {
        std::lock_guard<std::mutex> guard(lock);
        if (request.GetBody().find("<SystemUpdateID>9</SystemUpdateID>") != std::string::npos)
            notified.insert(request.GetHeaders().Get("SID"));
        return kResultSuccess;
    });
    std::set<std::string> latest;
    for (int run = 0; run < 2; ++run) {
        std::unique_ptr<http::HttpServer> callbackServer = StartCallbackServer(receiver);
        ASSERT_TRUE(callbackServer);
        const std::string callback = "<http://127.0.0.1:" + std::to_string(callbackServer->GetPort()) + "/cb>";
        std::vector<std::string> sids;
        for (int i = 0; i < kSubscriptions; ++i) {
            const std::string answer =
                RawExchange(m_Device->GetPort(), "SUBSCRIBE " + EventPath() +
                                                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nCALLBACK: " + callback +
                                                     "\r\nNT: upnp:event\r\nConnection: close\r\n\r\n");
            ASSERT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u)
                << "run " << run << ", subscription " << i << ": " << answer;
            const size_t at = answer.find("SID: ");
            ASSERT_NE(at, std::string::npos);
            sids.push_back(answer.substr(at + 5, answer.find("\r\n", at) - at - 5));
        }
        if (run == 1) {
            latest.insert(sids.end() - upnp::GenaPublisher::kMaxSubscribersPerPeer, sids.end());
            m_Device->ContentDirectory()->SetStateVariable("SystemUpdateID", "9");
            const auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (notified.size() >= latest.size()) break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        // The first run's server goes, as a control point that ends.
    }
    EXPECT_EQ(m_Device->GetSubscriberCount(m_Device->ContentDirectory()), upnp::GenaPublisher::kMaxSubscribersPerPeer);
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(notified, latest);
}

// A socket whose every receive fails at once, as a broken interface's does.
class FailingSsdpListener : public upnp::SsdpListener {
public:
    ~FailingSsdpListener() override { Stop(); }  // before this part goes: the loop calls Receive
    std::atomic<int> attempts{0};

protected:
    int Receive(upnp::UdpDatagram&) override {
        ++attempts;
        return kResultFailure;
    }
};

TEST(SsdpListenerTest, ARecurringReceiveErrorBacksOffAndStillStopsAtOnce) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    FailingSsdpListener listener;
    tsm::log::Capture capture("platinum");
    ASSERT_EQ(listener.Start(), kResultSuccess);
    // Pauses of 50, 100, 200, 400, 800 and 1600 ms: five tries in the first 1.2 s,
    // six if this thread wakes late; a loop without them makes thousands.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const int attempts = listener.attempts;
    EXPECT_GE(attempts, 2) << "it keeps trying";
    EXPECT_LE(attempts, 6);
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "Receiving failed"), 1) << "warned once, not per try";
    // The seventh try (3.15 s in) is followed by the longest pause, 2 s: a stop that
    // waits it out takes most of it, one that breaks it off a fraction.
    ASSERT_TRUE(WaitUntil([&] { return listener.attempts >= 7; }, 60000));
    const auto stopping = std::chrono::steady_clock::now();
    listener.Stop();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopping).count();
    std::printf("the stop took %lld ms\n", static_cast<long long>(took));
    EXPECT_LT(took, 1500);
}

TEST_F(DeviceHostTest, SearchesAreAnsweredOnTheDevicesOwnInterfaceOnly) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    StartOn(PeerNamespace::kLocalAddress, kHostedServerUuid);
    StartOn("127.0.0.1", kOtherUuid);

    ProcessResult fromPeer = RunProcess(
        peer.Exec({"gssdp-discover", "-i", PeerNamespace::kPeerInterface, "--timeout=3", "-t", "upnp:rootdevice"}),
        15000);
    EXPECT_NE(fromPeer.output.find(kHostedServerUuid), std::string::npos) << fromPeer.output;
    EXPECT_NE(fromPeer.output.find("http://192.168.0.1:"), std::string::npos) << fromPeer.output;
    EXPECT_EQ(fromPeer.output.find(kOtherUuid), std::string::npos) << fromPeer.output;

    ProcessResult fromLoopback =
        RunProcess({"gssdp-discover", "-i", "lo", "--timeout=3", "-t", "upnp:rootdevice"}, 15000);
    EXPECT_NE(fromLoopback.output.find(kOtherUuid), std::string::npos) << fromLoopback.output;
    EXPECT_EQ(fromLoopback.output.find(kHostedServerUuid), std::string::npos) << fromLoopback.output;
}

// Searches sent in a neighbour's name (its address as their sender) draw at most
// the budget of answers a second to the neighbour, while a real control point's
// search beside the flood is answered.
TEST_F(DeviceHostTest, AFloodOfSearchesInANeighboursNameDrawsAtMostTheBudget) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    const std::string neighbour = "192.168.0.3";
    // On the peer's loopback, so that gssdp-discover searches from the peer's own address
    // on the shared link; the neighbour still answers for it there.
    ASSERT_EQ(RunProcess({"ip", "-n", peer.Name(), "addr", "add", neighbour + "/32", "dev", "lo"}, 10000).exitCode, 0);
    StartOn(PeerNamespace::kLocalAddress, kHostedServerUuid);

    const int fd = peer.SocketIn(SOCK_DGRAM | SOCK_NONBLOCK);
    ASSERT_GE(fd, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, neighbour.c_str(), &from.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    // Out through the shared link, whatever the address's own interface. Its index is
    // asked of the peer's own socket: a listing by `ip` may begin with complaints about
    // the namespaces other test runs left named on the machine.
    ifreq shared{};
    std::snprintf(shared.ifr_name, sizeof shared.ifr_name, "%s", PeerNamespace::kPeerInterface);
    ASSERT_EQ(::ioctl(fd, SIOCGIFINDEX, &shared), 0);
    ip_mreqn outgoing{};
    outgoing.imr_address = from.sin_addr;
    outgoing.imr_ifindex = shared.ifr_ifindex;
    ASSERT_GT(outgoing.imr_ifindex, 0);
    ASSERT_EQ(::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof outgoing), 0);
    sockaddr_in group = SsdpGroup();
    const std::string search = kSearchAll;

    std::atomic<bool> discovering{true};
    int sent = 0;
    long answers = 0;
    long bytes = 0;
    auto drain = [&] {
        char buffer[2048];
        for (ssize_t size; (size = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            ++answers;
            bytes += size;
        }
    };
    const auto start = std::chrono::steady_clock::now();
    std::thread flood([&] {
        // About 670 searches a second, for as long as the real search runs (bounded).
        while (discovering && sent < 4000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            if (::sendto(fd, search.data(), search.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group) > 0)
                ++sent;
            drain();
            std::this_thread::sleep_for(std::chrono::microseconds(1500));
        }
    });
    const ProcessResult discover = RunProcess(
        peer.Exec({"gssdp-discover", "-i", PeerNamespace::kPeerInterface, "--timeout=4", "-t", "upnp:rootdevice"}),
        30000);
    discovering = false;
    flood.join();
    // The answers still queued (the second copies) arrive; a quiet second ends the count.
    pollfd wait{fd, POLLIN, 0};
    while (::poll(&wait, 1, 1000) == 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) drain();
    ::close(fd);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_NE(discover.output.find(kHostedServerUuid), std::string::npos) << discover.output;
    EXPECT_GT(sent, 100);
    EXPECT_GT(answers, 0) << "the neighbour's own searches are still answered";
    const long cap = static_cast<long>(upnp::SsdpAnswerBudget::kAnswersPerSecond * (seconds + 1));
    EXPECT_LE(answers, cap);
    std::printf("%d searches in %.1f s drew %ld answers (%ld bytes) to the neighbour (at most %ld allowed)\n", sent,
                seconds, answers, bytes, cap);
}

// Searches in the names of addresses nobody on the network has. Their answers wait
// for a neighbour that never answers address resolution, for seconds each; on a
// shared socket they took its whole send buffer and every honest answer waited
// behind them, long past its MX.
struct ForgedFlood {
    const char* name;
    int senders;
    int searchesPerSecond;  // each
};

void PrintTo(const ForgedFlood& flood, std::ostream* out) { *out << flood.name; }

class ForgedSearches : public DeviceHostTest, public ::testing::WithParamInterface<ForgedFlood> {};

TEST_P(ForgedSearches, NeverKeepAnHonestSearchUnansweredPastItsMx) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    PeerNamespace peer("192.168.77.1", "192.168.77.2");
    ASSERT_TRUE(peer.Ok());
    StartOn(peer.LocalAddress(), kHostedServerUuid);

    // Unused addresses of the peer's network, sent from the peer's side of the link.
    const std::string network = peer.PeerAddress().substr(0, peer.PeerAddress().rfind('.') + 1);
    std::vector<int> senders;
    for (int i = 0; i < GetParam().senders; ++i) {
        const std::string forged = network + std::to_string(100 + i);
        senders.push_back(peer.MulticastSenderIn(forged, true));
        ASSERT_GE(senders.back(), 0) << forged;
    }
    sockaddr_in group = SsdpGroup();
    const std::string search = kSearchAll;

    // Bounded in count and time; it runs until the honest searches are done.
    std::atomic<bool> searching{true};
    std::atomic<long> sent{0};
    const long perSecond = long(GetParam().senders) * GetParam().searchesPerSecond;
    const long maxSent = perSecond * 60;
    std::thread flood([&] {
        const auto period = std::chrono::microseconds(1000000 / GetParam().searchesPerSecond);
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        while (searching && sent < maxSent && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            for (int fd : senders) {
                if (::sendto(fd, search.data(), search.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group) >
                    0)
                    ++sent;
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    // The honest searches begin once the forged answers have had two seconds to pile up.
    const bool flooding = WaitUntil([&] { return sent >= 2 * perSecond; }, 30000);

    // gssdp-discover asks with MX 3 and waits as long: whatever it lists was answered in time.
    constexpr int kHonestSearches = 4;
    int answered = 0;
    std::string missed;
    for (int i = 0; i < kHonestSearches && flooding; ++i) {
        const ProcessResult discover = RunProcess(
            peer.Exec({"gssdp-discover", "-i", peer.PeerInterface(), "--timeout=3", "-t", "upnp:rootdevice"}), 30000);
        if (discover.output.find(kHostedServerUuid) != std::string::npos)
            ++answered;
        else
            missed += discover.output + "\n";
    }
    searching = false;
    flood.join();
    for (int fd : senders) ::close(fd);
    ASSERT_TRUE(flooding) << sent << " forged searches sent";
    std::printf("%d of %d honest searches answered within their MX beside %ld forged searches\n", answered,
                kHonestSearches, sent.load());
    EXPECT_EQ(answered, kHonestSearches) << missed;
}

INSTANTIATE_TEST_SUITE_P(Floods, ForgedSearches,
                         ::testing::Values(ForgedFlood{"TenSendersTenASecond", 10, 10},
                                           ForgedFlood{"OneSenderAThousandASecond", 1, 1000}),
                         [](const ::testing::TestParamInfo<ForgedFlood>& info) { return info.param.name; });

}  // namespace
}  // namespace tsm::test
