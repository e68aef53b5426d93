#pragma once
// A container of the server's DIDL-Lite: Sony renderers read the media class
// of the three media roots.

#include <cstdint>
#include <string>

#include "mediaserver/TSMDeviceTypes.h"
#include "platform/upnp/DidlObject.h"

class CDBDevice;
class CDBItemFolder;

class CTSMMediaContainer : public tsm::upnp::MediaContainer {
public:
    CTSMMediaContainer(const CDBItemFolder* folder, const CDBDevice* device);

    void ToDidl(uint64_t mask, std::string& out) override;
    // The object's row of the web interface's listing, in place of `out`; odd
    // rows shaded. `baseUrl` is the server's "http://host:port/". Returns 0.
    int ToHtml(const std::string& baseUrl, std::string& out, int row) const;

    int mediaClass = 0;  // 1 video, 2 photos, 3 music: the media root folders
    int deviceType = 0;
    bool extensionsDisabled = false;
    int advancedFlags = 0;
};
