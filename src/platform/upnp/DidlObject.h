#pragma once
// The DIDL-Lite object model of a media server: containers and items with the
// Dublin Core and UPnP properties a listing carries, and their resources. A
// server derives its own objects and writes each one itself (ToDidl), so that
// renderer quirks stay with the server; the model only holds values.

#include <cstdint>
#include <string>
#include <vector>

namespace tsm::upnp {

// "http-get:*:video/mpeg:DLNA.ORG_PN=..." of a resource.
struct ProtocolInfo {
    std::string protocol = "http-get";
    std::string network = "*";
    std::string mime;
    std::string extra = "*";  // the fourth field

    ProtocolInfo() = default;
    ProtocolInfo(std::string mimeType, std::string fourthField)
        : mime(std::move(mimeType)), extra(std::move(fourthField)) {}
    std::string ToString() const { return protocol + ":" + network + ":" + mime + ":" + extra; }
};

// One resource of an object. 32-bit numbers are unset at -1 (all bits for the
// duration) and written as absent at 0 as well; the size is unset at -1 only.
struct MediaItemResource {
    static constexpr uint32_t kUnsetDuration = 0xFFFFFFFFu;

    std::string uri;
    ProtocolInfo protocolInfo;
    uint32_t duration = kUnsetDuration;  // whole seconds
    long long size = -1;
    std::string protection;
    int bitrate = -1;  // bytes per second
    int bitsPerSample = -1;
    int sampleFrequency = -1;
    int nrAudioChannels = -1;
    std::string resolution;  // "%dx%d"
    int colorDepth = -1;
    // For the renderers that read codec attributes, and whether the resource is a transcoded copy.
    std::string videoCodec;
    std::string audioCodec;
    bool transformed = false;
};

struct PersonRole {
    std::string name;
    std::string role;
};
using PeopleList = std::vector<PersonRole>;

struct AlbumArtInfo {
    std::string uri;
    std::string dlnaProfile;
};

struct ObjectClass {
    std::string type;          // "object.item.audioItem.musicTrack"
    std::string friendlyName;  // written as the class's "name" attribute when set
};

struct SearchClass {
    std::string type;
    std::string friendlyName;
    bool includeDerived = false;
};

class MediaObject {
public:
    virtual ~MediaObject() = default;

    // Appends the object's element; `mask` holds the properties the Filter asked
    // for (DidlFilter.h). Writing may settle values in the object itself (a
    // default creator or genre, a capitalised title).
    virtual void ToDidl(uint64_t mask, std::string& out) = 0;

    ObjectClass objectClass;
    std::string objectId;
    std::string parentId;
    std::string referenceId;
    std::string title;
    std::string creator;
    std::string date;  // W3C date and time
    PeopleList artists;
    PeopleList actors;
    PeopleList authors;
    std::string album;
    std::vector<std::string> genres;
    std::string description;
    std::string longDescription;
    std::string iconUri;
    std::vector<AlbumArtInfo> albumArts;
    std::string programTitle;
    std::string seriesTitle;
    int episodeNumber = 0;
    int originalTrackNumber = 0;
    std::string toc;
    bool restricted = true;
    std::vector<MediaItemResource> resources;
};

class MediaItem : public MediaObject {};

class MediaContainer : public MediaObject {
public:
    std::vector<SearchClass> searchClasses;
    bool searchable = false;
    long long childCount = -1;  // -1: unknown
};

}  // namespace tsm::upnp
