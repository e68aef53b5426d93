#pragma once
// Sends an M-SEARCH from one interface address and hands each answer to the
// control point, again after every interval (0: once, then listens for MX
// seconds and a little more).

#include <memory>
#include <string>

#include "platform/upnp/Task.h"
#include "platform/upnp/UdpSocket.h"

namespace tsm::upnp {

class ControlPoint;

class SsdpSearchTask : public Task {
public:
    // A socket for searches from interfaceAddress, bound to any address and the
    // port (0: any, never 1900 by accident); null when it cannot be bound.
    static std::unique_ptr<UdpSocket> CreateSocket(const std::string& interfaceAddress, unsigned short port);
    // The ports control points search from, so that a firewall can let the answers
    // in: they come back to the search's port from each device's own, unrelated to
    // the multicast search in the eyes of connection tracking. Port 0 picks the
    // first free one of them (any port when all are taken).
    static constexpr unsigned short kFirstSearchPort = 53140;
    static constexpr unsigned short kLastSearchPort = 53171;
    static std::unique_ptr<UdpSocket> CreateSearchSocket(const std::string& interfaceAddress);

    SsdpSearchTask(ControlPoint& controlPoint, std::unique_ptr<UdpSocket> socket, std::string request, int mx,
                   int intervalMs, std::string interfaceAddress);

    int GetMx() const { return m_Mx; }
    // 0: the request is sent once.
    int GetIntervalMs() const { return m_IntervalMs; }
    unsigned short GetLocalPort() const { return m_Socket->GetLocalPort(); }

protected:
    void DoRun() override;
    void DoAbort() override { m_Socket->Cancel(); }

private:
    ControlPoint& m_ControlPoint;
    std::unique_ptr<UdpSocket> m_Socket;
    std::string m_Request;
    int m_Mx;
    int m_IntervalMs;
    std::string m_InterfaceAddress;
};

}  // namespace tsm::upnp
