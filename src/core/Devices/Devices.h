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
#include <list>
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
class CDBForcedFile;
class CDBItemFile;
class CDevicesFormatChoice;
class CDevicesSubtitleSource;
struct CDBStream;
struct CDBSubtitle;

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

    // ---- Format choice: whether a renderer takes a file as it is (native) or in
    // which of its formats a transcode must produce it, with the codecs, sizes,
    // rates and source streams written into the caller's format choice. The
    // searches may also write the request's transcoding options (forced-file
    // record): the subtitle to burn in, the chosen format id, remuxing, aspect.
    // Stream slots are pointers into the file's own stream lists.
public:
    CDevicesFormat* FindNativeFormatVideo(const CDBDevice& device, CDBItemFile& file, CDBStream*& videoStream,
                                          CDBStream*& audioStream, CDevicesFormatChoice& choice, bool videoOnly,
                                          CDBForcedFile& forced, bool serverFlag) const;
    CDevicesFormat* FindNativeFormatAudio(const CDBDevice& device, const CDBItemFile& file, CDBStream*& audioStream,
                                          CDevicesFormatChoice& choice, const CDBForcedFile& forced) const;
    CDevicesFormat* FindNativeFormatImage(const CDBDevice& device, const CDBItemFile& file, CDBStream*& imageStream,
                                          CDevicesFormatChoice& choice) const;
    // An external subtitle to burn in: its Subtitles row, 0 none, below 0 burning switched off.
    long long GetBurnSubtitlesID(const CDBDevice& device, const CDBItemFile& file, bool serverFlag) const;
    // An embedded picture subtitle (DVD, DVB, Blu-ray) to burn in: its FileStreams row, 0 none.
    static long long GetBurnEmbeddedSubtitleID(const CDBDevice& device, const CDBItemFile& file);

    // Codec lists: empty allows any value, one value is an upper limit, several
    // (or `exact`) the values allowed. `output` gets the value when allowed.
    static bool MatchListValue(const std::vector<int>& list, int value, int& output, bool exact);
    static bool MatchListTag(const std::vector<uint32_t>& list, uint32_t tag, uint32_t& output, bool exact);
    static int GetListMaximum(const std::vector<int>& list);
    // The allowed value nearest to `value`, preferring the largest one below it.
    static int GetClosestListValue(const std::vector<int>& list, int value);
    // True when a stream's language is one of the comma-separated languages (ignoring case).
    static bool HasStreamInLanguages(const std::list<std::unique_ptr<CDBStream>>& streams,
                                     const std::string& languages);
    // A codec tag as text: letters, digits, "." and blanks as they are, other bytes as "[n]".
    static std::string FourCCToText(uint32_t tag);

    // The format a renderer gets a file in: the native one unless a transcode is
    // forced, else a transcoding format (none when the renderer's transcoding is
    // off). `native` says which it is; null when the file cannot be offered.
    CDevicesFormat* GetFormatVideo(const CDBDevice& device, CDBItemFile& file, bool& native, CDBStream*& videoStream,
                                   CDBStream*& audioStream, CDevicesFormatChoice& choice, CDBForcedFile& forced,
                                   bool serverFlag) const;
    CDevicesFormat* GetFormatAudio(const CDBDevice& device, CDBItemFile& file, bool& native, CDBStream*& audioStream,
                                   CDevicesFormatChoice& choice, CDBForcedFile& forced) const;
    CDevicesFormat* GetFormatImage(const CDBDevice& device, CDBItemFile& file, bool& native, CDBStream*& imageStream,
                                   CDevicesFormatChoice& choice, bool thumbnail, CDBForcedFile& forced) const;
    // `anyFormat` also takes formats that are no transcoding target; `retry` is the search's own second run.
    CDevicesFormat* FindTranscodingFormatVideo(const CDBDevice& device, CDBItemFile& file, CDevicesFormatChoice& choice,
                                               CDBForcedFile& forced, bool anyFormat, bool serverFlag,
                                               bool retry) const;
    CDevicesFormat* FindTranscodingFormatAudio(const CDBDevice& device, const CDBItemFile& file,
                                               CDevicesFormatChoice& choice, CDBForcedFile& forced, bool retry) const;
    CDevicesFormat* FindTranscodingFormatImage(const CDBDevice& device, const CDBItemFile& file,
                                               CDevicesFormatChoice& choice, bool thumbnail, CDBForcedFile& forced,
                                               bool retry) const;
    // The format id the definition transcodes the file's container into ("" none); the last matching set wins.
    static std::string GetTranscodingPreference(const CDevice& definition, const CDBItemFile& file, bool& force);
    // Which of the format's five DLNA profile names serves that television system.
    static int GetDlnaProfileIndex(const CDBDevice& device, int system, const CDevicesFormat& format);
    // A definition's formats of one kind (10 audio, 11 video, 12 image) and a format's codecs, for the device pages.
    const std::vector<std::unique_ptr<CDevicesFormat>>* GetDeviceFormats(int kind,
                                                                         const std::string& definitionID) const;
    const std::vector<std::unique_ptr<CDevicesCodecVideo>>* GetVideoFormatVideoCodecs(
        const std::string& definitionID, const std::string& formatID) const;
    const std::vector<std::unique_ptr<CDevicesCodecAudio>>* GetVideoFormatAudioCodecs(
        const std::string& definitionID, const std::string& formatID) const;
    const std::vector<std::unique_ptr<CDevicesCodecAudio>>* GetAudioFormatAudioCodecs(
        const std::string& definitionID, const std::string& formatID) const;
    const std::vector<std::unique_ptr<CDevicesCodecImage>>* GetImageFormatImageCodecs(
        const std::string& definitionID, const std::string& formatID) const;

    // The MIME type a resource of that kind is sent with; "" when none is found.
    std::string GetMimeForRequest(const CDBDevice& device, CDBItemFile& file, int kind, CDBForcedFile& forced,
                                  bool serverFlag) const;
    // The transcoding subfolder of a format choice: only [A-Za-z0-9_.-], "" when none.
    static std::string GetFolderName(const CDBDevice& device, const CDBItemFile& file, int kind,
                                     const CDevicesFormat* format, const CDevicesFormatChoice& choice, bool serverFlag);
    static std::string GetAudioStreamLanguage(const CDBItemFile& file, int streamIndex);
    static int GetFirstVideoStreamIndex(const CDBItemFile& file);
    static int GetAudioStreamIndexByLanguage(const CDBItemFile& file, const std::string& language);

    // Where the subtitle reads of the burn-in choice go: the library unless replaced (tests, benchmarks).
    void SetSubtitleSource(std::shared_ptr<CDevicesSubtitleSource> source) { m_SubtitleSource = std::move(source); }

private:
    bool DecideBurnIn(const CDBDevice& device, const CDBItemFile& file, CDBForcedFile& forced, bool serverFlag) const;
    // `burnDecided`: this request's subtitle to burn was already looked for (and
    // is in `forced` when there is one), so the library is not read again.
    CDevicesFormat* FindTranscodingFormatVideo(const CDBDevice& device, CDBItemFile& file, CDevicesFormatChoice& choice,
                                               CDBForcedFile& forced, bool anyFormat, bool serverFlag, bool retry,
                                               bool burnDecided) const;
    // Fills the choice from one transcoding format; true when its video stream is to be copied.
    bool ApplyTranscodingFormatVideo(const CDBDevice& device, CDBItemFile& file, const CDevicesFormat& format,
                                     CDevicesFormatChoice& choice, const CDBForcedFile& forced) const;
    static bool ChooseTranscodingAudio(const CDBDevice& device, const CDBItemFile& file, const CDevicesFormat& format,
                                       CDevicesFormatChoice& choice, const CDBForcedFile& forced);
    static void ApplyTranscodingFormatAudio(const CDBItemFile& file, const CDevicesFormat& format,
                                            CDevicesFormatChoice& choice, const CDBForcedFile& forced);
    static void ApplyTranscodingFormatImage(const CDBItemFile& file, const CDevicesFormat& format,
                                            CDevicesFormatChoice& choice, const CDBForcedFile& forced);
    // The definition's external subtitles among the file's.
    static std::vector<const CDBSubtitle*> GetSupportedSubtitles(
        const CDevice& definition, const std::list<std::unique_ptr<CDBSubtitle>>& subtitles);
    static long long PickSubtitleByLanguage(const std::list<std::unique_ptr<CDBSubtitle>>& subtitles,
                                            const std::string& languages);
    // The library's subtitle reads unless a source was set.
    CDevicesSubtitleSource& SubtitleSource() const;

    std::shared_ptr<CDevicesSubtitleSource> m_SubtitleSource;
};
