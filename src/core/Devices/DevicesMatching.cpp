// Which definition a renderer's request headers, or the description of a renderer
// found on the network, name: the recognition patterns, walked in file order.

#include "core/Devices/Devices.h"
#include "core/Devices/DevicesLog.h"

std::string CDevices::GetDeviceUAXAVServer(const std::string& userAgent, const std::string& xavClient,
                                           const std::string& /*server: takes no part in the choice*/) const {
    for (const auto& device : m_Devices) {
        const bool ua = device->MatchesUserAgent(userAgent);
        const bool xav = device->MatchesXAVClient(xavClient);
        // A definition without an X-AV-Client-Info pattern is never chosen for a
        // request that carries the header: those renderers are told apart by it.
        if ((ua && xav) || (device->useragent.empty() && xav) || (ua && device->xavclient.empty() && xavClient.empty()))
            return device->ID;
    }
    return "0";
}

std::string CDevices::GetDeviceModelName(const std::string& model, const std::string& name) const {
    DEVICES_LOG(INFO, "CDevices::GetDeviceModelName", "Model: %s, Name: %s", model.c_str(), name.c_str());
    for (const auto& device : m_Devices) {
        if (device->MatchesModel(model) || device->MatchesName(name)) return device->ID;
    }
    return "0";
}
