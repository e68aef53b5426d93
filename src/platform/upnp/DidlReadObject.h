#pragma once
// An object read from a media server's DIDL-Lite: its values, and the element as
// it came, which ToDidl gives back unchanged.

#include <string>

#include "platform/upnp/DidlObject.h"

namespace tsm::upnp {

class DidlReadObject : public MediaObject {
public:
    bool isContainer = false;
    std::string didl;

    void ToDidl(uint64_t, std::string& out) override { out += didl; }
};

}  // namespace tsm::upnp
