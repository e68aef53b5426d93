// Our own movie-data proxy: film search and details as small XML documents
// (desktop program only).

#include <cstdlib>

#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Online/OnlineLog.h"
#include "core/Library/Online/OnlineMetadataHelper.h"
#include "platform/runtime/StringUtil.h"
#include "platform/xml/XmlDocument.h"

namespace {

// Search and details use the same path; the "a" parameter tells them apart, "i" for the search and
// "m" for one film.
constexpr const char* kLookupPath = "/func/tesmarin_imdb.php";

// "A|B||A": every part that is not empty, once.
void AddParts(const std::string& text, CDBMetadataList& list) {
    for (const std::string& part : tsm::str::Split(text, '|')) COnlineMetadataHelperData::AddName(list, part);
}

}  // namespace

// Keeps one almost empty record per hit, with only its index set, under the id found in the reply.
// GetIMDB later fills in the record it is asked for.
bool COnlineMetadataHelper::SearchIMDB() {
    const char* function = "COnlineMetadataHelper::SearchIMDB";
    ClearResults();
    if (!m_Settings.MovieDataProxyUsable()) {
        ONLINE_LOG(FINE, tsm::online::kMetadataHelperSource, function, "The movie-data proxy is switched off");
        return false;
    }
    if (!Request(m_Settings.MovieDataProxy.Address + kLookupPath +
                     "?k=" + CDBFuncs::URLEncode(m_Settings.MovieDataProxyAccessValue) +
                     "&a=i&t=" + CDBFuncs::URLEncode(m_Title),
                 false, s_Limits.replyBytes, m_Reply))
        return false;
    tsm::xml::XmlDocument document;
    if (!LoadXml(m_Reply, document)) return false;
    const pugi::xml_node root = document.Root();
    // Well-formed XML with another root counts as a search without hits, not as a failure.
    if (!tsm::str::EqualsNoCase(root.name(), "tesmarin_results_i")) return true;
    int index = 0;
    for (pugi::xml_node hit = root.first_child(); hit; hit = hit.next_sibling()) {
        // Text, comments and other elements are passed over and use up no index, so the hits are
        // numbered from 0 without gaps.
        if (hit.type() != pugi::node_element || !tsm::str::EqualsNoCase(hit.name(), "i")) continue;
        auto data = std::make_unique<COnlineMetadataHelperData>();
        data->Index = index++;
        Keep(hit.child_value(), std::move(data));
    }
    return true;
}

// Works only on ids that SearchIMDB has kept: an unknown id gives nullptr and no request is made.
COnlineMetadataHelperData* COnlineMetadataHelper::GetIMDB(const std::string& id, bool /*flag*/) {
    auto* held = m_Results.Find(id);
    if (!held) return nullptr;
    COnlineMetadataHelperData* data = held->get();
    // The title doubles as the mark for a filled record, since the search leaves it empty.
    if (!data->Title.empty()) return data;
    // The id came in a reply: it is encoded like any other text.
    if (!m_Settings.MovieDataProxyUsable() ||
        !Request(m_Settings.MovieDataProxy.Address + kLookupPath + "?k=" +
                     CDBFuncs::URLEncode(m_Settings.MovieDataProxyAccessValue) + "&a=m&i=" + CDBFuncs::URLEncode(id),
                 false, s_Limits.replyBytes, m_Reply))
        m_Reply.clear();
    // After a failed or skipped request m_Reply is empty here, so the older search reply cannot be
    // taken for the details.
    tsm::xml::XmlDocument document;
    if (!LoadXml(m_Reply, document)) return nullptr;
    const pugi::xml_node root = document.Root();
    // Under another root the record is returned unfilled, still without a title, so a later call
    // asks again.
    if (!tsm::str::EqualsNoCase(root.name(), "tesmarin_results_m")) return data;
    // Tells whether the element exists, even an empty one; when it does not, the value keeps what
    // it had.
    auto text = [&root](const char* name, std::string& value) {
        const pugi::xml_node element = FindChild(root, name);
        if (element) value = element.child_value();
        return static_cast<bool>(element);
    };
    text("title", data->Title);
    text("date", data->Date);
    std::string value;
    // Ten characters make a full date such as "2009-07-15". Anything shorter, such as "2009-07" or
    // an empty date, gives way to the year.
    if (text("year", value) && tsm::str::Utf8CharCount(data->Date) < 10) data->Date = value;
    if (text("photo", value)) GetArtwork(value, data->ImageData, data->ImageSize);
    // atoi stops at the first character that is no digit: "7.9" gives 7, and text without a
    // leading number gives 0.
    if (text("rating", value)) data->Rating = std::atoi(value.c_str());
    text("mpaa", data->Certification);
    text("plot", data->Description);
    // Tests the content and not the presence, so an empty plot element also falls back to the
    // story.
    if (data->Description.empty()) text("story", data->Description);
    if (text("directors", value)) AddParts(value, data->Creators);
    if (text("creators", value)) AddParts(value, data->Creators);
    if (text("cast", value)) AddParts(value, data->Artists);
    if (text("genres", value)) AddParts(value, data->Genres);
    if (text("studio", value)) AddParts(value, data->Studios);
    // The record was filled in place and already belongs to m_Results, so it is not passed to Keep
    // again.
    return data;
}
