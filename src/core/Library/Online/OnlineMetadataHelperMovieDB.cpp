// The movie database: configuration, title search and movie details with cast,
// crew and releases, and the poster in the largest size the service gives.

#include <mutex>

#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Online/OnlineJson.h"
#include "core/Library/Online/OnlineLog.h"
#include "core/Library/Online/OnlineMetadataHelper.h"
#include "platform/runtime/StringUtil.h"

using tsm::online::JsonPtr;
using tsm::online::JsonString;

namespace {

// Each name becomes a part of the picture's address. GetItemJSONTheMovieDB tries them in this
// order until a download succeeds, so a smaller size is asked for only after the larger ones
// failed.
constexpr const char* kMovieDBPosterSizes[] = {"original", "w500", "w342", "w185", "w154", "w90"};

// Lookups of one program run at once; the first to find the address missing asks for it.
std::mutex s_BaseUrlLock;
// Shared by every helper in the process and touched only under s_BaseUrlLock. Empty means that no
// usable address has been received yet.
std::string s_BaseUrl;

bool IsWebAddress(const std::string& text) {
    return tsm::str::StartsWithNoCase(text, "http://") || tsm::str::StartsWithNoCase(text, "https://");
}

// Language codes go into the request as they stand, so only plain codes pass.
bool IsLanguageCode(const std::string& code) {
    // "en" and "pt-BR" pass; an empty code, "e", "en_US" and anything with "&" or a digit do not.
    if (code.size() < 2 || code.size() > 10) return false;
    for (char c : code)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    return true;
}

// Safe to call with a null pointer or a value that is no array, because json_array_size gives 0
// for both. Elements without a readable "name" are skipped.
void AddNames(const json_t* array, CDBMetadataList& list) {
    for (size_t i = 0; i < json_array_size(array); ++i) {
        std::string name;
        if (JsonString(json_array_get(array, i), "name", name)) COnlineMetadataHelperData::AddName(list, name);
    }
}

}  // namespace

std::string COnlineMetadataHelper::GetBaseUrl() {
    // The copy is made under the lock, so the caller can go on using it while another thread sets
    // or clears the shared address.
    std::lock_guard<std::mutex> lock(s_BaseUrlLock);
    return s_BaseUrl;
}

// Empties the shared address, so that the next search asks for the configuration again.
void COnlineMetadataHelper::ResetBaseUrlForTests() {
    std::lock_guard<std::mutex> lock(s_BaseUrlLock);
    s_BaseUrl.clear();
}

bool COnlineMetadataHelper::SearchTheMovieDB() {
    const char* function = "COnlineMetadataHelper::SearchTheMovieDB";
    ClearResults();
    if (!m_Settings.MovieDatabaseUsable()) {
        ONLINE_LOG(FINE, tsm::online::kMetadataHelperSource, function, "The movie database is switched off");
        return false;
    }
    const std::string& address = m_Settings.MovieDatabase.Address;
    const std::string key = CDBFuncs::URLEncode(m_Settings.MovieDatabaseKey);
    {
        // The lock is held during the request on purpose: a second search waits here, then finds
        // the address set and does not ask again. std::mutex is not recursive, so calling
        // GetBaseUrl inside this block would deadlock.
        std::lock_guard<std::mutex> lock(s_BaseUrlLock);
        // A failed request leaves the address empty, so the next search tries again, while an
        // address once found is kept for later searches.
        if (s_BaseUrl.empty() &&
            Request(address + "/3/configuration?api_key=" + key, true, s_Limits.replyBytes, m_Reply)) {
            // m_Reply serves both requests of this method; the search below overwrites the
            // configuration text, so everything needed from it must be taken here.
            if (JsonPtr document = tsm::online::ParseJson(m_Reply, true, function)) {
                const json_t* images = json_object_get(document.get(), "images");
                if (!images)
                    ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Error getting images object");
                std::string base;
                // The https address where the service gives one; nothing but the two web schemes.
                if ((JsonString(images, "secure_base_url", base) && IsWebAddress(base)) ||
                    (JsonString(images, "base_url", base) && IsWebAddress(base)))
                    s_BaseUrl = base;
                // The test is on s_BaseUrl and not on base, because base may still hold an address
                // that IsWebAddress turned down.
                if (s_BaseUrl.empty())
                    ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Error getting base_url");
            }
        }
    }
    // Runs whether or not the configuration was received: titles can be found without the picture
    // address, which only the posters need.
    if (!Request(address + "/3/search/movie?api_key=" + key + "&query=" + CDBFuncs::URLEncode(m_Title), true,
                 s_Limits.replyBytes, m_Reply))
        return false;
    JsonPtr document = tsm::online::ParseJson(m_Reply, true, function);
    if (!document) return false;
    // A reply without "results" is logged but still counts as a finished search; looking up an
    // item by index then has nothing to find.
    if (!json_object_get(document.get(), "results"))
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Error getting results object");
    return true;
}

COnlineMetadataHelperData* COnlineMetadataHelper::GetItemJSONTheMovieDB(int index, const std::string& language) {
    // The index counts within the "results" of the last search; an empty id means that there is no
    // such entry.
    const std::string id = JsonResultId("results", "Error getting results object", index, true);
    return id.empty() ? nullptr : GetItemJSONTheMovieDB(id, language);
}

bool COnlineMetadataHelper::GetTheMovieDB(const std::string& id, const std::string& language) {
    const char* function = "COnlineMetadataHelper::GetTheMovieDB";
    if (!m_Settings.MovieDatabaseUsable()) return false;
    // Tested before the address is built, since the code is joined to it unencoded. A refused code
    // fails the request; no other language is put in its place.
    if (!IsLanguageCode(language)) {
        ONLINE_LOG(WARNING, tsm::online::kMetadataHelperSource, function, "Language code not accepted: %s",
                   language.c_str());
        return false;
    }
    std::string reply;
    // The last parameter makes the service add cast, crew and releases to the same reply. Without
    // it the "casts" and "releases" members read by GetItemJSONTheMovieDB would be missing, and
    // with them artists, creators and certification.
    return Request(m_Settings.MovieDatabase.Address + "/3/movie/" + CDBFuncs::URLEncode(id) +
                       "?api_key=" + CDBFuncs::URLEncode(m_Settings.MovieDatabaseKey) + "&language=" + language +
                       "&append_to_response=casts,releases",
                   true, s_Limits.replyBytes, reply) &&
           KeepDetailsReply(id, std::move(reply), function);
}

COnlineMetadataHelperData* COnlineMetadataHelper::GetItemJSONTheMovieDB(const std::string& id,
                                                                        const std::string& language) {
    const char* function = "COnlineMetadataHelper::GetItemJSONTheMovieDB";
    // Results are held under the id alone, so a film already held comes back without a request,
    // whatever language is passed.
    if (auto* held = m_Results.Find(id)) return held->get();
    JsonPtr document = LoadDetailsReply(
        id, [&] { return GetTheMovieDB(id, language); }, function);
    if (!document) return nullptr;
    const json_t* movie = document.get();
    auto data = std::make_unique<COnlineMetadataHelperData>();

    if (!JsonString(movie, "title", data->Title))
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve title");
    if (!JsonString(movie, "release_date", data->Date))
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve release_date");

    // A JSON null is a real value and not a null pointer, so a film whose "poster_path" is null is
    // not logged as lacking the key; the text test below then skips it.
    const json_t* posterPath = json_object_get(movie, "poster_path");
    if (!posterPath) ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve poster_path");
    // A null path (a film without a poster) makes no address worth asking.
    if (json_is_string(posterPath)) {
        // Copied once, so all sizes of one film are tried against the same address and the lock is
        // not held during the downloads.
        const std::string base = GetBaseUrl();
        // Address, size and path are joined without a separator, so the address must bring its
        // closing slash and the path its leading one. The first download that succeeds ends the
        // loop.
        for (const char* size : kMovieDBPosterSizes)
            if (GetArtwork(base + size + json_string_value(posterPath), data->ImageData, data->ImageSize)) break;
    }

    // The cast to int cuts the fraction off and does not round, so an average of 7.8 gives a
    // rating of 7.
    const json_t* vote = json_object_get(movie, "vote_average");
    if (!vote)
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve vote_average");
    else
        data->Rating = json_is_real(vote) ? static_cast<int>(json_real_value(vote)) : 0;

    if (!JsonString(movie, "overview", data->Description))
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve overview");

    const json_t* genres = json_object_get(movie, "genres");
    if (!genres)
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve genres");
    else if (!json_is_array(genres))
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Genres not an array");
    else
        AddNames(genres, data->Genres);

    // "casts" is an object holding two arrays. Each is tested on its own, so a missing crew does
    // not cost the film its cast.
    const json_t* casts = json_object_get(movie, "casts");
    if (!casts) {
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve casts");
    } else {
        const json_t* cast = json_object_get(casts, "cast");
        if (!cast)
            ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve cast");
        else if (!json_is_array(cast))
            ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Cast not an array");
        else
            AddNames(cast, data->Artists);
        // Only the names are read, so everyone in the crew becomes a creator, whatever their job.
        const json_t* crew = json_object_get(casts, "crew");
        if (!crew)
            ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve crew");
        else if (!json_is_array(crew))
            ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Crew not an array");
        else
            AddNames(crew, data->Creators);
    }

    // A value that is no array needs no branch here, because AddNames simply adds nothing for it.
    const json_t* companies = json_object_get(movie, "production_companies");
    if (!companies)
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve production_companies");
    else
        AddNames(companies, data->Studios);

    const json_t* releases = json_object_get(movie, "releases");
    if (!releases) {
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve releases");
    } else {
        const json_t* countries = json_object_get(releases, "countries");
        if (!countries) {
            ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve countries");
        } else if (!json_is_array(countries)) {
            ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Countries not an array");
        } else {
            // Looks for the United States entry only. With entries for GB and then US, the first
            // is passed over and the certification comes from the second.
            for (size_t i = 0; i < json_array_size(countries); ++i) {
                const json_t* country = json_array_get(countries, i);
                std::string code;
                // An entry without a country code is logged and skipped, so one bad entry does not
                // hide a good one behind it.
                if (!JsonString(country, "iso_3166_1", code)) {
                    ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve iso");
                    continue;
                }
                if (!tsm::str::EqualsNoCase(code, "US")) continue;
                // The result is not tested: without a readable certification the member keeps its
                // default, and the search still ends at this entry.
                JsonString(country, "certification", data->Certification);
                break;
            }
        }
    }
    // Reached even when fields were missing. The film is handed over under its id, which is what
    // the lookup at the top of this method searches for.
    return Keep(id, std::move(data));
}
