#pragma once
// Reads a DIDL-Lite document that a media server sent (the Result of a Browse)
// into media objects. The text comes from the network: it is refused when it is
// larger than the cap or declares a DTD or entities, and only the first objects
// up to a count are read.

#include <memory>
#include <string>
#include <vector>

#include "platform/upnp/DidlReadObject.h"

namespace tsm::upnp {

constexpr std::size_t kMaxDidlBytes = 1024 * 1024;
constexpr std::size_t kMaxDidlObjects = 5000;

// kResultSuccess with the items and containers in document order; a failure
// (and no objects) for a text over the cap, with a DOCTYPE or ENTITY
// declaration, or that is no DIDL-Lite document.
int ParseDidl(const std::string& text, std::vector<std::unique_ptr<DidlReadObject>>& objects);

// "H+:MM:SS[.F+]" -> whole seconds; false for anything else.
bool ParseDidlDuration(const std::string& text, uint32_t& seconds);

}  // namespace tsm::upnp
