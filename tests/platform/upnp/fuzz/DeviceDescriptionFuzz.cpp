// A device description from any peer, as the control point reads it: the
// device tree with every name, icon and service URL, and the tree moved to
// another location as a restarted device is.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/StringUtil.h"
#include "platform/upnp/DeviceData.h"
#include "platform/upnp/DeviceDescription.h"
#include "platform/upnp/Service.h"

using namespace tsm::upnp;

namespace {

void Walk(const DeviceData& device) {
    for (const std::string* name :
         {&device.GetFriendlyName(), &device.GetManufacturer(), &device.GetModelName(), &device.GetModelDescription(),
          &device.GetModelNumber(), &device.GetSerialNumber(), &device.GetUPC()}) {
        // Names are cut when read: a longer one is a fault.
        if (tsm::str::Utf8CharCount(*name) > kMaxDeviceNameChars) __builtin_trap();
    }
    (void)device.GetIconUrl();
    (void)device.GetIconUrl("image/png", 120, 24);
    for (const auto& service : device.GetServices()) {
        (void)device.FindServiceByType(service->GetServiceType());
        (void)device.FindServiceByControlURL(service->GetControlURL());
    }
    for (const auto& embedded : device.GetEmbeddedDevices()) Walk(*embedded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<DeviceData> root;
    if (ParseDeviceDescription(text, "http://192.168.0.2:5000/description.xml", root) != 0 || !root) return 0;
    Walk(*root);
    root->MoveTo("http://192.168.0.2:5001/description.xml");
    Walk(*root);
    return 0;
}
