#pragma once
// Process-wide values of the UPnP layer: how the system names itself in
// User-Agent and Server fields, leases and multicast time-to-live. Built with
// the defaults below (the Server text with the program's version already); the
// server program replaces the texts once at start, before any device or
// control point runs.

#include <mutex>
#include <string>

namespace tsm::upnp {

class UpnpConstants {
public:
    static UpnpConstants& Instance();

    std::string GetDefaultUserAgent() const;
    void SetDefaultUserAgent(std::string text);
    // The Server text of HTTP answers (when a handler set none), SSDP search
    // answers and ssdp:alive announcements.
    std::string GetServerText() const;
    void SetServerText(std::string text);

    int GetDefaultDeviceLease() const { return m_DeviceLeaseSeconds; }
    void SetDefaultDeviceLease(int seconds) { m_DeviceLeaseSeconds = seconds; }
    int GetDefaultSubscriptionLease() const { return m_SubscriptionLeaseSeconds; }
    void SetDefaultSubscriptionLease(int seconds) { m_SubscriptionLeaseSeconds = seconds; }
    int GetSearchMulticastTtl() const { return m_SearchTtl; }
    int GetAnnounceMulticastTtl() const { return m_AnnounceTtl; }

private:
    UpnpConstants();

    mutable std::mutex m_Lock;
    std::string m_UserAgent;
    std::string m_ServerText;
    int m_DeviceLeaseSeconds = 1800;
    int m_SubscriptionLeaseSeconds = 1800;
    int m_SearchTtl = 4;
    int m_AnnounceTtl = 4;
};

// SSDP's multicast group and port.
constexpr const char* kSsdpMulticastAddress = "239.255.255.250";
constexpr unsigned short kSsdpPort = 1900;

}  // namespace tsm::upnp
