#pragma once
// Where a device found on the network answers: the URLBase of its description
// (an embedded device takes its root's), else the description's own location.
// Renderers and servers are matched to Devices rows and to this machine by it.

#include "platform/http/HttpUrl.h"

namespace tsm::upnp {
class DeviceData;
}

tsm::http::HttpUrl DeviceBaseUrl(const tsm::upnp::DeviceData& device);
