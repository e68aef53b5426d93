// The online metadata client against fake services: the requests each service
// gets, the fields read from its replies, result numbering, and the failures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <string>

#include "core/Database/Main/DBFuncs.h"
#include "core/Library/Online/OnlineMetadataHelper.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/TaskManager.h"
#include "support/FakeOnlineService.h"

using tsm::log::Capture;
using tsm::log::SEVERE;
using tsm::test::FakeReply;

namespace {

// The initializer registers the environment before main runs the tests. Googletest takes over the
// object, so it must not be deleted here.
const auto* const kNetwork = ::testing::AddGlobalTestEnvironment(new tsm::test::PrivateNetworkEnvironment(__FILE__));

// The settings, the log check in TearDown and the Python signature all use this one text, so they
// cannot drift apart.
const char* const kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";

// Copies the Data texts in list order, so a comparison also catches a wrong order or a duplicate
// left in.
std::vector<std::string> Names(const CDBMetadataList& list) {
    std::vector<std::string> names;
    for (const auto& entry : list) names.push_back(entry->Data);
    return names;
}

// Points four services at one local fake and gives the tests a client to set up for any of them.
// Members are destroyed in reverse order, so the client goes before the task manager whose address
// it was given, and the log capture goes last.
class OnlineClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        TSM_REQUIRE_FAKE_SERVICE();
        ASSERT_TRUE(service.Started());
        // The picture base address and the limits are static and outlast a test. Without the
        // reset, the number of configuration requests would depend on which tests ran before.
        COnlineMetadataHelper::ResetBaseUrlForTests();
        COnlineMetadataHelper::s_Limits = COnlineMetadataHelper::Limits();
        for (COnlineServiceSettings::Service* s :
             {&settings.MovieDatabase, &settings.ProductSearch, &settings.FilmReview, &settings.MovieDataProxy}) {
            s->Enabled = true;
            s->Address = service.Address();
        }
        settings.MovieDatabaseKey = "5eb269968e289b716b4a24d028ad340c";
        settings.ProductSearchAccessKeyId = "QWSC2E0FRF7FDYAP0BFQ";
        settings.ProductSearchAssociateTag = "plav37-20";
        settings.ProductSearchSecretKey = kSecret;
        settings.FilmReviewKey = "kqm3wz6hvb2xn9rlge4tyc7a";
        settings.MovieDataProxyAccessValue = "ZelwarnQuist";
    }
    void TearDown() override {
        COnlineMetadataHelper::s_Limits = COnlineMetadataHelper::Limits();
        // Keys, the secret and signatures never reach a log line.
        for (const auto& record : capture.Records()) {
            for (const std::string& secret :
                 {settings.MovieDatabaseKey, settings.ProductSearchAccessKeyId, std::string(kSecret),
                  settings.FilmReviewKey, settings.MovieDataProxyAccessValue, std::string("Signature=")}) {
                // find() of an empty text returns 0 for any line, so a key that a test had emptied
                // would fail the check without this condition.
                if (!secret.empty()) {
                    EXPECT_EQ(record.message.find(secret), std::string::npos) << record.message;
                }
            }
        }
    }

    // Sets the shared client up again with the settings as they are now, so a test changes
    // settings first and calls this afterwards. The file type goes back to 11; a test that needs
    // 10 sets it after this call.
    COnlineMetadataHelper& Client(int source, const std::string& title = "") {
        client.Setup(source, &tasks);
        client.SetSettings(settings);
        client.SetTitle(title);
        client.SetFileType(11);
        return client;
    }

    Capture capture{""};
    tsm::test::FakeOnlineService service;
    tsm::upnp::TaskManager tasks{4};
    COnlineServiceSettings settings;
    COnlineMetadataHelper client;
};

// --- what every service shares ---

TEST_F(OnlineClientTest, UnknownSourcesAndSwitchedOffServicesSendNothing) {
    EXPECT_FALSE(Client(4, "Alien").Search());
    EXPECT_FALSE(Client(0, "Alien").Search());
    // One condition is broken at a time: the service is enabled again before its address gets the
    // ftp scheme, so the last refusal can come from the address alone.
    settings.MovieDatabase.Enabled = false;
    EXPECT_FALSE(Client(5, "Alien").Search());
    settings.MovieDatabase.Enabled = true;
    settings.MovieDatabase.Address = "ftp://127.0.0.1/";
    EXPECT_FALSE(Client(5, "Alien").Search());
    // Search() also returns false after a failed reply; the empty list shows that nothing was sent
    // at all.
    EXPECT_TRUE(service.Requests().empty());
}

TEST_F(OnlineClientTest, TitlesStayOneQueryValue) {
    service.ReplyJson("/3/configuration", R"({"images":{"base_url":"http://x/"}})");
    service.ReplyJson("/3/search/movie", R"({"results":[],"total_results":0})");
    ASSERT_TRUE(Client(5, "x&api_key=y +=\xC3\xA9").Search());
    const auto requests = service.Requests();
    // The first request fetches the picture base address, which SetUp had reset, and the second is
    // the search itself.
    ASSERT_EQ(requests.size(), 2u);
    // In the title &, =, space and + become %26, %3D, %20 and %2B, and the two UTF-8 bytes of the
    // last letter become %C3%A9. Sent raw, the & would end the title and add a second api_key.
    EXPECT_EQ(requests[1].query, "api_key=5eb269968e289b716b4a24d028ad340c&query=x%26api_key%3Dy%20%2B%3D%C3%A9");
    EXPECT_EQ(requests[1].accept, "application/json");
}

TEST_F(OnlineClientTest, PictureDownloads) {
    service.ReplyBytes("/p.png", "PNGDATA");
    service.Reply("/redirect", FakeReply{302, "", "text/plain", "file:///etc/passwd"});
    // The last field holds the reply back for 60000 ms, twelve times the limit set below.
    service.Reply("/stall", FakeReply{200, "late", "image/png", "", 60000});
    service.ReplyBytes("/huge", std::string(2000, 'x'));
    COnlineMetadataHelper::s_Limits.totalMs = 5000;  // the picture that comes must come within it on a busy machine
    // The 7 bytes of PNGDATA fit into this limit, the 2000 bytes of /huge do not.
    COnlineMetadataHelper::s_Limits.pictureBytes = 1000;
    Client(5);
    std::unique_ptr<unsigned char[]> data;
    uint32_t size = 0;
    ASSERT_TRUE(client.GetArtwork(service.Address() + "/p.png", data, size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.get()), size), "PNGDATA");

    // In order: a path with no reply set, a redirect to a file address, a reply over the time
    // limit, one over the size limit, and two addresses with schemes other than http or https.
    const std::string failing[] = {service.Address() + "/missing", service.Address() + "/redirect",
                                   service.Address() + "/stall",   service.Address() + "/huge",
                                   "file:///etc/passwd",           "ftp://127.0.0.1/p.png"};
    for (const std::string& url : failing) {
        SCOPED_TRACE(url);
        std::unique_ptr<unsigned char[]> none;
        uint32_t noneSize = 0;
        EXPECT_FALSE(client.GetArtwork(url, none, noneSize));
        // A failed download must leave both results empty, so a caller who tests either the
        // pointer or the size sees no picture.
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(noneSize, 0u);
    }
    // One request means that a picture cut off by the time limit is not tried again.
    EXPECT_EQ(service.Count("/stall"), 1);
}

TEST_F(OnlineClientTest, LoggedAddressesHaveTheirQueryValuesMasked) {
    // Names stay and values go, the language's as well as the key's. An address without a query
    // comes back unchanged.
    EXPECT_EQ(COnlineMetadataHelper::MaskedUrl("https://h/3/movie/5?api_key=abc&language=de"),
              "https://h/3/movie/5?api_key=***&language=***");
    EXPECT_EQ(COnlineMetadataHelper::MaskedUrl("https://h/p.png"), "https://h/p.png");
}

// --- movie database ---

const char* const kMovie = R"({
  "id": 603, "title": "Der Pate", "release_date": "1972-03-14", "poster_path": "/abc.jpg",
  "vote_average": 7.9, "overview": "Eine Familie.",
  "genres": [{"name": "Drama"}, {"name": "Krimi"}, {"name": "drama"}, {"id": 4}],
  "casts": {"cast": [{"name": "Marlon Brando"}, {"name": "Al Pacino"}],
            "crew": [{"name": "Francis Ford Coppola", "job": "Director"}, {"name": "Nino Rota", "job": "Music"}]},
  "production_companies": [{"name": "Paramount"}],
  "releases": {"countries": [{"iso_3166_1": "DE", "certification": "16"}, {"iso_3166_1": "us"},
                             {"iso_3166_1": "US", "certification": "R"}]}
})";

TEST_F(OnlineClientTest, MovieDatabaseSearchDetailsAndPosterChain) {
    // Both addresses are given and the secure one has to win; posters asked for at the other would
    // not reach the fake.
    service.ReplyJson("/3/configuration", R"({"images":{"base_url":"http://nowhere/","secure_base_url":")" +
                                              service.Address() + R"(/t/p/"}})");
    // Two hits are listed while the total says 412: GetCountJSON() reports the total, not the
    // length of the list.
    service.ReplyJson("/3/search/movie", R"({"results":[{"id":603},{"id":7}],"total_results":412})");
    service.ReplyJson("/3/movie/603", kMovie);
    // Of the poster sizes just w500 gets a reply, so the client has to go on after a failed
    // original to find it.
    service.ReplyBytes("/t/p/w500/abc.jpg", "POSTER");
    ASSERT_TRUE(Client(5, "Der Pate").Search());
    EXPECT_EQ(client.GetCountJSON(), 412);
    EXPECT_EQ(COnlineMetadataHelper::GetBaseUrl(), service.Address() + "/t/p/");

    // Index 0 is the hit with id 603, so the details come from /3/movie/603, in the language given
    // here.
    COnlineMetadataHelperData* movie = client.GetItemJSONTheMovieDB(0, "de");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->Title, "Der Pate");
    EXPECT_EQ(movie->Date, "1972-03-14");
    // 7.9 is cut to 7, not rounded to 8.
    EXPECT_EQ(movie->Rating, 7);
    EXPECT_EQ(movie->Description, "Eine Familie.");
    EXPECT_EQ(movie->Certification, "");  // the first US entry has none; the later one is not read
    // The second drama differs in case alone and is dropped as a duplicate; the genre without a
    // name is skipped.
    EXPECT_EQ(Names(movie->Genres), (std::vector<std::string>{"Drama", "Krimi"}));
    EXPECT_EQ(Names(movie->Artists), (std::vector<std::string>{"Marlon Brando", "Al Pacino"}));
    // The crew is taken whatever the job, so the entry for Music stands beside the Director.
    EXPECT_EQ(Names(movie->Creators), (std::vector<std::string>{"Francis Ford Coppola", "Nino Rota"}));
    EXPECT_EQ(Names(movie->Studios), (std::vector<std::string>{"Paramount"}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(movie->ImageData.get()), movie->ImageSize), "POSTER");
    EXPECT_EQ(service.Count("/t/p/original/abc.jpg"), 1);
    EXPECT_EQ(service.CountPrefix("/t/p/"), 2);  // "original" failed, "w500" served, no smaller size asked

    const auto requests = service.Requests();
    // This must hold before the loop below, which would pass without checking anything if no
    // details request had been made.
    ASSERT_EQ(service.Count("/3/movie/603"), 1);
    for (const auto& request : requests) {
        if (request.path != "/3/movie/603") continue;
        EXPECT_EQ(request.query,
                  "api_key=5eb269968e289b716b4a24d028ad340c&language=de&append_to_response=casts,releases");
        EXPECT_EQ(request.accept, "application/json");
    }
    // Another language gives the cached film; a second search keeps the address.
    EXPECT_EQ(client.GetItemJSONTheMovieDB(0, "en"), movie);
    ASSERT_TRUE(client.Search());
    EXPECT_EQ(service.Count("/3/configuration"), 1);
    EXPECT_EQ(service.Count("/3/movie/603"), 1);
    EXPECT_NE(client.GetItemJSONTheMovieDB(0, "en"), nullptr);  // the reply is kept, the record made again
    EXPECT_EQ(service.Count("/3/movie/603"), 1);
}

TEST_F(OnlineClientTest, MovieDatabaseEdgeCases) {
    service.ReplyJson("/3/configuration", R"({"images":{"base_url":"file:///etc/"}})");
    service.ReplyJson("/3/search/movie", R"({"page":1})");
    // The search does not depend on the picture address: it succeeds although the file address is
    // refused.
    ASSERT_TRUE(Client(5, "Nothing").Search());
    EXPECT_EQ(capture.Count(SEVERE, "Error getting base_url"), 1);  // only web addresses are taken
    // Valid JSON without a results list still counts as a successful search. The lack shows in the
    // count of 0, the log and the null item.
    EXPECT_EQ(client.GetCountJSON(), 0);
    EXPECT_EQ(capture.Count(SEVERE, "Error unpacking JSON"), 1);
    EXPECT_EQ(client.GetItemJSONTheMovieDB(0, "en"), nullptr);
    EXPECT_EQ(capture.Count(SEVERE, "Error getting results object"), 2);

    service.ReplyJson("/3/search/movie", R"({"results":[],"total_results":0})");
    ASSERT_TRUE(client.Search());
    EXPECT_EQ(client.GetItemJSONTheMovieDB(0, "en"), nullptr);
    // The message says larger, but an index equal to the size is refused too, so the last valid
    // index is the size minus 1.
    EXPECT_EQ(capture.Count(SEVERE, "Index 0 larger than array size 0"), 1);

    // A language code that is no plain code is never sent; a film without a poster asks for none.
    service.ReplyJson("/3/search/movie", R"({"results":[{"id":9}],"total_results":1})");
    service.ReplyJson("/3/movie/9", R"({"title":"T","poster_path":null,"vote_average":8})");
    ASSERT_TRUE(client.Search());
    // Sent as it is, &x=1 would add a parameter to the request. The count of 0 shows that the code
    // is refused before any fetch, while pt-BR below shows that a hyphen is allowed.
    EXPECT_EQ(client.GetItemJSONTheMovieDB(0, "de&x=1"), nullptr);
    EXPECT_EQ(service.Count("/3/movie/9"), 0);
    COnlineMetadataHelperData* movie = client.GetItemJSONTheMovieDB(0, "pt-BR");
    ASSERT_NE(movie, nullptr);
    // A vote average is taken only when it is written as a real number: 8 gives 0 here, where 7.9
    // in kMovie gives 7.
    EXPECT_EQ(movie->Rating, 0);  // stored as an integer
    EXPECT_FALSE(movie->HasPicture());
    // A missing date is logged but does not cost the caller the record.
    EXPECT_EQ(capture.Count(SEVERE, "Unable to retrieve release_date"), 1);

    // No reply and a reply that is no JSON: the search fails.
    service.Reply("/3/search/movie", FakeReply{500, "oops"});
    EXPECT_FALSE(client.Search());
    service.ReplyJson("/3/search/movie", "{\"results\": [");
    EXPECT_FALSE(client.Search());
    EXPECT_GE(capture.Count(SEVERE, "Error in JSON"), 1);
}

// --- product search ---

TEST_F(OnlineClientTest, SearchTextsAreCleaned) {
    struct Case {
        const char* artist;
        const char* album;
        const char* cleanArtist;
        const char* cleanAlbum;
    };
    // An artist is cut at feat., featuring or &, even at the very start, so &Friends leaves
    // nothing. An album is cut at a bracket that follows other text; (Live) Album begins with one
    // and stays whole.
    const Case cases[] = {
        {"  The Band feat. Singer ", "Name (Deluxe) [Remastered]", "the band", "name"},
        {"&Friends", "(Live) Album", "", "(live) album"},
        {"A featuring B & C", "Plain [Mono]", "a", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.artist);
        Client(2, " Some TITLE (x) ");
        client.SetArtist(c.artist);
        client.SetAlbum(c.album);
        client.CleanMusicSearchTexts();
        EXPECT_EQ(client.GetArtist(), c.cleanArtist);
        EXPECT_EQ(client.GetAlbum(), c.cleanAlbum);
        EXPECT_EQ(client.GetTitle(), "some title (x)");  // the title is never cut
    }
}

// The signature checked by Python's hmac, for a time whose signature holds a "+".
TEST_F(OnlineClientTest, SignedQuery) {
    Client(2, "Song Title");
    client.SetArtist("Band");
    client.SetAlbum("");
    // Replaces the 11 set by Client(); the query expected below has SearchIndex=Music for this
    // type.
    client.SetFileType(10);
    client.CleanMusicSearchTexts();
    std::string query;
    std::string stringToSign;
    std::time_t when = 1700000000;
    // The signature changes with the timestamp, so the clock moves on by a second until one
    // contains %2B. No other value in this query holds a +, so a match can only come from the
    // signature.
    for (int i = 0; i < 200; ++i, ++when) {
        COnlineMetadataHelper::s_Clock = [when] { return when; };
        client.BuildAmazonQuery(query, &stringToSign);
        // Leaving by break skips ++when, so when still holds the signed second from which the
        // expected stamp is built.
        if (query.find("%2B") != std::string::npos) break;
    }
    // The clock is static, and a failed ASSERT leaves the test at once, so the real time is put
    // back before the first assertion.
    COnlineMetadataHelper::s_Clock = [] { return std::time(nullptr); };
    ASSERT_NE(query.find("%2B"), std::string::npos);
    const std::string host = "127.0.0.1";
    // The signature is the last parameter and covers what stands before it, so cutting it off
    // gives back the signed query.
    const std::string unsignedQuery = query.substr(0, query.find("&Signature="));
    std::tm utc{};
    gmtime_r(&when, &utc);
    char stamp[40];
    // In the format %% prints a percent sign, so %%3A gives %3A, the encoded colon. The text has
    // 24 characters and fits the buffer of 40.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H%%3A%M%%3A%SZ", &utc);
    // The parameters stand in byte order, capitals before small letters: AWSAccessKeyId comes
    // before Artist because W sorts before r. Another order would change the signed text and with
    // it the signature.
    EXPECT_EQ(unsignedQuery,
              "AWSAccessKeyId=QWSC2E0FRF7FDYAP0BFQ&Artist=band&AssociateTag=plav37-20&ItemPage=1&Operation=ItemSearch&"
              "ResponseGroup=Images&SearchIndex=Music&Service=AWSECommerceService&Timestamp=" +
                  std::string(stamp) + "&Title=song%20title&Version=2009-01-01");
    // Four lines are signed: the method, the host without scheme or port, the path and the query
    // without its signature.
    EXPECT_EQ(stringToSign, "GET\n" + host + "\n/onca/xml\n" + unsignedQuery);

    // Python works out the same HMAC-SHA256 on its own, in Base64 with = and + escaped. The end=''
    // keeps a newline out of the comparison.
    tsm::test::ProcessResult python =
        tsm::test::RunProcess({"/usr/bin/python3", "-c",
                               "import base64, hashlib, hmac, sys\n"
                               "s = base64.b64encode(hmac.new(sys.argv[1].encode(), sys.argv[2].encode(), "
                               "hashlib.sha256).digest()).decode()\n"
                               "print(s.replace('=', '%3D').replace('+', '%2B'), end='')\n",
                               kSecret, stringToSign},
                              30000);
    ASSERT_EQ(python.exitCode, 0) << python.output;
    // The 11 is the length of &Signature=, so the comparison starts at the first character of the
    // value.
    EXPECT_EQ(query.substr(query.find("&Signature=") + 11), python.output);
    // 32 bytes are ten groups of three with two bytes over, so 44 characters end in a single =.
    EXPECT_NE(query.find("%3D"), std::string::npos);  // the padding of 32 bytes in Base64
}

// The picture markup goes in as it is, and an empty text makes an item without a picture.
std::string Item(const std::string& asin, const std::string& picture) {
    return "<Item><ASIN>" + asin + "</ASIN>" + picture + "</Item>";
}

TEST_F(OnlineClientTest, ProductSearchItems) {
    const std::string large = "<LargeImage><URL>" + service.Address() + "/large.jpg</URL></LargeImage>";
    const std::string medium = "<MediumImage><URL>" + service.Address() + "/medium.jpg</URL></MediumImage>";
    service.ReplyBytes("/medium.jpg", "MEDIUM");
    // A1 has no picture, A2 names a large one that gets no reply and a medium one that does, and
    // A3 has the medium one alone.
    service.ReplyXml("/onca/xml", "<ItemSearchResponse><Items>" + Item("A1", "") + Item("A2", large + medium) +
                                      Item("A3", medium) + "</Items></ItemSearchResponse>");
    Client(2, "");
    client.SetAlbum("Album");
    client.SetFileType(10);
    ASSERT_TRUE(client.Search());
    EXPECT_EQ(client.GetResultCount(), 0);  // nothing is read before it is asked for
    // Reading goes past A1 and stops at A2, whose large picture fails and whose medium one loads.
    // Had A3 been read as well, medium.jpg would have been fetched twice.
    ASSERT_NE(client.GetItem(0, true), nullptr);
    EXPECT_EQ(client.GetResultCount(), 2);  // the third item was not read
    EXPECT_EQ(service.Count("/large.jpg"), 1);
    EXPECT_EQ(service.Count("/medium.jpg"), 1);
    COnlineMetadataHelperData* second = client.GetAmazon("A2", true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(second->ImageData.get()), second->ImageSize), "MEDIUM");

    // Empty album and title: no request.
    service.ClearRequests();
    client.SetAlbum("");
    client.SetTitle("");
    EXPECT_FALSE(client.Search());
    EXPECT_TRUE(service.Requests().empty());

    // An error reply gives nothing, whatever follows it.
    service.ReplyXml("/onca/xml", "<R><Error><Code>Bad</Code></Error><Items>" + Item("B1", medium) + "</Items></R>");
    client.SetAlbum("Album");
    // Search() succeeds because the reply is not parsed until an item is asked for. The error then
    // shows as a null item and a log line.
    ASSERT_TRUE(client.Search());
    EXPECT_EQ(client.GetItem(0, false), nullptr);
    EXPECT_EQ(capture.Count(SEVERE, "Error found:"), 1);

    service.ReplyXml("/onca/xml", "<R><Items><Item>");
    ASSERT_TRUE(client.Search());
    EXPECT_EQ(client.GetItem(0, false), nullptr);
    EXPECT_EQ(capture.Count(SEVERE, "Not valid XML:"), 1);
}

// Two keys in one bucket: the one added later is numbered first.
TEST_F(OnlineClientTest, ResultNumberingFollowsTheBuckets) {
    std::string first = "K0";
    // first must not lie in the last bucket, since other needs a higher one and the search for it
    // would never end.
    for (int i = 0; COnlineBucketMap<int>::BucketOf(first) == COnlineBucketMap<int>::kBuckets - 1; ++i)
        first = "F" + std::to_string(i);
    std::string second;
    // Counting from 1 leaves K0 out, so second cannot turn out to be the same key as first.
    for (int i = 1; second.empty(); ++i) {
        std::string key = "K" + std::to_string(i);
        if (COnlineBucketMap<int>::BucketOf(key) == COnlineBucketMap<int>::BucketOf(first)) second = key;
    }
    std::string other;
    for (int i = 1; other.empty(); ++i) {
        std::string key = "O" + std::to_string(i);
        if (COnlineBucketMap<int>::BucketOf(key) > COnlineBucketMap<int>::BucketOf(first)) other = key;
    }
    // Numbered by arrival, other would be 0 and second 2. The buckets turn that round: second is
    // 0, first 1 and other 2.
    service.ReplyXml("/onca/xml", "<R><Items>" + Item(other, "") + Item(first, "") + Item(second, "") + "</Items></R>");
    Client(2, "t");
    ASSERT_TRUE(client.Search());
    ASSERT_NE(client.GetItem(0, false), nullptr);
    EXPECT_EQ(client.GetItem(0, false), client.GetAmazon(second, false));
    EXPECT_EQ(client.GetItem(1, false), client.GetAmazon(first, false));
    EXPECT_EQ(client.GetItem(2, false), client.GetAmazon(other, false));
    EXPECT_EQ(client.GetItem(3, false), nullptr);

    client.ClearResults();
    EXPECT_EQ(client.GetResultCount(), 0);
}

// --- film review ---

TEST_F(OnlineClientTest, FilmReviewFields) {
    struct Case {
        const char* details;
        int rating;
        const char* date;
        const char* description;
    };
    // A rating is a tenth of the score, cut to a whole number: 87 gives 8. A score of -1 or a text
    // gives 0, and no ratings at all give -1. The theater date goes before the dvd date, and an
    // empty synopsis gives way to the consensus.
    const Case cases[] = {
        {R"({"ratings":{"critics_score":-1},"release_dates":{"theater":"2001-01-01","dvd":"2002-02-02"},"synopsis":"S"})",
         0, "2001-01-01", "S"},
        {R"({"ratings":{"critics_score":87},"release_dates":{"dvd":"2002-02-02"},"synopsis":"","critics_consensus":"C"})",
         8, "2002-02-02", "C"},
        {R"({"ratings":{"critics_score":"high"},"synopsis":""})", 0, "", ""},
        {R"({"title":"No ratings"})", -1, "", ""},
    };
    service.ReplyJson("/api/public/v1.0/movies.json",
                      R"({"total":4,"movies":[{"id":"1"},{"id":"2"},{"id":"3"},{"id":"4"}],"links":{}})");
    ASSERT_TRUE(Client(1, "Film").Search());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].details);
        // Indexes start at 0 and the ids in the list at 1, so index i asks for the details of id i
        // + 1.
        service.ReplyJson("/api/public/v1.0/movies/" + std::to_string(i + 1) + ".json", cases[i].details);
        COnlineMetadataHelperData* film = client.GetItemJSONRottenTomatoes(i);
        ASSERT_NE(film, nullptr);
        EXPECT_EQ(film->Rating, cases[i].rating);
        EXPECT_EQ(film->Date, cases[i].date);
        EXPECT_EQ(film->Description, cases[i].description);
    }
    EXPECT_EQ(capture.Count(SEVERE, "Unable to retrieve critics consensus"), 1);
    EXPECT_EQ(capture.Count(SEVERE, "Unable to retrieve ranking"), 1);
    // Asking by index and by id must give the same record, not two equal ones.
    EXPECT_EQ(client.GetItemJSONRottenTomatoes(0), client.GetItemJSONRottenTomatoes("1"));
    EXPECT_EQ(service.Count("/api/public/v1.0/movies/1.json"), 1);  // asked for twice, fetched once
}

TEST_F(OnlineClientTest, FilmReviewListsPosterAndPaging) {
    std::string movies;
    // Builds ids 0 to 49 with a comma before each but the first, since JSON allows none after the
    // last entry.
    for (int i = 0; i < 50; ++i) movies += std::string(i ? "," : "") + R"({"id":")" + std::to_string(i) + "\"}";
    service.ReplyJson("/api/public/v1.0/movies.json", R"({"total":120,"movies":[)" + movies + "]}");
    // Two poster sizes are named but only /d.jpg gets a reply. A client that went on after a
    // failed size, as it does for the movie database, would come back with a picture.
    service.ReplyJson("/api/public/v1.0/movies/0.json",
                      R"({"title":"T","posters":{"detailed":")" + service.Address() + R"(/d.jpg","original":")" +
                          service.Address() +
                          R"(/o.jpg"},"mpaa_rating":"PG","genres":["Drama","drama","War"],)"
                          R"("abridged_cast":[{"name":"A"},{},{"name":"B"}],"abridged_directors":[{"name":"D"}],)"
                          R"("studio":"S"})");
    service.ReplyBytes("/d.jpg", "D");
    ASSERT_TRUE(Client(1, "T").Search());
    // The reply has no links object, which is logged without making the search fail.
    EXPECT_EQ(capture.Count(SEVERE, "Error getting links object"), 1);
    EXPECT_EQ(client.GetCountJSON(), 120);
    // The total of 120 counts hits beyond this reply, which holds 50, so 49 is the last index that
    // can be read.
    EXPECT_EQ(client.GetItemJSONRottenTomatoes(50), nullptr);
    EXPECT_EQ(capture.Count(SEVERE, "Index 50 larger than array size 50"), 1);
    COnlineMetadataHelperData* film = client.GetItemJSONRottenTomatoes(0);
    ASSERT_NE(film, nullptr);
    EXPECT_FALSE(film->HasPicture());  // "original" is the size present first, and it failed
    EXPECT_EQ(service.Count("/d.jpg"), 0);
    EXPECT_EQ(film->Certification, "PG");
    EXPECT_EQ(Names(film->Genres), (std::vector<std::string>{"Drama", "War"}));
    // The cast entry without a name is left out. The studio below is a plain text and becomes a
    // list of one.
    EXPECT_EQ(Names(film->Artists), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Names(film->Creators), (std::vector<std::string>{"D"}));
    EXPECT_EQ(Names(film->Studios), (std::vector<std::string>{"S"}));
    const auto requests = service.Requests();
    EXPECT_EQ(requests[0].query, "q=T&apikey=kqm3wz6hvb2xn9rlge4tyc7a&page_limit=50");
    EXPECT_NE(requests[0].accept, "application/json");  // only the movie database asks for JSON by name
}

// --- movie-data proxy ---

TEST_F(OnlineClientTest, ProxySearchAndDetails) {
    // One path serves both kinds of request, told apart by a=i for the search and a=m for details.
    // The fake answers by path, so the reply has to be exchanged between the two.
    const std::string path = "/func/tesmarin_imdb.php";
    service.ReplyXml(path, "<tesmarin_results_i><i>tt1</i><i>tt2</i><i>a&amp;b</i></tesmarin_results_i>");
    ASSERT_TRUE(Client(3, "Film").Search());
    // The ids are read during the search, so they count at once, where the product search still
    // reports 0.
    EXPECT_EQ(client.GetResultCount(), 3);
    EXPECT_EQ(service.Requests()[0].query, "k=ZelwarnQuist&a=i&t=Film");

    struct Case {
        const char* details;
        const char* date;
        const char* description;
        std::vector<std::string> artists;
        int rating;
    };
    // A rating of 7.5 is cut to 7, n/a gives 0 and a missing one -1. The cast is split at each |,
    // and the empty piece and the second A are dropped. An empty plot gives way to the story. In
    // the third case Year is found although its tag starts with a capital.
    const Case cases[] = {
        {"<date>2004-05-06</date><year>2004</year><plot>P</plot><cast>A||B|A</cast><rating>7.5</rating>",
         "2004-05-06",
         "P",
         {"A", "B"},
         7},
        {"<year>1999</year><plot></plot><story>S</story><rating>n/a</rating>", "1999", "S", {}, 0},
        {"<TITLE>x</TITLE><Date>1999-1</Date><Year>1999</Year>", "1999", "", {}, -1},
    };
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(cases[index].details);
        service.ReplyXml(
            path, std::string("<tesmarin_results_m><title>T</title>") + cases[index].details + "</tesmarin_results_m>");
        COnlineMetadataHelperData* film = client.GetItem(index, true);
        ASSERT_NE(film, nullptr);
        EXPECT_EQ(film->Index, index);
        EXPECT_EQ(film->Date, cases[index].date);
        EXPECT_EQ(film->Description, cases[index].description);
        EXPECT_EQ(Names(film->Artists), cases[index].artists);
        EXPECT_EQ(film->Rating, cases[index].rating);
    }
    const auto requests = service.Requests();
    // One search and three details requests. The search is number 0, so the details of item 1 are
    // at 2 and those of item 2 at 3.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].query, "k=ZelwarnQuist&a=m&i=tt2");
    EXPECT_EQ(requests[3].query, "k=ZelwarnQuist&a=m&i=a%26b");  // the id from the reply is encoded
    EXPECT_NE(client.GetItem(1, true), nullptr);
    EXPECT_EQ(service.Requests().size(), 4u);  // details are fetched once
    EXPECT_EQ(client.GetItem(7, true), nullptr);
    EXPECT_EQ(client.GetIMDB("unknown", true), nullptr);

    // The same id twice: one hit, numbered by its later place.
    service.ReplyXml(path, "<tesmarin_results_i><i>tt9</i><i>tt9</i></tesmarin_results_i>");
    ASSERT_TRUE(client.Search());
    EXPECT_EQ(client.GetResultCount(), 1);
    // Numbers can have gaps: the one result is number 1, so a loop from 0 up to the count would
    // miss it.
    EXPECT_EQ(client.GetItem(0, true), nullptr);
    service.ReplyXml(path, "<tesmarin_results_m><title>Nine</title></tesmarin_results_m>");
    ASSERT_NE(client.GetItem(1, true), nullptr);

    // The product search reports broken XML when an item is read; this search parses its reply at
    // once and fails itself.
    service.ReplyXml(path, "<tesmarin_results_i><i>");
    EXPECT_FALSE(client.Search());
    EXPECT_EQ(capture.Count(SEVERE, "Not valid XML:"), 1);
}

// --- replies that must not be taken in ---

TEST_F(OnlineClientTest, StalledAndOversizedRepliesAreCut) {
    // The 60000 ms stall and the 5000 bytes of padding below go well past these limits, while the
    // short configuration reply stays within the size limit.
    COnlineMetadataHelper::s_Limits.totalMs = 700;
    COnlineMetadataHelper::s_Limits.replyBytes = 4096;
    service.ReplyJson("/3/configuration", R"({"images":{"base_url":"http://x/"}})");
    service.Reply("/3/search/movie", FakeReply{200, R"({"results":[]})", "application/json", "", 60000});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Client(5, "Slow").Search());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("the stalled search was cut after %lld ms\n", static_cast<long long>(took.count()));
    // The reply stalls for a minute: only a search that waits it out misses this.
    EXPECT_LT(took, std::chrono::seconds(30));

    // The reply is valid JSON with a results list, so its length is the one reason left to refuse
    // it.
    service.ReplyJson("/3/search/movie", R"({"results":[],"pad":")" + std::string(5000, 'x') + "\"}");
    EXPECT_FALSE(client.Search());
    // The redirect to a file address is not followed, and the search fails.
    service.Reply("/3/search/movie", FakeReply{301, "", "text/plain", "file:///etc/passwd"});
    EXPECT_FALSE(client.Search());
}

}  // namespace
