#pragma once
// The server's DIDL-Lite objects. Each writes its own element, because some
// renderers need resource attributes the Filter leaves out (`forcedlna`) and
// some read vendor extensions: "sec:" for Samsung, "av:" for Sony, "pv:"
// subtitle attributes for PacketVideo-based players when the Filter names them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/upnp/DidlObject.h"

class CDBDevice;
class CDBItemFile;
class CDBItemFolder;

// Renderer families of the definition's `type` whose quirks the writers switch on.
enum TSMDeviceType : int {
    kDeviceSony = 1,
    kDeviceLG = 2,
    kDeviceSamsung = 3,
    kDeviceMicrosoft = 4,
    kDevicePCHA = 7,
    kDevicePCHC = 8,
    kDeviceSharp = 9,
    kDeviceSagem = 11,
};

// Subtitle and metadata file types of an item's external entries.
enum TSMSubtitleType : int {
    kSubtitleSRT = 1,
    kSubtitleSMI = 2,
    kSubtitleSUB = 4,
    kSubtitleMetadata = 16,
    kSubtitleASS = 64,
    kSubtitleMicroDVD = 256,
    kSubtitleIDX = 512,
};

class CTSMMediaItem : public tsm::upnp::MediaItem {
public:
    struct SubtitleEntry {
        std::string uri;
        int type = 0;
    };

    CTSMMediaItem(const CDBItemFile* file, const CDBDevice* device);

    void ToDidl(uint64_t mask, std::string& out) override;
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

class CTSMMediaContainer : public tsm::upnp::MediaContainer {
public:
    CTSMMediaContainer(const CDBItemFolder* folder, const CDBDevice* device);

    void ToDidl(uint64_t mask, std::string& out) override;

    int mediaClass = 0;  // 1 video, 2 photos, 3 music: the media root folders
    int deviceType = 0;
    bool extensionsDisabled = false;
    int advancedFlags = 0;
};

// Bit 0 of a renderer's advanced flags: titles start with a capital letter
// (ASCII only), set in the object itself.
void CapitaliseTitle(std::string& title, int advancedFlags);
