/*
 * Moves a place through two maps: Reserve enters a location under its announcing address, then
 * Keep turns that entry into a device under its uuid, or Release drops it.
 */
#include "platform/upnp/DeviceTableShare.h"

namespace tsm::upnp {

std::size_t DeviceTableShare::Count(const std::map<std::string, std::string>& table, const std::string& address) const {
    std::size_t count = 0;
    for (const auto& [key, owner] : table) count += owner == address ? 1 : 0;
    return count;
}

bool DeviceTableShare::Reserve(const std::string& address, const std::string& location) {
    if (m_Fetches.count(location)) return false;
    // Running fetches count as devices to come, so a later Keep cannot push the table over its
    // limit: with the default 256, 250 devices and 6 fetches refuse a seventh.
    if (m_Fetches.size() >= m_Limits.fetches || m_Devices.size() + m_Fetches.size() >= m_Limits.devices) return false;
    const std::size_t fetching = Count(m_Fetches, address);
    if (fetching >= m_Limits.fetchesPerAddress) return false;
    if (Count(m_Devices, address) + fetching >= m_Limits.devicesPerAddress) return false;
    m_Fetches.emplace(location, address);
    return true;
}

void DeviceTableShare::Keep(const std::string& location, const std::string& uuid) {
    auto found = m_Fetches.find(location);
    if (found == m_Fetches.end()) return;
    // A uuid that is already kept stays with its first address, since emplace does not overwrite.
    m_Devices.emplace(uuid, found->second);
    m_Fetches.erase(found);
}

void DeviceTableShare::Release(const std::string& location) { m_Fetches.erase(location); }

void DeviceTableShare::Remove(const std::string& uuid) { m_Devices.erase(uuid); }

void DeviceTableShare::Clear() {
    m_Fetches.clear();
    m_Devices.clear();
}

}  // namespace tsm::upnp
