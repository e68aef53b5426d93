// The DIDL-Lite text of a media server's Browse answer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/upnp/DidlReader.h"

// Feeds the same bytes to two text readers. Objects from a successful parse are written back with
// ToDidl, so the writer meets whatever the reader accepted; the duration parser runs whatever the
// first result was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::unique_ptr<tsm::upnp::DidlReadObject>> objects;
    if (tsm::upnp::ParseDidl(text, objects) == 0) {
        for (const auto& object : objects) {
            std::string out;
            object->ToDidl(0, out);
        }
    }
    uint32_t seconds = 0;
    tsm::upnp::ParseDidlDuration(text, seconds);
    return 0;
}
