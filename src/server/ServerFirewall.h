#pragma once
// The rules "firewall" asks for: 1900/udp and 2869/tcp, and the server's HTTP
// ports (one per interface address from the configured port on), from the
// private and link-local networks and the networks of the host's interfaces.

#include <vector>

#include "platform/os/Firewall.h"
#include "platform/upnp/NetworkInterfaces.h"

namespace tsm::server {

tsm::os::FirewallRequest FirewallRequestFor(int firstPort, const std::vector<tsm::upnp::NetworkInterface>& interfaces);

}  // namespace tsm::server
