/*
 * Runs a multicast search on a socket of its own and reports the answers to the control point. The
 * socket is made beforehand by CreateSearchSocket, which tries a fixed port range through
 * CreateSocket, and is then handed to the constructor. DoRun sends the request, listens until a
 * deadline and repeats if an interval is set; an abort cancels the socket to end the wait.
 */
#include "platform/upnp/SsdpSearchTask.h"

#include <chrono>

#include "platform/http/HttpResult.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/SsdpMessage.h"
#include "platform/upnp/UpnpConstants.h"
#include "platform/upnp/UpnpLog.h"

namespace tsm::upnp {

std::unique_ptr<UdpSocket> SsdpSearchTask::CreateSocket(const std::string& interfaceAddress, unsigned short port) {
    auto socket = std::make_unique<UdpSocket>();
    // Failing to set the interface or the port gives null and closes the attempt; the results of
    // the TTL and loop settings are not looked at.
    if (socket->SetMulticastInterface(interfaceAddress) != kResultSuccess) return nullptr;
    if (socket->Bind("0.0.0.0", port, false) != kResultSuccess) return nullptr;
    socket->SetMulticastTtl(UpnpConstants::Instance().GetSearchMulticastTtl());
    // Looping lets programs on this same host hear the search too.
    socket->SetMulticastLoop(true);
    return socket;
}

std::unique_ptr<UdpSocket> SsdpSearchTask::CreateSearchSocket(const std::string& interfaceAddress) {
    for (unsigned port = kFirstSearchPort; port <= kLastSearchPort; ++port) {
        // Any failure of CreateSocket moves on to the next port, not just a port in use.
        if (auto socket = CreateSocket(interfaceAddress, static_cast<unsigned short>(port))) return socket;
    }
    TSM_LOG(Logger(), tsm::log::WARNING, "SsdpSearchTask.cpp", "SsdpSearchTask::CreateSearchSocket",
            "Ports %u-%u are all taken: searching from another port, which a firewall may close to the answers",
            static_cast<unsigned>(kFirstSearchPort), static_cast<unsigned>(kLastSearchPort));
    return CreateSocket(interfaceAddress, 0);
}

SsdpSearchTask::SsdpSearchTask(ControlPoint& controlPoint, std::unique_ptr<UdpSocket> socket, std::string request,
                               int mx, int intervalMs, std::string interfaceAddress)
    : m_ControlPoint(controlPoint),
      m_Socket(std::move(socket)),
      m_Request(std::move(request)),
      m_Mx(mx),
      m_IntervalMs(intervalMs),
      m_InterfaceAddress(std::move(interfaceAddress)) {}

void SsdpSearchTask::DoRun() {
    using Clock = std::chrono::steady_clock;
    while (!IsAborting()) {
        m_Socket->SendTo(m_Request, kSsdpMulticastAddress, kSsdpPort);
        // A single search with an MX of 3 listens for 5000 ms, leaving 2 s for answers sent at the
        // last moment.
        int listenMs = m_IntervalMs > 0 ? m_IntervalMs : (m_Mx + 2) * 1000;
        const auto until = Clock::now() + std::chrono::milliseconds(listenMs);
        for (;;) {
            // Worked out anew for each wait, so that a stream of datagrams cannot push the
            // deadline back. Under one millisecond rounds to 0 and ends the round.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) break;
            UdpDatagram datagram;
            int result = m_Socket->Receive(datagram, static_cast<int>(left));
            if (result == kResultTerminated) return;
            // A timeout also lands here; the check of the time left then ends the loop.
            if (result != kResultSuccess) continue;
            SsdpMessage message;
            if (message.Parse(datagram.data) && message.GetKind() == SsdpMessage::Kind::kResponse)
                m_ControlPoint.OnSearchResponse(message, datagram, m_InterfaceAddress);
        }
        if (m_IntervalMs <= 0) return;
    }
}

}  // namespace tsm::upnp
