#pragma once
// The SSDP multicast listener: one socket on port 1900 (shared with other
// programs through address reuse) that joined 239.255.255.250 on every
// multicast-capable interface, and one thread handing each parsed datagram to
// the registered listeners (device hosts answer searches, control points
// follow announcements).

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/upnp/SsdpMessage.h"
#include "platform/upnp/UdpSocket.h"

namespace tsm::upnp {

class SsdpPacketListener {
public:
    virtual ~SsdpPacketListener() = default;
    // Runs on the listener's thread; keep it short.
    virtual void OnSsdpPacket(const SsdpMessage& message, const UdpDatagram& datagram) = 0;
};

class SsdpListener {
public:
    SsdpListener() = default;
    virtual ~SsdpListener();
    SsdpListener(const SsdpListener&) = delete;
    SsdpListener& operator=(const SsdpListener&) = delete;

    int Start();
    void Stop();
    bool IsRunning() const { return m_Running; }

    void AddListener(SsdpPacketListener* listener);
    void RemoveListener(SsdpPacketListener* listener);

protected:
    // The loop's one wait for a datagram; tests put a failing one in its place.
    virtual int Receive(UdpDatagram& datagram) { return m_Socket.Receive(datagram, -1); }

private:
    void Run();

    UdpSocket m_Socket;
    std::thread m_Thread;
    std::atomic<bool> m_Running{false};
    std::mutex m_ListenersLock;
    std::vector<SsdpPacketListener*> m_Listeners;
};

}  // namespace tsm::upnp
