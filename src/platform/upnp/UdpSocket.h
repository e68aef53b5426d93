#pragma once
// An IPv4 UDP socket for SSDP: bind with address reuse, multicast membership,
// outgoing interface and time-to-live, and a receive with a time-out that tells
// on which interface a datagram arrived. Cancel() wakes a waiting Receive from
// another thread.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tsm::upnp {

struct UdpDatagram {
    std::string data;
    std::string sourceAddress;
    unsigned short sourcePort = 0;
    unsigned interfaceIndex = 0;  // 0 when unknown
    std::string localAddress;     // the address of the receiving interface, when known
};

class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // address "0.0.0.0" for any; port 0 for any.
    int Bind(const std::string& address, unsigned short port, bool reuseAddress);
    int JoinGroup(const std::string& group, const std::string& interfaceAddress);
    int SetMulticastInterface(const std::string& interfaceAddress);
    int SetMulticastTtl(int ttl);
    int SetMulticastLoop(bool on);

    // Never waits: kResultTimeout when the send buffer has no room now. Datagrams
    // to a neighbour whose address is being resolved hold that room for up to
    // seconds (for good when nobody has the address), whoever else they block.
    int SendTo(std::string_view data, const std::string& address, unsigned short port);
    // Datagrams longer than this (16384 bytes unless set) are dropped by Receive.
    void SetMaxDatagramSize(std::size_t bytes);
    // kResultTimeout after timeoutMs (negative: no limit), kResultTerminated after Cancel().
    int Receive(UdpDatagram& datagram, int timeoutMs);
    void Cancel();

    bool IsOpen() const;
    unsigned short GetLocalPort() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_Impl;
};

}  // namespace tsm::upnp
