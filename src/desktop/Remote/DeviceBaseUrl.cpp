/*
 * Climbs from the device through its parents until one has a URLBase; if none has, the topmost
 * device's description address is used.
 */
#include "desktop/Remote/DeviceBaseUrl.h"

#include "platform/upnp/DeviceData.h"

tsm::http::HttpUrl DeviceBaseUrl(const tsm::upnp::DeviceData& device) {
    const tsm::upnp::DeviceData* at = &device;
    while (at->GetURLBase().empty() && at->GetParent()) at = at->GetParent();
    const std::string& base = at->GetURLBase().empty() ? at->GetDescriptionUrl() : at->GetURLBase();
    return tsm::http::HttpUrl(base);
}
