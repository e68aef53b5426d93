#pragma once
// Reads a device description fetched from the network into DeviceData: the
// root device, its icons and services (URLs made absolute against URLBase or
// the location) and its embedded devices, within caps on every list. Services
// whose URLs point at another host than the description are left out, so that
// a description cannot send the control point to third parties.

#include <cstddef>
#include <memory>
#include <string>

namespace tsm::upnp {

class DeviceData;

constexpr std::size_t kMaxDescriptionBytes = 256 * 1024;
// Names and model texts longer than this are cut, the cut marked with an ellipsis.
constexpr std::size_t kMaxDeviceNameChars = 256;

// kResultSuccess and the root device; kResultInvalidParameters for a document
// that is no device description or has no UDN.
int ParseDeviceDescription(const std::string& text, const std::string& location, std::shared_ptr<DeviceData>& root);

}  // namespace tsm::upnp
