// A renderer's SinkProtocolInfo list, each entry parsed and matched against the
// first one, as the media controller chooses a resource.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/upnp/ProtocolInfoMatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tsm::upnp::ProtocolInfo first;
    bool haveFirst = false;
    for (const std::string& entry : tsm::upnp::SplitProtocolInfoList(text)) {
        tsm::upnp::ProtocolInfo info;
        if (!tsm::upnp::ParseProtocolInfo(entry, info)) continue;
        (void)tsm::upnp::GetProtocolInfoParameter(info, "DLNA.ORG_PN");
        if (haveFirst)
            (void)tsm::upnp::ProtocolInfoMatches(info, first);
        else
            first = info, haveFirst = true;
    }
    return 0;
}
