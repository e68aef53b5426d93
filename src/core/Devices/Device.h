#pragma once
// One renderer profile of the device file: what the renderer is called, how it
// is recognised, the protocol switches its quirks need and the formats it takes.
// The device model owns its profiles and never changes them after loading, so
// any thread may read one; records of the Devices table only point at them.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Devices/DevicesFormat.h"
#include "core/Devices/DevicesTranscodingPreference.h"
#include "core/Records/DeviceProfile.h"
#include "platform/runtime/Pcre2Regex.h"

class CDevice : public CDeviceProfile {
public:
    CDevice() = default;
    CDevice(std::string id, int type);
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // ID and type come from CDeviceProfile.
    std::string DisplayName;  // manufacturer, then a blank and the model when there is one
    std::string manufacturer;
    std::string model;
    std::string Details;
    std::array<int, 5> system{};  // video systems in file order: 1 PAL, 2 NTSC, 3 JAPAN, 4 KOREA, 0 empty
    bool seekbytes = true;
    bool seektime = false;
    bool dlnapi = true;
    int sizetrickvideo = 1;
    int sizetrickaudio = 1;
    int sizetrickimage = 1;
    bool canrotateimages = true;
    bool multiplestreams = true;
    std::string VideoClass = "object.item.videoItem";
    std::string AudioClass = "object.item.audioItem.musicTrack";
    std::string ImageClass = "object.item.imageItem.photo";
    int description = 0;  // variant of the device description served: 1 xbox360 .. 5 ps3
    int fileext = 0;
    std::string useragent;  // recognition patterns, held as written
    std::string xavclient;
    std::string IdentityModel;
    std::string IdentityName;
    std::string tsm;  // Server header text sent to this renderer, when not empty
    bool xms = true;
    bool nosoaplimit = false;
    int dlnaci = 1;
    int waitbytes = 192000;
    int waitseconds = 7;
    bool dlnaflags = true;
    std::vector<std::unique_ptr<CDevicesTranscodingPreference>> TranscodingPreferences;
    bool dlnaseekonly = false;
    unsigned external = 0;  // external subtitle bits; 0x10000 takes none
    int statusseconds = 5;
    bool folderthumbs = true;
    bool extts = true;
    bool forced = true;
    long long maxsizev = 0;
    long long maxsizea = 0;
    long long maxsizei = 0;
    bool forcedlna = false;
    bool exttags = false;
    std::vector<std::unique_ptr<CDevicesFormat>> VideoFormats;
    std::vector<std::unique_ptr<CDevicesFormat>> AudioFormats;
    std::vector<std::unique_ptr<CDevicesFormat>> ImageFormats;
    std::unordered_map<std::string, CDevicesFormat*> VideoFormatMap;
    std::unordered_map<std::string, CDevicesFormat*> AudioFormatMap;
    std::unordered_map<std::string, CDevicesFormat*> ImageFormatMap;
    CDevicesFormat* ThumbnailFormat = nullptr;
    CDevicesFormat* DefaultVideoFormat = nullptr;
    CDevicesFormat* DefaultAudioFormat = nullptr;
    CDevicesFormat* DefaultImageFormat = nullptr;

    // Compiles the four recognition patterns (caseless). A pattern that does not
    // compile is logged with this definition's id and never matches.
    void CompilePatterns();
    // A pattern that is set and compiled matches somewhere in a text that is not empty.
    bool MatchesUserAgent(std::string_view text) const { return Matches(m_UserAgent, useragent, text); }
    bool MatchesXAVClient(std::string_view text) const { return Matches(m_XAVClient, xavclient, text); }
    bool MatchesModel(std::string_view text) const { return Matches(m_Model, IdentityModel, text); }
    bool MatchesName(std::string_view text) const { return Matches(m_Name, IdentityName, text); }

private:
    static bool Matches(const tsm::Pcre2Regex& regex, const std::string& pattern, std::string_view text) {
        return !pattern.empty() && !text.empty() && regex.Search(text, nullptr, nullptr);
    }
    void Compile(tsm::Pcre2Regex& regex, const std::string& pattern);

    tsm::Pcre2Regex m_UserAgent;
    tsm::Pcre2Regex m_XAVClient;
    tsm::Pcre2Regex m_Model;
    tsm::Pcre2Regex m_Name;
};
