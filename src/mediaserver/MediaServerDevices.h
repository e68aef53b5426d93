#pragma once
// The media-server devices of the server program, one per network interface
// address, and what the program does to all of them: tell subscribed renderers
// which library containers changed, and announce them again after a resume.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDBMediaServer;
class CMediaServerHost;

namespace tsm::upnp {
class UpnpEngine;
}

class CMediaServerDevices {
public:
    explicit CMediaServerDevices(CMediaServerHost& host);
    ~CMediaServerDevices();
    CMediaServerDevices(const CMediaServerDevices&) = delete;
    CMediaServerDevices& operator=(const CMediaServerDevices&) = delete;

    // One device per IPv4 address of the machine's interfaces (loopback left
    // out), in the order the system lists them, on the given port and one more for
    // each further address, each added to the engine. False when one cannot be added,
    // or when the system refuses the list of interfaces (logged).
    bool CreateDevices(tsm::upnp::UpnpEngine& engine, const std::string& serverName, int firstPort);
    // The same for the addresses given.
    bool CreateDevices(tsm::upnp::UpnpEngine& engine, const std::string& serverName, int firstPort,
                       const std::vector<std::string>& addresses);

    // Run on the watcher thread. For signals 7 and 8: drains the queued container
    // update ids and sets, on every device, ContainerUpdateIDs to the changed
    // containers as "object id,update id" pairs and SystemUpdateID one higher per container.
    void WatchMutexCallback(uint32_t index);
    void ResumeFromStandby();

    const std::vector<std::shared_ptr<CDBMediaServer>>& GetMediaServers() const { return m_MediaServers; }

private:
    CMediaServerHost& m_Host;
    std::vector<std::shared_ptr<CDBMediaServer>> m_MediaServers;
};
