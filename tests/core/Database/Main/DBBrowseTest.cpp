/*
 * Checks what the main database returns when a renderer browses the library, from paging and
 * parental levels to fixed containers, class searches and dynamic playlists. The fixture writes a
 * small library in SetUp, and the tests compare titles, order and totals with values worked out
 * from it, so a file added there shifts many expectations. One helper lists by numeric folder id
 * through GetItemChildren, the other by object id string through GetItems. Both flatten the result
 * into a page of folder titles followed by file titles. Passing no device means no parental
 * filter.
 */
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Database/Main/DBBrowseTestSupport.h"
#include "core/Database/Main/DBFuncs.h"

using namespace tsm::test;
using Titles_t = std::vector<std::string>;

namespace {

// The extra @refID condition shows that a class search is still recognised when more criteria
// follow the class.
const char* const kSearchVideos = "upnp:class derivedfrom \"object.item.videoItem\" and @refID exists false";

// The default tree plus two disk folders: "Clips" under My Videos with four
// subfolders and twenty clips, "Songs" under My Music with tagged songs of every
// parental level; and two photos outside any folder.
class DBBrowseTest : public BrowseDBTest {
protected:
    // The base SetUp has to run first, because the folder lookups need the open database and its
    // default tree.
    void SetUp() override {
        BrowseDBTest::SetUp();
        videos = db->GetFolderIDBySubtype(1);
        music = db->GetFolderIDBySubtype(3);
        clips = AddDiskFolder("Clips", videos, "/srv/clips/");
        // Inserted from 4 down to 1, so a listing that comes back as Sub 1 to Sub 4 was sorted and
        // does not merely follow the row ids.
        for (int i = 4; i >= 1; --i)
            AddDiskFolder("Sub " + std::to_string(i), clips, "/srv/clips/" + std::to_string(i) + "/");
        // Also inserted backwards. Numbers up to 20 tell natural order from plain text order,
        // which would put "Clip 10" before "Clip 2".
        for (int i = 20; i >= 1; --i) AddMedia(MediaFile(kVideo, "Clip " + std::to_string(i), 0, 0, 1280), clips);
        songs = AddDiskFolder("Songs", music, "/srv/songs/");
        // Level 1, rating 5. The Added values of the four songs differ from both title and
        // insertion order, so a listing by date cannot be mistaken for another sort.
        AddMedia(MediaFile(kMusic, "Kids Song", 1, 5)
                     .With(kGenre, "Pop")
                     .With(kArtist, "Abba")
                     .With(kAlbum, "Album 10")
                     .Added(300),
                 songs);
        AddMedia(MediaFile(kMusic, "Teen Song", 3, 2)
                     .With(kGenre, "Rock")
                     .With(kArtist, "Queen")
                     .With(kAlbum, "Album 2")
                     .Added(100),
                 songs);
        AddMedia(MediaFile(kMusic, "Adult Song", 4)
                     .With(kGenre, "Rock")
                     .With(kArtist, "Explicit")
                     .With(kAlbum, "Album 2")
                     .Added(200),
                 songs);
        // No genre, album or rating, and a title that starts with a digit, which places it under
        // "*" among the title letters.
        AddMedia(MediaFile(kMusic, "123 Unrated").With(kArtist, "Abba").Added(400), songs);
        // Without a folder id no link is written, so the photos can be found by their type but not
        // through a folder.
        AddMedia(MediaFile(kPhoto, "Beach", 0, 0, 4000));
        AddMedia(MediaFile(kPhoto, "Alps", 2, 0, 3000));
    }

    struct Page {
        Titles_t titles;
        unsigned total = 0;
        // GetItems receives this by reference. A page that still says "unchanged" proves that the
        // call set no container class.
        std::string containerClass = "unchanged";
    };
    // Lists by folder id. A count of 0 means no limit, so (4, 0) runs from the fifth entry to the
    // end.
    Page Children(long long folderID, unsigned start, unsigned count, const CDBDevice* device = nullptr) {
        Page page;
        CDBItemFolderList folders;
        CDBItemFileList files;
        db->GetItemChildren(folderID, folders, files, page.total, start, count, device);
        page.titles = Titles(folders);
        for (const std::string& title : Titles(files)) page.titles.push_back(title);
        return page;
    }
    // Lists by object id as a renderer sends it, and also checks that the returned number is the
    // size of this page, not the total.
    Page Items(const std::string& objectID, unsigned start, unsigned count, const CDBDevice* device,
               const std::string& search = "") {
        Page page;
        CDBItemFolderList folders;
        CDBItemFileList files;
        const int records =
            db->GetItems(objectID, folders, files, page.total, start, count, device, page.containerClass, search);
        EXPECT_EQ(records, static_cast<int>(folders.size() + files.size()));
        page.titles = Titles(folders);
        for (const std::string& title : Titles(files)) page.titles.push_back(title);
        return page;
    }
    // Both ends are included: Clips(3, 12) gives ten titles.
    static Titles_t Clips(int first, int last) {
        Titles_t titles;
        for (int i = first; i <= last; ++i) titles.push_back("Clip " + std::to_string(i));
        return titles;
    }
    // The first list is taken by value, so appending to it leaves the caller's list as it was.
    static Titles_t Join(Titles_t a, const Titles_t& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    long long videos = 0, music = 0, clips = 0, songs = 0;
};

// The start offset counts the folders first, then the files. With four subfolders, start 6 skips
// them and two clips and begins at Clip 3; start 2 with count 4 takes two of each.
TEST_F(DBBrowseTest, PagesRunAcrossTheChildFoldersIntoTheFiles) {
    const Titles_t subs = {"Sub 1", "Sub 2", "Sub 3", "Sub 4"};
    struct Case {
        unsigned start, count;
        Titles_t titles;
    };
    const Case cases[] = {
        {0, 10, Join(subs, Clips(1, 6))},
        {6, 10, Clips(3, 12)},
        {2, 4, Join({"Sub 3", "Sub 4"}, Clips(1, 2))},
        {0, 0, Join(subs, Clips(1, 20))},
        {4, 0, Clips(1, 20)},
        {22, 10, Clips(19, 20)},
        {30, 5, {}},
    };
    // The total is 4 folders plus 20 files for each window, even for start 30, which lies past the
    // end and lists nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count));
        const Page page = Children(clips, c.start, c.count);
        EXPECT_EQ(page.titles, c.titles);
        EXPECT_EQ(page.total, 24u);
    }
    EXPECT_EQ(Children(0, 0, 0).titles, (Titles_t{"My Music", "My Photos", "My Videos"})) << "0 is the root";
}

// A renderer of level 3 sees levels up to and including 3, so "Teen Song" stays and the level 4
// "Adult Song" goes, from the total as well as from the list.
TEST_F(DBBrowseTest, ParentalLevelOfTheRendererFiltersListsAndTotals) {
    const Titles_t all = {"123 Unrated", "Adult Song", "Kids Song", "Teen Song"};
    const Titles_t level3 = {"123 Unrated", "Kids Song", "Teen Song"};
    // What a renderer of level 1 sees; the out-of-range levels further down are expected to behave
    // like it.
    const Titles_t level1 = {"123 Unrated", "Kids Song"};
    // A file without a level is listed and counted at every level.
    Run("UPDATE Files SET Parental=NULL WHERE Title='123 Unrated'");
    EXPECT_EQ(Children(songs, 0, 0).titles, all);

    CDBDevice& teen = Device(3);
    Page page = Children(songs, 0, 0, &teen);
    EXPECT_EQ(page.titles, level3);
    EXPECT_EQ(page.total, 3u);
    auto folder = LoadFolder(songs, &teen);
    EXPECT_EQ(folder->ChildFileCount, 4) << "a folder's own counts do not filter";

    // Read once so that both windows are measured from the same moment; the margins of an hour or
    // more keep a slow run from crossing an edge.
    const tsm::OleDateTime now = tsm::OleDateTime::GetCurrentTime();
    // Rating 0 means no limit, so a filtered list can only come from the alternative rating of 3.
    CDBDevice& evenings = Device(0);
    evenings.AltRatingEnabled = true;
    evenings.AltRating = 3;
    evenings.AltRatingStart = now - tsm::OleDateTimeSpan(0, 1, 0, 0);
    evenings.AltRatingEnd = now + tsm::OleDateTimeSpan(0, 1, 0, 0);
    EXPECT_EQ(Children(songs, 0, 0, &evenings).titles, level3) << "inside the alternative window";
    // The window now opens in two hours. The alternative rating is still enabled, but the
    // renderer's own rating of 0 applies again.
    evenings.AltRatingStart = now + tsm::OleDateTimeSpan(0, 2, 0, 0);
    evenings.AltRatingEnd = now + tsm::OleDateTimeSpan(0, 3, 0, 0);
    EXPECT_EQ(Children(songs, 0, 0, &evenings).titles, all) << "outside it";

    // Stored levels outside 0 to 7 neither index past the eight playlist queries
    // nor show everything.
    const long long allMusic = db->GetFolderIDByTitle("All Music Files", music);
    // One level just above the range, one below and one far above. Each is tried on a disk folder
    // and on a dynamic playlist, since the playlist picks its query by level.
    for (int stored : {9, -1, 1000}) {
        SCOPED_TRACE(stored);
        CDBDevice& broken = Device(stored);
        EXPECT_EQ(Children(songs, 0, 0, &broken).titles, level1);
        page = Children(allMusic, 0, 0, &broken);
        EXPECT_EQ(page.titles, level1);
        EXPECT_EQ(page.total, 2u);
    }
}

// A value folder counts as shown when it holds a visible file directly or further down. Drama has
// only the level 4 film one folder deeper, Horror has it directly, Comedy also has a level 1 film,
// and Thriller has a film without a level.
TEST_F(DBBrowseTest, ValueFoldersHoldingOnlyHiddenFilesAreNotListedToTheRenderer) {
    // A criteria folder of genres and actors as the criteria thread fills it: files
    // in the deepest value folder.
    const long long byGenre = db->InsertFolder(31, videos, 0, 19, true, "Genres And Actors", "", 6, 0, 0, "");
    ASSERT_GT(byGenre, 0);
    // Returns the new folder's id, so a value can serve at once as the parent of another value or
    // as the folder of a file.
    const auto value = [&](const std::string& title, long long parent) {
        return db->InsertFolder(31, parent, 0, 19, true, title, "", 8, 0, 0, "");
    };
    const long long drama = value("Drama", byGenre);
    const long long comedy = value("Comedy", byGenre);
    const long long horror = value("Horror", byGenre);
    const long long hiddenFilm = AddMedia(MediaFile(kVideo, "Adult Film", 4), value("Star Of It", drama));
    AddMedia(MediaFile(kVideo, "Family Film", 1), value("Funny One", comedy));
    // The same film is linked under Comedy too, in a second folder of the same title, so Comedy
    // has one visible and one hidden child.
    Link(hiddenFilm, value("Star Of It", comedy));
    Link(hiddenFilm, horror);
    const long long unrated = AddMedia(MediaFile(kVideo, "Unrated Film"), 0);
    // AddMedia always binds a number as the level, so a missing one has to be written afterwards.
    Run("UPDATE Files SET Parental=NULL WHERE ID=" + std::to_string(unrated));
    const long long thriller = value("Thriller", byGenre);
    Link(unrated, thriller);

    EXPECT_EQ(Children(byGenre, 0, 0).titles, (Titles_t{"Comedy", "Drama", "Horror", "Thriller"}));
    CDBDevice& teen = Device(3);
    const Page page = Children(byGenre, 0, 0, &teen);
    EXPECT_EQ(page.titles, (Titles_t{"Comedy", "Thriller"}));
    EXPECT_EQ(page.total, 2u);
    // The filter works at the next depth as well: "Star Of It" under Comedy is left out although
    // Comedy itself is shown.
    EXPECT_EQ(Children(comedy, 0, 0, &teen).titles, Titles_t{"Funny One"});
    // Opening a hidden folder by its id still works and gives an empty list.
    EXPECT_EQ(Children(drama, 0, 0, &teen).total, 0u);
    // Asked for one by one, as a renderer's BrowseMetadata asks, they are as listed.
    const std::pair<long long, bool> asked[] = {{drama, false}, {comedy, true}, {horror, false}, {thriller, true}};
    for (const auto& [folder, shown] : asked) {
        EXPECT_EQ(db->IsFolderShown(folder, &teen), shown) << folder;
        EXPECT_TRUE(db->IsFolderShown(folder, nullptr)) << folder;
    }
    // Only generated folders go: a disk folder stays, however hidden its files.
    const long long diskFolder = AddDiskFolder("Adult Clips", videos, "/srv/adult/");
    Link(hiddenFilm, diskFolder);
    // My Videos also holds the default folders, so the test looks for the one title instead of
    // comparing the whole list.
    const Titles_t listed = Children(videos, 0, 0, &teen).titles;
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Adult Clips"), listed.end());
}

// While the placeholder folders exist, "A" and "V" list their children. Once they are deleted, the
// same ids fall back to a flat list of the files of that type.
TEST_F(DBBrowseTest, FixedContainerIdsWithAndWithoutTheirPlaceholders) {
    const Titles_t allVideos = Clips(1, 20);
    const Titles_t allMusic = {"123 Unrated", "Adult Song", "Kids Song", "Teen Song"};
    // The fixed ids are expected to give the same answers for these three device types.
    for (int deviceType : {4, 8, 11}) {
        SCOPED_TRACE(deviceType);
        CDBDevice& renderer = Device(0, deviceType);
        Page page = Items("A", 0, 0, &renderer);
        EXPECT_EQ(page.containerClass, "object.container.playlistContainer");
        EXPECT_EQ(std::count(page.titles.begin(), page.titles.end(), "Songs"), 1);
        EXPECT_EQ(page.total, 10u);
        page = Items("V", 0, 3, &renderer);
        EXPECT_EQ(page.titles, (Titles_t{"Actor", "All Video Files", "Clips"}));
        EXPECT_EQ(page.containerClass, "unchanged");
        // "8" lists the videos flat, without folders, so start 5 lands on Clip 6.
        EXPECT_EQ(Items("8", 5, 2, &renderer).titles, Clips(6, 7));
        EXPECT_EQ(Items("4", 0, 0, &renderer).titles, allMusic);
        // The photos are in no folder, so this list has to come from the file type.
        page = Items("B", 0, 0, &renderer);
        EXPECT_EQ(page.titles, (Titles_t{"Alps", "Beach"}));
        EXPECT_EQ(page.total, 2u);
    }
    // Removes only the folder rows; the files stay and are what the fallback lists.
    Run("DELETE FROM Folders WHERE Subtype IN (1, 2, 3)");
    CDBDevice& renderer = Device(3, 4);
    Page page = Items("A", 0, 0, &renderer);
    EXPECT_EQ(page.titles, (Titles_t{"123 Unrated", "Kids Song", "Teen Song"})) << "all music the renderer may see";
    EXPECT_EQ(page.containerClass, "unchanged");
    EXPECT_EQ(page.total, 3u);
    // Paging also applies to the fallback: start 18 of 20 leaves two clips, although five were
    // asked for.
    page = Items("V", 18, 5, &renderer);
    EXPECT_EQ(page.titles, Clips(19, 20));
    EXPECT_EQ(page.total, 20u);
    EXPECT_EQ(Items("I", 0, 0, &renderer).titles, (Titles_t{"Alps", "Beach"}));

    // Unlike the devices made by Device(), this one never gets a definition, so the lookup must
    // cope without a device type.
    CDBDevice unrecognised;
    EXPECT_EQ(Items("B", 0, 0, &unrecognised).titles, (Titles_t{"Alps", "Beach"})) << "a renderer without a profile";
}

// Start 1 skips Clip 1 and count 3 takes Clips 2 to 4, while the total stays at 20.
TEST_F(DBBrowseTest, SearchByClassOnTheRootPagesInNaturalOrder) {
    CDBDevice& renderer = Device(0, 4);
    Page page = Items("0", 1, 3, &renderer, kSearchVideos);
    EXPECT_EQ(page.titles, Clips(2, 4));
    EXPECT_EQ(page.total, 20u);
    // Upper case in the property and the operator must not matter, and the parental level filters
    // search results too.
    page = Items("0", 0, 0, &Device(3, 4), "UPNP:CLASS DERIVEDFROM \"object.item.audioItem\"");
    EXPECT_EQ(page.titles, (Titles_t{"123 Unrated", "Kids Song", "Teen Song"}));
    EXPECT_EQ(page.total, 3u);
    page = Items("0", 0, 0, &renderer, "upnp:class derivedfrom \"object.item.textItem\"");
    EXPECT_TRUE(page.titles.empty());
    EXPECT_EQ(page.total, 0u);
    // The quoted text names a valid class but the property is a title, so finding the class name
    // somewhere in the search is not enough to match.
    page = Items("0", 0, 0, &renderer, "dc:title contains \"object.item.videoItem\"");
    EXPECT_TRUE(page.titles.empty()) << "only a class search is understood";
}

TEST_F(DBBrowseTest, MetadataContainersAndTheirFiles) {
    CDBDevice& renderer = Device(0, 4);
    CDBItemFolderList folders;
    CDBItemFileList files;
    unsigned total = 0;
    std::string containerClass;
    // Called directly because a Page keeps only titles, and the records' ids, types and parents
    // are needed here.
    db->GetItems("7", folders, files, total, 0, 0, &renderer, containerClass, "");
    EXPECT_EQ(Titles(folders), (Titles_t{"Album 2", "Album 10"}));
    EXPECT_EQ(total, 2u);
    EXPECT_EQ(containerClass, "object.container.album.musicAlbum");
    EXPECT_EQ(folders.front()->Type, 34);
    EXPECT_EQ(folders.front()->ParentID, 7);

    // An object id is built from the container, the record id and the record type, joined by "I":
    // value 12 under container 7 would be "7I12I34".
    const std::string album2 = "7I" + std::to_string(folders.front()->ID) + "I34";
    Page page = Items(album2, 0, 0, &renderer);
    EXPECT_EQ(page.titles, (Titles_t{"Adult Song", "Teen Song"}));
    EXPECT_EQ(page.total, 2u);
    // Values, their files and the music playlists page as folders do: the window
    // applies to the whole list, the total stays the whole count.
    struct Window {
        std::string id;
        unsigned start, count;
        Titles_t titles;
        unsigned total;
    };
    // Two songs share Album 2, so three album links make two values. The artists are Abba,
    // Explicit and Queen, so "6" from 1 without a limit gives the last two.
    const Window windows[] = {
        {"7", 0, 1, {"Album 2"}, 2},
        {"7", 1, 1, {"Album 10"}, 2},
        {"7", 2, 1, {}, 2},
        {album2, 1, 1, {"Teen Song"}, 2},
        {album2, 0, 1, {"Adult Song"}, 2},
        {"6", 1, 0, {"Explicit", "Queen"}, 3},
        {"6", 5, 0, {}, 3},
        {"F", 3, 2, {"A", "B"}, 30},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.id + " from " + std::to_string(w.start) + " count " + std::to_string(w.count));
        page = Items(w.id, w.start, w.count, &renderer);
        EXPECT_EQ(page.titles, w.titles);
        EXPECT_EQ(page.total, w.total);
    }
    // Album 2 holds a level 3 and a level 4 song, so this renderer gets one file and a total of 1.
    page = Items(album2, 0, 0, &Device(3, 4));
    EXPECT_EQ(page.titles, Titles_t{"Teen Song"});
    EXPECT_EQ(page.total, 1u);

    page = Items("6", 0, 0, &Device(3, 4));
    EXPECT_EQ(page.titles, (Titles_t{"Abba", "Queen"})) << "the artist of level 4 songs only is hidden";
    EXPECT_EQ(page.total, 2u);
    EXPECT_TRUE(Items("5", 0, 0, &renderer).titles.empty());
}

TEST_F(DBBrowseTest, ReadyMadeDynamicPlaylistsListThroughTheirStoredQueries) {
    CDBDevice& renderer = Device(0, 4);
    // Every dynamic playlist whose criteria select music: the music placeholder's
    // three, then the 27 title letters.
    Page page = Items("F", 0, 0, &renderer);
    // An assertion that stops the test, because the next check builds iterators up to the fourth
    // title.
    ASSERT_EQ(page.titles.size(), 30u);
    EXPECT_EQ(Titles_t(page.titles.begin(), page.titles.begin() + 4),
              (Titles_t{"All Music Files", "Newly Added (100 Files)", "Top Rated (100 Files)", "A"}));
    EXPECT_EQ(page.total, 30u);
    EXPECT_EQ(page.containerClass, "object.container.playlistContainer");

    struct Case {
        const char* title;
        long long parentID;
        Titles_t titles;
    };
    const long long letters = db->GetFolderIDByTitle("Title", music);
    // Newly added runs from the latest date down: 400, 300, 200, 100. Top rated holds ratings 5
    // and 2 in that order and leaves out the two songs with rating 0.
    const Case cases[] = {
        {"All Music Files", music, {"123 Unrated", "Adult Song", "Kids Song", "Teen Song"}},
        {"Newly Added (100 Files)", music, {"123 Unrated", "Kids Song", "Adult Song", "Teen Song"}},
        {"Top Rated (100 Files)", music, {"Kids Song", "Teen Song"}},
        {"A", letters, {"Adult Song"}},
        {"K", letters, {"Kids Song"}},
        {"*", letters, {"123 Unrated"}},
        {"All Video Files", videos, Clips(1, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const long long id = db->GetFolderIDByTitle(c.title, c.parentID);
        // Stops when the playlist is not found, since listing folder 0 would quietly return the
        // root instead.
        ASSERT_GT(id, 0);
        page = Children(id, 0, 0, &renderer);
        EXPECT_EQ(page.titles, c.titles);
        EXPECT_EQ(page.total, c.titles.size());
    }

    const long long allMusic = db->GetFolderIDByTitle("All Music Files", music);
    // Level 3 leaves "123 Unrated", "Kids Song" and "Teen Song"; start 1 then takes the last two,
    // and the total remains 3.
    page = Items("FI" + std::to_string(allMusic) + "I31", 1, 2, &Device(3, 4));
    EXPECT_EQ(page.titles, (Titles_t{"Kids Song", "Teen Song"}));
    EXPECT_EQ(page.total, 3u);
}

// A listing and a single load may gather the details of a file in different ways, so each listed
// file is loaded again by id and the two records are compared.
TEST_F(DBBrowseTest, ListedFilesCarryTheSameStreamsAndMetadataAsSingleRecords) {
    const long long id = AddMedia(MediaFile(kVideo, "Clip 0", 0, 0, 640).With(kGenre, "Drama").With(kGenre, "Comedy"));
    Link(id, clips);
    // Copies the file's own links, turning two rows into four; the loaded record must still have
    // two genres.
    Run("INSERT INTO MetadataToFiles SELECT DataID, FileID FROM MetadataToFiles WHERE FileID=" + std::to_string(id));

    // Flattens a record into one line of text, so a difference in a stream, a value or their order
    // shows up in the failure message.
    const auto describe = [](const CDBItemFile& file) {
        std::string text = file.Title + " streams";
        for (const auto* streams : {&file.AudioStreams, &file.VideoStreams, &file.SubtitleStreams})
            for (const auto& stream : *streams) text += " " + std::to_string(stream->ID);
        text += " metadata " + file.Album + "/" + file.Extension;
        for (const auto* list : {&file.Genres, &file.Artists, &file.AlbumArtists})
            for (const auto& value : *list) text += " " + value->Data;
        return text;
    };
    // The clips bring files with two streams, the songs bring artists and albums.
    for (const long long folderID : {clips, songs}) {
        CDBItemFolderList folders;
        CDBItemFileList files;
        unsigned total = 0;
        db->GetItemChildren(folderID, folders, files, total, 0, 0, nullptr);
        // An empty listing would skip the loop and pass without comparing anything.
        ASSERT_FALSE(files.empty());
        for (const auto& listed : files) {
            std::unique_ptr<CDBItemFile> single;
            ASSERT_TRUE(db->GetItemFile(listed->ID, single));
            EXPECT_EQ(describe(*listed), describe(*single));
            if (listed->ID == id) {
                EXPECT_EQ(listed->Genres.size(), 2u) << "a link stored twice is one value";
            }
        }
    }
}

// The statements a call runs on the connection, as prepared.
class StatementTrace {
public:
    // SQLite keeps the address of m_Texts for the callback, so the object must stay where it is
    // while tracing. The callback captures nothing because SQLite takes a plain function pointer.
    explicit StatementTrace(sqlite3* db) : m_DB(db) {
        sqlite3_trace_v2(
            db, SQLITE_TRACE_STMT,
            [](unsigned, void* texts, void* statement, void*) {
                // The text belongs to the statement and goes away with it, so it is copied into
                // the list.
                static_cast<Titles_t*>(texts)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
                return 0;
            },
            &m_Texts);
    }
    // Switches the trace off before the list is destroyed; otherwise the next statement would
    // write into a dead object.
    ~StatementTrace() { sqlite3_trace_v2(m_DB, 0, nullptr, nullptr); }
    const Titles_t& Texts() const { return m_Texts; }

private:
    sqlite3* m_DB;
    Titles_t m_Texts;
};

// Reads SQLite's query plan for the listing statements, so that a change to the query or the index
// that brings back a sort is noticed. Level 0 and level 3 are both tried because the parental
// filter may alter the statement.
TEST_F(DBBrowseTest, TitleOrderedListingsOfOneTypeWalkAnIndexInsteadOfSorting) {
    const long long allMusic = db->GetFolderIDByTitle("All Music Files", music);
    for (const int level : {0, 3}) {
        SCOPED_TRACE(level);
        // Declared outside the block so that it outlives the trace, which ends before the EXPLAIN
        // statements below are run.
        Titles_t ordered;
        {
            // Inside a transaction of its own the connection reads the listings
            // itself, not through a reader of the browse cache: the trace sees them.
            StatementTrace trace(Connection());
            CDBFuncs::SQLExecute(Connection(), "BEGIN");
            Items("4", 0, 2, &Device(level, 4));
            Children(allMusic, 0, 2, &Device(level, 4));
            CDBFuncs::SQLExecute(Connection(), "COMMIT");
            // The trace also holds BEGIN, COMMIT and whatever else the calls ran, so only the
            // statements ordered by title are kept.
            for (const std::string& sql : trace.Texts())
                if (sql.find("ORDER BY lower(SortTitle)") != std::string::npos) ordered.push_back(sql);
        }
        // One ordered statement for each of the two listings; without this check an empty list
        // would pass.
        ASSERT_EQ(ordered.size(), 2u);
        for (const std::string& sql : ordered) {
            std::string plan;
            // EXPLAIN QUERY PLAN describes the statement without running it, so its parameters can
            // stay unbound. Column 3 holds the readable description of each step.
            tsm::db::Statement explain(Connection(), ("EXPLAIN QUERY PLAN " + sql).c_str());
            while (explain.StepRow()) plan += explain.Text(3) + "; ";
            EXPECT_NE(plan.find("INDEX Files3"), std::string::npos) << sql << "\n" << plan;
            // SQLite reports a temporary B-tree when it has to sort the rows itself.
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << sql << "\n" << plan;
        }
    }
}

TEST_F(DBBrowseTest, SingleRecordsById) {
    std::unique_ptr<CDBItemFile> file;
    // For files a missing id is not an error: the call returns true and leaves the pointer empty,
    // so callers have to test the pointer too. For folders, below, it returns false.
    EXPECT_TRUE(db->GetItemFile(999999, file));
    EXPECT_FALSE(file);
    const long long id = AddMedia(MediaFile(kVideo, "Loaded", 0, 0, 720).With(kGenre, "Drama"), clips);
    ASSERT_TRUE(db->GetItemFile(id, file));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Title, "Loaded");
    EXPECT_EQ(file->VideoStreams.size(), 1u);
    EXPECT_EQ(file->AudioStreams.size(), 1u);
    ASSERT_EQ(file->Genres.size(), 1u);
    EXPECT_EQ(file->Genres.front()->Data, "Drama");

    std::unique_ptr<CDBItemFolder> folder;
    EXPECT_FALSE(db->GetItemFolder(999999, folder, true, nullptr));
    // Folder 0 stands for the root, whose record has id 1 and the three default folders as
    // children.
    ASSERT_TRUE(db->GetItemFolder(0, folder, true, nullptr));
    EXPECT_EQ(folder->ID, 1);
    EXPECT_EQ(folder->ChildFolderCount, 3);
}

}  // namespace
