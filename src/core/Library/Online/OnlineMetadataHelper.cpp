// What the four services share: the source switch, one web request, picture
// downloads, result numbering and XML loading.

#include "core/Library/Online/OnlineMetadataHelper.h"

#include <cstring>

#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Online/OnlineJson.h"
#include "core/Library/Online/OnlineLog.h"
#include "platform/http/HttpResult.h"
#include "platform/runtime/StringUtil.h"
#include "platform/upnp/Downloader.h"
#include "platform/upnp/TaskManager.h"
#include "platform/xml/XmlDocument.h"

namespace {}

// Both statics are shared by all helper objects and read without a lock, so change them only while
// no request is running.
COnlineMetadataHelper::Limits COnlineMetadataHelper::s_Limits;
std::function<std::time_t()> COnlineMetadataHelper::s_Clock = [] { return std::time(nullptr); };

// IsMetadataInList alone decides what is skipped. New names go to the end, so the list keeps the
// order of arrival and the first spelling of a name.
void COnlineMetadataHelperData::AddName(CDBMetadataList& list, const std::string& name) {
    if (CDBFuncs::IsMetadataInList(name, list)) return;
    auto entry = std::make_unique<CDBMetadata>();
    entry->Data = name;
    list.push_back(std::move(entry));
}

COnlineMetadataHelper::COnlineMetadataHelper() = default;

COnlineMetadataHelper::~COnlineMetadataHelper() { ClearResults(); }

// The task manager is borrowed and must outlive the requests made through it. The settings are
// read afresh here, so a SetSettings call made before Setup is lost.
void COnlineMetadataHelper::Setup(int source, tsm::upnp::TaskManager* taskManager) {
    m_Source = source;
    m_TaskManager = taskManager;
    m_Settings = COnlineServiceSettings::Load();
}

bool COnlineMetadataHelper::Search() {
    switch (m_Source) {
        case kFilmReview:
            return SearchRottenTomatoes();
        case kProductSearch:
            return SearchAmazon();
        case kMovieDataProxy:
            return SearchIMDB();
        case kMovieDatabase:
            return SearchTheMovieDB();
        default:
            return false;
    }
}

void COnlineMetadataHelper::ClearResults() { m_Results.Clear(); }

// The raw pointer is taken before the move, because data is null afterwards. The map then owns the
// object; keeping another result under the same key destroys the earlier one, and pointers to it
// dangle.
COnlineMetadataHelperData* COnlineMetadataHelper::Keep(const std::string& key,
                                                       std::unique_ptr<COnlineMetadataHelperData> data) {
    COnlineMetadataHelperData* kept = data.get();
    m_Results.Set(key, std::move(data));
    return kept;
}

COnlineMetadataHelperData* COnlineMetadataHelper::GetItem(int index, bool stopAtFirstPicture) {
    if (index < 0) return nullptr;
    if (m_Source == kProductSearch) {
        // The product search only stores its reply; parsing and picture downloads happen here, on
        // the first access. Once results exist the flag has no effect, as nothing is parsed again
        // until they are cleared.
        if (m_Results.Count() == 0) GetAmazon("", stopAtFirstPicture);
        int position = 0;
        // Counts entries in the map's bucket order, not the reply's order: index 2 matches the
        // third entry visited.
        auto* found = m_Results.FindIf([&](const std::string&, const auto&) { return position++ == index; });
        return found ? found->get() : nullptr;
    }
    if (m_Source == kMovieDataProxy) {
        std::string key;
        // Here the number is the hit's own Index field, not its place in the map. The lambda
        // copies the id out because FindIf returns only the value, and GetIMDB needs the key.
        auto* found = m_Results.FindIf([&](const std::string& id, const auto& data) {
            if (data->Index != index) return false;
            key = id;
            return true;
        });
        return found ? GetIMDB(key, stopAtFirstPicture) : nullptr;
    }
    return nullptr;
}

// Keeps the path and the key names but hides the values: "path?a=1&b=2" becomes
// "path?a=***&b=***". Only the first '=' of a pair counts, so "a=b=c" becomes "a=***". A piece
// without '=' is copied unchanged.
std::string COnlineMetadataHelper::MaskedUrl(const std::string& url) {
    const size_t query = url.find('?');
    if (query == std::string::npos) return url;
    std::string masked = url.substr(0, query + 1);
    bool first = true;
    for (const std::string& pair : tsm::str::Split(url.substr(query + 1), '&', true)) {
        if (!first) masked += '&';
        first = false;
        const size_t equals = pair.find('=');
        masked += equals == std::string::npos ? pair : pair.substr(0, equals + 1) + "***";
    }
    return masked;
}

// The body is emptied before anything can fail, so after a failed request the caller's text is
// empty rather than left from an earlier reply. True means at least one byte arrived.
bool COnlineMetadataHelper::Request(const std::string& url, bool acceptJson, std::size_t maxBytes, std::string& body) {
    body.clear();
    if (!m_TaskManager) return false;
    auto downloader = std::make_shared<tsm::upnp::Downloader>(url);
    if (acceptJson) downloader->SetHeader("Accept", "application/json");
    downloader->SetMaxBytes(maxBytes);
    // Header, size cap, time-outs and redirect limit are all set before StartTask, since the
    // download may begin as soon as the task is started.
    downloader->SetTimeouts(s_Limits.connectMs, s_Limits.totalMs);
    downloader->SetMaxRedirects(s_Limits.maxRedirects);
    if (m_TaskManager->StartTask(downloader) != tsm::kResultSuccess) {
        ONLINE_LOG(WARNING, tsm::online::kMetadataHelperSource, "COnlineMetadataHelper::Request",
                   "Failed to start downloader!");
        return false;
    }
    uint32_t size = 0;
    CDBFuncs::DoDownload(downloader, size);
    if (size == 0) {
        ONLINE_LOG(FINE, tsm::online::kMetadataHelperSource, "COnlineMetadataHelper::Request",
                   "Nothing received from %s", MaskedUrl(url).c_str());
        return false;
    }
    body = downloader->GetBody();
    return !body.empty();
}

bool COnlineMetadataHelper::GetArtwork(const std::string& url, std::unique_ptr<unsigned char[]>& data, uint32_t& size) {
    // Picture addresses come from replies: nothing but the two web schemes is fetched.
    if (!tsm::str::StartsWithNoCase(url, "http://") && !tsm::str::StartsWithNoCase(url, "https://")) return false;
    // Downloads into a local text first, so data and size change only on success. Request never
    // succeeds with an empty body, so the buffer holds at least one byte.
    std::string body;
    if (!Request(url, false, s_Limits.pictureBytes, body)) return false;
    data = std::make_unique<unsigned char[]>(body.size());
    std::memcpy(data.get(), body.data(), body.size());
    size = static_cast<uint32_t>(body.size());
    return true;
}

// Looks at direct children only and passes over text and comment nodes. An empty parent yields an
// empty node, so calls can be nested without a test between them.
pugi::xml_node COnlineMetadataHelper::FindChild(const pugi::xml_node& parent, const char* name) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && tsm::str::EqualsNoCase(child.name(), name)) return child;
    return {};
}

// The reply is parsed before it is stored, so text that is no JSON never enters m_Replies, and a
// reply already kept under the id stays. Moving the text afterwards is fine because the jansson
// document holds its own copies.
bool COnlineMetadataHelper::KeepDetailsReply(const std::string& id, std::string reply, const char* function) {
    tsm::online::JsonPtr document = tsm::online::ParseJson(reply, true, function);
    if (!document) return false;
    tsm::online::LogJson(document.get(), function);
    m_Replies.Set(id, std::move(reply));
    return true;
}

tsm::online::JsonPtr COnlineMetadataHelper::LoadDetailsReply(const std::string& id, const std::function<bool()>& fetch,
                                                             const char* function) {
    // A kept reply short-circuits the test, so fetch is not called. This branch is taken only when
    // fetch reports success yet left nothing under the id; fetch must therefore store its reply
    // under this same id, as KeepDetailsReply does.
    if (!m_Replies.Find(id) && fetch() && !m_Replies.Find(id)) {
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to find movie id in our map: %s",
                   id.c_str());
        return nullptr;
    }
    // After a failed request the empty text fails to parse, and that is logged.
    const std::string* text = m_Replies.Find(id);
    return tsm::online::ParseJson(text ? *text : std::string(), true, function);
}

bool COnlineMetadataHelper::LoadXml(const std::string& text, tsm::xml::XmlDocument& document) {
    if (document.Parse(text, s_Limits.replyBytes)) return true;
    ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, "COnlineMetadataHelper::LoadXml", "Not valid XML:\n%s",
               text.c_str());
    return false;
}

// Reads the total the service states, which can exceed the number of hits in this reply. Sources
// other than the two JSON searches give 0, as does a reply that does not parse.
int COnlineMetadataHelper::GetCountJSON() {
    const char* key = m_Source == kMovieDatabase ? "total_results" : m_Source == kFilmReview ? "total" : nullptr;
    if (!key) return 0;
    tsm::online::JsonPtr document = tsm::online::ParseJson(m_Reply, false, "COnlineMetadataHelper::GetCountJSON");
    if (!document) return 0;
    const json_t* count = json_object_get(document.get(), key);
    // Only a JSON integer counts: 42 is returned as 42, while the string "42" or a missing member
    // is logged and gives 0.
    if (!json_is_integer(count)) {
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, "COnlineMetadataHelper::GetCountJSON",
                   "Error unpacking JSON");
        return 0;
    }
    return static_cast<int>(json_integer_value(count));
}

// Parses the kept search reply again on each call, so it depends on m_Reply still being that of
// the wanted search. The json_t pointers are borrowed from document; the id is copied into the
// returned string before document is released.
std::string COnlineMetadataHelper::JsonResultId(const char* arrayKey, const char* missingArrayMessage, int index,
                                                bool integerId) {
    const char* function = "COnlineMetadataHelper::GetItemJSON";
    tsm::online::JsonPtr document = tsm::online::ParseJson(m_Reply, false, function);
    if (!document) return {};
    const json_t* results = json_object_get(document.get(), arrayKey);
    if (!results) {
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "%s", missingArrayMessage);
        return {};
    }
    if (!json_is_array(results)) return {};
    const int size = static_cast<int>(json_array_size(results));
    // With 20 hits, indexes 0 to 19 pass; a negative index is caught here too, before the cast to
    // size_t would turn it into a huge one.
    if (index >= size || index < 0) {
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Index %d larger than array size %d", index,
                   size);
        return {};
    }
    const json_t* movie = json_array_get(results, static_cast<size_t>(index));
    if (!json_is_object(movie)) {
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Error getting movie from array");
        return {};
    }
    const json_t* id = json_object_get(movie, "id");
    // The JSON type must match what the caller expects: with integerId, 550 becomes "550", but the
    // string "550" is refused and logged.
    if (integerId && json_is_integer(id))
        return tsm::str::Format("%lld", static_cast<long long>(json_integer_value(id)));
    if (!integerId && json_is_string(id)) return json_string_value(id);
    ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve id");
    return {};
}
