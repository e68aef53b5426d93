// The product search: cleaned search texts, the signed item-search query and the
// pictures of the items in the XML reply.

#include <ctime>

#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Online/OnlineLog.h"
#include "core/Library/Online/OnlineMetadataHelper.h"
#include "core/Library/Online/Sha2.h"
#include "platform/http/HttpUrl.h"
#include "platform/runtime/StringUtil.h"
#include "platform/xml/XmlDocument.h"

namespace {

// Used both in the request address and in the signed text; the two must agree or the signature
// does not fit the request.
constexpr const char* kItemSearchPath = "/onca/xml";
constexpr int kItemPage = 1;

// Turns each three bytes into four characters and pads a short last group with '='. The single
// byte "M" gives "TQ==", and "Ma" gives "TWE=". A 32-byte digest gives 44 characters, the last
// being one '='.
std::string Base64(const uint8_t* data, size_t size) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t chunk = static_cast<uint32_t>(data[i]) << 16 |
                               (i + 1 < size ? static_cast<uint32_t>(data[i + 1]) << 8 : 0) |
                               (i + 2 < size ? data[i + 2] : 0);
        out += kAlphabet[chunk >> 18 & 63];
        out += kAlphabet[chunk >> 12 & 63];
        out += i + 1 < size ? kAlphabet[chunk >> 6 & 63] : '=';
        out += i + 2 < size ? kAlphabet[chunk & 63] : '=';
    }
    return out;
}

// Cuts the text before the first occurrence of `separator` at a position of at
// least `from`, and trims its right end.
void CutBefore(std::string& text, const std::string& separator, size_t from) {
    const size_t at = text.find(separator);
    // Only the first occurrence is tested against from; when it lies too early the text stays
    // whole, even if the separator appears again later.
    if (at == std::string::npos || at < from) return;
    text.erase(at);
    tsm::str::TrimRight(text);
}

}  // namespace

bool COnlineMetadataHelper::SearchAmazon() {
    const char* function = "COnlineMetadataHelper::SearchAmazon";
    ClearResults();
    if (!m_Settings.ProductSearchUsable()) {
        ONLINE_LOG(FINE, tsm::online::kMetadataHelperSource, function, "The product search is switched off");
        return false;
    }
    if (m_Album.empty() && m_Title.empty()) {
        ONLINE_LOG(WARNING, tsm::online::kMetadataHelperSource, function,
                   "Album and title are both empty, not searching...");
        return false;
    }
    // Must run before the query is built, because BuildAmazonQuery reads the members that are
    // cleaned here.
    CleanMusicSearchTexts();
    std::string query;
    BuildAmazonQuery(query);
    return Request(m_Settings.ProductSearch.Address + kItemSearchPath + "?" + query, false, s_Limits.replyBytes,
                   m_Reply);
}

// Overwrites the members themselves, so GetTitle, GetArtist and GetAlbum return the cleaned texts
// afterwards. Lowering the case comes first because the separators below are lower case: "Alpha
// Feat. Beta" becomes "alpha feat. beta" and is then cut to "alpha".
void COnlineMetadataHelper::CleanMusicSearchTexts() {
    for (std::string* text : {&m_Title, &m_Artist, &m_Album}) {
        *text = tsm::str::ToLowerAscii(*text);
        tsm::str::Trim(*text);
    }
    for (const char* separator : {"&", "feat. ", "featuring"}) CutBefore(m_Artist, separator, 0);
    // The minimum position 1 keeps an album that begins with a bracket from being cut to nothing:
    // "name (deluxe)" becomes "name", but "(name) live" stays as it is.
    CutBefore(m_Album, "(", 1);
    CutBefore(m_Album, "[", 1);
}

void COnlineMetadataHelper::BuildAmazonQuery(std::string& query, std::string* stringToSign) {
    const std::time_t now = s_Clock();
    std::tm utc{};
    // The time must be UTC because the text ends in 'Z'. tm_year counts from 1900 and tm_mon from
    // 0, hence the additions: time 0 gives "1970-01-01T00:00:00Z".
    gmtime_r(&now, &utc);
    const std::string timestamp = tsm::str::Format("%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                                                   utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    // Values are encoded before they enter the query, since the signature covers the encoded form,
    // in which the timestamp's ':' is "%3A".
    const std::string title = CDBFuncs::URLEncode(m_Title);
    const std::string artist = CDBFuncs::URLEncode(m_Artist);
    const std::string album = CDBFuncs::URLEncode(m_Album);
    const std::string stamp = CDBFuncs::URLEncode(timestamp);
    const std::string accessKey = CDBFuncs::URLEncode(m_Settings.ProductSearchAccessKeyId);
    const std::string tag = CDBFuncs::URLEncode(m_Settings.ProductSearchAssociateTag);
    // The keys stand in ascending byte order, as the service's signing rules ask.
    query.clear();
    // Type 10 searches music by artist and album, with the title standing in for an empty album;
    // type 11 searches video by title alone.
    if (m_FileType == 10) {
        query = tsm::str::Format(
            "AWSAccessKeyId=%s&Artist=%s&AssociateTag=%s&ItemPage=%d&Operation=ItemSearch&ResponseGroup=Images&"
            "SearchIndex=Music&Service=AWSECommerceService&Timestamp=%s&Title=%s&Version=2009-01-01",
            accessKey.c_str(), artist.c_str(), tag.c_str(), kItemPage, stamp.c_str(),
            (album.empty() ? title : album).c_str());
    } else if (m_FileType == 11) {
        query = tsm::str::Format(
            "AWSAccessKeyId=%s&AssociateTag=%s&ItemPage=%d&Operation=ItemSearch&ResponseGroup=Images&"
            "SearchIndex=Video&Service=AWSECommerceService&Timestamp=%s&Title=%s&Version=2009-01-01",
            accessKey.c_str(), tag.c_str(), kItemPage, stamp.c_str(), title.c_str());
    }
    const std::string host = tsm::http::HttpUrl(m_Settings.ProductSearch.Address).GetHost();
    // Signs the method, host, path and finished query, one per line. The query must not change
    // after this point, apart from the signature appended to it, or the signature no longer
    // matches.
    const std::string toSign = "GET\n" + host + "\n" + kItemSearchPath + "\n" + query;
    uint8_t code[kSha256DigestSize];
    HmacSha256(reinterpret_cast<const uint8_t*>(m_Settings.ProductSearchSecretKey.data()),
               static_cast<uint32_t>(m_Settings.ProductSearchSecretKey.size()),
               reinterpret_cast<const uint8_t*>(toSign.data()), static_cast<uint32_t>(toSign.size()), code,
               sizeof code);
    std::string signature = Base64(code, sizeof code);
    // Base64 can contain '=' and '+', which have their own meaning in a query, so both are escaped
    // before the signature is appended.
    tsm::str::Replace(signature, "=", "%3D");
    tsm::str::Replace(signature, "+", "%2B");
    query += "&Signature=" + signature;
    if (stringToSign) *stringToSign = toSign;
}

// Fills m_Results from the kept reply unless the key is already held. After parsing it returns the
// last item kept, whatever key was asked for, or null when the reply holds no item. It blocks on
// picture downloads along the way.
COnlineMetadataHelperData* COnlineMetadataHelper::GetAmazon(const std::string& key, bool stopAtFirstPicture) {
    const char* function = "COnlineMetadataHelper::GetAmazon";
    if (auto* held = m_Results.Find(key)) return held->get();
    tsm::xml::XmlDocument document;
    if (!LoadXml(m_Reply, document)) return nullptr;
    const pugi::xml_node root = document.Root();
    if (FindChild(root, "Error")) {
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Error found:\n%s", m_Reply.c_str());
        return nullptr;
    }
    COnlineMetadataHelperData* last = nullptr;
    for (pugi::xml_node items = root.first_child(); items; items = items.next_sibling()) {
        if (items.type() != pugi::node_element || !tsm::str::EqualsNoCase(items.name(), "Items")) continue;
        for (pugi::xml_node item = items.first_child(); item; item = item.next_sibling()) {
            if (item.type() != pugi::node_element || !tsm::str::EqualsNoCase(item.name(), "Item")) continue;
            auto data = std::make_unique<COnlineMetadataHelperData>();
            const pugi::xml_node asin = FindChild(item, "ASIN");
            // Items without an ASIN all get the empty key, so a later one replaces an earlier one.
            const std::string itemKey = asin ? asin.child_value() : "";
            // Tries the largest picture first and falls back to the next size when the address is
            // missing or its download fails. An item with no picture at all is still kept.
            for (const char* size : {"LargeImage", "MediumImage", "SmallImage"}) {
                const pugi::xml_node url = FindChild(FindChild(item, size), "URL");
                if (url && GetArtwork(url.child_value(), data->ImageData, data->ImageSize)) break;
            }
            // Read before the move, which leaves data null.
            const bool picture = data->HasPicture();
            last = Keep(itemKey, std::move(data));
            // Ends the current Items element only; its remaining items are neither downloaded nor
            // kept.
            if (stopAtFirstPicture && picture) break;
        }
    }
    return last;
}
