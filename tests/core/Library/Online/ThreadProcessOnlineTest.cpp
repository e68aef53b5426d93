// Queued online lookups end to end: rows of the helper database taken by the
// queue, searched at a fake service in a private network namespace, and written
// into the library.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "core/Analysis/ImageHelper.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBCriteriaQueue.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Library/Online/OnlineLookupRegistry.h"
#include "core/Library/Online/OnlineMetadataHelper.h"
#include "core/Library/Online/ThreadProcessOnlineQueue.h"
#include "core/Records/DBFuncsDownload.h"
#include "core/Records/DBQueueRecords.h"
#include "platform/runtime/Log.h"
#include "platform/upnp/TaskManager.h"
#include "support/FakeOnlineService.h"
#include "support/LibraryFolder.h"
#include "support/OwnProcess.h"
#include "support/TempDir.h"

using tsm::test::FakeReply;

namespace {

// Set while static objects are initialised, so the environment is registered before main runs the
// tests. Googletest takes ownership of it, and nothing here may delete it.
const auto* const kProcessOnlineNetwork =
    ::testing::AddGlobalTestEnvironment(new tsm::test::PrivateNetworkEnvironment(__FILE__));

// SetUp writes this key into the configuration and TearDown searches the log for it, so both must
// use the same constant.
const char* const kServiceSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";

// Keeps the files announced to the criteria queue, so a test can count them and see which ones
// they were. Lookups call it from their own threads while the test polls, so both methods take the
// lock.
class RecordingCriteria : public CDBCriteriaQueue {
public:
    void AddItem(long long itemID, int itemType) override {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Items.emplace_back(itemID, itemType);
    }
    // Returns a copy made under the lock: lookups may add to the list while the caller walks the
    // result, and a caller that waits for news has to call again.
    std::vector<std::pair<long long, int>> Items() const {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Items;
    }

private:
    // Mutable because the const Items() must lock it too.
    mutable std::mutex m_Lock;
    std::vector<std::pair<long long, int>> m_Items;
};

// Gives each test its own data folder, fake service and databases. A test prepares replies, files
// and queue rows, then takes rows through Lookups(), which shares one queue object between the
// helpers. Static settings of the tested classes outlive a test, so what a test changes there has
// to be put back in TearDown.
class OnlineLookupTest : public ::testing::Test {
protected:
    // The library folder is chosen and the configuration written before the first database is
    // opened. A failed ASSERT here ends SetUp, and googletest then skips the test body but still
    // runs TearDown.
    void SetUp() override {
        TSM_REQUIRE_FAKE_SERVICE();
        ASSERT_TRUE(service.Started());
        // The download helper gives a task up after six idle readings 20 ms apart;
        // on a loaded machine the task manager may take longer than that to start
        // one, and the picture would never be asked for.
        CDBFuncsDownload::s_IdlePauseMs = 1000;
        CImageHelper::InitialiseLibrary();
        tsm::test::UseLibraryFolder(data.Path());
        CDBHelper::ForgetFirstOpenForTests();
        COnlineMetadataHelper::ResetBaseUrlForTests();
        COnlineMetadataHelper::s_Limits = COnlineMetadataHelper::Limits();
        CThreadProcessOnlineQueue::s_WakeIntervalMs = 1000;
        std::ofstream conf(data.Path() + "TesmarinMedia.conf");
        // All four groups get the address of the fake service, so a lookup that picks the wrong
        // service still shows up in the recorded requests.
        for (const char* group : {"MovieDatabase", "ProductSearch", "FilmReview", "MovieDataProxy"})
            conf << "[" << group << "]\nEnabled=1\nAddress=" << service.Address() << "\n";
        // Opens the ProductSearch group a second time: the loop above gave it Enabled and Address,
        // and this adds the key to them.
        conf << "[ProductSearch]\nSecretKey=" << kServiceSecret << "\n";
        // Closed by hand because the stream object lives until SetUp returns, while the text must
        // be in the file before the code below reads it.
        conf.close();
        db = CDB::GetDB(true);
        ASSERT_NE(db->GetConnection(), nullptr);
        // Both services are due at once.
        Helper("UPDATE OnlineQueueStatus SET LastSent=0");
        // Picture addresses are put together from this base, a size and the film's poster_path, so
        // "/pate.jpg" is asked for as "/t/p/original/pate.jpg" at the same fake service.
        service.ReplyJson("/3/configuration", R"({"images":{"base_url":")" + service.Address() + R"(/t/p/"}})");
        poster = tsm::test::MakePng(300, 450);
    }
    // The queue goes first: destroying it waits for running lookups, which still use the
    // databases, limits and clocks that are released or reset below.
    void TearDown() override {
        queue.reset();
        CDBFuncsDownload::s_IdlePauseMs = 20;
        CDB::ReleaseDB(false);  // all of them would also drop the default folders the next file needs
        CDBConfig::ReleaseDB(true);
        CDBHelper::ReleaseDB(true);
        CDBHelper::SetClockForTests(nullptr);
        COnlineMetadataHelper::s_Limits = COnlineMetadataHelper::Limits();
        COnlineMetadataHelper::s_Clock = [] { return std::time(nullptr); };
        // Runs after every test of this fixture: no captured message may contain a key or the
        // signature parameter. The queue is already gone, so the lines of its last lookups are
        // searched as well.
        for (const auto& record : capture.Records()) {
            for (const char* secret :
                 {kServiceSecret, "5eb269968e289b716b4a24d028ad340c", "QWSC2E0FRF7FDYAP0BFQ", "Signature="})
                EXPECT_EQ(record.message.find(secret), std::string::npos) << record.message;
        }
    }

    // Runs one statement on the helper database, not on the library. SQLITE_DONE means it finished
    // without yielding a row, so this suits UPDATE and the like, not a SELECT that finds
    // something.
    void Helper(const std::string& sql) {
        ASSERT_EQ(CDBFuncs::SQLExecute(CDBHelper::GetDB(true)->GetConnection(), sql.c_str()), SQLITE_DONE) << sql;
    }
    // Gives 0 both for a stored 0 and for a missing row. A test that expects 0 needs another check
    // if the row itself must exist.
    long long Number(const std::string& sql) {
        tsm::db::Statement statement(db->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Int64(0) : 0;
    }
    // A missing row gives a text of its own, so it can't be mistaken for an empty column.
    std::string Text(const std::string& sql) {
        tsm::db::Statement statement(db->GetConnection(), sql.c_str());
        return statement.StepRow() ? statement.Text(0) : "<no row>";
    }
    // Adds only the library row; no file is made under /media. The new ID is read from the same
    // connection straight after the insert, because SQLite keeps the last row ID per connection.
    long long AddFile(int type, const std::string& title) {
        tsm::db::Statement insert(db->GetConnection(), "INSERT INTO Files (Type, Path, Title) VALUES(?1, ?2, ?3)");
        insert.BindInt(1, type).BindText(2, "/media/" + title).BindText(3, title);
        EXPECT_TRUE(insert.StepDone());
        return sqlite3_last_insert_rowid(db->GetConnection());
    }
    // Puts a row into the helper database's queue without asking whether fileID exists in the
    // library. Processing type 0 stores texts and picture, while the tests that pass 2 expect the
    // picture alone to change.
    void Queue(long long fileID, int type, int source, const std::string& title, int processingType = 0,
               const std::string& artist = "", const std::string& album = "") {
        CDBOnlineQueueItem item;
        item.FileID = fileID;
        item.FileType = type;
        item.OnlineSource = source;
        item.FileTitle = title;
        item.FileArtist = artist;
        item.FileAlbum = album;
        item.ProcessingType = processingType;
        CDBHelper::GetDB(true)->AddItemToProcessed(item);
    }
    // Made on first use, so a test can still change clocks, limits and configuration before the
    // queue exists. After queue.reset() another call would build a new one.
    CThreadProcessOnlineQueue& Lookups() {
        if (!queue) queue = std::make_unique<CThreadProcessOnlineQueue>(true, &tasks, &criteria);
        return *queue;
    }
    // Takes one row on this thread and waits for its lookup to end.
    void ProcessOne() {
        // This call returns while the lookup is still running on a task, so results may be checked
        // only after the wait.
        Lookups().ProcessOnlineThreads();
        WaitForLookups();
    }
    // Polls up to 600 times, 50 ms apart, about 30 seconds in all. The ASSERT leaves only this
    // helper when it fails; the calling test carries on with its own checks.
    void WaitForLookups() {
        for (int i = 0; i < 600 && Lookups().GetRegistry()->Count() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(Lookups().GetRegistry()->Count(), 0u);
    }
    // Every call of the helper's clock is ten seconds later: no service ever waits.
    void NeverWait() {
        // The time is counted in days, so ten seconds are 10/86400. The lambda holds the shared
        // pointer, which keeps the value alive after this method returns and until TearDown
        // removes the clock.
        auto now = std::make_shared<double>(45678.5);
        CDBHelper::SetClockForTests([now] { return tsm::OleDateTime(*now += 10.0 / 86400.0); });
    }
    // FF D8 are the first two bytes of a JPEG. The posters served here are PNG, so a true result
    // also shows that the picture was converted before it was stored. The size is tested before
    // the bytes are touched.
    bool IsJpeg(long long thumbnailID) {
        std::unique_ptr<unsigned char[]> data;
        unsigned size = 0;
        return CDBFuncs::GetThumbnailImage(db->GetConnection(), thumbnailID, data, size) && size > 3 &&
               data[0] == 0xFF && data[1] == 0xD8;
    }

    tsm::log::Capture capture{""};
    tsm::test::DataDirScope data;
    tsm::test::FakeOnlineService service;
    tsm::upnp::TaskManager tasks{4};
    RecordingCriteria criteria;
    // Declared after tasks and criteria, whose addresses it is given. Members are destroyed in
    // reverse order, so it would go before them even without the reset in TearDown.
    std::unique_ptr<CThreadProcessOnlineQueue> queue;
    // Borrowed from CDB::GetDB and handed back through ReleaseDB in TearDown; never deleted here.
    CDB* db = nullptr;
    std::string poster;
};

// Several values must be converted on their way into the library: the vote 9.2 is stored as rating
// 9, the US certificate PG-13 as parental level 3, and the date 1972-03-14 as year 1972 and month
// 3.
const char* const kFilm = R"({
  "id": 603, "title": "Der Pate", "release_date": "1972-03-14", "poster_path": "/pate.jpg",
  "vote_average": 9.2, "overview": "Eine Familie.",
  "genres": [{"name": "Drama"}], "casts": {"cast": [{"name": "Marlon Brando"}], "crew": [{"name": "Coppola"}]},
  "production_companies": [{"name": "Paramount"}],
  "releases": {"countries": [{"iso_3166_1": "US", "certification": "PG-13"}]}
})";

// The one test that runs the queue through Start() instead of taking rows by hand. It follows a
// film from its raw file name to the stored texts, lists and poster.
TEST_F(OnlineLookupTest, VideoRowInTwoLanguages) {
    const long long file = AddFile(11, "Der.Pate.1972.720p");
    // "Old Actor" is not in the film's cast and must disappear, while "Drama" is in both the old
    // and the new lists and must still be there afterwards.
    db->AddMetadataToFile(file, db->SetMetadata(4, "Old Actor"));
    db->AddMetadataToFile(file, db->SetMetadata(3, "Drama"));
    CDBConfig::GetDB(true, false)->SetTheMovieDBLanguage("de,en");
    service.ReplyJson("/3/search/movie", R"({"results":[{"id":603}],"total_results":1})");
    service.ReplyJson("/3/movie/603", kFilm);
    // Only the w500 size is served. The original size is asked for once without success, and the
    // lookup has to fall back to this one.
    service.ReplyBytes("/t/p/w500/pate.jpg", poster);
    Queue(file, 11, 5, "Der.Pate.1972.720p");

    Lookups().Start();
    // Waits up to ten seconds for the announcement. A lookup may announce its file before it
    // leaves the registry, hence the second wait after the loop.
    for (int i = 0; i < 200 && criteria.Items().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    WaitForLookups();

    EXPECT_EQ(service.Count("/3/movie/603"), 1);  // German only; English came from the cache
    for (const auto& request : service.Requests()) {
        if (request.path == "/3/movie/603") {
            // The ampersands on both sides make this match the whole value: "language=de-DE" would
            // not pass.
            EXPECT_NE(request.query.find("&language=de&"), std::string::npos);
        }
        if (request.path == "/3/search/movie") {
            // The search uses a title cleaned of dots, year and resolution: "Der.Pate.1972.720p"
            // becomes "Der Pate", with the space sent as %20.
            EXPECT_NE(request.query.find("&query=Der%20Pate"), std::string::npos);
        }
    }
    EXPECT_EQ(service.Count("/t/p/original/pate.jpg"), 1);
    EXPECT_EQ(service.Count("/t/p/w500/pate.jpg"), 1);
    // In SQL, joining with NULL gives NULL, so a single column left unset spoils the whole text
    // and fails the comparison.
    EXPECT_EQ(Text("SELECT Title || '|' || SortTitle || '|' || Year || '|' || Month || '|' || Rating || '|' || "
                   "Parental || '|' || Description FROM Files WHERE ID=" +
                   std::to_string(file)),
              "Der Pate|Der Pate|1972|3|9|3|Eine Familie.");
    // The service's lists replace the file's.
    std::unique_ptr<CDBItemFile> record;
    db->GetItemFile(file, record);
    ASSERT_NE(record, nullptr);
    // Gathers names into a set, so the order of the list doesn't matter; a name listed twice would
    // not be noticed either.
    auto names = [](const CDBMetadataList& list) {
        std::set<std::string> out;
        for (const auto& entry : list) out.insert(entry->Data);
        return out;
    };
    EXPECT_EQ(names(record->Artists), (std::set<std::string>{"Marlon Brando"}));
    EXPECT_EQ(names(record->Authors), (std::set<std::string>{"Coppola"}));
    EXPECT_EQ(names(record->Genres), (std::set<std::string>{"Drama"}));
    EXPECT_EQ(names(record->Studios), (std::set<std::string>{"Paramount"}));
    // One poster, as a JPEG thumbnail.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails"), 1);
    const long long thumbnail = Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(file));
    EXPECT_GT(thumbnail, 0);
    EXPECT_TRUE(IsJpeg(thumbnail));
    EXPECT_EQ(Number("SELECT Origin FROM Thumbnails WHERE ID=" + std::to_string(thumbnail)), 0);
    // Two languages were processed, yet the file is announced once.
    EXPECT_EQ(criteria.Items(), (std::vector<std::pair<long long, int>>{{file, 0}}));
    EXPECT_EQ(CDBHelper::GetDB(true)->GetOnlineQueueCount(), 0);
    // Logged once for each language, though the film itself was fetched a single time.
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Retrieved metadata: 11 [Der Pate]"), 2);
}

// Follows the number of thumbnails through three situations: a file that already has a cover, a
// poster loaded twice, and a file that no longer exists.
TEST_F(OnlineLookupTest, AnEmbeddedCoverIsKeptAndNoThumbnailIsLeftOver) {
    service.ReplyJson("/3/search/movie", R"({"results":[{"id":603}],"total_results":1})");
    service.ReplyJson("/3/movie/603", kFilm);
    service.ReplyBytes("/t/p/original/pate.jpg", poster);
    NeverWait();

    const long long embedded = AddFile(11, "Embedded");
    // One byte is enough for a cover, since the test looks only at its ID and never decodes it.
    const long long cover =
        CDBFuncs::AddThumbnailImage(db->GetConnection(), reinterpret_cast<const unsigned char*>("c"), 1, 1);
    CDBFuncs::SQLExecute(
        db->GetConnection(),
        ("UPDATE Files SET ThumbnailID=" + std::to_string(cover) + " WHERE ID=" + std::to_string(embedded)).c_str());
    Queue(embedded, 11, 5, "Embedded");
    ProcessOne();
    EXPECT_EQ(Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(embedded)), cover);
    // The texts are still taken from the service; keeping the cover holds back the picture alone.
    EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(embedded)), "Der Pate");
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Thumbnail already found for file: " + std::to_string(embedded)), 1);

    // Reloading a poster twice leaves one online thumbnail, not two.
    const long long plain = AddFile(11, "Plain");
    Queue(plain, 11, 5, "Plain", 2);
    ProcessOne();
    const long long first = Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(plain));
    Queue(plain, 11, 5, "Plain", 2);
    ProcessOne();
    const long long second = Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(plain));
    EXPECT_GT(first, 0);
    // A higher ID, together with the missing first row below, shows that the poster was stored
    // anew and its predecessor deleted.
    EXPECT_GT(second, first);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails WHERE ID=" + std::to_string(first)), 0);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails"), 2);  // the embedded cover and the one poster
    EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(plain)), "Plain");  // picture only

    // A file gone from the library keeps no picture behind.
    Queue(plain + 1000, 11, 5, "Gone");
    ProcessOne();
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails"), 2);
}

// A picture taken from the file itself stays against a film's poster only: a
// product-search cover replaces it.
TEST_F(OnlineLookupTest, OnlyTheMovieDatabaseKeepsAnEmbeddedCover) {
    service.ReplyJson("/3/search/movie", R"({"results":[{"id":603}],"total_results":1})");
    service.ReplyJson("/3/movie/603", kFilm);
    service.ReplyBytes("/t/p/original/pate.jpg", poster);
    service.ReplyXml("/onca/xml", "<ItemSearchResponse><Items><Item><ASIN>P</ASIN><LargeImage><URL>" +
                                      service.Address() +
                                      "/cover.png</URL></LargeImage></Item></Items>"
                                      "</ItemSearchResponse>");
    service.ReplyBytes("/cover.png", poster);
    NeverWait();
    // Both cases start with a cover in place and differ in file type and source; "replaced" tells
    // whether the cover must give way.
    struct Case {
        const char* what;
        int type;
        int source;
        bool replaced;
    } cases[] = {{"movie database", 11, 5, false}, {"product search", 10, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long long file = AddFile(c.type, c.what);
        const long long cover =
            CDBFuncs::AddThumbnailImage(db->GetConnection(), reinterpret_cast<const unsigned char*>("c"), 1, 1);
        CDBFuncs::SQLExecute(
            db->GetConnection(),
            ("UPDATE Files SET ThumbnailID=" + std::to_string(cover) + " WHERE ID=" + std::to_string(file)).c_str());
        // Processing type 2 limits both rows to their picture, so the decision about the cover is
        // the only thing compared.
        Queue(file, c.type, c.source, c.what, 2, "Artist", "Album");
        ProcessOne();
        const long long now = Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(file));
        if (c.replaced) {
            EXPECT_NE(now, cover);
            EXPECT_TRUE(IsJpeg(now));
            EXPECT_EQ(Number("SELECT Origin FROM Thumbnails WHERE ID=" + std::to_string(now)), 0);
        } else {
            EXPECT_EQ(now, cover);
        }
        // The message ends with the file's ID, so the line logged for the first case is not
        // counted for the second.
        EXPECT_EQ(capture.Count(tsm::log::INFO, "Thumbnail already found for file: " + std::to_string(file)),
                  c.replaced ? 0 : 1);
    }
}

// Follows a music row from the cleaned search words to the stored cover, and checks that the
// search stops at the first item offering a picture.
TEST_F(OnlineLookupTest, MusicRowGetsTheFirstItemWithAPicture) {
    const long long file = AddFile(10, "Song");
    // The request carries a time stamp, so the clock is fixed to make the query predictable.
    COnlineMetadataHelper::s_Clock = [] { return std::time_t(1700000000); };
    // Several items without a picture before the one with it: whatever their numbering, the picture is used.
    std::string items;
    // Items N0 to N5 have no picture, P has the first one and Q another. Only P's picture may be
    // fetched.
    for (int i = 0; i < 6; ++i) items += "<Item><ASIN>N" + std::to_string(i) + "</ASIN></Item>";
    items += "<Item><ASIN>P</ASIN><LargeImage><URL>" + service.Address() + "/cover.png</URL></LargeImage></Item>";
    items += "<Item><ASIN>Q</ASIN><LargeImage><URL>" + service.Address() + "/other.png</URL></LargeImage></Item>";
    service.ReplyXml("/onca/xml", "<ItemSearchResponse><Items>" + items + "</Items></ItemSearchResponse>");
    service.ReplyBytes("/cover.png", poster);
    Queue(file, 10, 2, " Song ", 0, "The Band feat. Singer", "Album (Deluxe)");
    ProcessOne();

    const auto requests = service.Requests();
    // An ASSERT, because the lines below read requests[0], which doesn't exist when nothing was
    // sent.
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/onca/xml");
    // The artist is searched in lower case and without the guest: "The Band feat. Singer" becomes
    // "the band". In the same way "Album (Deluxe)" is reduced to "album" in the next check.
    EXPECT_NE(requests[0].query.find("&Artist=the%20band&"), std::string::npos) << requests[0].query;
    // 1700000000 is 2023-11-14 22:13:20 UTC, with its colons sent as %3A. The match also fixes the
    // order of the parameters: Title comes directly after Timestamp.
    EXPECT_NE(requests[0].query.find("&Timestamp=2023-11-14T22%3A13%3A20Z&Title=album&"), std::string::npos);
    EXPECT_NE(requests[0].query.find("&Signature="), std::string::npos);
    EXPECT_EQ(service.Count("/other.png"), 0);
    const long long thumbnail = Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(file));
    EXPECT_TRUE(IsJpeg(thumbnail));
    EXPECT_EQ(criteria.Items().size(), 1u);
    // The log shows the title and artist as they were queued, spaces and guest included, not the
    // cleaned search words.
    EXPECT_EQ(capture.Count(tsm::log::INFO, "Retrieved online thumbnail: 10 [ Song ] [The Band feat. Singer]"), 1);
}

// Without its secret the product search sends nothing: a signature made from an
// empty key cannot succeed, and would carry the file's artist and album for nothing.
TEST_F(OnlineLookupTest, AProductSearchWithoutItsSecretSendsNoRequest) {
    TSM_RUN_IN_OWN_PROCESS();  // the line is said once per process
    NeverWait();
    // Opening the stream empties the file SetUp wrote, so these lines are the whole configuration.
    // The temporary stream is closed at the end of the statement, before any row is processed.
    std::ofstream(data.Path() + "TesmarinMedia.conf")
        << "[ProductSearch]\nEnabled=1\nAddress=" << service.Address() << "\nSecretKey=\n";
    service.ReplyXml("/onca/xml", "<ItemSearchResponse><Items/></ItemSearchResponse>");
    // Two rows are needed to show that the warning is logged once and not for each row.
    for (const char* title : {"One", "Two"}) Queue(AddFile(10, title), 10, 2, title, 0, "Artist", "Album");
    ProcessOne();
    ProcessOne();
    EXPECT_TRUE(service.Requests().empty());
    // Both rows are used up even though nothing was sent for them.
    EXPECT_EQ(CDBHelper::GetDB(true)->GetOnlineQueueCount(), 0);
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "The product search is switched off: it has no SecretKey"), 1);
    EXPECT_TRUE(criteria.Items().empty());
}

// Each failure leaves nothing behind, takes its row with it, and the next row is served.
TEST_F(OnlineLookupTest, FailuresStoreNothing) {
    NeverWait();
    // Each limit lies below what one of the cases sends: 800 ms against a reply held back for
    // 5000, 8192 bytes against more than 10000, and 65536 picture bytes against 100000.
    COnlineMetadataHelper::s_Limits.totalMs = 800;
    COnlineMetadataHelper::s_Limits.replyBytes = 8192;
    COnlineMetadataHelper::s_Limits.pictureBytes = 64 * 1024;
    const std::string search = R"({"results":[{"id":603}],"total_results":1})";
    const std::string film = kFilm;
    // One failing lookup. Paths not named in "replies" answer 404.
    struct Case {
        const char* name;
        int type;  // music rows ask the product search, video rows the movie database
        std::map<std::string, FakeReply> replies;
        bool told;  // the search itself worked
    };
    // Spaces after a complete JSON value leave it valid, so this reply can fail by its size alone.
    const std::string big(10000, ' ');
    // The later cases fail one step further on. "Error root" offers a picture that really is
    // served, so only the Error element can stop it; "no picture" sends HTML labelled as JPEG, so
    // the bytes have to decide and not the declared type.
    const std::vector<Case> cases = {
        {"no reply", 11, {}, false},
        {"broken JSON", 11, {{"/3/search/movie", {200, "{\"results\": ["}}}, false},
        {"stalled", 11, {{"/3/search/movie", {200, search, "application/json", "", 5000}}}, false},
        {"oversized reply", 11, {{"/3/search/movie", {200, search + big}}}, false},
        {"broken XML", 10, {{"/onca/xml", {200, "<R><Items><Item>", "text/xml"}}}, true},
        {"Error root",
         10,
         {{"/onca/xml",
           {200,
            "<R><Error/><Items><Item><LargeImage><URL>" + service.Address() +
                "/p.png</URL></LargeImage></Item></Items></R>",
            "text/xml"}},
          {"/p.png", {200, poster, "image/png"}}},
         true},
        {"oversized picture",
         11,
         {{"/3/search/movie", {200, search}},
          {"/3/movie/603", {200, film}},
          {"/t/p/original/pate.jpg", {200, std::string(100000, 'x'), "image/png"}}},
         true},
        {"redirect to a file",
         11,
         {{"/3/search/movie", {200, search}},
          {"/3/movie/603", {200, film}},
          {"/t/p/original/pate.jpg", {302, "", "text/plain", "file:///etc/passwd"}}},
         true},
        {"no picture",
         11,
         {{"/3/search/movie", {200, search}},
          {"/3/movie/603", {200, film}},
          {"/t/p/original/pate.jpg", {200, "<html>not found</html>", "image/jpeg"}}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts all four paths back to 404 first; otherwise replies of the case before, such as the
        // stalled one, would leak into this one.
        service.Reply("/3/search/movie", FakeReply{404, ""});
        service.Reply("/onca/xml", FakeReply{404, ""});
        service.Reply("/3/movie/603", FakeReply{404, ""});
        service.Reply("/t/p/original/pate.jpg", FakeReply{404, ""});
        for (const auto& [path, reply] : c.replies) service.Reply(path, reply);
        const long long file = AddFile(c.type, c.name);
        // The announcements add up over all cases, so each case is measured by its difference from
        // this number.
        const size_t told = criteria.Items().size();
        // Picture only: a failed picture must leave the whole file as it was.
        Queue(file, c.type, c.type == 10 ? 2 : 5, c.name, 2, "", "album");
        ProcessOne();
        EXPECT_EQ(Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(file)), 0);
        // Also proves that the file's row is still there, which the 0 above can't tell from a
        // missing row.
        EXPECT_EQ(Text("SELECT Title FROM Files WHERE ID=" + std::to_string(file)), c.name);
        EXPECT_EQ(CDBHelper::GetDB(true)->GetOnlineQueueCount(), 0);
        EXPECT_EQ(criteria.Items().size(), told + (c.told ? 1 : 0));
    }
    // Counts the whole table, so a picture stored but never attached to a file would be found too.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails"), 0);

    // With the low limits still in force, an ordinary row must now succeed, which shows that the
    // failures left the queue and the service usable.
    service.ReplyJson("/3/search/movie", search);
    service.ReplyJson("/3/movie/603", film);
    service.ReplyBytes("/t/p/original/pate.jpg", poster);
    const long long next = AddFile(11, "Next");
    Queue(next, 11, 5, "Next");
    ProcessOne();
    EXPECT_TRUE(IsJpeg(Number("SELECT ThumbnailID FROM Files WHERE ID=" + std::to_string(next))));
}

TEST_F(OnlineLookupTest, RowsOfOtherKindsAndSourcesAreNotLookedUp) {
    NeverWait();
    // This row has a source that is served but a file type that isn't: it is taken and dropped
    // without a request. The two rows below have a served type but other sources, so they stay,
    // which gives the count of 2.
    Queue(AddFile(12, "Photo"), 12, 5, "Photo");
    ProcessOne();
    Queue(AddFile(11, "Review"), 11, 1, "Review");
    Queue(AddFile(11, "Proxy"), 11, 3, "Proxy");
    // Started only now, so that it counts the last pass and not the one that took the photo.
    tsm::log::Capture fine("TSMM");
    ProcessOne();
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_EQ(CDBHelper::GetDB(true)->GetOnlineQueueCount(), 2);  // only sources 2 and 5 are ever taken
    EXPECT_EQ(fine.Count(tsm::log::FINE, "No item found to process"), 1);
    EXPECT_TRUE(criteria.Items().empty());
}

// A paced service's next row waits while a row of the other service is taken. The helper's
// clock counts whole seconds, as the stored LastSent does: a row goes once more than one
// second has passed since its service's last one.
TEST_F(OnlineLookupTest, EachServiceIsPacedOnItsOwn) {
    // Empty results end each lookup after its search, so one new search in the records means
    // exactly one row was taken.
    service.ReplyXml("/onca/xml", "<R><Items/></R>");
    service.ReplyJson("/3/search/movie", R"({"results":[]})");
    // Kept in seconds so that the steps can add whole seconds; the clock divides by 86400 to get
    // days.
    auto seconds = std::make_shared<double>(45678.5 * 86400.0);
    CDBHelper::SetClockForTests([seconds] { return tsm::OleDateTime(*seconds / 86400.0); });
    Queue(AddFile(10, "One"), 10, 2, "One", 0, "", "A");
    Queue(AddFile(10, "Two"), 10, 2, "Two", 0, "", "B");
    Queue(AddFile(11, "Film"), 11, 5, "Film");
    *seconds += 10;  // both services' last rows are long past

    struct Step {
        double after;      // seconds since the previous step
        const char* sent;  // the search the step's row sends; nullptr: no row is taken
    };
    // Counted from the first step, the clock reads 0, 1, 1, 2 and 7. At 1 the product search is
    // not yet more than one second past One, so Film overtakes Two although it was queued later;
    // at 2 the gap is wide enough for Two.
    const Step steps[] = {
        {0, "/onca/xml"},        // One
        {1, "/3/search/movie"},  // the product search is one second from One: Film goes instead
        {0, nullptr},            // both paced
        {1, "/onca/xml"},        // Two, two seconds after One
        {5, nullptr},            // nothing left
    };
    // The number of searches sent so far. The service returns all its requests since the test
    // began, so each step compares totals.
    size_t told = 0;
    for (const Step& step : steps) {
        *seconds += step.after;
        ProcessOne();
        std::vector<tsm::test::RecordedRequest> requests;  // the searches; the movie database's set-up aside
        for (const auto& request : service.Requests())
            if (request.path != "/3/configuration") requests.push_back(request);
        if (step.sent) {
            // Stops the test here on a mismatch, since back() on an empty list would be undefined.
            ASSERT_EQ(requests.size(), told + 1) << step.sent;
            EXPECT_EQ(requests.back().path, step.sent);
            ++told;
        } else {
            EXPECT_EQ(requests.size(), told);
        }
    }
    EXPECT_EQ(CDBHelper::GetDB(true)->GetOnlineQueueCount(), 0);
}

// Two programs take rows from one table: each row goes to exactly one of them.
TEST_F(OnlineLookupTest, TwoProcessesTakeEachRowOnce) {
    constexpr int kRows = 400;
    // Odd IDs get source 2 and even ones source 5, 200 rows each. The IDs have no library files
    // behind them, because the rows are only taken and never looked up.
    for (int i = 1; i <= kRows; ++i) Queue(i, 11, i % 2 ? 2 : 5, "T");
    // Closes the helper database before the other program starts, as an open SQLite connection
    // must not be carried into a child process. The next GetDB opens a new one.
    CDBHelper::ReleaseDB(true);
    ::setenv("TSM_TAKE_ROWS_DIR", data.Path().c_str(), 1);
    // Runs this same test binary with a filter for the partner test. The child gets a copy of the
    // environment when it starts, so the variable can be removed right afterwards.
    tsm::test::PeerProcess other({"/proc/self/exe", "--gtest_filter=OnlineLookupTest.TakeRowsAsTheOtherProgram"});
    ::unsetenv("TSM_TAKE_ROWS_DIR");
    ASSERT_TRUE(other.Started());
    NeverWait();
    // Both start taking at the same moment.
    ASSERT_TRUE(other.WaitForOutput("taken:ready", 30000)) << other.Output();
    // The empty file is the starting signal: the other program polls for it once it has reported
    // that it is ready.
    std::ofstream(data.Path() + "go").close();
    std::vector<long long> mine;
    CThreadProcessOnlineQueue taker(true, &tasks, nullptr);
    // Bounds the loop, so that rows that can't be taken end in failed checks below and not in a
    // test that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::unique_ptr<CDBOnlineQueueItem> item;
        // Source 5 is tried only when source 2 gives nothing. Failing on both doesn't prove the
        // table empty, so the row count decides when to stop.
        if (taker.TakeNextRow(item, 2) || taker.TakeNextRow(item, 5))
            mine.push_back(item->FileID);
        else if (CDBHelper::GetDB(true)->GetOnlineQueueCount() == 0)
            break;
        // A pause as a real pass has, so that neither program starves the other of the lock.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(other.WaitForOutput("taken:end", 60000)) << other.Output();
    // A multiset keeps duplicates, so a row taken by both programs shows up with a count of 2.
    std::multiset<long long> all(mine.begin(), mine.end());
    std::istringstream lines(other.Output());
    int theirs = 0;
    for (std::string word; lines >> word;) {
        // The output also holds googletest's own words, which are skipped. From "taken:123" the
        // six characters of the prefix are cut off, leaving 123.
        if (word.rfind("taken:", 0) != 0 || word == "taken:end" || word == "taken:ready") continue;
        all.insert(std::atoll(word.c_str() + 6));
        ++theirs;
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(kRows));
    // With the total of 400 checked above, one hit for each ID rules out lost, doubled and unknown
    // rows alike.
    for (long long id = 1; id <= kRows; ++id) EXPECT_EQ(all.count(id), 1u) << id;
    // If one program had taken everything, the two would never have competed and the test would
    // prove nothing.
    EXPECT_GT(theirs, 0) << other.Output();
    EXPECT_GT(mine.size(), 0u);
}

// The other program of the test above; runs only when that test starts it.
TEST_F(OnlineLookupTest, TakeRowsAsTheOtherProgram) {
    const char* dir = std::getenv("TSM_TAKE_ROWS_DIR");
    if (!dir) GTEST_SKIP() << "started by TwoProcessesTakeEachRowOnce";
    // SetUp has opened databases in this process's own temporary folder. They are released before
    // the folder changes, so that the next GetDB opens the shared ones.
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(true);
    tsm::test::UseLibraryFolder(dir);
    NeverWait();
    CThreadProcessOnlineQueue taker(false, &tasks, nullptr);
    // The count is not used; the call opens the helper database before "ready" is reported, so
    // that the opening does not delay this side of the race.
    CDBHelper::GetDB(false)->GetOnlineQueueCount();
    std::printf("taken:ready\n");
    // Output to a pipe is held in a buffer, so without the flush the parent would wait for a line
    // that had not left this process.
    std::fflush(stdout);
    const std::string go = std::string(dir) + "go";
    // Looks for the signal every millisecond, up to 3000 times, and then starts anyway.
    for (int i = 0; i < 3000 && ::access(go.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string taken;
    while (std::chrono::steady_clock::now() < deadline) {
        std::unique_ptr<CDBOnlineQueueItem> item;
        if (taker.TakeNextRow(item, 2) || taker.TakeNextRow(item, 5))
            std::printf("taken:%lld\n", item->FileID);
        else if (CDBHelper::GetDB(false)->GetOnlineQueueCount() == 0)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        std::fflush(stdout);
    }
    std::printf("taken:end\n");
    // Also sends what the loop printed last, since its break skips the flush at the end of the
    // pass.
    std::fflush(stdout);
}

// Destroying the queue must block until its lookups have ended, and let them end properly instead
// of dropping them.
TEST_F(OnlineLookupTest, StoppingWaitsForRunningLookups) {
    NeverWait();
    service.ReplyJson("/3/search/movie", R"({"results":[]})");
    // The 600 ms delay keeps both lookups running while the test counts them and then stops the
    // queue.
    service.Reply("/3/search/movie", FakeReply{200, R"({"results":[]})", "application/json", "", 600});
    Queue(AddFile(11, "A"), 11, 5, "A");
    Queue(AddFile(11, "B"), 11, 5, "B");
    // Called directly and not through ProcessOne, which would wait for the first lookup before
    // starting the second.
    Lookups().ProcessOnlineThreads();
    Lookups().ProcessOnlineThreads();
    EXPECT_EQ(Lookups().GetRegistry()->Count(), 2u);
    // Both are past their start (a lookup that starts after the stop ends at once).
    for (int i = 0; i < 200 && service.Count("/3/search/movie") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The test's own reference keeps the registry alive, so it can still be read after the queue
    // is gone.
    std::shared_ptr<COnlineLookupRegistry> registry = Lookups().GetRegistry();
    queue.reset();
    // Checked straight away without polling: the count must already be 0 when the destructor
    // returns.
    EXPECT_EQ(registry->Count(), 0u);
    EXPECT_GE(capture.Count(tsm::log::FINEST, "Attempt to stop online processing threads: 1"), 1);
    // Both files were announced, so the stop let the lookups finish their work.
    EXPECT_EQ(criteria.Items().size(), 2u);
}

}  // namespace
