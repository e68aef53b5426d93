/*
 * Runs a UPnP control point against toy devices, forged announcements and a real renderer, over
 * loopback or separate network namespaces. The fixture joins one control point to a client engine
 * and a recording listener; devices come from a second engine or from processes in a peer
 * namespace. Announcements lead the control point to fetch descriptions, and what it concludes is
 * seen through listener callbacks, its device list and captured log lines. Because all of this
 * happens on other threads, the tests wait for a condition with a time limit before they check.
 * Several tests prove a refusal by its warning, since an unchanged device list could also mean
 * that a datagram was lost.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

#include "../http/HttpTestSupport.h"
#include "ToyDevices.h"
#include "platform/http/HttpUrl.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/Action.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/UdpSocket.h"
#include "platform/upnp/UpnpConstants.h"
#include "platform/upnp/UpnpEngine.h"
#include "support/FileText.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

constexpr const char* kControlledServerUuid = "7c0ffee0-0000-4000-8000-0000000000b1";
constexpr const char* kRendererUuid = "7c0ffee0-0000-4000-8000-0000000000b2";
// The star stands where the version number would be, so lookups do not depend on the version the
// renderer offers.
constexpr const char* kAvTransport = "urn:schemas-upnp-org:service:AVTransport:*";

// Turns callbacks from the control point's threads into lists that a test can wait on. Each
// callback stores its data under the lock and then wakes the waiters.
class RecordingListener : public upnp::CtrlPointListener {
public:
    int OnDeviceAdded(std::shared_ptr<upnp::DeviceData> device) override {
        Record([&] { added.push_back(device->GetUUID()); });
        return kResultSuccess;
    }
    int OnDeviceRemoved(std::shared_ptr<upnp::DeviceData> device) override {
        Record([&] { removed.push_back(device->GetUUID()); });
        return kResultSuccess;
    }
    int OnActionResponse(int result, std::shared_ptr<upnp::Action> action, void* userData) override {
        Record([&] { responses.push_back({result, action, userData}); });
        return kResultSuccess;
    }
    int OnEventNotify(upnp::Service* service, const std::vector<upnp::StateVariable>& variables) override {
        Record([&] {
            // Keyed by service ID and variable name, so a later event overwrites the earlier value
            // and the map shows the latest state.
            for (const auto& variable : variables)
                events[service->GetServiceID() + "/" + variable.name] = variable.value;
        });
        return kResultSuccess;
    }

    // The predicate runs with the lock held: it may read the recorded lists directly but must not
    // lock again, as the mutex is not recursive. It is tested at once and after each recorded
    // change, so something recorded before the call is not missed. On time-out its last result is
    // returned.
    template <class Predicate>
    bool WaitFor(Predicate predicate, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), predicate);
    }
    static bool Has(const std::vector<std::string>& list, const std::string& uuid) {
        return std::find(list.begin(), list.end(), uuid) != list.end();
    }

    struct Response {
        int result;
        std::shared_ptr<upnp::Action> action;
        // The pointer that was passed to InvokeAction, handed back so that the caller can match a
        // response to its request.
        void* userData;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> added, removed;
    std::vector<Response> responses;
    std::map<std::string, std::string> events;

private:
    template <class Change>
    void Record(Change change) {
        {
            std::lock_guard<std::mutex> guard(lock);
            change();
        }
        // Notified after the lock is released, so a woken waiter can take it without blocking
        // again.
        changed.notify_all();
    }
};

class ControlPointTest : public ::testing::Test {
protected:
    // The listener is registered before the engine starts, so that the first device found is
    // reported to it as well.
    void StartControlPoint() {
        m_ControlPoint = std::make_shared<upnp::ControlPoint>();
        m_ControlPoint->AddListener(&m_Listener);
        ASSERT_EQ(m_ClientEngine.AddCtrlPoint(m_ControlPoint), kResultSuccess);
        ASSERT_EQ(m_ClientEngine.Start(), kResultSuccess);
    }

    // Members are destroyed in reverse order, so the listener, which the control point knows by
    // plain pointer, outlives the control point and both engines.
    RecordingListener m_Listener;
    upnp::UpnpEngine m_DeviceEngine;
    upnp::UpnpEngine m_ClientEngine;
    std::shared_ptr<upnp::ControlPoint> m_ControlPoint;
};

TEST_F(ControlPointTest, FindsSubscribesAndInvokesActions) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    auto server = std::make_shared<ToyMediaServer>(kControlledServerUuid, "127.0.0.1");
    auto renderer = std::make_shared<ToyRenderer>(kRendererUuid, "127.0.0.1");
    ASSERT_EQ(m_DeviceEngine.AddDevice(server), kResultSuccess);
    ASSERT_EQ(m_DeviceEngine.AddDevice(renderer), kResultSuccess);
    ASSERT_EQ(m_DeviceEngine.Start(), kResultSuccess);
    // Later than the devices' start-up announcements: found by searching.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    StartControlPoint();

    // The two devices may be found in either order, so both are awaited together.
    ASSERT_TRUE(m_Listener.WaitFor([&] {
        return RecordingListener::Has(m_Listener.added, kRendererUuid) &&
               RecordingListener::Has(m_Listener.added, kControlledServerUuid);
    }));
    std::shared_ptr<upnp::DeviceData> found = m_ControlPoint->FindDevice(kRendererUuid);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetFriendlyName(), "Toy Renderer");
    EXPECT_EQ(found->GetLocalIP(), "127.0.0.1");
    EXPECT_EQ(m_ControlPoint->FindDevice(kControlledServerUuid)->GetIconUrl(),
              "http://127.0.0.1:" + std::to_string(server->GetPort()) + "/icon/120x120.png");
    upnp::Service* transport = found->FindServiceByType(kAvTransport);
    ASSERT_NE(transport, nullptr);
    ASSERT_NE(transport->FindActionDesc("Play"), nullptr);

    // The initial event carries LastChange, unpacked into its variables.
    ASSERT_EQ(m_ControlPoint->Subscribe(transport), kResultSuccess);
    const std::string prefix = "urn:upnp-org:serviceId:AVTransport/";
    // Looking up a variable that has not arrived inserts an empty string, which simply does not
    // match, so the wait goes on.
    ASSERT_TRUE(m_Listener.WaitFor([&] { return m_Listener.events[prefix + "TransportState"] == "STOPPED"; }));
    EXPECT_EQ(m_Listener.events[prefix + "CurrentTransportActions"], "Play");

    std::shared_ptr<upnp::Action> play = m_ControlPoint->CreateAction(found, kAvTransport, "Play");
    ASSERT_TRUE(play);
    play->SetArgumentValue("InstanceID", "0");
    play->SetArgumentValue("Speed", "1");
    EXPECT_EQ(m_ControlPoint->InvokeActionSync(*play), kResultSuccess);
    // The renderer lives in this process, so its own counter shows that the call arrived, and
    // arrived once.
    EXPECT_EQ(renderer->plays, 1);
    ASSERT_TRUE(m_Listener.WaitFor([&] { return m_Listener.events[prefix + "TransportState"] == "PLAYING"; }));
    std::string state;
    // Read from the service object instead of the listener: events also update the state variables
    // kept there.
    transport->GetStateVariableValue("CurrentTransportActions", state);
    EXPECT_EQ(state, "Pause,Stop");

    std::shared_ptr<upnp::Action> query =
        m_ControlPoint->CreateAction(found, kAvTransport, "GetCurrentTransportActions");
    ASSERT_TRUE(query);
    query->SetArgumentValue("InstanceID", "0");
    // Only the address matters; it has to come back unchanged with the response.
    int marker = 0;
    // Success here does not carry the device's answer yet; that comes later through
    // OnActionResponse.
    ASSERT_EQ(m_ControlPoint->InvokeAction(query, &marker), kResultSuccess);
    ASSERT_TRUE(m_Listener.WaitFor([&] { return !m_Listener.responses.empty(); }));
    EXPECT_EQ(m_Listener.responses[0].result, kResultSuccess);
    EXPECT_EQ(m_Listener.responses[0].userData, &marker);
    EXPECT_EQ(m_Listener.responses[0].action->GetArgumentValue("Actions"), "Pause,Stop");

    std::shared_ptr<upnp::Action> refused =
        m_ControlPoint->CreateAction(m_ControlPoint->FindDevice(kControlledServerUuid),
                                     "urn:schemas-upnp-org:service:ContentDirectory:1", "X_Refuse");
    ASSERT_TRUE(refused);
    // A refusal by the device makes the call fail, and the error code and text are then found in
    // the action itself.
    EXPECT_NE(m_ControlPoint->InvokeActionSync(*refused), kResultSuccess);
    EXPECT_EQ(refused->GetErrorCode(), 401);
    EXPECT_EQ(refused->GetErrorDescription(), "No Such Action.");

    // Stopping the devices says byebye.
    m_DeviceEngine.Stop();
    ASSERT_TRUE(m_Listener.WaitFor([&] {
        return RecordingListener::Has(m_Listener.removed, kRendererUuid) &&
               RecordingListener::Has(m_Listener.removed, kControlledServerUuid);
    }));
    EXPECT_EQ(m_ControlPoint->FindDevice(kRendererUuid), nullptr);
}

TEST_F(ControlPointTest, StrangersCannotSteerIt) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    // Set up before the control point starts, so that no warning is missed.
    tsm::log::Capture capture("platinum");
    StartControlPoint();

    // An announcement whose description lies on another network is not fetched.
    upnp::UdpSocket socket;
    ASSERT_EQ(socket.SetMulticastInterface("127.0.0.1"), kResultSuccess);
    ASSERT_EQ(socket.Bind("127.0.0.1", 0, false), kResultSuccess);
    // Sender and control point share this host, so the multicast has to be looped back to be
    // received.
    socket.SetMulticastLoop(true);
    std::string notify =
        "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
        "LOCATION: http://10.9.9.9:80/description.xml\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\n"
        "USN: uuid:bad00000-0000-4000-8000-000000000001::upnp:rootdevice\r\n\r\n";
    bool ignored = false;
    // UDP does not promise delivery, so the announcement is repeated up to 40 times, 50 ms apart,
    // for about two seconds in all. Waiting for the warning shows that it was received and turned
    // down.
    for (int i = 0; i < 40 && !ignored; ++i) {
        socket.SendTo(notify, upnp::kSsdpMulticastAddress, upnp::kSsdpPort);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ignored = capture.Count(tsm::log::WARNING, "Ignored device bad00000") > 0;
    }
    EXPECT_TRUE(ignored);
    EXPECT_TRUE(m_ControlPoint->GetDevices().empty());

    // Events need a subscription of ours.
    unsigned short port = m_ControlPoint->GetEventPort();
    // This event is complete but names an unknown subscription, which gives 412. The next one
    // lacks NT and NTS and gives 400. Searching backwards from position 0 tests whether the answer
    // starts with the status line.
    EXPECT_EQ(RawExchange(port,
                          "NOTIFY /x HTTP/1.1\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\nSID: uuid:nobody\r\n"
                          "Content-Length: 0\r\nConnection: close\r\n\r\n")
                  .rfind("HTTP/1.1 412 ", 0),
              0u);
    EXPECT_EQ(RawExchange(port, "NOTIFY /x HTTP/1.1\r\nSID: uuid:nobody\r\nConnection: close\r\n\r\n")
                  .rfind("HTTP/1.1 400 ", 0),
              0u);
}

// The control point's event server (the desktop program's only HTTP server) names
// the program with its version, as every server of the layer does, though no
// server program set the texts up.
TEST_F(ControlPointTest, EventAnswersNameTheProgramWithItsVersion) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    StartControlPoint();
    // An incomplete request is enough, since the refusal carries the Server header too.
    const std::string answer =
        RawExchange(m_ControlPoint->GetEventPort(), "NOTIFY /x HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_NE(answer.find("\r\nServer: Windows, UPnP/1.0 DLNADOC/1.50, Tesmarin Media Server/2.5.0.0\r\n"),
              std::string::npos)
        << answer;
}

// One address announces 1,500 devices (half of which never answer their
// description); three renderers on another network are still found at once, the
// flooding address keeps no more than its share, and an announced lease of a
// week counts as a day.
TEST_F(ControlPointTest, OneAddressCannotCrowdOutTheOthers) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    PeerNamespace flooding(0), real(1);
    ASSERT_TRUE(flooding.Ok() && real.Ok());
    const std::string script = SourceDir() + "/tests/support/toy_renderers.py";
    StartControlPoint();
    PeerProcess flood(
        flooding.Exec({"python3", script, flooding.PeerAddress(), "8080", "--flood", "1500", "--seconds", "90"}));
    // The flood must be under way before the renderers start, or they would be found before there
    // was any crowd.
    ASSERT_TRUE(flood.WaitForOutput("announced", 30000)) << flood.Output();

    PeerProcess renderers(real.Exec(
        {"python3", script, real.PeerAddress(), "8080", "--renderers", "3", "--max-age", "604800", "--seconds", "90"}));
    // Tells the renderers from the flood by the host in their description URL, as each namespace
    // has its own address.
    auto realFound = [&] {
        int found = 0;
        for (const auto& device : m_ControlPoint->GetDevices())
            found += http::HttpUrl(device->GetDescriptionUrl()).GetHost() == real.PeerAddress() ? 1 : 0;
        return found;
    };
    ASSERT_TRUE(m_Listener.WaitFor([&] { return realFound() == 3; }, 60000)) << renderers.Output();
    // Wall-clock time in seconds since the epoch, because it is compared with a time printed by
    // another process; a steady clock has no such common starting point.
    const double foundAt = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // From the moment the renderers announced themselves (a loaded machine may take long to start them).
    ASSERT_TRUE(renderers.WaitForOutput("announced at ", 60000));
    const std::string output = renderers.Output();
    // The marker "announced at " is 13 characters long, so the number starts right behind it, and
    // stod stops at the first character that does not belong to it.
    const double announcedAt = std::stod(output.substr(output.find("announced at ") + 13));
    std::printf("the three renderers were found %.2f s after they announced themselves\n", foundAt - announcedAt);
    // Crowded out, they would wait behind hundreds of descriptions that never come,
    // each given up only after its 10-s time-out: minutes, not seconds.
    EXPECT_LT(foundAt - announcedAt, 30.0) << "the three renderers took " << foundAt - announcedAt << " s";

    int flooded = 0;
    for (const auto& device : m_ControlPoint->GetDevices()) {
        if (http::HttpUrl(device->GetDescriptionUrl()).GetHost() == real.PeerAddress()) {
            // The renderers ask for 604,800 s, seven days, and are held to 86,400 s, one day.
            EXPECT_EQ(device->GetLeaseTime(), 86400);
            continue;
        }
        ++flooded;
        // Only devices that answered their description (the even ones) are kept.
        const std::string uuid = device->GetUUID();
        // The last digit of the UUID tells even from odd: '4' - '0' is 4, which leaves no
        // remainder.
        EXPECT_EQ((uuid.back() - '0') % 2, 0) << uuid;
    }
    // The share of one address: at most 8 of the 1,500 announced devices may be in the list.
    EXPECT_LE(flooded, 8);
}

// Anybody on the network can announce a device under any name. A NOTIFY in a known
// renderer's name from another address leaves the renderer where it is: without a
// description there carrying its UDN, and while the renderer still answers at its
// own location with it. gmediarender restarted with its UUID on another address
// is followed at its first announcement there, without the listeners hearing it left.
TEST_F(ControlPointTest, ARendererMovesOnlyWhenItAnswersAtItsNewLocationAlone) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    if (::access("/usr/bin/gmediarender", X_OK) != 0) GTEST_SKIP() << "gmediarender is not installed";
    tsm::log::Capture capture("platinum");
    PeerNamespace peer("192.168.78.1", "192.168.78.2");
    ASSERT_TRUE(peer.Ok());
    const std::string network = peer.PeerAddress().substr(0, peer.PeerAddress().rfind('.') + 1);
    const std::string impostor = network + "77";
    const std::string moved = network + "88";
    const std::string uuid = "7c0ffee0-0000-4000-8000-0000000000c1";
    // Each start passes the same UUID, which is what makes the restarted renderer the same device
    // to the control point.
    const auto startRenderer = [&] {
        auto renderer = std::make_unique<PeerProcess>(
            peer.Exec({"/usr/bin/gmediarender", "-I", peer.PeerInterface(), "-u", uuid, "-f", "Moving",
                       "--gstout-audiosink=fakesink", "--gstout-videosink=fakesink"}));
        // It says so once its UPnP side has started (it retries while the link is still coming up).
        EXPECT_TRUE(renderer->WaitForOutput("Ready for rendering.", 90000)) << renderer->Output();
        return renderer;
    };
    // Gives an empty string while the device is unknown, so it can be polled without a null check.
    const auto hostOf = [&] {
        std::shared_ptr<upnp::DeviceData> device = m_ControlPoint->FindDevice(uuid);
        return device ? http::HttpUrl(device->GetDescriptionUrl()).GetHost() : std::string();
    };
    StartControlPoint();
    std::unique_ptr<PeerProcess> renderer = startRenderer();
    ASSERT_TRUE(m_Listener.WaitFor([&] { return RecordingListener::Has(m_Listener.added, uuid); }, 60000))
        << renderer->Output();
    const std::string location = m_ControlPoint->FindDevice(uuid)->GetDescriptionUrl();
    ASSERT_EQ(hostOf(), peer.PeerAddress());

    // The impostor: another address of the peer's (on its loopback; the peer answers
    // for it on the link) with a web server that has a copy of the renderer's
    // description, and one with another UDN.
    ASSERT_EQ(RunProcess(peer.Exec({"ip", "addr", "add", impostor + "/32", "dev", "lo"}), 10000).exitCode, 0);
    TempDir site;
    const ProcessResult copied =
        RunProcess({"curl", "-s", "-S", "--max-time", "10", "-o", site.File("copy.xml"), location}, 15000);
    ASSERT_EQ(copied.exitCode, 0) << copied.output;
    std::string other = ReadFile(site.File("copy.xml"));
    const std::size_t udn = other.find("uuid:" + uuid);
    ASSERT_NE(udn, std::string::npos) << other;
    // Skips the five characters of "uuid:" and overwrites the UUID with another of equal length,
    // so the copy differs from the original in its UDN alone.
    other.replace(udn + 5, uuid.size(), "7c0ffee0-0000-4000-8000-0000000000c2");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the web server starts.
    std::ofstream(site.File("other.xml")) << other;
    PeerProcess web(
        peer.Exec({"python3", "-m", "http.server", "8080", "--bind", impostor, "--directory", site.Path()}));
    const std::string base = "http://" + impostor + ":8080/";
    // Asked from the control point's side of the link, so success shows that the server is up and
    // that the impostor's address can be reached. The -f option makes an HTTP error count as a
    // failure.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return RunProcess({"curl", "-s", "-f", "-o", "/dev/null", base + "copy.xml"}, 10000).exitCode == 0;
        },
        30000))
        << web.Output();

    // A plain descriptor, which the test closes itself after the last case.
    const int sender = peer.MulticastSenderIn(impostor);
    ASSERT_GE(sender, 0);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(upnp::kSsdpPort);
    ::inet_pton(AF_INET, upnp::kSsdpMulticastAddress, &group.sin_addr);
    // Each case gets one step further: none.xml does not exist, other.xml exists but carries
    // another UDN, and copy.xml has the right UDN, so that only the renderer still answering at
    // its old location prevents the move.
    const struct {
        const char* file;
        std::string refusal;
    } cases[] = {
        {"none.xml", ", whose description is not that device's: not moved"},
        {"other.xml", ", whose description is not that device's: not moved"},
        {"copy.xml", " but still answers at " + location + ": not moved"},
    };
    for (const auto& c : cases) {
        const std::string fake = base + c.file;
        const std::string notify =
            "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\n"
            "LOCATION: " +
            fake + "\r\nNT: upnp:rootdevice\r\nNTS: ssdp:alive\r\nUSN: uuid:" + uuid + "::upnp:rootdevice\r\n\r\n";
        // The whole message is matched, with the fake location in it, so a verdict on an earlier
        // case cannot pass for this one.
        const std::string told = uuid + " announced at " + fake + c.refusal;
        bool refused = false;
        // Datagrams get lost: again until the control point tells its verdict.
        for (int i = 0; i < 100 && !refused; ++i) {
            ::sendto(sender, notify.data(), notify.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
            // Up to 100 rounds of 200 ms each allow some 20 seconds for a verdict.
            refused = WaitUntil([&] { return capture.Count(tsm::log::WARNING, told) > 0; }, 200);
        }
        EXPECT_TRUE(refused) << told;
        EXPECT_EQ(m_ControlPoint->FindDevice(uuid)->GetDescriptionUrl(), location) << c.file;
    }
    ::close(sender);
    web.Stop();
    EXPECT_EQ(capture.Count(tsm::log::INFO, "moved to"), 0);

    // The renderer itself on another address (a new lease, say).
    renderer->Stop();
    const std::string prefix = "/24";
    // The renderer is stopped before its address changes: if it still answered at the old
    // location, the new one would be refused just as copy.xml was.
    ASSERT_EQ(
        RunProcess(peer.Exec({"ip", "addr", "del", peer.PeerAddress() + prefix, "dev", peer.PeerInterface()}), 10000)
            .exitCode,
        0);
    ASSERT_EQ(RunProcess(peer.Exec({"ip", "addr", "add", moved + prefix, "dev", peer.PeerInterface()}), 10000).exitCode,
              0);
    // The interface's last address took its multicast route along.
    ASSERT_EQ(RunProcess(peer.Exec({"ip", "route", "add", "239.0.0.0/8", "dev", peer.PeerInterface()}), 10000).exitCode,
              0);
    renderer = startRenderer();
    // Until the move the old host is returned, as the device stays listed, so the wait is for the
    // new address itself.
    EXPECT_TRUE(WaitUntil([&] { return hostOf() == moved; }, 60000)) << renderer->Output();
    // Exactly one move is logged; repeated announcements from the new address must not count as
    // further moves.
    EXPECT_EQ(capture.Count(tsm::log::INFO, uuid + " moved to http://" + moved + ":"), 1);
    EXPECT_FALSE(RecordingListener::Has(m_Listener.removed, uuid));
}

}  // namespace
}  // namespace tsm::test
