/*
 * Binds the SSDP port, joins the multicast group on each usable address and runs one thread that
 * parses datagrams and passes them to the registered listeners. Start sets everything up before
 * the thread exists, and Stop ends the thread through the running flag and a socket cancel. The
 * listener list has its own lock, held for the whole of a dispatch.
 */
#include "platform/upnp/SsdpListener.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/http/HttpResult.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/NetworkInterfaces.h"
#include "platform/upnp/UpnpConstants.h"
#include "platform/upnp/UpnpLog.h"

namespace tsm::upnp {

SsdpListener::~SsdpListener() { Stop(); }

int SsdpListener::Start() {
    if (m_Running) return kResultSuccess;
    int result = m_Socket.Bind("0.0.0.0", kSsdpPort, true);
    if (result != kResultSuccess) {
        TSM_LOG(Logger(), tsm::log::SEVERE, "SsdpListener.cpp", "SsdpListener::Start",
                "Unable to bind the SSDP port %d", kSsdpPort);
        return result;
    }
    // A failed join is logged and skipped: Start succeeds even when no address joined.
    int joined = 0;
    for (const NetworkInterface& networkInterface : ListNetworkInterfaces(true)) {
        if (!networkInterface.IsMulticast()) continue;
        for (const NetworkAddress& address : networkInterface.addresses) {
            if (m_Socket.JoinGroup(kSsdpMulticastAddress, address.address) == kResultSuccess) {
                ++joined;
            } else {
                TSM_LOG(Logger(), tsm::log::WARNING, "SsdpListener.cpp", "SsdpListener::Start",
                        "Unable to join the SSDP group on %s", address.address.c_str());
            }
        }
    }
    TSM_LOG(Logger(), tsm::log::FINE, "SsdpListener.cpp", "SsdpListener::Start", "Listening on %d addresses", joined);
    // Set before the thread starts, since Run leaves its loop as soon as it reads false.
    m_Running = true;
    m_Thread = std::thread(&SsdpListener::Run, this);
    return kResultSuccess;
}

void SsdpListener::Stop() {
    // The exchange lets one caller alone do the stopping; later calls, the destructor's included,
    // return here.
    if (!m_Running.exchange(false)) return;
    // Receive waits without a time limit, so clearing the flag is not enough: the cancel has to
    // come before the join.
    m_Socket.Cancel();
    if (m_Thread.joinable()) m_Thread.join();
}

void SsdpListener::AddListener(SsdpPacketListener* listener) {
    std::lock_guard<std::mutex> lock(m_ListenersLock);
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

// Must not be called from within OnSsdpPacket: the dispatch already holds this mutex, which is not
// recursive. The list does not own its listeners, so each must be removed before it is destroyed.
void SsdpListener::RemoveListener(SsdpPacketListener* listener) {
    // Taking the lock also waits for a dispatch to this listener to finish.
    std::lock_guard<std::mutex> lock(m_ListenersLock);
    m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

void SsdpListener::Run() {
    int failures = 0;
    while (m_Running) {
        UdpDatagram datagram;
        int result = Receive(datagram);
        if (result == kResultTerminated) break;
        if (result != kResultSuccess) {
            // An error that comes back at once would spin this thread: wait longer
            // each time (up to 2 s), in steps short enough for a stop.
            if (failures++ == 0) {
                TSM_LOG(Logger(), tsm::log::WARNING, "SsdpListener.cpp", "SsdpListener::Run",
                        "Receiving failed (%d), backing off", result);
            }
            // The first failure waits 50 ms, the second 100, the sixth 1600; from the seventh on,
            // 3200 is cut to 2000. Limiting the shift to 6 keeps it in range however long the
            // failures last.
            const int pauseMs = std::min(2000, 50 << std::min(failures - 1, 6));
            for (int waited = 0; waited < pauseMs && m_Running; waited += 50)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // Any datagram received, even a malformed one, starts the back-off afresh.
        failures = 0;
        SsdpMessage message;
        if (!message.Parse(datagram.data)) {
            TSM_LOG(Logger(), tsm::log::FINER, "SsdpListener.cpp", "SsdpListener::Run",
                    "Ignored a malformed datagram from %s", datagram.sourceAddress.c_str());
            continue;
        }
        std::lock_guard<std::mutex> lock(m_ListenersLock);
        for (SsdpPacketListener* listener : m_Listeners) listener->OnSsdpPacket(message, datagram);
    }
}

}  // namespace tsm::upnp
