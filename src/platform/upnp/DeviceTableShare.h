#pragma once
// Which announced devices the control point describes and keeps. Every peer
// address gets a share of the table: a handful of devices (known or being
// described) and of description fetches in flight, within the table's own
// totals, so that one address announcing thousands of devices cannot crowd out
// the devices of everybody else. A fetch that ends without a device gives its
// place back.
//
// Not thread-safe: the control point calls it under its own lock.

#include <cstddef>
#include <map>
#include <string>

namespace tsm::upnp {

class DeviceTableShare {
public:
    struct Limits {
        std::size_t devices = 256;
        std::size_t devicesPerAddress = 8;
        std::size_t fetches = 16;
        std::size_t fetchesPerAddress = 4;
    };

    DeviceTableShare() = default;
    explicit DeviceTableShare(Limits limits) : m_Limits(limits) {}

    // Takes a place for describing the device at `location`, announced from
    // `address`; false (nothing taken) when the location is being described
    // already or the address or the table has no place left.
    bool Reserve(const std::string& address, const std::string& location);
    // The description was read and its root device is kept under `uuid`: the
    // place stays taken until Remove(uuid).
    void Keep(const std::string& location, const std::string& uuid);
    // The description gave no device to keep: the place is free again.
    void Release(const std::string& location);
    // A kept device is gone.
    void Remove(const std::string& uuid);
    void Clear();

    bool IsFetching(const std::string& location) const { return m_Fetches.count(location) != 0; }
    std::size_t DeviceCount() const { return m_Devices.size(); }
    std::size_t FetchCount() const { return m_Fetches.size(); }

private:
    std::size_t Count(const std::map<std::string, std::string>& table, const std::string& address) const;

    Limits m_Limits;
    std::map<std::string, std::string> m_Fetches;  // location -> address
    std::map<std::string, std::string> m_Devices;  // uuid -> address
};

}  // namespace tsm::upnp
