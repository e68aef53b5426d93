#pragma once
// Whether a request's Host field names this server. A page of another site whose
// name was rebound to the server's address (DNS rebinding) reaches the server with
// that site's name in the field, and must learn nothing: every device request is
// answered only under one of the machine's own addresses (with the port the
// request came in on, or none) or a name the user configured. A request without
// the field (an HTTP/1.0 player) comes from no browser page and passes.

#include <functional>
#include <string>
#include <vector>

#include "platform/http/HttpRequest.h"

namespace tsm::upnp {

// An address passes with the port the request came in on ("53180", not "053180")
// or none. configuredNames is asked only when the field holds a name rather than
// an address; names compare ignoring letter case, whatever port follows them.
bool NamesOwnHost(const std::string& hostField, const http::HttpRequestContext& context,
                  const std::function<std::vector<std::string>()>& configuredNames);

}  // namespace tsm::upnp
