// What the control point reads of an SSDP datagram from any peer: the message,
// the device's UUID, its lease and its location, and whether a search target
// matches. The whole input is one datagram.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/http/HttpUrl.h"
#include "platform/upnp/SsdpMessage.h"

using namespace tsm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string datagram(reinterpret_cast<const char*>(data), size);
    upnp::SsdpMessage message;
    if (!message.Parse(datagram)) return 0;
    const std::string uuid = message.GetUuid();
    const int lease = message.GetMaxAge(1800);
    if (lease < 0) __builtin_trap();
    const http::HttpUrl location(message.Get("LOCATION"));
    unsigned address = 0;
    if (location.IsValid()) {
        (void)http::ParseIPv4(location.GetHost(), address);
        (void)location.Resolve(location.GetPathAndQuery()).ToString();
    }
    (void)upnp::SsdpTargetMatches(message.Get("ST"), message.Get("NT"));
    (void)upnp::SsdpTargetMatches(message.Get("NT"), uuid);
    return 0;
}
