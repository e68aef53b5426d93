#pragma once
// Where the media server's content comes from: Browse and Search answered from
// the library for the renderer behind each request, and the HTTP resources of
// its items.
//
// A renderer reaches the library's tree from "0", and some reach the media
// roots and special lists by their own ids (Samsung's "V_T", the numbers of
// the Microsoft family). Every object it gets is built for it: its parental
// level hides what listings hide, its definition chooses classes, ids and the
// DIDL-Lite extensions it reads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/upnp/MediaServerDelegate.h"

class CMediaServerHost;
class CDB;
class CDBDevice;
class CDBForcedFile;
class CDBItemFile;
class CDBItemFolder;
class CDBObjectID;
class CDevicesFormat;
class CTSMMediaContainer;
class CTSMMediaItem;
class SearchQuery;

class CDBMediaServerDelegate : public tsm::upnp::MediaServerDelegate {
public:
    // Above this length of DIDL text a page stops, unless the renderer's
    // definition lifts the limit (`nosoaplimit`).
    static constexpr std::size_t kSoapLimit = 204000;
    // A folder listed for such a renderer is read this many children at a time:
    // a page holds about two hundred objects, and reading every remaining child
    // of a big folder for each page would make paging through it quadratic.
    static constexpr unsigned kListChunk = 256;
    // A dynamic folder listed from its start gets a new random order at most this often.
    static constexpr uint64_t kReshuffleMs = 20000;

    CDBMediaServerDelegate(CMediaServerHost& host, std::string fileRoot);
    ~CDBMediaServerDelegate() override;

    int OnBrowseMetadata(tsm::upnp::Action& action, const tsm::upnp::BrowseArguments& arguments,
                         const tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context) override;
    int OnBrowseDirectChildren(tsm::upnp::Action& action, const tsm::upnp::BrowseArguments& arguments,
                               const tsm::http::HttpRequest& request,
                               const tsm::http::HttpRequestContext& context) override;
    int OnSearchContainer(tsm::upnp::Action& action, const tsm::upnp::BrowseArguments& arguments,
                          const tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context) override;
    int ProcessFileRequest(tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context,
                           tsm::http::HttpResponse& response) override;

    // The fourth protocolInfo field of one resource: its DLNA profile for the TV
    // system, seek and conversion flags and transfer mode. `kind` is the
    // resource's type (10 to 15, 40 to 42, 60).
    static std::string BuildDLNAFlags(const CDevicesFormat& format, const CDBDevice& device, bool native, int kind,
                                      int system);

    // Rewrites a renderer's own name of a container into the library's and
    // returns the special container number it names, or -1.
    static int ProcessObjectID(const CDBDevice* device, std::string& id);

    // What a resource URL is made of for one request: "http://host:port/" plus
    // the file root. The host is the Host header when it is a plain host[:port],
    // else the address the request came in on.
    std::string MakeBaseUrl(const tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context) const;
    static bool IsValidHostHeader(const std::string& host);
    // The base URL and an object id (with its extension) as one URL, the path's
    // unsafe characters percent-encoded.
    static std::string BuildResourceUri(const std::string& baseUrl, const std::string& path);
    // The resource path of a request path under the file root, decoded; -1 when
    // the path lies elsewhere.
    int ExtractResourcePath(const std::string& urlPath, std::string& path) const;

    // Objects for one renderer. The parsed id's parent fields move as ids are built.
    std::unique_ptr<CTSMMediaContainer> BuildFromItemFolder(const CDBItemFolder& folder, const std::string& baseUrl,
                                                            CDBObjectID& id, bool asChild, const CDBDevice& device);
    std::unique_ptr<CTSMMediaItem> BuildFromItemFile(CDBItemFile& file, const std::string& baseUrl, CDBObjectID& id,
                                                     const CDBDevice& device, CDBForcedFile& forced,
                                                     int showPlayCounter);

    // What BuildFromItemFile hands to the builders of an item's media resources.
    struct MediaResourceRequest {
        CTSMMediaItem& item;
        CDBItemFile& file;
        const CDBDevice& device;
        CDBForcedFile& forced;
        CDBObjectID& id;
        const std::string& baseUrl;
        std::string& extension;  // of the chosen format, for titles that show it
    };

    // ---- Media and external resources of an item, and the answers for external files.
    // Each media builder offers one file to the renderer in at most one form
    // (native, transcoded for it, or untouched when it may not get transcodes),
    // appends that resource and sets the item's class. The resource URL is the
    // base URL and an object id whose kind names the form offered.
    // `moreSystems` is only ever set: the chosen format has DLNA profiles for
    // further TV systems, so the video is offered once per system of the renderer.
    void BuildVideo(MediaResourceRequest& request, bool& moreSystems);
    void BuildAudio(MediaResourceRequest& request);
    void BuildImage(MediaResourceRequest& request);
    // The subtitle files of a video for the renderer (none when a subtitle is
    // burnt into its transcode), and for Samsung renderers the metadata entry.
    void BuildExternal(MediaResourceRequest& request, bool burnIn);
    // Answers a request for an external subtitle (kind 14, by its subtitle kind)
    // or metadata file (kind 15) of a library file: the stored file byte for byte,
    // for metadata a generated document when none is stored, else 404 "File Not
    // Found". The request's renderer must have been let through already. Returns 0.
    int ServeExternal(tsm::http::HttpRequest& request, tsm::http::HttpResponse& response, CDBItemFile& file, int kind,
                      int subtitleKind, const CDBDevice& device, bool head, CDBObjectID& id);
    // The size of a resource in bytes, 0 when unknown. `subtype` is the file's
    // Subtype, or the subtitle kind for kind 14. `outputExists`: a transcoded
    // output of kinds 13 and 40 to 42 is on disk; `estimated`: the size is a PCM estimate.
    static long long GetFileSize(const CDBItemFile& file, const std::string& path, int kind, int subtype,
                                 const CDevicesFormat* format, bool& outputExists, long long transcodingID,
                                 bool& estimated);
    // The Samsung metadata document of a file that has no stored one: chapter
    // points at each sixth of the duration (microseconds).
    static std::string BuildMetadataDocument(long long duration);
    // Bits per sample of a PCM container ("s16le", "s24be" ...), 0 for any other.
    static int GetPcmBitsPerSample(const std::string& container);
    // Bytes of PCM audio of that duration (microseconds, whole seconds counted).
    static long long EstimatePcmSize(long long duration, int bitsPerSample, int sampleRate, int channels);
    // The external-file type a subtitle kind of a request asks for (9 SRT ...), 0 for none.
    static int GetExternalFileType(int subtitleKind);

    // ---- HTTP resources: every GET or HEAD of a media, thumbnail, subtitle or
    // folder-image URL (DBMediaServerRequest.cpp), its body (DBMediaServerServe.cpp)
    // and its headers (DBMediaServerHeaders*.cpp). Ids name library rows, never
    // paths; a renderer that may not use the server, or a file above its parental
    // level, gets 403 before anything is read.
    // A media file or rendition from `startByte`, recorded in the Streaming table.
    int ServeFile(tsm::http::HttpRequest& request, tsm::http::HttpResponse& response, const std::string& path,
                  CDBItemFile& file, int kind, long long startByte, const CDBDevice& device, long long transcodingID,
                  const CDevicesFormat* format);
    // A captured live stream read from its UDP address.
    int ServeLiveStream(tsm::http::HttpRequest& request, tsm::http::HttpResponse& response, const CDBItemFile& file,
                        int kind, const CDBDevice& device, long long transcodingID);
    // A folder's stored image in one piece.
    int ServeImage(tsm::http::HttpRequest& request, tsm::http::HttpResponse& response, long long folderID,
                   std::unique_ptr<CDBDevice> device);
    // Status and headers of a media response; `startByte` gets the first byte to send.
    int BuildHeader(tsm::http::HttpRequest& request, tsm::http::HttpResponse& response, const std::string& path,
                    CDBItemFile& file, const CDBDevice& device, int kind, int subtype, long long& startByte,
                    long long transcodingID, const std::string& mime, CDBForcedFile& options, bool head,
                    CDBObjectID& id, const CDevicesFormat* format);
    // 0 when the renderer may use the server on this request's address now, else
    // the permission-denied code (logged).
    static int CheckAccess(const CDBDevice& device, const tsm::http::HttpRequestContext& context);

private:
    struct ResourceRequest;
    struct HeaderValues;
    int DispatchFile(ResourceRequest& state);
    int ServeExternalFile(ResourceRequest& state, int subtitleKind);
    int ApplyRange(const tsm::http::HttpRequest& request, tsm::http::HttpResponse& response, HeaderValues& values);
    // False when the time lies past the duration: the answer is then a 416.
    bool ApplyTimeSeekRequest(const tsm::http::HttpRequest& request, tsm::http::HttpResponse& response,
                              HeaderValues& values);
    void ApplyTimeSeekResponse(tsm::http::HttpResponse& response, HeaderValues& values, bool availableSeek);
    void SetContentLength(HeaderValues& values);
    void SetDlnaHeaders(const tsm::http::HttpRequest& request, tsm::http::HttpResponse& response, HeaderValues& values);
    long long GetOrAddStreaming(const CDBItemFile& file, const CDBDevice& device, long long totalBytes,
                                long long transcodingID);

public:
    // The tick count (milliseconds) the random-order refresh reads; tests set their own.
    void SetClock(std::function<uint64_t()> clock) { m_Clock = std::move(clock); }
    // Requests from these addresses may browse on behalf of another renderer
    // (the desktop program on this machine): loopback and the machine's own addresses.
    static bool IsOwnAddress(const std::string& address);

    // ---- The web interface (DBMediaServerWeb*.cpp): "/html/<object id>" lists a
    // container as Browse shows it to the requesting renderer, "/html/img/..."
    // serves the page's pictures. Library texts are outside input and reach the
    // page escaped only.
    // 0 when a page or picture was attached; -1 for an object id that is not
    // valid (answered 500); permission denied for a renderer that may not browse now.
    int ServeHTML(tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context,
                  tsm::http::HttpResponse& response, std::unique_ptr<CDBDevice> device);
    // The data-folder files of the page's pictures, for the program that copies them there.
    static const std::vector<std::string>& GetWebPictureFiles();

private:
    // The listing table of a container's page: rows of its children and the navigation rows.
    std::string BuildHtmlListing(CDBObjectID& parsed, const std::string& baseUrl, const CDBDevice& device,
                                 int showPlayCounter);
    static int ServeWebPicture(const std::string& name, tsm::http::HttpResponse& response);

protected:
    CMediaServerHost& GetHost() const { return m_Host; }
    const std::string& GetFileRoot() const { return m_FileRoot; }

private:
    struct Request;
    int Start(tsm::upnp::Action& action, const tsm::upnp::BrowseArguments& arguments,
              const tsm::http::HttpRequest& request, const tsm::http::HttpRequestContext& context, bool search,
              Request& state);
    int ListPage(tsm::upnp::Action& action, const tsm::upnp::BrowseArguments& arguments, Request& state, bool search);
    // The query of a Search that the fixed class statements do not answer, or null.
    static std::unique_ptr<SearchQuery> SearchOf(const tsm::upnp::BrowseArguments& arguments, const Request& state);
    // The container of an album's or artist's id (a value of the special lists), or
    // null when the id names no such value.
    std::unique_ptr<CTSMMediaContainer> BuildValueContainer(Request& state, CDBObjectID& id, const CDBDevice& device);
    // True for a library folder the renderer's parental level hides.
    bool IsHiddenContainer(Request& state, const CDBObjectID& id, const CDBDevice& device);
    void RefreshRandomOrder(long long folderID, const CDBDevice& device);
    void PrepareForcedFile(CDB& db, const CDBItemFile& file, const CDBDevice& device, CDBForcedFile& forced) const;
    void BuildThumbnail(CTSMMediaItem& item, const std::string& baseUrl, const CDBItemFile& file,
                        const CDBDevice& device, CDBObjectID& id);
    void BuildFolderThumbnail(CTSMMediaContainer& container, const std::string& baseUrl, const CDBItemFolder& folder,
                              const CDBDevice& device, CDBObjectID& id);
    static std::string DidlHeader(const CDBDevice& device);

    CMediaServerHost& m_Host;
    std::string m_FileRoot;
    std::function<uint64_t()> m_Clock;
};
