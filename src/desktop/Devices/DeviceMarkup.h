#pragma once
// The caption of a row of the devices view: the device's names, address and
// MAC, whether it is an online renderer, whether it is blocked, then its
// definition and transcoding settings, as markup. Every text that comes from the
// device or the network is escaped, the address and MAC too (a device chooses
// the address its description gives).

#include <memory>
#include <string>
#include <vector>

class CDBDevice;

namespace tsm::upnp {
class DeviceData;
}

class CDeviceMarkup {
public:
    // `renderers` is null while there is no media controller.
    static std::string Build(const CDBDevice& device,
                             const std::vector<std::shared_ptr<tsm::upnp::DeviceData>>* renderers);
};
