#pragma once
// The client through which film and music data is asked of the online services:
// 5 the movie database, 2 the product search, 1 the film-review service and 3
// our own movie-data proxy. One object per thread; it keeps the last search
// reply, the details replies by id and the parsed results, which stay valid until
// the next search or the object's end.
//
// Every request goes through the downloader on the given task manager, http or
// https only (also on redirects), with time-outs and size caps. Text put into a
// request is percent-encoded with the unreserved set, so a title can never add a
// query key. Keys and signatures never reach a log line: logged addresses have
// their query values masked.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "core/Library/Online/OnlineBucketMap.h"
#include "core/Library/Online/OnlineJson.h"
#include "core/Library/Online/OnlineMetadataHelperData.h"
#include "core/Library/Online/OnlineServiceSettings.h"

namespace pugi {
class xml_node;
}
namespace tsm::upnp {
class TaskManager;
}
namespace tsm::xml {
class XmlDocument;
}

class COnlineMetadataHelper {
public:
    enum Source { kNone = 0, kFilmReview = 1, kProductSearch = 2, kMovieDataProxy = 3, kMovieDatabase = 5 };

    // How long a request may take and how much it may bring; tests shorten them.
    struct Limits {
        int connectMs = 10000;
        int totalMs = 60000;
        std::size_t replyBytes = 4 * 1024 * 1024;
        std::size_t pictureBytes = 16 * 1024 * 1024;
        int maxRedirects = 3;
    };
    static Limits s_Limits;
    // The UTC clock of the product search's timestamp; tests fix it.
    static std::function<std::time_t()> s_Clock;

    COnlineMetadataHelper();
    ~COnlineMetadataHelper();
    COnlineMetadataHelper(const COnlineMetadataHelper&) = delete;
    COnlineMetadataHelper& operator=(const COnlineMetadataHelper&) = delete;

    // Also reads the service settings (TesmarinMedia.conf).
    void Setup(int source, tsm::upnp::TaskManager* taskManager);
    void SetSettings(COnlineServiceSettings settings) { m_Settings = std::move(settings); }
    void SetTitle(std::string title) { m_Title = std::move(title); }
    void SetArtist(std::string artist) { m_Artist = std::move(artist); }
    void SetAlbum(std::string album) { m_Album = std::move(album); }
    void SetFileType(int fileType) { m_FileType = fileType; }
    const std::string& GetTitle() const { return m_Title; }
    const std::string& GetArtist() const { return m_Artist; }
    const std::string& GetAlbum() const { return m_Album; }
    const std::string& GetReply() const { return m_Reply; }

    // The search of the chosen source; false for any other source, a switched-off
    // service or no usable reply.
    bool Search();
    int GetResultCount() const { return m_Results.Count(); }
    // The result count a JSON search reply states (film review, movie database).
    int GetCountJSON();
    // Result N in the results' order (product search) or the proxy hit whose Index is N.
    COnlineMetadataHelperData* GetItem(int index, bool stopAtFirstPicture);
    void ClearResults();
    // Downloads one picture; on success the bytes and their count, else both untouched.
    bool GetArtwork(const std::string& url, std::unique_ptr<unsigned char[]>& data, uint32_t& size);

    // Movie database.
    bool SearchTheMovieDB();
    COnlineMetadataHelperData* GetItemJSONTheMovieDB(int index, const std::string& language);
    COnlineMetadataHelperData* GetItemJSONTheMovieDB(const std::string& id, const std::string& language);
    bool GetTheMovieDB(const std::string& id, const std::string& language);
    // The address every poster address starts with: one value for the process.
    static std::string GetBaseUrl();
    static void ResetBaseUrlForTests();

    // Product search.
    bool SearchAmazon();
    void CleanMusicSearchTexts();
    // The signed query; `stringToSign` gets what the signature was made of.
    void BuildAmazonQuery(std::string& query, std::string* stringToSign = nullptr);
    COnlineMetadataHelperData* GetAmazon(const std::string& key, bool stopAtFirstPicture);

    // Film review.
    bool SearchRottenTomatoes();
    COnlineMetadataHelperData* GetItemJSONRottenTomatoes(int index);
    COnlineMetadataHelperData* GetItemJSONRottenTomatoes(const std::string& id);
    bool GetRottenTomatoes(const std::string& id);

    // Movie-data proxy.
    bool SearchIMDB();
    COnlineMetadataHelperData* GetIMDB(const std::string& id, bool flag);

    // The address with every query value masked, for log lines.
    static std::string MaskedUrl(const std::string& url);
    // The first child element of that name, ignoring case; an empty node when none.
    static pugi::xml_node FindChild(const pugi::xml_node& parent, const char* name);

private:
    // One GET; true with the body when bytes arrived.
    bool Request(const std::string& url, bool acceptJson, std::size_t maxBytes, std::string& body);
    // The JSON search reply's array `key` and its element N's "id" as text; "" when
    // any step fails (each logged as its service says).
    std::string JsonResultId(const char* arrayKey, const char* missingArrayMessage, int index, bool integerId);
    // Stores the result under its key and hands it back.
    COnlineMetadataHelperData* Keep(const std::string& key, std::unique_ptr<COnlineMetadataHelperData> data);
    bool LoadXml(const std::string& text, tsm::xml::XmlDocument& document);
    // A details reply that parses is logged and kept under the id; true then.
    bool KeepDetailsReply(const std::string& id, std::string reply, const char* function);
    // The details reply of the id, fetched with `fetch` when none is kept, parsed;
    // null (and logged) when there is none or it is no JSON.
    tsm::online::JsonPtr LoadDetailsReply(const std::string& id, const std::function<bool()>& fetch,
                                          const char* function);

    int m_Source = kNone;
    std::string m_Title;
    std::string m_Artist;
    std::string m_Album;
    std::string m_Reply;
    int m_FileType = 0;
    COnlineBucketMap<std::string> m_Replies;
    COnlineBucketMap<std::unique_ptr<COnlineMetadataHelperData>> m_Results;
    tsm::upnp::TaskManager* m_TaskManager = nullptr;
    COnlineServiceSettings m_Settings;
};
