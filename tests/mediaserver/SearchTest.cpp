// Search over SOAP, from a peer namespace, on a library of files made and tagged
// by ffmpeg and added as a scan adds them: each criteria returns exactly the files
// the same selection picks from the library's own records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "MediaServerTestSupport.h"
#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBObjectID.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServer.h"
#include "platform/runtime/StringUtil.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"

namespace tsm::test {
namespace {

// Builds a small media library, takes a snapshot of its rows in memory, then checks the server's
// Search action against predicates run over that snapshot. SetUp fills the database and then
// starts the server; the snapshot is read after the last file is added, because the expected ids
// come from it. Search escapes and posts a criteria string and splits the reply into a
// SearchAnswer, and Found adds checks of the error code and the total and hands back file ids in
// the server's order. Select yields ids in ascending order, so answers pass through Sorted where
// only membership matters. Further tests cover containers, parental levels, refused criteria,
// paging, a recorded answer and an outside client.
constexpr int kSearchPort = 53282;
// Not a multiple of the page size 7 used by the paging test: 250 is 35 full pages and a last one
// of 5, so a short page is exercised too.
constexpr int kPages = 250;
constexpr const char* kClassFixture = "/tests/fixtures/search/class-only.didl";

// The counts stay as the text the server sent, so tests compare them with std::to_string of a
// number. An empty errorCode is how the tests recognise an answer that is not a fault.
struct SearchAnswer {
    int status = 0;
    std::string body;
    std::string result;
    std::string returned;
    std::string total;
    std::string errorCode;

    // The file ids of the items, in order.
    std::vector<long long> Files() const {
        std::vector<long long> ids;
        pugi::xml_document doc;
        // A result that does not parse, an empty one included, gives an empty list just as a
        // search without matches does. Callers that need to tell the two apart must look at
        // errorCode and total as well.
        if (!doc.load_string(result.c_str())) return ids;
        // Only item elements are read, so a container in the answer would not appear here; Found
        // would notice it if the total counted it.
        for (pugi::xml_node node : doc.child("DIDL-Lite").children("item"))
            ids.push_back(CDBObjectID(node.attribute("id").value()).GetItemID());
        return ids;
    }
};

// One library file as the test sees it: its row and its metadata values by kind.
struct Known {
    long long id = 0;
    int type = 0;
    std::string title;
    long long size = 0;
    // In OLE days, the unit of the date limits it is compared with: 43831.0 is the start of
    // 2020-01-01.
    double created = 0;
    // Keyed by Metadata.DataType. The expectations below match upnp:genre against kind 3,
    // upnp:artist against 4 and 5, upnp:album against 6, and dc:creator against 15 besides 4 and
    // 5. A kind the file has no value for has no key, which is what the "exists false" case tests.
    std::map<int, std::vector<std::string>> values;
};

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which the bytes of UTF-8 letters outside ASCII have where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Contains(const std::string& text, const std::string& part) {
    return Lower(text).find(Lower(part)) != std::string::npos;
}

bool AnyValue(const Known& file, std::initializer_list<int> kinds,
              const std::function<bool(const std::string&)>& test) {
    for (int kind : kinds) {
        // Uses find because the file is const and because a kind without values must count as no
        // match, not as a match on an empty string.
        const auto found = file.values.find(kind);
        if (found == file.values.end()) continue;
        for (const std::string& value : found->second)
            if (test(value)) return true;
    }
    return false;
}

class SearchTest : public PeerServerTest {
protected:
    void SetUp() override {
        OpenLibrary();
        // An ASSERT or a skip leaves only the function it stands in, so SetUp has to ask after
        // each step whether to go on. Without this the library would be built on a database that
        // was not opened.
        if (IsSkipped() || HasFatalFailure()) return;
        BuildLibrary();
        if (HasFatalFailure()) return;
        // Defines the two renderers that Search can pose as through its agent argument: "plainua",
        // the default, and "msua", which the recorded answers also cover.
        StartServer(WriteRendererDevices(m_Data.Path(), "search-devices.tsmx",
                                         {{"msua", "type=\"microsoft\""}, {"plainua", "fileext=\"0\""}}),
                    kSearchPort);
    }

    std::string Song(const std::string& name, double seconds, const std::vector<std::string>& tags) {
        std::vector<std::string> arguments{"-f", "lavfi", "-i", "sine=frequency=440", "-t", std::to_string(seconds)};
        for (const std::string& tag : tags) {
            arguments.push_back("-metadata");
            arguments.push_back(tag);
        }
        return MediaFixture(name, arguments);
    }

    // Copies the file in with a fixed time, so that its row is the same in every run.
    long long AddFixed(const std::string& source, const std::string& name, long long folder) {
        // The name is appended directly, so m_Media.Path() has to end in a slash; a name may hold
        // a subfolder, as "paging/page 007.mp3" does, if that folder exists already.
        const std::string path = m_Media.Path() + name;
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. If the copy is absent, the next call throws, as it is the overload without an
        // error code.
        EXPECT_TRUE(CopyFile(source, path));
        std::filesystem::last_write_time(path, std::filesystem::file_time_type{} + std::chrono::hours(24 * 365 * 50));
        int type = -1;
        long long duration = -1;
        return m_DB->AddFile(path, folder, nullptr, nullptr, type, duration, CDBUpdateFolderSettings());
    }

    void BuildLibrary() {
        // Dated 2019, so it lies outside the 2020 to 2021 range of the date case, while the
        // evening song and the clip lie inside it. Changing these dates changes the count of 2
        // expected there.
        const std::string morning = Song("search-morning.mp3", 1,
                                         {"title=Morning Song", "artist=Anna Blue", "album=First Light", "genre=Jazz",
                                          "creation_time=2019-03-04T05:06:07Z"});
        const std::string evening = Song("search-evening.mp3", 2,
                                         {"title=Evening Song", "artist=Bob Stone", "album_artist=Anna Blue",
                                          "album=First Light", "genre=Rock", "creation_time=2021-07-08T10:00:00Z"});
        // Pairs with the title "100 PureXLine" below. Were "%" and "_" taken as SQL wildcards,
        // searches for "100%" and "Pure_Line" would find both files; taken as letters they find
        // this one alone. Its composer differs from its artist, so that a dc:creator search for
        // "dvo" can match only through the composer.
        const std::string percent =
            Song("search-percent.mp3", 3,
                 {"title=100% Pure_Line", "artist=Carl", "album=Odds", "genre=Pop", "composer=Dvorak"});
        const std::string plain = Song("search-plain.mp3", 4, {"title=100 PureXLine", "artist=Dora", "genre=Rock"});
        const std::string quoted = Song("search-quoted.mp3", 1.5, {"title=O'Brien \"quoted\" Song"});
        // One source serves all the numbered copies, and its genre "Paging" is given to no other
        // file, so that a genre search selects exactly those copies.
        const std::string page = Song("search-page.mp3", 0.5, {"artist=Pager", "album=Pages", "genre=Paging"});
        const std::string clip =
            MediaFixture("search-clip.mkv",
                         {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "mpeg4", "-metadata",
                          "title=Song of the Sea", "-metadata", "creation_time=2020-05-06T07:08:09Z"});
        const std::string photo =
            MediaFixture("search-photo.png", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1"});
        ASSERT_FALSE(morning.empty() || evening.empty() || percent.empty() || plain.empty() || quoted.empty() ||
                     page.empty() || clip.empty() || photo.empty());
        const long long music = m_DB->GetFolderIDBySubtype(3);
        const long long video = m_DB->GetFolderIDBySubtype(1);
        const long long photos = m_DB->GetFolderIDBySubtype(2);
        // Type 32 is used here for folders with a path on disk and 33 for the playlist, which has
        // none. FolderID must be given the same type when a test names one of these folders.
        m_Songs = m_DB->InsertFolder(32, music, 0, 19, true, "Songs", "", 0, 0, 0, m_Media.Path());
        m_Paging = m_DB->InsertFolder(32, m_Songs, 0, 19, true, "Paging", "", 0, 0, 0, m_Media.Path() + "paging/");
        ASSERT_GT(m_Paging, 0);
        // The folder must exist on disk before the first page is copied into it.
        std::filesystem::create_directories(m_Media.Path() + "paging");
        for (const auto& [source, name] : std::vector<std::pair<std::string, std::string>>{{morning, "morning.mp3"},
                                                                                           {evening, "evening.mp3"},
                                                                                           {percent, "percent.mp3"},
                                                                                           {plain, "plain.mp3"},
                                                                                           {quoted, "quoted.mp3"}})
            ASSERT_GT(AddFixed(source, name, m_Songs), 0);
        for (int i = 0; i < kPages; ++i) {
            char name[40];
            std::snprintf(name, sizeof name, "paging/page %03d.mp3", i);
            ASSERT_GT(AddFixed(page, name, m_Paging), 0);
        }
        ASSERT_GT(AddFixed(clip, "clip.mkv", video), 0);
        ASSERT_GT(AddFixed(photo, "photo.png", photos), 0);
        // Gets one Jazz and one Rock song. The other Rock song, "Evening Song", stays out, so a
        // genre search below the playlist shows whether the container limits the result.
        m_Playlist = m_DB->InsertFolder(33, music, 0, 19, true, "Picked", "", 0, 0, 0, "");
        // Read after the last AddFixed and before the playlist is filled, which needs the ids. It
        // is a snapshot: the parental levels that a test sets later do not show in it.
        m_Known = ReadLibrary();
        for (const Known& file : m_Known)
            if (file.title == "Morning Song" || file.title == "100 PureXLine")
                m_DB->AddFileToFolder(file.id, m_Playlist);
    }

    // Reads the rows first and then runs one metadata query for each file. The order by ID is
    // relied on: Select keeps it, and its result is compared with sorted answers. Columns count
    // from 0, bound parameters from 1.
    std::vector<Known> ReadLibrary() {
        std::vector<Known> files;
        tsm::db::Statement rows(m_DB->GetConnection(),
                                "SELECT ID, Type, Title, FileSize, DateCreated FROM Files ORDER BY ID");
        while (rows.StepRow()) {
            Known file;
            file.id = rows.Int64(0);
            file.type = rows.Int(1);
            file.title = rows.Text(2);
            file.size = rows.Int64(3);
            file.created = rows.Double(4);
            files.push_back(file);
        }
        for (Known& file : files) {
            tsm::db::Statement values(m_DB->GetConnection(),
                                      "SELECT Metadata.DataType, Metadata.Data FROM MetadataToFiles JOIN Metadata ON "
                                      "Metadata.ID=MetadataToFiles.DataID WHERE MetadataToFiles.FileID=?1");
            values.BindInt64(1, file.id);
            while (values.StepRow()) file.values[values.Int(0)].push_back(values.Text(1));
        }
        return files;
    }

    std::vector<long long> Select(const std::function<bool(const Known&)>& test) const {
        std::vector<long long> ids;
        for (const Known& file : m_Known)
            if (test(file)) ids.push_back(file.id);
        return ids;
    }

    // A count of 0 asks for all matches, as the ContentDirectory service defines it, so the
    // default call is not paged. Only the criteria are escaped; id and sort go into the XML as
    // they are and must hold no markup characters. The agent both selects the renderer in the
    // fixture and is sent with the request.
    SearchAnswer Search(const std::string& id, const std::string& criteria, unsigned start = 0, unsigned count = 0,
                        const std::string& agent = "plainua", const std::string& sort = "") {
        UseRenderer(agent);
        const std::string url = "http://" + m_Peer->LocalAddress() + ":" + std::to_string(kSearchPort) +
                                Server().FindServiceByType(kDirectoryType)->GetControlURL();
        const SoapAnswer posted =
            PostDirectoryAction(*m_Peer, url, "Search",
                                "<ContainerID>" + id + "</ContainerID><SearchCriteria>" + Escaped(criteria) +
                                    "</SearchCriteria><Filter>*</Filter><StartingIndex>" + std::to_string(start) +
                                    "</StartingIndex><RequestedCount>" + std::to_string(count) +
                                    "</RequestedCount><SortCriteria>" + sort + "</SortCriteria>",
                                agent);
        SearchAnswer answer;
        answer.body = posted.body;
        answer.status = posted.status;
        answer.errorCode = SoapValue(answer.body, "errorCode");
        answer.result = SoapValue(answer.body, "Result");
        answer.returned = SoapValue(answer.body, "NumberReturned");
        answer.total = SoapValue(answer.body, "TotalMatches");
        return answer;
    }

    static std::string Escaped(const std::string& text) {
        std::string out;
        // Works character by character, so the "&" of an entity just written is not escaped again.
        // The text becomes element content, where an apostrophe may stand as it is: O'Brien "x"
        // turns into O'Brien &quot;x&quot;.
        for (char c : text) {
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else if (c == '"')
                out += "&quot;";
            else
                out += c;
        }
        return out;
    }

    // The items of a search, in order, with its total checked against their number.
    std::vector<long long> Found(const std::string& criteria, const std::string& id = "0") {
        const SearchAnswer answer = Search(id, criteria);
        EXPECT_EQ(answer.errorCode, "") << criteria << "\n" << answer.body.substr(0, 400);
        // Because the search is not paged, the total must equal the number of items that came
        // back; a difference means that counting and listing select different rows.
        const std::vector<long long> ids = answer.Files();
        EXPECT_EQ(answer.total, std::to_string(ids.size())) << criteria;
        return ids;
    }

    static std::vector<long long> Sorted(std::vector<long long> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::string FolderID(long long folder, int type) const {
        // Builds the path from the music folder through to the folder and its type. With music
        // folder 5, folder 12 and type 32 it gives "0I5I30I12I32". A nested folder is named
        // directly too, without its parent.
        return "0I" + std::to_string(m_DB->GetFolderIDBySubtype(3)) + "I30I" + std::to_string(folder) + "I" +
               std::to_string(type);
    }

    long long m_Songs = 0, m_Paging = 0, m_Playlist = 0;
    std::vector<Known> m_Known;
};

// Criteria and the files they must select, computed here from the library's records.
TEST_F(SearchTest, EachPropertySelectsItsFiles) {
    // The library holds 257 files: five songs, 250 pages, a clip and a picture. This stops the
    // test when the snapshot is empty, as every comparison of empty sets would pass.
    ASSERT_GT(m_Known.size(), static_cast<size_t>(kPages));
    // The inner lambda takes its own copy of part, because it is stored in a Case and called long
    // after the argument is gone.
    const auto title = [](const std::string& part) {
        return [part](const Known& f) { return Contains(f.title, part); };
    };
    // OLE days of 2020-01-01 and 2021-12-31 23:59:59.
    const double from2020 = 43831.0, to2021 = 44561.0 + 86399.0 / 86400.0;
    struct Case {
        std::string criteria;
        std::function<bool(const Known&)> expected;
    };
    // The expectations also fix how case is treated: "MORNING SONG" must select "Morning Song" by
    // equality, and contains folds case through Contains. In the O'Brien case the C++ escapes
    // leave a backslash before each inner quote, which is how a quote is written inside a criteria
    // string.
    std::vector<Case> cases = {
        {"dc:title contains \"song\"", title("song")},
        {"dc:title startsWith \"100\"", [](const Known& f) { return f.title.rfind("100", 0) == 0; }},
        {"dc:title = \"MORNING SONG\"", [](const Known& f) { return f.title == "Morning Song"; }},
        {"dc:title != \"Morning Song\"", [](const Known& f) { return f.title != "Morning Song"; }},
        {"dc:title doesNotContain \"page\"", [](const Known& f) { return !Contains(f.title, "page"); }},
        // "%" and "_" are letters of the title, not patterns.
        {"dc:title contains \"100%\"", title("100%")},
        {"dc:title contains \"Pure_Line\"", title("Pure_Line")},
        {"dc:title contains \"O'Brien \\\"quoted\\\"\"", title("O'Brien \"quoted\"")},
        {"upnp:artist = \"anna blue\"",
         [](const Known& f) {
             return AnyValue(f, {4, 5}, [](const std::string& v) { return Lower(v) == "anna blue"; });
         }},
        {"upnp:artist contains \"o\"",
         [](const Known& f) {
             return AnyValue(f, {4, 5}, [](const std::string& v) { return Contains(v, "o"); });
         }},
        {"upnp:album = \"First Light\"",
         [](const Known& f) { return AnyValue(f, {6}, [](const std::string& v) { return v == "First Light"; }); }},
        {"upnp:genre = \"Rock\"",
         [](const Known& f) { return AnyValue(f, {3}, [](const std::string& v) { return v == "Rock"; }); }},
        {"upnp:genre exists false", [](const Known& f) { return f.values.count(3) == 0; }},
        {"dc:creator contains \"dvo\"",
         [](const Known& f) {
             return AnyValue(f, {4, 5, 15}, [](const std::string& v) { return Contains(v, "dvo"); });
         }},
        {"dc:date >= \"2020-01-01\" and dc:date <= \"2021-12-31\"",
         [&](const Known& f) { return f.created >= from2020 && f.created <= to2021; }},
        {"res@size > \"30000\" and res@size <= \"70000\"",
         [](const Known& f) { return f.size > 30000 && f.size <= 70000; }},
        {"upnp:class derivedfrom \"object.item\"", [](const Known&) { return true; }},
        {"*", [](const Known&) { return true; }},
        {"upnp:class = \"object.item.videoItem\"", [](const Known& f) { return f.type == 11; }},
        {"upnp:class derivedfrom \"object.item.audioItem\" and dc:title contains \"song\"",
         [](const Known& f) { return f.type == 10 && Contains(f.title, "song"); }},
        {"upnp:class derivedfrom \"object.container\"", [](const Known&) { return false; }},
        {"upnp:producer exists true or upnp:actor = \"x\"", [](const Known&) { return false; }},
        // "and" binds first; parentheses change that.
        {"upnp:genre = \"Jazz\" or upnp:genre = \"Rock\" and upnp:artist = \"Dora\"",
         [](const Known& f) {
             // With "and" binding first this selects two files: "Morning Song" through Jazz, and
             // "100 PureXLine" through Rock and Dora. The parenthesised form below drops "Morning
             // Song", whose artist is not Dora, and so tells the two readings apart.
             return AnyValue(f, {3}, [](const std::string& v) { return v == "Jazz"; }) ||
                    (AnyValue(f, {3}, [](const std::string& v) { return v == "Rock"; }) &&
                     AnyValue(f, {4, 5}, [](const std::string& v) { return v == "Dora"; }));
         }},
        {"(upnp:genre = \"Jazz\" or upnp:genre = \"Rock\") and upnp:artist = \"Dora\"",
         [](const Known& f) {
             return AnyValue(f, {3}, [](const std::string& v) { return v == "Jazz" || v == "Rock"; }) &&
                    AnyValue(f, {4, 5}, [](const std::string& v) { return v == "Dora"; });
         }},
    };
    // An item's own id and its file id name it; a container's id names no item.
    long long evening = 0;
    // Ids are given by the database, so the file is looked up by its title and the id cases are
    // added to the table afterwards.
    for (const Known& f : m_Known)
        if (f.title == "Evening Song") evening = f.id;
    const auto isEvening = [evening](const Known& f) { return f.id == evening; };
    cases.push_back({"@refID = \"" + std::to_string(evening) + "\"", isEvening});
    cases.push_back({"@id = \"0I5I30I" + std::to_string(evening) + "I10\"", isEvening});
    cases.push_back({"@id = \"0I" + std::to_string(evening) + "I30\"", [](const Known&) { return false; }});
    for (const Case& c : cases) {
        const std::vector<long long> expected = Select(c.expected);
        EXPECT_EQ(Sorted(Found(c.criteria)), expected) << c.criteria;
    }
    // The cases above must not be vacuous.
    EXPECT_EQ(Select(title("100%")).size(), 1u);
    // The two are the clip of May 2020 and "Evening Song" of July 2021. The upper limit is the
    // last second of 2021-12-31, since a date without a time in "<=" is expected to include its
    // whole day.
    EXPECT_EQ(Select([&](const Known& f) { return f.created >= from2020 && f.created <= to2021; }).size(), 2u);
    EXPECT_GE(Select([](const Known& f) { return f.size > 30000 && f.size <= 70000; }).size(), 1u);

    // Natural title order, as listings have it.
    const std::vector<long long> songs = Found("dc:title contains \"song\"");
    // The outer loop runs over the answer, so the titles keep the server's order; the found ids
    // are deliberately not sorted here.
    std::vector<std::string> titles;
    for (long long id : songs)
        for (const Known& f : m_Known)
            if (f.id == id) titles.push_back(f.title);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Evening Song", "Morning Song", "O'Brien \"quoted\" Song", "Song of the Sea"}));
    // Sort criteria order the items first.
    const SearchAnswer bySize = Search("0", "dc:title contains \"song\"", 0, 0, "plainua", "-res@size");
    std::vector<long long> sizes;
    for (long long id : bySize.Files())
        for (const Known& f : m_Known)
            if (f.id == id) sizes.push_back(f.size);
    // Going through the list backwards, sizes must not fall, which is the descending order asked
    // for by "-res@size". An empty list would pass too, so the count is checked next.
    EXPECT_TRUE(std::is_sorted(sizes.rbegin(), sizes.rend())) << bySize.result.substr(0, 300);
    EXPECT_EQ(sizes.size(), 4u);
}

TEST_F(SearchTest, ContainersLevelsAndRefusals) {
    // Below a disk folder: its files and its subfolders' files; below a playlist: its files.
    const auto pages = Select([](const Known& f) { return f.values.count(3) && f.values.at(3)[0] == "Paging"; });
    EXPECT_EQ(Sorted(Found("upnp:genre = \"Paging\"", FolderID(m_Paging, 32))), pages);
    // The 5 are the songs in the folder itself; the 250 pages are reached only if the search goes
    // down into the subfolder.
    EXPECT_EQ(Found("upnp:class derivedfrom \"object.item\"", FolderID(m_Songs, 32)).size(), kPages + 5u);
    EXPECT_EQ(Found("upnp:class derivedfrom \"object.item.audioItem\"", FolderID(m_Paging, 32)).size(),
              static_cast<size_t>(kPages));
    EXPECT_EQ(Sorted(Found("upnp:genre = \"Rock\"", FolderID(m_Playlist, 33))),
              Select([](const Known& f) { return f.title == "100 PureXLine"; }));

    // The renderer's parental level hides what it hides from Browse.
    const std::vector<long long> jazz = Found("dc:title contains \"song\"");
    ASSERT_FALSE(jazz.empty());
    ASSERT_EQ(CDBFuncs::SQLExecute(m_DB->GetConnection(),
                                   ("UPDATE Files SET Parental=5 WHERE ID=" + std::to_string(jazz[0])).c_str()),
              101);
    // A rating of 3 is expected to hide rows with level 5. Of the four titles the first one
    // disappears and the other three keep their order.
    ChangeRow([](CDBDevice& row) { row.DeviceRating = 3; });
    const std::vector<long long> hidden = Found("dc:title contains \"song\"");
    EXPECT_EQ(hidden, std::vector<long long>(jazz.begin() + 1, jazz.end()));
    // A subfolder the level hides hides its files from a search of the folder above.
    ASSERT_EQ(CDBFuncs::SQLExecute(m_DB->GetConnection(),
                                   ("UPDATE Folders SET Parental=5 WHERE ID=" + std::to_string(m_Paging)).c_str()),
              101);
    // Two hidden things add up: the Paging folder takes its 250 files away, and the song set to
    // level 5 above is still hidden, so 4 of 255 remain.
    EXPECT_EQ(Found("upnp:class derivedfrom \"object.item\"", FolderID(m_Songs, 32)).size(), 5u - 1u);
    ChangeRow([](CDBDevice& row) { row.DeviceRating = 0; });
    // Both rows still carry level 5; a renderer rating of 0 alone brings all 255 back.
    EXPECT_EQ(Found("upnp:class derivedfrom \"object.item\"", FolderID(m_Songs, 32)).size(), kPages + 5u);

    // Refused criteria answer 708; hostile values find nothing and change nothing.
    for (const std::string& criteria : std::vector<std::string>{
             "((upnp:class = \"x\"", "dc:title = \"unterminated", "dc:title like \"x\"", "dc:title = \"a\")",
             "dc:unknown = \"x\"", "@parentID = \"0\"", "res@size > \"big\"",
             // Numbers past the largest one, as the fuzz target found them (seeds overflow-*).
             "dc:date= \"1010-039\" and res@duration < \"0:555555555033:0.50\"", "res@size >= \"9999999999999999999\"",
             "dc:title = \"" + std::string(5000, 'a') + "\"",
             std::string(17, '(') + "dc:title = \"x\"" + std::string(17, ')')}) {
        // 708 is the UPnP error for unsupported or invalid search criteria, and UPnP sends its
        // errors as a SOAP fault with HTTP status 500, so both are checked. The last two criteria
        // are well formed and must be refused for their length and their nesting depth.
        const SearchAnswer refused = Search("0", criteria);
        EXPECT_EQ(refused.errorCode, "708") << criteria.substr(0, 60) << "\n" << refused.body.substr(0, 300);
        EXPECT_EQ(refused.status, 500) << criteria.substr(0, 60);
    }
    // Empty criteria keep their empty answer.
    const SearchAnswer empty = Search("0", "");
    EXPECT_EQ(empty.errorCode, "");
    EXPECT_EQ(empty.total, "0");
    tsm::db::Statement count(m_DB->GetConnection(), "SELECT COUNT(*), total(FileSize) FROM Files");
    ASSERT_TRUE(count.StepRow());
    const long long files = count.Int64(0);
    const double bytes = count.Double(1);
    // Ends the first run, so that no read stays open during the searches and the StepRow after
    // them runs the query anew instead of continuing the old one.
    count.Reset();
    for (const char* criteria : {"dc:title = \"'; DROP TABLE Files; --\"", "dc:title contains \"%' OR 1=1 --\"",
                                 "upnp:artist = \"x\\\" OR \\\"1\\\"=\\\"1\"", "dc:title contains \"__\"",
                                 "dc:title = \"%\"", "res@size >= \"1; DELETE FROM Files\""}) {
        const SearchAnswer hostile = Search("0", criteria);
        // Refusing such a value or finding nothing are both accepted; only a match fails. The "__"
        // case would match every title of two or more characters if underscores were wildcards.
        EXPECT_TRUE(hostile.errorCode.empty() || hostile.errorCode == "708") << criteria;
        EXPECT_EQ(hostile.Files().size(), 0u) << criteria;
    }
    ASSERT_TRUE(count.StepRow());
    EXPECT_EQ(count.Int64(0), files);
    EXPECT_EQ(count.Double(1), bytes);
}

TEST_F(SearchTest, PagesGiveEachItemOnce) {
    std::vector<long long> seen;
    // The starts are 0, 7 and so on to 252. The page at 245 holds the last 5 items and the one at
    // 252, past the end, must be empty and still report the full total.
    for (unsigned start = 0; start < kPages + 7; start += 7) {
        const SearchAnswer page = Search("0", "upnp:genre = \"Paging\"", start, 7);
        ASSERT_EQ(page.total, std::to_string(kPages)) << start;
        const std::vector<long long> ids = page.Files();
        EXPECT_EQ(page.returned, std::to_string(ids.size()));
        // The inner min keeps the unsigned subtraction from wrapping: at start 252 it gives 250 -
        // 250 = 0, where 250 - 252 would be a huge number and the expected size 7.
        EXPECT_EQ(ids.size(), std::min(7u, kPages - std::min(start, static_cast<unsigned>(kPages)))) << start;
        seen.insert(seen.end(), ids.begin(), ids.end());
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kPages));
    // The plain count alone could hide one item given twice and another left out; the set shows
    // it.
    EXPECT_EQ(std::set<long long>(seen.begin(), seen.end()).size(), static_cast<size_t>(kPages));
}

// What renderers search by class alone is answered as before, byte for byte.
TEST_F(SearchTest, ClassOnlyAnswersAsBefore) {
    std::string didl;
    for (const char* agent : {"plainua", "msua"})
        for (const char* criteria :
             {"upnp:class derivedfrom \"object.item.audioItem\"", "upnp:class derivedfrom \"object.item.videoItem\"",
              "upnp:class derivedfrom \"object.item.imageItem.photo\"",
              "upnp:class derivedfrom \"object.item.audioItem\" and @refID exists false"})
            for (unsigned start : {0u, 250u}) {
                // Start 250 with a count of 4 falls inside the audio files but past the end of the
                // single clip and picture, so full pages and empty ones are both recorded.
                const SearchAnswer answer = Search("0", criteria, start, 4, agent);
                didl += std::string(agent) + " " + criteria + " " + std::to_string(start) + " " + answer.returned +
                        " " + answer.total + "\n" + answer.result + "\n";
            }
    const std::string fixture = SourceDir() + kClassFixture;
    // With the variable set and not empty, the answers are written to the fixture and the test is
    // skipped, so a recording run does not count as a comparison. Changing the files, their tags
    // or the order in BuildLibrary can change the ids and bytes in the fixture, which then has to
    // be recorded again.
    if (const char* record = std::getenv("TSM_RECORD_SEARCH_FIXTURE"); record && *record) {
        std::ofstream(fixture, std::ios::binary) << didl;
        GTEST_SKIP() << "recorded " << fixture;
    }
    std::ifstream in(fixture, std::ios::binary);
    ASSERT_TRUE(in) << fixture;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(didl, expected.str());
}

// An independent control point (GUPnP from Python) finds the server by SSDP and
// searches it by title.
TEST_F(SearchTest, ARealClientSearchesByTitle) {
    // Tries the import with the same interpreter that the client runs under, so that a machine
    // without the bindings skips the test instead of failing it.
    ProcessResult probe = RunProcess(
        {"/usr/bin/python3", "-c", "import gi; gi.require_version('GUPnP', '1.6'); from gi.repository import GUPnP"},
        20000);
    if (probe.exitCode != 0) GTEST_SKIP() << "GUPnP for Python is not installed: " << probe.output;
    ProcessResult run = RunProcess(m_Peer->Exec({"/usr/bin/python3", SourceDir() + "/tests/mediaserver/search_title.py",
                                                 m_Peer->PeerInterface(), "60", "dc:title contains \"evening\""}),
                                   90000);
    // Checked first and fatally: without "done" the client did not get to its end, and its missing
    // lines would say nothing about the search.
    ASSERT_NE(run.output.find("done"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("total 1"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("title Evening Song"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace tsm::test
