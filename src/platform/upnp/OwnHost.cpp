/*
 * Decides whether a Host field means this machine by splitting it at the first colon and choosing
 * one of two checks. An IPv4 host is compared with the connection's local address and the
 * interface list, any other host with the configured names.
 */
#include "platform/upnp/OwnHost.h"

#include "platform/http/HttpUrl.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/NetworkInterfaces.h"

namespace tsm::upnp {

namespace {

bool IsMachineAddress(const std::string& address, const http::HttpRequestContext& context) {
    // Tested first because it spares the enumeration and admits a loopback connection, whose
    // address the list below leaves out.
    if (address == context.localAddress) return true;
    for (const NetworkInterface& networkInterface : ListNetworkInterfaces(false))
        for (const NetworkAddress& entry : networkInterface.addresses)
            if (entry.address == address) return true;
    return false;
}

}  // namespace

bool NamesOwnHost(const std::string& hostField, const http::HttpRequestContext& context,
                  const std::function<std::vector<std::string>()>& configuredNames) {
    if (hostField.empty()) return true;
    const std::size_t colon = hostField.find(':');
    const std::string host = hostField.substr(0, colon);
    unsigned ignored = 0;
    if (http::ParseIPv4(host, ignored)) {
        // The port the request came in on, written as a port is, or none.
        const std::string port = colon == std::string::npos ? std::string() : hostField.substr(colon + 1);
        // Compared as text, so no number parsing can let another spelling through. A field ending
        // in a bare colon counts as having no port.
        return (port.empty() || port == std::to_string(context.localPort)) && IsMachineAddress(host, context);
    }
    if (host.empty() || !configuredNames) return false;
    for (const std::string& name : configuredNames())
        if (str::EqualsNoCase(name, host)) return true;
    return false;
}

}  // namespace tsm::upnp
