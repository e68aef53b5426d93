// The film-review service: title search and movie details (desktop program only).

#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Online/OnlineJson.h"
#include "core/Library/Online/OnlineLog.h"
#include "core/Library/Online/OnlineMetadataHelper.h"

using tsm::online::JsonPtr;
using tsm::online::JsonString;

namespace {

// Order of preference: GetItemJSONRottenTomatoes stops at the first of these keys that holds a
// readable text, so the most wanted size has to stay in front.
constexpr const char* kReviewPictureSizes[] = {"original", "detailed", "profile", "thumbnail"};

// Reads a list member: an array of texts, or of objects whose "name" is taken.
void AddList(const json_t* movie, const char* key, bool objects, CDBMetadataList& list, const char* missing,
             const char* notArray, const char* function) {
    // json_object_get lends a reference that belongs to the document, so nothing here is released,
    // and the pointer is good only while the caller's JsonPtr lives.
    const json_t* array = json_object_get(movie, key);
    if (!array) {
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "%s", missing);
        return;
    }
    // A missing key and a value of the wrong type are logged with different texts. Either way the
    // list stays as it was and the caller goes on with the next field.
    if (!json_is_array(array)) {
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "%s", notArray);
        return;
    }
    for (size_t i = 0; i < json_array_size(array); ++i) {
        const json_t* element = json_array_get(array, i);
        std::string name;
        // Elements of the wrong shape are skipped without a log entry. With objects set, an
        // element needs a readable "name"; without it, the element must itself be a text, so a
        // number among the genres is passed over.
        if (objects ? JsonString(element, "name", name) : json_is_string(element)) {
            if (!objects) name = json_string_value(element);
            COnlineMetadataHelperData::AddName(list, name);
        }
    }
}

}  // namespace

bool COnlineMetadataHelper::SearchRottenTomatoes() {
    const char* function = "COnlineMetadataHelper::SearchRottenTomatoes";
    // Comes before the switched-off check, so even a search that fails early has gone through it.
    ClearResults();
    if (!m_Settings.FilmReviewUsable()) {
        ONLINE_LOG(FINE, tsm::online::kMetadataHelperSource, function, "The film-review service is switched off");
        return false;
    }
    // Title and key are URL-encoded because a character such as "&" or "=" in them would otherwise
    // split the query.
    if (!Request(m_Settings.FilmReview.Address + "/api/public/v1.0/movies.json?q=" + CDBFuncs::URLEncode(m_Title) +
                     "&apikey=" + CDBFuncs::URLEncode(m_Settings.FilmReviewKey) + "&page_limit=50",
                 false, s_Limits.replyBytes, m_Reply))
        return false;
    // The parsed document lives only until this method returns; what outlasts the search is the
    // text in m_Reply.
    JsonPtr document = tsm::online::ParseJson(m_Reply, true, function);
    if (!document) return false;
    // Only the first page is used: the "next" link is not followed.
    if (!json_object_get(document.get(), "links"))
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Error getting links object");
    // True means that the reply was readable JSON, not that it holds a film: a missing "links"
    // object is only logged.
    return true;
}

COnlineMetadataHelperData* COnlineMetadataHelper::GetItemJSONRottenTomatoes(int index) {
    // Turns a position in the search reply into the service's id; an empty id stands for no such
    // result and ends in nullptr.
    const std::string id = JsonResultId("movies", "Error getting movies object", index, false);
    return id.empty() ? nullptr : GetItemJSONRottenTomatoes(id);
}

bool COnlineMetadataHelper::GetRottenTomatoes(const std::string& id) {
    const char* function = "COnlineMetadataHelper::GetRottenTomatoes";
    if (!m_Settings.FilmReviewUsable()) return false;
    // The details go into a local string, not into m_Reply, which holds the search reply.
    std::string reply;
    // The && fixes the order: the reply is moved into KeepDetailsReply only after the request has
    // succeeded.
    return Request(m_Settings.FilmReview.Address + "/api/public/v1.0/movies/" + CDBFuncs::URLEncode(id) +
                       ".json?apikey=" + CDBFuncs::URLEncode(m_Settings.FilmReviewKey) + "&page_limit=50",
                   false, s_Limits.replyBytes, reply) &&
           KeepDetailsReply(id, std::move(reply), function);
}

COnlineMetadataHelperData* COnlineMetadataHelper::GetItemJSONRottenTomatoes(const std::string& id) {
    const char* function = "COnlineMetadataHelper::GetItemJSONRottenTomatoes";
    // A film already held is returned without parsing or asking again. The pointer is borrowed
    // from the smart pointer in m_Results, so callers must not delete it.
    if (auto* held = m_Results.Find(id)) return held->get();
    // The download is passed as a callable, which leaves it to LoadDetailsReply whether and when
    // to run it.
    JsonPtr document = LoadDetailsReply(
        id, [&] { return GetRottenTomatoes(id); }, function);
    if (!document) return nullptr;
    const json_t* movie = document.get();
    auto data = std::make_unique<COnlineMetadataHelperData>();

    // From here on a missing field is logged and leaves its member at the default; it never stops
    // the film from being kept.
    if (!JsonString(movie, "title", data->Title))
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve title");

    // The theater date wins and the dvd date is read only when the first cannot be. If neither is
    // readable, the date stays unset without a log entry.
    const json_t* dates = json_object_get(movie, "release_dates");
    if (!dates)
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve release_dates");
    else if (!JsonString(dates, "theater", data->Date))
        JsonString(dates, "dvd", data->Date);

    const json_t* posters = json_object_get(movie, "posters");
    if (!posters) {
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve posters");
    } else {
        // With only "profile" and "thumbnail" present, the "profile" picture is fetched. The loop
        // ends after that one download whatever its outcome.
        for (const char* size : kReviewPictureSizes) {
            std::string url;
            if (!JsonString(posters, size, url)) continue;
            GetArtwork(url, data->ImageData, data->ImageSize);  // the first size present only
            break;
        }
    }

    if (!JsonString(movie, "mpaa_rating", data->Certification))
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve MPAA rating");

    const json_t* ratings = json_object_get(movie, "ratings");
    if (!ratings) {
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve ranking");
    } else {
        const json_t* score = json_object_get(ratings, "critics_score");
        if (!score)
            ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve critics score");
        // Integer division brings the score down to a tenth: 87 gives 8 and 100 gives 10. A
        // missing score or one that is no integer gives 0, since json_is_integer is false for a
        // null pointer too.
        data->Rating = json_is_integer(score) ? static_cast<int>(json_integer_value(score) / 10) : 0;
    }

    // The consensus text stands in only for a synopsis that is present but empty; a missing
    // synopsis is logged and not replaced.
    if (!JsonString(movie, "synopsis", data->Description))
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve description");
    else if (data->Description.empty() && !JsonString(movie, "critics_consensus", data->Description))
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve critics consensus");

    // Genres arrive as plain texts, cast and directors as objects with a "name"; the boolean tells
    // AddList which form to expect.
    AddList(movie, "genres", false, data->Genres, "Unable to retrieve genres", "Genres not an array", function);
    AddList(movie, "abridged_cast", true, data->Artists, "Unable to retrieve cast", "Cast not an array", function);
    AddList(movie, "abridged_directors", true, data->Creators, "Unable to retrieve directors", "Directors not an array",
            function);

    std::string studio;
    // The studio is a single text, not an array, so it is added directly as one name.
    if (!JsonString(movie, "studio", studio))
        ONLINE_LOG(SEVERE, tsm::online::kMetadataHelperSource, function, "Unable to retrieve studio");
    else
        COnlineMetadataHelperData::AddName(data->Studios, studio);
    // Ownership moves into Keep, so data must not be touched after this call.
    return Keep(id, std::move(data));
}
