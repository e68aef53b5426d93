#pragma once
// Reads a DIDL-Lite document that a media server sent (the Result of a Browse)
// into media objects. The text comes from the network: it is refused when it is
// larger than the cap or declares a DTD or entities, and only the first objects
// up to a count are read.

#include <memory>
#include <string>
#include <vector>

#include "platform/upnp/DidlObject.h"

namespace tsm::upnp {

constexpr std::size_t kMaxDidlBytes = 1024 * 1024;
constexpr std::size_t kMaxDidlObjects = 5000;

// An object read from a server: its values, and the element as it came, which
// ToDidl gives back unchanged.
class DidlReadObject : public MediaObject {
public:
    bool isContainer = false;
    std::string didl;

    void ToDidl(uint64_t, std::string& out) override { out += didl; }
};

// kResultSuccess with the items and containers in document order; a failure
// (and no objects) for a text over the cap, with a DOCTYPE or ENTITY
// declaration, or that is no DIDL-Lite document.
int ParseDidl(const std::string& text, std::vector<std::unique_ptr<DidlReadObject>>& objects);

// "H+:MM:SS[.F+]" -> whole seconds; false for anything else.
bool ParseDidlDuration(const std::string& text, uint32_t& seconds);

}  // namespace tsm::upnp
