// The desktop's control point: how a search socket gets its port (scripted
// random draws and answers to the bind-failure question), which interface
// addresses are searched, and the M-SEARCH as a socket in the private network
// sees it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <mutex>

#include "desktop/App/SearchPortQuestion.h"
#include "desktop/Base/Msg.h"
#include "desktop/Remote/DBCtrlPoint.h"
#include "desktop/Widgets/DialogService.h"
#include "platform/http/HttpResult.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/SsdpSearchTask.h"
#include "platform/upnp/UdpSocket.h"
#include "platform/upnp/UpnpConstants.h"
#include "platform/upnp/UpnpEngine.h"
#include "support/NetNamespace.h"

namespace tsm::test {
namespace {

// Draws the scripted values in turn (the last one again when they run out) and
// keeps every search task made, null ones too.
class ScriptedCtrlPoint : public CDBCtrlPoint {
public:
    // Both callbacks are installed before a test makes any search, so no port is really random and
    // no bind failure opens a dialog. They take m_Lock themselves and change the script as they
    // run.
    ScriptedCtrlPoint() {
        SetRandomSource([this] {
            std::lock_guard<std::mutex> guard(m_Lock);
            // With no script, successive draws are 100, 101 and so on, so searches made together
            // get different ports, here 1124 and 1125.
            if (draws.empty()) return 100 + m_Unscripted++;
            int value = draws.front();
            // The last value stays in the queue, so a one-element script repeats for as many draws
            // as are made.
            if (draws.size() > 1) draws.pop_front();
            return value;
        });
        SetBindFailureQuestion([this](int port) {
            std::lock_guard<std::mutex> guard(m_Lock);
            asked.push_back(port);
            // An unscripted question is answered with another port, which lets a run of failures
            // go on until the control point itself gives up.
            int answer = answers.empty() ? kTryAnotherPort : answers.front();
            if (!answers.empty()) answers.pop_front();
            return answer;
        });
    }
    std::shared_ptr<upnp::SsdpSearchTask> CreateSearchTask(const std::string& target, int mx, int intervalMs,
                                                           const std::string& address) override {
        // The base call runs before the lock is taken, because it calls the two callbacks above
        // and they lock the same non-recursive mutex. Holding it here would deadlock.
        auto task = CDBCtrlPoint::CreateSearchTask(target, mx, intervalMs, address);
        std::lock_guard<std::mutex> guard(m_Lock);
        // Task and address are pushed together, so the same index in both lists belongs to one
        // call. The list also keeps each task alive until a test clears it.
        tasks.push_back(task);
        addresses.push_back(address);
        return task;
    }

    // These are raw draws, not ports. The port is 1024 plus the draw modulo 15000, so a test
    // wanting port 5000 scripts 3976.
    std::deque<int> draws;
    std::deque<int> answers;
    std::vector<int> asked;
    std::vector<std::shared_ptr<upnp::SsdpSearchTask>> tasks;
    std::vector<std::string> addresses;

private:
    std::mutex m_Lock;
    int m_Unscripted = 0;
};

// A UDP port held by someone else.
class BlockedPort {
public:
    explicit BlockedPort(unsigned short port) { m_Socket.Bind("0.0.0.0", port, false); }
    bool Ok() const { return m_Socket.GetLocalPort() != 0; }

private:
    upnp::UdpSocket m_Socket;
};

std::vector<std::string> TriedPorts(const tsm::log::Capture& capture) {
    std::vector<std::string> ports;
    for (const auto& record : capture.Records()) {
        // The prefix "Trying port: " is 13 characters long, so the rest of the message is the port
        // as text. Records keep their order, which lets a test compare the whole sequence of
        // attempts.
        if (record.message.rfind("Trying port: ", 0) == 0) ports.push_back(record.message.substr(13));
    }
    return ports;
}

TEST(DBCtrlPointTest, PortsAreDrawnAroundTheSsdpPortAndAskedAboutOnFailure) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    tsm::log::Capture capture;
    ScriptedCtrlPoint controlPoint;

    // 1024 + 876 is 1900: that draw counts as an attempt but is never bound.
    controlPoint.draws = {876, 10100};
    auto task = controlPoint.CreateSearchTask("upnp:rootdevice", 5, 50000, "127.0.0.1");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetLocalPort(), 1024 + 10100 % 15000);
    // Only 11124 is logged: the draw that gave 1900 is passed over before the attempt is
    // announced.
    EXPECT_EQ(TriedPorts(capture), (std::vector<std::string>{"11124"}));
    EXPECT_TRUE(controlPoint.asked.empty());

    // Retry the same port, then try another.
    BlockedPort blocked(2000);
    ASSERT_TRUE(blocked.Ok());
    capture.Clear();
    controlPoint.draws = {976, 1000};
    // Draw 976 gives port 2000, which is held. The first answer tries 2000 again without a new
    // draw, the second takes draw 1000 and so port 2024. A retry that drew again would show 2024
    // as the second attempt.
    controlPoint.answers = {CDBCtrlPoint::kRetrySamePort, CDBCtrlPoint::kTryAnotherPort};
    task = controlPoint.CreateSearchTask("upnp:rootdevice", 5, 50000, "127.0.0.1");
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetLocalPort(), 2024);
    EXPECT_EQ(TriedPorts(capture), (std::vector<std::string>{"2000", "2000", "2024"}));
    EXPECT_EQ(controlPoint.asked, (std::vector<int>{2000, 2000}));
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Failed to bind on port: 2000"), 2);

    // Twenty failures end it without a task.
    capture.Clear();
    // The two questions of the step before must go, or the count below would be 22. The scripted
    // answers are already used up, so each failure here is answered with another port.
    controlPoint.asked.clear();
    // This single value repeats, so each new draw leads back to the blocked port 2000.
    controlPoint.draws = {976};
    EXPECT_FALSE(controlPoint.CreateSearchTask("upnp:rootdevice", 5, 50000, "127.0.0.1"));
    EXPECT_EQ(controlPoint.asked.size(), 20u);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Couldn't bind socket for Search Task"), 1);

    // MX at least 1; repeats at least 5 s apart, or none.
    const struct {
        int mx, interval, sentMx, usedInterval;
    } settings[] = {{0, 3000, 1, 5000}, {3, 0, 3, 0}, {5, 4999, 5, 5000}, {5, 50000, 5, 50000}};
    for (const auto& s : settings) {
        // Earlier tasks are still held in the list, so each setting needs a port of its own: the
        // four draws give 7024, 4024, 9023 and 5024.
        controlPoint.draws = {static_cast<int>(3000 + s.interval % 7000)};
        task = controlPoint.CreateSearchTask("ssdp:all", s.mx, s.interval, "127.0.0.1");
        ASSERT_TRUE(task);
        EXPECT_EQ(task->GetMx(), s.sentMx);
        EXPECT_EQ(task->GetIntervalMs(), s.usedInterval);
    }
}

TEST(DBCtrlPointTest, SearchesEachAddressOfMulticastOrBroadcastInterfaces) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    // The second loopback address has to exist before the engine starts, since the search made by
    // Start is expected to cover both.
    LoopbackAddress second("127.0.0.2");
    ASSERT_TRUE(second.Ok());
    auto controlPoint = std::make_shared<ScriptedCtrlPoint>();
    upnp::UpnpEngine engine;
    ASSERT_EQ(engine.AddCtrlPoint(controlPoint), kResultSuccess);
    ASSERT_EQ(engine.Start(), kResultSuccess);
    // Start searched once with whatever was drawn: two addresses, two tasks, two ports.
    ASSERT_EQ(controlPoint->tasks.size(), 2u);
    EXPECT_EQ(controlPoint->addresses, (std::vector<std::string>{"127.0.0.1", "127.0.0.2"}));
    ASSERT_TRUE(controlPoint->tasks[0] && controlPoint->tasks[1]);
    EXPECT_NE(controlPoint->tasks[0]->GetLocalPort(), controlPoint->tasks[1]->GetLocalPort());

    // The first address cannot bind its port; the second is still searched.
    BlockedPort blocked(5000);
    ASSERT_TRUE(blocked.Ok());
    controlPoint->tasks.clear();
    // Twenty draws of 3976 all give the blocked port 5000 and use up every attempt of the first
    // address. The draw after them, 4976, is left for the second address and gives 6000.
    controlPoint->draws = std::deque<int>(20, 5000 - 1024);
    controlPoint->draws.push_back(6000 - 1024);
    ASSERT_EQ(controlPoint->Search("upnp:rootdevice", 5, 0, 0), kResultSuccess);
    ASSERT_EQ(controlPoint->tasks.size(), 2u);
    EXPECT_FALSE(controlPoint->tasks[0]);
    ASSERT_TRUE(controlPoint->tasks[1]);
    EXPECT_EQ(controlPoint->tasks[1]->GetLocalPort(), 6000);

    // An interface that can neither multicast nor broadcast is not searched (lo
    // multicasts again afterwards: a later case of this process needs it).
    ASSERT_EQ(RunProcess({"ip", "link", "set", "lo", "multicast", "off"}, 5000).exitCode, 0);
    controlPoint->tasks.clear();
    // Having no interface to search still counts as success. This check and the next are EXPECTs,
    // so a failure does not leave the test before multicast is switched on again.
    EXPECT_EQ(controlPoint->Search("upnp:rootdevice", 5, 0, 0), kResultSuccess);
    EXPECT_TRUE(controlPoint->tasks.empty());
    EXPECT_EQ(RunProcess({"ip", "link", "set", "lo", "multicast", "on"}, 5000).exitCode, 0);

    engine.Stop();
    // The capture starts only after the stop, so the count below covers just what this refused
    // search logs.
    tsm::log::Capture capture;
    EXPECT_EQ(controlPoint->Search("upnp:rootdevice", 5, 0, 0), kResultInvalidState);
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "(((-20000-0) - 9))"), 1);
}

// A socket on the SSDP port that also tells the time-to-live of each datagram.
class SsdpWatcher {
public:
    SsdpWatcher() {
        m_Fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Address reuse lets this socket share port 1900 with other sockets that also ask for it.
        // The second option makes the kernel hand over each datagram's time-to-live as control
        // data.
        int on = 1;
        ::setsockopt(m_Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(m_Fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(1900);
        ::bind(m_Fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
        // The group is joined on the loopback interface by its address, because the searches under
        // test go out there and the default multicast interface could be another one.
        ip_mreq group{};
        ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
        ::inet_pton(AF_INET, "127.0.0.1", &group.imr_interface);
        m_Ok = ::setsockopt(m_Fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0;
        // The timeout makes a receive fail after five seconds, so a missing search fails the test
        // instead of hanging it.
        timeval wait{5, 0};
        ::setsockopt(m_Fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~SsdpWatcher() { ::close(m_Fd); }
    bool Ok() const { return m_Ok; }
    // The next M-SEARCH and its TTL; false after 5 s without one.
    bool NextSearch(std::string& text, int& ttl) {
        // Datagrams other than searches are skipped, up to twenty in all. The five seconds start
        // anew with each receive, so a call can last longer when other traffic arrives.
        for (int i = 0; i < 20; ++i) {
            char buffer[2048];
            char control[256];
            iovec io{buffer, sizeof buffer};
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            // A plain recv would drop the control data, and the time-to-live arrives only there.
            ssize_t got = ::recvmsg(m_Fd, &message, 0);
            if (got < 0) return false;
            // The datagram has no terminating zero, so the text is taken by its received length.
            text.assign(buffer, static_cast<std::size_t>(got));
            if (text.rfind("M-SEARCH", 0) != 0) continue;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                // The value is copied out bytewise, as control data need not be aligned for an
                // int. Without such an entry ttl keeps the caller's value.
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
            }
            return true;
        }
        return false;
    }

private:
    int m_Fd = -1;
    bool m_Ok = false;
};

TEST(DBCtrlPointTest, TheSearchCarriesItsHeadersWithTimeToLiveFour) {
    TSM_REQUIRE_PRIVATE_NETWORK();
    // The watcher must be listening before the engine starts, or the search sent by Start could be
    // missed.
    SsdpWatcher watcher;
    ASSERT_TRUE(watcher.Ok());
    auto controlPoint = std::make_shared<CDBCtrlPoint>();
    upnp::UpnpEngine engine;
    ASSERT_EQ(engine.AddCtrlPoint(controlPoint), kResultSuccess);
    ASSERT_EQ(engine.Start(), kResultSuccess);
    std::string text;
    int ttl = 0;
    ASSERT_TRUE(watcher.NextSearch(text, ttl));  // the start's own search
    ASSERT_EQ(controlPoint->Discover("ssdp:all", 0), kResultSuccess);
    bool found = false;
    // Searches for other targets may still arrive first, so up to five are read until one has the
    // wanted target. text and ttl then both belong to that datagram.
    for (int i = 0; i < 5 && !found; ++i) {
        ASSERT_TRUE(watcher.NextSearch(text, ttl));
        found = text.find("ST: ssdp:all\r\n") != std::string::npos;
    }
    ASSERT_TRUE(found) << text;
    EXPECT_NE(text.find("\r\nMX: 1\r\n"), std::string::npos) << text;
    // The line breaks on both sides make this match a whole header line, not part of a longer
    // value.
    EXPECT_NE(text.find("\r\nMAN: \"ssdp:discover\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nUser-Agent: " + upnp::UpnpConstants::Instance().GetDefaultUserAgent() + "\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(ttl, 4);
    engine.Stop();
}

// Keeps the question and answers from a script.
class QuestionRecorder : public CDialogService {
public:
    int ShowTaskDialog(QWidget*, const TaskDialogContent& spec) override {
        asked.push_back(spec);
        return answer;
    }
    std::vector<TaskDialogContent> asked;
    int answer = 0;
};

TEST(DBCtrlPointTest, TheBindFailureQuestionEndsOnlyThroughItsTwoLinks) {
    auto owned = std::make_unique<QuestionRecorder>();
    // The reference is taken before ownership moves into Install, and is used only until the
    // service is replaced at the end.
    QuestionRecorder& dialogs = *owned;
    CDialogService::Install(std::move(owned));
    const struct {
        int answer, result;
    } answers[] = {{CDBCtrlPoint::kRetrySamePort, CDBCtrlPoint::kRetrySamePort},
                   {CDBCtrlPoint::kTryAnotherPort, CDBCtrlPoint::kTryAnotherPort},
                   {TaskDialogContent::kCancel, CDBCtrlPoint::kTryAnotherPort}};
    for (const auto& a : answers) {
        dialogs.answer = a.answer;
        EXPECT_EQ(tsm::desktop::AskAboutSearchPort(nullptr, 2000), a.result);
    }
    // Three calls gave three dialogs, so a cancelled question is not asked again but counts as
    // choosing another port.
    ASSERT_EQ(dialogs.asked.size(), 3u);
    const TaskDialogContent& spec = dialogs.asked[0];
    EXPECT_FALSE(spec.cancellable);
    EXPECT_EQ(spec.icon, TaskDialogContent::kWarning);
    EXPECT_EQ(spec.mainInstruction, CMsg(778).Text());
    EXPECT_EQ(spec.content, "Port: 2000");
    ASSERT_EQ(spec.buttons.size(), 2u);
    EXPECT_EQ(spec.buttons[0].id, CDBCtrlPoint::kRetrySamePort);
    EXPECT_EQ(spec.buttons[0].text, "Retry the same port\n");
    EXPECT_EQ(spec.buttons[1].id, CDBCtrlPoint::kTryAnotherPort);
    EXPECT_EQ(spec.buttons[1].text, "Try another port\n");
    // The installed service is shared by the whole process, so the recorder is taken out before a
    // later test could reach it.
    CDialogService::Install(nullptr);
}

}  // namespace
}  // namespace tsm::test
