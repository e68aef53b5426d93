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
