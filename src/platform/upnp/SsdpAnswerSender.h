#pragma once
// Sends a device's search answers from its interface address, each destination
// on a socket of its own. A datagram to a neighbour whose address is not yet
// resolved waits in the kernel for the resolution and holds its socket's send
// buffer meanwhile: for seconds, and then in vain, when nobody has the address,
// as with searches sent in the name of an unused address. On one shared socket a
// few such senders fill the buffer and every honest answer waits behind them; on
// a socket per destination they cost their own answers only. Sends never wait: a
// datagram that finds no room is that datagram lost.
//
// Not thread-safe: the device's outbox thread alone sends through it.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tsm::upnp {

class SsdpAnswerSender {
public:
    using Clock = std::chrono::steady_clock;
    // Sockets kept at once; beyond that the one used longest ago is closed (what it
    // holds still goes out or expires in the kernel).
    static constexpr std::size_t kMaxSockets = 64;
    // A destination that got nothing for this long gives its socket back.
    static constexpr std::chrono::seconds kIdle{10};

    explicit SsdpAnswerSender(std::string bindAddress) : m_BindAddress(std::move(bindAddress)) {}

    // kResultSuccess; kResultTimeout when the destination's send buffer is full;
    // another failure when no socket can be made.
    int Send(std::string_view data, const std::string& address, unsigned short port, Clock::time_point now);
    void Clear() { m_Sockets.clear(); }
    std::size_t SocketCount() const { return m_Sockets.size(); }

private:
    // A non-blocking UDP socket bound to the device's address; closed with it.
    struct Destination {
        Destination(int fd, Clock::time_point lastUse) : fd(fd), lastUse(lastUse) {}
        ~Destination();
        Destination(const Destination&) = delete;
        Destination& operator=(const Destination&) = delete;
        int fd;
        Clock::time_point lastUse;
    };
    // -1 when no socket can be made.
    int SocketFor(const std::string& address, Clock::time_point now);

    std::string m_BindAddress;
    std::map<std::string, std::unique_ptr<Destination>> m_Sockets;
};

}  // namespace tsm::upnp
