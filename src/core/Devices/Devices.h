#pragma once
// The device model: every renderer profile, codec definition and encoder
// definition of the device file "TesmarinDevices.tsmx", loaded once by the
// constructor and only read afterwards, so every thread may use it without a
// lock. Each program makes one and hands it on by pointer.
//
// It also recognises the renderer behind a request: the Devices row of the
// configuration database with its definition attached.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Devices/Device.h"
#include "core/Devices/DevicesCodec.h"
#include "core/Devices/DevicesTranscoder.h"
#include "core/Devices/DevicesUseOnlyMAC.h"

class CDBConfig;
class CDBDevice;
class CDevicesXmlCursor;
class CDevicesRecognitionCache;

namespace tsm::http {
class HttpRequest;
}

class CDevices {
public:
    static constexpr const char* kFileName = "TesmarinDevices.tsmx";

    // Loads the user's copy in the data folder when there is one, else the copy
    // installed with the programs.
    explicit CDevices(bool serverFlag);
    // Loads the file at that path (tests and benchmarks).
    CDevices(bool serverFlag, const std::string& path);
    // Releases the calling thread's library and configuration connections.
    ~CDevices();
    CDevices(const CDevices&) = delete;
    CDevices& operator=(const CDevices&) = delete;

    bool IsLoaded() const { return m_Loaded; }
    bool IsServer() const { return m_Server; }

    // The definition of that id; "" means "0". An unknown id is logged and gets
    // the definition "0".
    CDevice* GetDeviceDefinition(std::string id) const;
    // The encoder of that id, else the first one marked default; null when none.
    CDevicesTranscoder* GetTranscoder(std::string id) const;

    const std::vector<std::unique_ptr<CDevice>>& GetDevices() const { return m_Devices; }
    const std::vector<std::unique_ptr<CDevicesCodecVideo>>& GetVideoCodecs() const { return m_VideoCodecs; }
    const std::vector<std::unique_ptr<CDevicesCodecAudio>>& GetAudioCodecs() const { return m_AudioCodecs; }
    const std::vector<std::unique_ptr<CDevicesCodecImage>>& GetImageCodecs() const { return m_ImageCodecs; }
    const std::vector<std::unique_ptr<CDevicesTranscoder>>& GetTranscoders() const { return m_Transcoders; }

    // Container name to MIME type ("application/octet-stream" and a log line when
    // unknown) and to file extension without a dot ("" and a log line). Keys are
    // exact. The tables are filled by loading and shared by the whole process.
    static std::string GetMime(const std::string& container);
    static std::string GetFileExtension(const std::string& container);
    // A four-character code as the media analysis stores it: the first character
    // in the lowest byte, upper-cased, padded with zero bytes; 0 (logged) for "".
    static uint32_t FourCCTag(const std::string& text);

    // Renderer recognition. Each record returned is new and belongs to the caller;
    // the definition attached to it belongs to this model.
    std::unique_ptr<CDBDevice> GetDeviceHttp(const tsm::http::HttpRequest& request, const std::string& localAddress,
                                             const std::string& remoteAddress);
    std::string GetMAC(const std::string& localAddress, const std::string& remoteAddress) const;
    std::unique_ptr<CDBDevice> GetDeviceIPMac(const std::string& ip, const std::string& mac) const;
    std::string GetDeviceUAXAVServer(const std::string& userAgent, const std::string& xavClient,
                                     const std::string& server) const;
    std::string GetDeviceModelName(const std::string& model, const std::string& name) const;
    std::unique_ptr<CDBDevice> GetDeviceDB(long long id) const;
    static std::string GetDeviceFriendlyName(long long id, bool serverFlag);

    // Where recognition takes a peer's MAC address from: GetMAC unless replaced (tests).
    using MACResolver = std::function<std::string(const std::string& localAddress, const std::string& remoteAddress)>;
    void SetMACResolver(MACResolver resolver) { m_MACResolver = std::move(resolver); }

    // New Devices rows that recognition may add per minute; a renderer beyond that
    // is served with an unsaved record. Settable for tests.
    void SetNewDeviceLimit(int perMinute);
    // How long a recognised renderer is remembered per request source (milliseconds; 0 switches it off).
    void SetRecognitionCacheTime(int milliseconds);
    // How long the UseOnlyMAC setting read from the configuration is used (milliseconds; 0 reads it every time).
    void SetSettingsReadTime(int milliseconds);

private:
    bool LoadDevices(const std::string& path);
    bool LoadTranscoders(CDevicesXmlCursor& xml);
    bool LoadSets(CDevicesXmlCursor& xml, const char* section, const char* key, const char* value, bool mime);
    bool LoadCodecs(CDevicesXmlCursor& xml);
    bool LoadDeviceList(CDevicesXmlCursor& xml);
    static bool CheckTag(CDevicesXmlCursor& xml, const char* name, bool attribute);
    bool LoadTranscoder(CDevicesXmlCursor& xml, CDevicesTranscoder& transcoder);
    static bool LoadCodec(CDevicesXmlCursor& xml, CDevicesCodec& codec);
    static bool LoadCodecVideo(CDevicesXmlCursor& xml, CDevicesCodecVideo& codec);
    static bool LoadCodecAudio(CDevicesXmlCursor& xml, CDevicesCodecAudio& codec);
    static bool LoadCodecImage(CDevicesXmlCursor& xml, CDevicesCodecImage& codec);
    bool LoadDevice(CDevicesXmlCursor& xml, CDevice& device);
    bool LoadFormats(CDevicesXmlCursor& xml, CDevice& device, int kind);
    bool LoadFormat(CDevicesXmlCursor& xml, CDevicesFormat& format);

    static void SetMimeType(const std::string& container, const std::string& mime);
    static void SetFileExtension(const std::string& container, const std::string& extension);

    // Recognition steps.
    std::unique_ptr<CDBDevice> RecogniseRequest(const std::string& userAgent, const std::string& xavClient,
                                                const std::string& server, const std::string& localAddress,
                                                const std::string& remoteAddress);
    void Redetect(CDBDevice& row, const std::string& userAgent, const std::string& xavClient, const std::string& server,
                  bool nameWhenNotStatic, bool firstAttach);
    void AttachDefinition(CDBDevice& row) const;
    std::unique_ptr<CDBDevice> GetDeviceIPMac(CDBConfig* db, const std::string& ip, const std::string& mac) const;

    bool m_Server;
    std::vector<std::unique_ptr<CDevice>> m_Devices;
    std::unordered_map<std::string, CDevice*> m_DeviceMap;
    std::vector<std::unique_ptr<CDevicesCodecVideo>> m_VideoCodecs;
    std::unordered_map<std::string, CDevicesCodecVideo*> m_VideoCodecMap;
    std::vector<std::unique_ptr<CDevicesCodecAudio>> m_AudioCodecs;
    std::unordered_map<std::string, CDevicesCodecAudio*> m_AudioCodecMap;
    std::vector<std::unique_ptr<CDevicesCodecImage>> m_ImageCodecs;
    std::unordered_map<std::string, CDevicesCodecImage*> m_ImageCodecMap;
    std::vector<std::unique_ptr<CDevicesTranscoder>> m_Transcoders;
    std::unordered_map<std::string, CDevicesTranscoder*> m_TranscoderMap;
    bool m_Loaded = false;

    std::unique_ptr<CDevicesRecognitionCache> m_Cache;
    int m_NewDeviceLimit = 60;
    MACResolver m_MACResolver;
    CDevicesUseOnlyMAC m_UseOnlyMAC;
};
