#pragma once
// An item of the server's DIDL-Lite. It writes its own element, because some
// renderers need resource attributes the Filter leaves out (`forcedlna`) and
// some read vendor extensions: "sec:" for Samsung, "av:" for Sony, "pv:"
// subtitle attributes for PacketVideo-based players when the Filter names them.

#include <cstdint>
#include <string>
#include <vector>

#include "mediaserver/TSMDeviceTypes.h"
#include "platform/upnp/DidlObject.h"

class CDBDevice;
class CDBItemFile;

class CTSMMediaItem : public tsm::upnp::MediaItem {
public:
    struct SubtitleEntry {
        std::string uri;
        int type = 0;
    };

    CTSMMediaItem(const CDBItemFile* file, const CDBDevice* device);

    void ToDidl(uint64_t mask, std::string& out) override;
    // The object's row of the web interface's listing, in place of `out`; odd
    // rows shaded. `baseUrl` is the server's "http://host:port/". Returns 0.
    int ToHtml(const std::string& baseUrl, std::string& out, int row) const;
    // The album-art and icon elements.
    void AlbumArtToDidl(uint64_t mask, std::string& out) const;

    std::vector<SubtitleEntry> subtitles;
    int deviceType = 0;
    long long deviceId = 0;
    long long fileId = 0;
    int playCount = 0;
    int rating = 0;
    bool forceResourceAttributes = false;
    bool writePath = false;
    std::string path;
    int advancedFlags = 0;

private:
    void ResourceToDidl(const tsm::upnp::MediaItemResource& resource, uint64_t mask, std::string& out) const;
    void SamsungToDidl(std::string& out) const;
    void MetadataBlockToDidl(const SubtitleEntry& entry, std::string& out) const;
};
