// Browse and Search over SOAP, from a peer namespace, on a library of files made
// by ffmpeg and added as a scan adds them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "MediaServerTestSupport.h"
#include "core/Analysis/MediaFixtures.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Records/DBQueueRecords.h"
#include "mediaserver/DBMediaServer.h"
#include "mediaserver/DBMediaServerDelegate.h"
#include "mediaserver/MediaServerDevices.h"
#include "platform/upnp/UpnpEngine.h"
#include "support/NetNamespace.h"
#include "support/SourceDir.h"
#include "support/TempDir.h"

namespace tsm::test {
namespace {

// The server is started on this port and the request URLs are built with it, so both sides have to
// use the constant.
constexpr int kBrowsePort = 53280;
// The totals the tests expect are derived from this number, such as kSongs - 1 with one song
// hidden and kSongs + 2 for all files of the library.
constexpr int kSongs = 60;

std::string WriteBrowseDevices(const std::string& folder) {
    // The first word of each pair is what a test passes as the agent, the second the attributes of
    // that renderer's definition. Returns the path of the written file, which the server is
    // started with.
    return WriteRendererDevices(folder, "browse-devices.tsmx",
                                {{"pchcua", "type=\"pchc\""},
                                 {"sagemua", "type=\"sagem\""},
                                 {"samsungua", "type=\"samsung\""},
                                 {"sonyua", "type=\"sony\""},
                                 {"msua", "type=\"microsoft\""},
                                 {"nolimitua", "nosoaplimit=\"1\""},
                                 {"plainua", "fileext=\"0\""}});
}

// The values are kept as text just as they came, so that a test can tell a missing value from 0.
struct BrowseAnswer {
    int status = 0;
    std::string body;
    std::string result;  // the DIDL-Lite text
    // Stays when the answer has no such element, which an error answer is expected to show; an
    // empty or "0" value would hide that.
    std::string returned = "<none>";
    std::string total = "<none>";
    std::string update = "<none>";
    // Empty when the call succeeded, and "<unreadable>" when the body was no XML at all.
    std::string errorCode;

    // Ids of the objects of the DIDL, in order, with the kind ("container" or "item").
    std::vector<std::pair<std::string, std::string>> Objects() const {
        std::vector<std::pair<std::string, std::string>> objects;
        pugi::xml_document doc;
        // Text that does not parse, the empty one of an error answer included, gives an empty
        // list; callers therefore check the size before they index.
        if (!doc.load_string(result.c_str())) return objects;
        for (pugi::xml_node node : doc.child("DIDL-Lite").children())
            objects.emplace_back(node.attribute("id").value(), node.name());
        return objects;
    }
};

class BrowseTest : public PeerServerTest {
protected:
    void SetUp() override {
        OpenLibrary();
        // A skip or a fatal failure inside a helper leaves just that helper, so it has to be asked
        // for here before the library is built on.
        if (IsSkipped() || HasFatalFailure()) return;
        BuildLibrary();
        // Started after the library is filled, so the files are there when the first request
        // comes.
        StartServer(WriteBrowseDevices(m_Data.Path()), kBrowsePort);
    }

    long long Add(const std::string& path, long long folderID) {
        // The last arguments start as -1, not known yet. The ID of the new file is returned, and
        // the callers require it to be above 0.
        int type = -1;
        long long duration = -1;
        return m_DB->AddFile(path, folderID, nullptr, nullptr, type, duration, CDBUpdateFolderSettings());
    }

    void Run(const std::string& sql) {
        // 101 is SQLite's code for a statement that ran to its end. The assertion ends this helper
        // on another result and marks the test as failed.
        ASSERT_EQ(CDBFuncs::SQLExecute(m_DB->GetConnection(), sql.c_str()), 101) << sql;
    }

    void BuildLibrary() {
        // One second of sound is enough. The tags matter more: later tests look for the artist
        // Band and the album Record by name.
        const std::string song =
            MediaFixture("browse.mp3", {"-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", "-metadata",
                                        "artist=Band", "-metadata", "album=Record", "-metadata", "genre=Rock"});
        const std::string clip = MediaFixture(
            "browse.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "mpeg4"});
        const std::string photo =
            MediaFixture("browse.png", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1"});
        // Checked before the first copy, so that a medium that could not be made is reported as
        // such and not as a failed copy.
        ASSERT_FALSE(song.empty() || clip.empty() || photo.empty());
        m_Music = m_DB->GetFolderIDBySubtype(3);
        m_Video = m_DB->GetFolderIDBySubtype(1);
        m_Photo = m_DB->GetFolderIDBySubtype(2);
        ASSERT_GT(m_Music, 1);
        // The songs get a folder of their own below the music root. Its type 32 comes back in the
        // ids that SongsID builds.
        m_Songs = m_DB->InsertFolder(32, m_Music, 0, 19, true, "Songs", "", 0, 0, 0, m_Media.Path());
        // Markup, the end mark of a CDATA section, quotes, two control characters that XML 1.0
        // forbids, and the byte C3 followed by "(", which is not valid UTF-8.
        const std::string hostile = std::string("Tom & <Jerry> ]]> \"q\" \x01\x1F bad \xC3\x28 end");
        for (int i = 0; i < kSongs; ++i) {
            char name[32];
            // Three digits keep the names in number order, song000.mp3 to song059.mp3, and other
            // tests copy song001.mp3 by this name.
            std::snprintf(name, sizeof name, "song%03d.mp3", i);
            const std::string path = m_Media.Path() + name;
            ASSERT_TRUE(CopyFile(song, path));
            const long long id = Add(path, m_Songs);
            ASSERT_GT(id, 0);
            // The index in the list is the song's number: m_SongIDs[0] is song000.mp3, the one
            // that gets the hostile tags below.
            m_SongIDs.push_back(id);
        }
        ASSERT_TRUE(CopyFile(clip, m_Media.Path() + "clip.mkv"));
        m_Clip = Add(m_Media.Path() + "clip.mkv", m_Video);
        ASSERT_TRUE(CopyFile(photo, m_Media.Path() + "photo.png"));
        m_Picture = Add(m_Media.Path() + "photo.png", m_Photo);
        ASSERT_GT(m_Clip, 0);
        ASSERT_GT(m_Picture, 0);
        // Tags are outside input: a title and a 10 KiB description a parser must survive.
        tsm::db::Statement update(m_DB->GetConnection(), "UPDATE Files SET Title=?1, Description=?2 WHERE ID=?3");
        // Bound as parameters, so the quotes in the text cannot end the SQL string. The
        // description ends with the same hostile text, behind 10240 plain characters.
        update.BindText(1, hostile).BindText(2, std::string(10 * 1024, 'd') + hostile).BindInt64(3, m_SongIDs[0]);
        ASSERT_TRUE(update.StepDone());
        m_Playlist = m_DB->InsertFolder(33, m_Music, 0, 201, true, "Shuffle", "", 0, 0, 0, "");
        // Eight songs give 40,320 possible orders, enough for a test to see that a shuffle took
        // place.
        for (int i = 0; i < 8; ++i) m_DB->AddFileToFolder(m_SongIDs[static_cast<size_t>(i)], m_Playlist);
    }

    // From the peer's namespace, or with `local` from this machine's own address.
    BrowseAnswer Call(const std::string& action, const std::string& arguments, const std::string& agent,
                      bool local = false) {
        // Makes the peer the renderer the test names. In the home network tests this is skipped,
        // and the agent string alone has to lead to the definition.
        if (m_TestRenderers) UseRenderer(agent);
        // The control URL is asked of the running server's own directory service, so the tests do
        // not depend on how its path is built.
        const std::string url = "http://" + m_Peer->LocalAddress() + ":" + std::to_string(kBrowsePort) +
                                Server().FindServiceByType(kDirectoryType)->GetControlURL();
        const SoapAnswer posted = PostDirectoryAction(*m_Peer, url, action, arguments, agent, local);
        BrowseAnswer answer;
        answer.body = posted.body;
        answer.status = posted.status;
        pugi::xml_document doc;
        if (!doc.load_string(answer.body.c_str())) {
            answer.errorCode = "<unreadable>";
            return answer;
        }
        bool found = false;
        answer.errorCode = SoapValue(answer.body, "errorCode");
        answer.result = SoapValue(answer.body, "Result");
        if (std::string value = SoapValue(answer.body, "NumberReturned", &found); found) answer.returned = value;
        if (std::string value = SoapValue(answer.body, "TotalMatches", &found); found) answer.total = value;
        if (std::string value = SoapValue(answer.body, "UpdateID", &found); found) answer.update = value;
        return answer;
    }

    BrowseAnswer Browse(const std::string& id, bool metadata, unsigned start = 0, unsigned count = 0,
                        const std::string& agent = "plainua", bool local = false) {
        // The id goes into the XML as it is, so it must hold no "<" or "&". A count of 0 asks for
        // as many objects as the answer can take.
        return Call("Browse",
                    "<ObjectID>" + id + "</ObjectID><BrowseFlag>" +
                        (metadata ? "BrowseMetadata" : "BrowseDirectChildren") +
                        "</BrowseFlag><Filter>*</Filter><StartingIndex>" + std::to_string(start) +
                        "</StartingIndex><RequestedCount>" + std::to_string(count) +
                        "</RequestedCount><SortCriteria></SortCriteria>",
                    agent, local);
    }

    BrowseAnswer Search(const std::string& id, const std::string& criteria, const std::string& agent = "plainua",
                        unsigned count = 0, unsigned start = 0) {
        // The criteria are not escaped either: quotes are fine in element text, "<" and "&" would
        // not be. The parameters name the count before the start, the other way round than Browse
        // does.
        return Call("Search",
                    "<ContainerID>" + id + "</ContainerID><SearchCriteria>" + criteria +
                        "</SearchCriteria><Filter>*</Filter><StartingIndex>" + std::to_string(start) +
                        "</StartingIndex><RequestedCount>" + std::to_string(count) +
                        "</RequestedCount><SortCriteria></SortCriteria>",
                    agent);
    }

    // With music root 12 and songs folder 40 this is 0I12I30I40I32.
    std::string SongsID() const { return "0I" + std::to_string(m_Music) + "I30I" + std::to_string(m_Songs) + "I32"; }

    long long m_Music = 0, m_Video = 0, m_Photo = 0, m_Songs = 0, m_Playlist = 0, m_Clip = 0, m_Picture = 0;
    // In the order the songs were added, so an index also tells the file name.
    std::vector<long long> m_SongIDs;
    // Off: the renderer is what its own User-Agent makes of it in the shipped device file.
    bool m_TestRenderers = true;
};

// Real renderers on a home network, recognised by the shipped device file.
class HomeNetworkBrowseTest : public BrowseTest {
protected:
    void SetUp() override {
        // From here on, Call leaves the peer's definition alone and sends the agent string as a
        // real renderer would.
        m_TestRenderers = false;
        OpenLibrary("192.168.77.1", "192.168.77.2");
        if (IsSkipped() || HasFatalFailure()) return;
        BuildLibrary();
        // The shipped file takes the place of the test definitions; the library is the same as for
        // the other tests.
        StartServer(SourceDir() + "/data/TesmarinDevices.tsmx", kBrowsePort);
    }
};

TEST_F(BrowseTest, RootAndMetadata) {
    // An empty ObjectID is answered as the root, like "0".
    const BrowseAnswer root = Browse("", false);
    EXPECT_EQ(root.status, 200) << root.body;
    // The roots for music, video and pictures. What they hold is not counted, for a browse of
    // children goes down one level.
    EXPECT_EQ(root.total, "3");
    EXPECT_EQ(root.returned, "3");
    const auto objects = root.Objects();
    ASSERT_EQ(objects.size(), 3u) << root.result;
    EXPECT_EQ(objects[0].second, "container");

    const BrowseAnswer meta = Browse("0", true);
    EXPECT_EQ(meta.returned, "1");
    EXPECT_EQ(meta.total, "1");
    // The root's metadata carries UpdateID 0.
    EXPECT_EQ(meta.update, "0");
    ASSERT_EQ(meta.Objects().size(), 1u);
    EXPECT_EQ(meta.Objects()[0].first, "0");

    // Song ids end in type 10, where a video such as the clip ends in 11.
    const std::string item = SongsID() + "I" + std::to_string(m_SongIDs[1]) + "I10";
    const BrowseAnswer song = Browse(item, true);
    ASSERT_EQ(song.Objects().size(), 1u) << song.body;
    EXPECT_EQ(song.Objects()[0].first, item);
    // For an item the UpdateID is the number of the folder that holds it, here the songs folder.
    EXPECT_EQ(song.update, std::to_string(m_Songs));
}

TEST_F(BrowseTest, ErrorsAndItemsWithoutChildren) {
    // 701 is the UPnP code for an unknown object, whether the id cannot be parsed, names no folder
    // or, as in the third call, is longer than 4096 characters. 708 is the code for search
    // criteria the server does not accept.
    EXPECT_EQ(Browse("bogus-id", false).errorCode, "701");
    EXPECT_EQ(Browse("0I99999I30", true).errorCode, "701");
    EXPECT_EQ(Browse("0I12I30" + std::string(5000, '1'), false).errorCode, "701");
    EXPECT_EQ(Search("0", "Unknownfieldname").errorCode, "708");

    const std::string item = SongsID() + "I" + std::to_string(m_SongIDs[1]) + "I10";
    // An item has no children, which is a valid question with an empty answer, not an error. Both
    // requests are made before the loop starts.
    for (const BrowseAnswer& empty : {Browse(item, false), Search(item, "upnp:class derivedfrom \"object.item\"")}) {
        EXPECT_EQ(empty.status, 200);
        EXPECT_EQ(empty.returned, "0");
        EXPECT_EQ(empty.total, "0");
        pugi::xml_document doc;
        // The answer has to be a whole DIDL-Lite document with an empty root, since a renderer
        // parses it before it reads the counts.
        EXPECT_TRUE(doc.load_string(empty.result.c_str()));
        EXPECT_TRUE(doc.child("DIDL-Lite").first_child().empty());
    }

    // A device suffix names the renderer an answer is for, but only from this
    // machine: from a peer it is not honoured.
    EXPECT_EQ(Browse(item + "D999", true).errorCode, "");
    // No device 999 is known, so the same id that succeeded from the peer is refused with 412 when
    // this machine sends it.
    EXPECT_EQ(Browse(item + "D999", true, 0, 0, "plainua", true).errorCode, "412");
    std::unique_ptr<CDBDevice> peer;
    // The peer's record is looked up by its address to learn the number that goes behind the "D".
    ASSERT_TRUE(CDBConfig::GetDB(true, false)->GetDeviceByIP(m_Peer->PeerAddress(), peer));
    ASSERT_NE(peer, nullptr);
    const BrowseAnswer onBehalf = Browse(item + "D" + std::to_string(peer->ID), true, 0, 0, "plainua", true);
    ASSERT_EQ(onBehalf.Objects().size(), 1u) << onBehalf.body;
    // The suffix comes back in the answer's id, so that a later request made with that id still
    // names the renderer.
    EXPECT_EQ(onBehalf.Objects()[0].first, item + "D" + std::to_string(peer->ID));

    // A hidden item is hidden in listings and by its id alike.
    Run("UPDATE Files SET Parental=5 WHERE ID=" + std::to_string(m_SongIDs[1]));
    // The song's level 5 is above the 3 the renderer may see.
    ChangeRow([](CDBDevice& row) { row.DeviceRating = 3; });
    EXPECT_EQ(Browse(item, true).errorCode, "701");
    // One song fewer, 59 of 60: the total has to leave out what is hidden, or a renderer would
    // page for an object it never gets.
    EXPECT_EQ(Browse(SongsID(), false).total, std::to_string(kSongs - 1));
    // So is a hidden folder, and with it what it holds.
    Run("UPDATE Folders SET Parental=5 WHERE ID=" + std::to_string(m_Songs));
    for (const auto& object : Browse("0I" + std::to_string(m_Music) + "I30", false).Objects())
        EXPECT_NE(object.first, SongsID());
    // The folder is asked for by its metadata, its children, a window of them and a search. Hiding
    // it just in the listing would leave these ways open to a renderer that remembers the id.
    EXPECT_EQ(Browse(SongsID(), true).errorCode, "701");
    EXPECT_EQ(Browse(SongsID(), false).errorCode, "701");
    EXPECT_EQ(Browse(SongsID(), false, 5, 10).errorCode, "701");
    EXPECT_EQ(Search(SongsID(), "upnp:class derivedfrom \"object.item\"").errorCode, "701");
    Run("UPDATE Folders SET Parental=0 WHERE ID=" + std::to_string(m_Songs));
    // The folder is back, and the song hidden by its own level is still missing from the count.
    EXPECT_EQ(Browse(SongsID(), false).total, std::to_string(kSongs - 1));

    // The block runs from 2000 to 2100 and so covers the time of the test. While it holds, even
    // the root, which exists for each renderer, is answered as unknown.
    ChangeRow([](CDBDevice& row) {
        row.BlockEnabled = true;
        row.BlockStart = tsm::OleDateTime(2000, 1, 1, 0, 0, 0);
        row.BlockEnd = tsm::OleDateTime(2100, 1, 1, 23, 59, 0);
    });
    EXPECT_EQ(Browse("0", false).errorCode, "701");
    EXPECT_EQ(Search("0", "upnp:class derivedfrom \"object.item\"").errorCode, "701");
}

// A criteria folder's genre that holds only files the renderer's level hides is
// left out of the genres' listing; asked for by its id it is as unknown as they are.
TEST_F(BrowseTest, AGenreOfHiddenFilesIsUnknownByItsIdAsItsFilesAre) {
    // A genres folder with two genres below it, each holding one song. They differ just in the
    // level of that song, so a different answer can have no other cause.
    const long long genres = m_DB->InsertFolder(31, m_Music, 0, 19, true, "Genres", "", 6, 0, 0, "");
    const long long hidden = m_DB->InsertFolder(31, genres, 0, 19, true, "Hidden Genre", "", 8, 0, 0, "");
    const long long shown = m_DB->InsertFolder(31, genres, 0, 19, true, "Shown Genre", "", 8, 0, 0, "");
    ASSERT_GT(hidden, 0);
    ASSERT_GT(shown, 0);
    m_DB->AddFileToFolder(m_SongIDs[1], hidden);
    m_DB->AddFileToFolder(m_SongIDs[2], shown);
    Run("UPDATE Files SET Parental=5 WHERE ID=" + std::to_string(m_SongIDs[1]));
    // The ids as a renderer without a level lists them.
    const std::string genresID = "0I" + std::to_string(m_Music) + "I30I" + std::to_string(genres) + "I31";
    const BrowseAnswer all = Browse(genresID, false);
    // At this point the renderer has no level yet, so the genre with the song of level 5 is listed
    // too. Its id could not be learned after the change below.
    ASSERT_EQ(all.Objects().size(), 2u) << all.body;
    const std::string hiddenID = all.Objects()[0].first, shownID = all.Objects()[1].first;
    // The listing is expected to put "Hidden Genre" before "Shown Genre". The folder's own number
    // in the id confirms it, for with the two swapped the cases below would test the wrong genre.
    EXPECT_NE(hiddenID.find("I" + std::to_string(hidden) + "I"), std::string::npos) << hiddenID;

    ChangeRow([](CDBDevice& row) { row.DeviceRating = 3; });
    const BrowseAnswer listed = Browse(genresID, false);
    ASSERT_EQ(listed.Objects().size(), 1u) << listed.body;
    EXPECT_EQ(listed.Objects()[0].first, shownID);
    // Each genre is asked for alone and for its children, and the hidden song also through the
    // hidden genre. An empty error means the request has to succeed.
    const struct {
        std::string id;
        bool metadata;
        const char* error;
    } cases[] = {
        {hiddenID, true, "701"},
        {hiddenID, false, "701"},
        {hiddenID + "I" + std::to_string(m_SongIDs[1]) + "I10", true, "701"},
        {shownID, true, ""},
        {shownID, false, ""},
    };
    for (const auto& c : cases) {
        const BrowseAnswer answer = Browse(c.id, c.metadata);
        EXPECT_EQ(answer.errorCode, c.error) << c.id << (c.metadata ? " metadata" : " children") << "\n" << answer.body;
    }
}

TEST_F(BrowseTest, PagesReachEveryChildOnce) {
    // A start behind the last child is no error: nothing is returned, but the total still tells
    // the renderer that there are 60.
    const BrowseAnswer past = Browse(SongsID(), false, 1000, 10);
    EXPECT_EQ(past.returned, "0");
    EXPECT_EQ(past.total, std::to_string(kSongs));

    // The song with a 10 KiB description twice (description and long description)
    // keeps a page short; paging by NumberReturned still reaches every child once.
    Run("UPDATE Files SET Description='" + std::string(8000, 'x') + "'");
    std::set<std::string> seen;
    unsigned start = 0;
    int pages = 0;
    // The second condition ends the loop should paging never arrive at the end.
    while (start < static_cast<unsigned>(kSongs) && pages < 100) {
        const BrowseAnswer page = Browse(SongsID(), false, start, 0);
        ASSERT_EQ(page.total, std::to_string(kSongs));
        // The object that reaches the limit may go over it a little, and 2000 is the room left for
        // that. With 8000 characters of description in each of 60 songs, at least 480,000 in all,
        // one page cannot hold them.
        EXPECT_LT(page.result.size(), 204000u + 2000u);
        const unsigned returned = static_cast<unsigned>(std::atoi(page.returned.c_str()));
        // A page of nothing would leave start where it is and ask for the same page again.
        ASSERT_GT(returned, 0u);
        // The insertion reports an object that an earlier page already had; the size of the set
        // after the loop shows one that was left out.
        for (const auto& object : page.Objects()) EXPECT_TRUE(seen.insert(object.first).second) << object.first;
        start += returned;
        ++pages;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kSongs));
    EXPECT_GT(pages, 1);

    // This renderer's definition lifts the size limit, so the same request that was cut above
    // returns all 60 songs in one answer longer than the limit.
    const BrowseAnswer all = Browse(SongsID(), false, 0, 0, "nolimitua");
    EXPECT_EQ(all.returned, std::to_string(kSongs));
    EXPECT_GT(all.result.size(), 204000u);
}

// A folder of more children than the listing reads at a time: a whole-folder page
// for a renderer with the size limit goes on past the first chunk until the limit,
// and paging by NumberReturned still reaches every child once, also with a count
// above the chunk.
TEST_F(BrowseTest, BigFolderPagesCrossTheReadChunks) {
    const unsigned chunk = CDBMediaServerDelegate::kListChunk;
    const std::string song = m_Media.Path() + "song001.mp3";
    // With the 60 songs there are kListChunk + 160 children, so one chunk is not enough for the
    // whole folder and the second one is not full.
    const int extra = static_cast<int>(chunk) + 100;
    for (int i = 0; i < extra; ++i) {
        const std::string path = m_Media.Path() + "more" + std::to_string(i) + ".mp3";
        ASSERT_TRUE(CopyFile(song, path));
        ASSERT_GT(Add(path, m_Songs), 0);
    }
    const unsigned children = static_cast<unsigned>(kSongs + extra);
    // Count 0 leaves the end of a page to the size limit; kListChunk + 44 is a window that cannot
    // be filled from a single chunk.
    for (const unsigned count : {0u, chunk + 44}) {
        std::set<std::string> seen;
        unsigned start = 0;
        int pages = 0;
        while (start < children && pages < 100) {
            const BrowseAnswer page = Browse(SongsID(), false, start, count);
            ASSERT_EQ(page.total, std::to_string(children));
            EXPECT_LT(page.result.size(), CDBMediaServerDelegate::kSoapLimit + 2000u);
            const unsigned returned = static_cast<unsigned>(std::atoi(page.returned.c_str()));
            ASSERT_GT(returned, 0u);
            // The count told and the objects sent have to agree, because the next page starts at
            // the count: one too many skips a child, one too few repeats it.
            ASSERT_EQ(page.Objects().size(), returned);
            // A page that stopped exactly at a chunk's end, far below the limit, would mean that
            // the listing did not read on. Ending within 20,000 bytes of the limit is the other
            // good outcome.
            if (start == 0 && count == 0) {
                // The first page ends at the limit or holds more than one chunk.
                EXPECT_TRUE(returned > chunk || page.result.size() > CDBMediaServerDelegate::kSoapLimit - 20000u)
                    << returned << " objects, " << page.result.size() << " bytes";
            }
            // With a count of 0 there is no upper bound to compare with.
            if (count != 0) {
                EXPECT_LE(returned, count);
            }
            for (const auto& object : page.Objects()) EXPECT_TRUE(seen.insert(object.first).second) << object.first;
            start += returned;
            ++pages;
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(children)) << "RequestedCount " << count;
    }
}

TEST_F(BrowseTest, HostileTagsStayReadable) {
    const BrowseAnswer page = Browse(SongsID(), false, 0, 0);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(page.result.c_str())) << page.result.substr(0, 300);
    // The leading "I" belongs to the match: without it, song 12 would also be found at the end of
    // an id with 112.
    const std::string suffix = "I" + std::to_string(m_SongIDs[0]) + "I10";
    pugi::xml_node song;
    for (pugi::xml_node node : doc.child("DIDL-Lite").children()) {
        const std::string id = node.attribute("id").value();
        // The size is compared first, since an id shorter than the suffix would make the
        // subtraction wrap around and compare throw.
        if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0) song = node;
    }
    ASSERT_TRUE(song);
    const std::string title = song.child_value("dc:title");
    // Markup and quotes come back unchanged. The two control characters are gone, which leaves the
    // spaces around them side by side, and the stray byte C3 has become U+FFFD while the "("
    // behind it is kept.
    EXPECT_EQ(title, "Tom & <Jerry> ]]> \"q\"  bad \xEF\xBF\xBD( end");
    const std::string description = song.child_value("dc:description");
    // The description ends with the same text as the title, so after cleaning it has to be 10240
    // characters longer. A cut or a differently cleaned tail would change the size.
    EXPECT_EQ(description.size(), 10 * 1024 + title.size());

    // Criteria are never SQL: whatever they say, a search is refused or finds, and changes, nothing.
    const BrowseAnswer before = Search("0", "upnp:class derivedfrom \"object.item.audioItem\"", "msua", 0);
    for (const char* criteria : {"'; DROP TABLE Files; --", "dc:title = \"x\" OR 1=1",
                                 "upnp:class derivedfrom \"object.item.audioItem\"\" OR \"\"=\""}) {
        const BrowseAnswer hostile = Search("0", criteria, "msua");
        // A refusal and an empty result are both accepted. What is required is an answer that is
        // still XML.
        EXPECT_NE(hostile.errorCode, "<unreadable>");
    }
    const BrowseAnswer after = Search("0", "upnp:class derivedfrom \"object.item.audioItem\"", "msua", 0);
    tsm::db::Statement files(m_DB->GetConnection(), "SELECT COUNT(*) FROM Files");
    ASSERT_TRUE(files.StepRow());
    // 60 songs, the clip and the picture: no row was lost or added.
    EXPECT_EQ(files.Int64(0), kSongs + 2);
    EXPECT_EQ(before.total, after.total);
    // The class leaves out the clip and the picture, so the total is the number of songs and not
    // of files.
    EXPECT_EQ(before.total, std::to_string(kSongs));
    EXPECT_EQ(std::atoi(after.returned.c_str()), kSongs);
}

TEST_F(BrowseTest, RandomOrders) {
    const std::string playlist = "0I" + std::to_string(m_Music) + "I30I" + std::to_string(m_Playlist) + "I33";
    // Joins the ids with commas, so that two orders can be compared as text and the first id cut
    // off at the first comma.
    const auto order = [&](unsigned start) {
        std::string ids;
        for (const auto& object : Browse(playlist, false, start, 0).Objects()) ids += object.first + ",";
        return ids;
    };
    // Each page from index 0 shuffles; a later page keeps the order.
    std::set<std::string> orders;
    for (int i = 0; i < 6; ++i) orders.insert(order(0));
    // Two different orders among six are enough. Asking for six different ones could fail by
    // chance.
    EXPECT_GT(orders.size(), 1u);
    const std::string current = order(0);
    // The page from index 1 has to equal the last order without its first id. Had it shuffled
    // again, a renderer reading page by page would get some songs twice and others not at all.
    EXPECT_EQ(order(1), current.substr(current.find(',') + 1));

    // A dynamic folder draws a new order from index 0 only after 20 s.
    uint64_t now = 1000000;
    // The server reads its time from the test's variable, in milliseconds, so the 20 s pass
    // without waiting.
    Server().SetClock([&now] { return now; });
    std::list<long long> dynamic;
    m_DB->GetDefaultFolderIDs(dynamic, 21);
    ASSERT_FALSE(dynamic.empty());
    const long long folder = dynamic.front();
    std::unique_ptr<CDBItemFolder> record;
    ASSERT_TRUE(m_DB->GetItemFolder(folder, record, false, nullptr));
    const std::string id = "0I" + std::to_string(m_Music) + "I30I" + std::to_string(folder) + "I31";
    // The folder's seed fixes its order, so an unchanged seed shows that nothing was drawn.
    const long long seed = CDBFuncs::GetRandomSeed(folder);
    Browse(id, false);
    EXPECT_EQ(CDBFuncs::GetRandomSeed(folder), seed);
    // 19 s after the start, still inside the 20 s, so a browse from index 0 keeps the seed.
    now += 19000;
    Browse(id, false);
    EXPECT_EQ(CDBFuncs::GetRandomSeed(folder), seed);
    // Now 21 s have passed in all and the next browse from the start may draw.
    now += 2000;
    const int before = m_Host->TriggerCount(CMediaServerHost::kSignalContainersServer);
    Browse(id, false, 0, 0);
    Browse(id, false, 5, 0);  // not from its start: nothing is drawn
    // Exactly one signal for the two requests: the first draws a new order and tells the
    // listeners, the second starts at 5 and does neither.
    EXPECT_EQ(m_Host->TriggerCount(CMediaServerHost::kSignalContainersServer), before + 1);
}

TEST_F(BrowseTest, RendererVariants) {
    // pchc and sagem reach the media roots by their own ids and get them back.
    const auto rootIds = [&](const char* agent) {
        std::set<std::string> ids;
        for (const auto& object : Browse("0", false, 0, 0, agent).Objects()) ids.insert(object.first);
        return ids;
    };
    // These renderers get short ids for the media roots instead of 0I12I30 and the like, and they
    // send those ids back.
    EXPECT_EQ(rootIds("pchcua"), (std::set<std::string>{"1", "2", "3"}));
    EXPECT_EQ(rootIds("sagemua"), (std::set<std::string>{"A", "I", "V"}));
    const BrowseAnswer music = Browse("1", false, 0, 0, "pchcua");
    EXPECT_EQ(music.errorCode, "");
    // The short id has to lead to the same folder as the full id asked by another renderer, which
    // equal totals show.
    EXPECT_EQ(music.total, Browse("0I" + std::to_string(m_Music) + "I30", false).total);

    // Samsung names the roots V_D, A_D, I_D and reads "sec:" extensions.
    const BrowseAnswer samsung = Browse("A_D", false, 0, 0, "samsungua");
    EXPECT_EQ(samsung.total, music.total);
    EXPECT_NE(samsung.result.find("xmlns:sec="), std::string::npos);
    // The clip was added straight to the video root, and its id has to appear under this name too,
    // as its number followed by type 11.
    const BrowseAnswer video = Browse("V_T", false, 0, 0, "samsungua");
    bool clip = false;
    for (const auto& object : video.Objects())
        clip |= object.first.find("I" + std::to_string(m_Clip) + "I11") != std::string::npos;
    EXPECT_TRUE(clip) << video.result.substr(0, 400);

    // Sony reads the media class of the roots.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(Browse("0", false, 0, 0, "sonyua").result.c_str()));
    std::set<std::string> classes;
    // Collected in a set because the order of the roots does not matter here. A root without a
    // class would add an empty string and fail the comparison.
    for (pugi::xml_node node : doc.child("DIDL-Lite").children()) classes.insert(node.child_value("av:mediaClass"));
    EXPECT_EQ(classes, (std::set<std::string>{"V", "P", "M"}));
}

// An independent control point (GUPnP from Python) finds the server by SSDP
// and walks the whole tree page by page: every container's children equal its
// TotalMatches, and every file of the library is reached.
TEST_F(BrowseTest, ARealClientWalksTheWholeTree) {
    // Tries the import alone first, so that a machine without the library skips the test instead
    // of failing it.
    ProcessResult probe = RunProcess(
        {"/usr/bin/python3", "-c", "import gi; gi.require_version('GUPnP', '1.6'); from gi.repository import GUPnP"},
        20000);
    if (probe.exitCode != 0) GTEST_SKIP() << "GUPnP for Python is not installed: " << probe.output;
    // Runs in the peer's network namespace, so the client has to find the server over the network
    // as a device would.
    ProcessResult walk = RunProcess(m_Peer->Exec({"/usr/bin/python3", SourceDir() + "/tests/mediaserver/tree_walk.py",
                                                  m_Peer->PeerInterface(), "60"}),
                                    90000);
    // The script's last word. Without it the walk broke off, and the counts below would be those
    // of a part of the tree.
    ASSERT_NE(walk.output.find("done"), std::string::npos) << walk.output;
    std::istringstream lines(walk.output);
    std::string line;
    int containers = 0;
    // Stays -1 if no items line comes, which cannot be mistaken for a library without files.
    long long items = -1;
    // A line reads "items" and a number, or a container with the children reached and its total.
    // Other lines, such as "done", do not yield two numbers and are passed over.
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string first;
        long long seen = 0, total = 0;
        fields >> first;
        if (first == "items") {
            fields >> items;
        } else if (fields >> seen >> total) {
            EXPECT_EQ(seen, total) << line;
            ++containers;
        }
    }
    // Guards against a walk that stopped near the root, where the comparisons of the few
    // containers seen would all hold.
    EXPECT_GT(containers, 5) << walk.output;
    tsm::db::Statement files(m_DB->GetConnection(), "SELECT COUNT(*) FROM Files");
    ASSERT_TRUE(files.StepRow());
    EXPECT_EQ(items, files.Int64(0)) << walk.output;
}

// Every object of a container reached by windows of `count` (NumberReturned
// never above it, TotalMatches the whole count each time), in order.
std::vector<std::string> WalkInWindows(const std::function<BrowseAnswer(unsigned, unsigned)>& page, unsigned count,
                                       unsigned expectedTotal) {
    // Kept as a list in the order of arrival, with duplicates, so that the caller can check order,
    // number and repeats.
    std::vector<std::string> ids;
    unsigned start = 0;
    // Far more windows than needed: 303 tracks in windows of 7 take 44, and one more finds the
    // end.
    for (int pages = 0; pages < 200; ++pages) {
        const BrowseAnswer answer = page(start, count);
        EXPECT_EQ(answer.total, std::to_string(expectedTotal)) << "from " << start;
        const unsigned returned = static_cast<unsigned>(std::atoi(answer.returned.c_str()));
        EXPECT_LE(returned, count) << "from " << start;
        EXPECT_EQ(answer.Objects().size(), returned);
        for (const auto& object : answer.Objects()) ids.push_back(object.first);
        // The walk ends at the first empty page and not at the expected total, so objects beyond
        // that total would be noticed.
        if (returned == 0) break;
        // Goes on by what was returned, not by what was asked for, because the size limit may cut
        // a window short.
        start += returned;
    }
    return ids;
}

// An album's or artist's tracks (Search by the value's id, as the Xbox asks, and
// alike from any renderer) and the fixed lists of values and music playlists page
// as folder listings do: windows of 7 and 50 reach every object once.
TEST_F(BrowseTest, AlbumsArtistsAndMusicPlaylistsPageAsFoldersDo) {
    constexpr unsigned kTracks = 303;
    const std::string song = m_Media.Path() + "song001.mp3";
    // Adds 243 copies to the 60 songs. They carry the same tags, so the album Record grows to 303
    // tracks.
    for (unsigned i = kSongs; i < kTracks; ++i) {
        const std::string path = m_Media.Path() + "track" + std::to_string(i) + ".mp3";
        ASSERT_TRUE(CopyFile(song, path));
        ASSERT_GT(Add(path, m_Songs), 0);
    }
    // Twenty artists beside the tags' own one.
    for (int i = 0; i < 20; ++i) {
        Run("INSERT INTO Metadata (DataType, Data) VALUES (4, 'Artist " + std::to_string(i) + "')");
        // last_insert_rowid is the row of the insert just before, on the same connection, so
        // nothing may be inserted between the two statements.
        Run("INSERT INTO MetadataToFiles (DataID, FileID) VALUES (last_insert_rowid(), " +
            std::to_string(m_SongIDs[static_cast<size_t>(i)]) + ")");
    }
    // In the Metadata table an album is of type 6 and an artist of type 4. These are not the
    // numbers of the fixed containers, where 7 lists albums and 6 artists.
    tsm::db::Statement album(m_DB->GetConnection(), "SELECT ID FROM Metadata WHERE DataType=6 AND Data='Record'");
    ASSERT_TRUE(album.StepRow());
    const std::string record = "7I" + std::to_string(album.Int64(0)) + "I34";
    // Ends the read, so that the statement does not hold it open during the requests below.
    album.Reset();

    struct Container {
        const char* name;
        std::function<BrowseAnswer(unsigned, unsigned)> page;
        unsigned total;
    };
    // Each entry wraps a request as a function of start and count, so that searches and browses go
    // through the same checks. The 21 artists are the twenty inserted above and Band.
    const Container containers[] = {
        {"album, Search from the Xbox",
         [&](unsigned start, unsigned count) {
             return Search(record, "upnp:class derivedfrom \"object.item.audioItem\"", "msua", count, start);
         },
         kTracks},
        {"album, Search from a generic renderer",
         [&](unsigned start, unsigned count) { return Search(record, "*", "plainua", count, start); }, kTracks},
        {"artists", [&](unsigned start, unsigned count) { return Browse("6", false, start, count, "msua"); }, 21},
        {"albums", [&](unsigned start, unsigned count) { return Browse("7", false, start, count, "msua"); }, 1},
        {"music playlists", [&](unsigned start, unsigned count) { return Browse("F", false, start, count, "msua"); },
         30},
    };
    for (const Container& c : containers) {
        SCOPED_TRACE(c.name);
        // The first page of a whole list is what it was: everything up to the answer's size cut.
        const BrowseAnswer first = c.page(0, 0);
        ASSERT_EQ(first.total, std::to_string(c.total)) << first.body.substr(0, 300);
        std::vector<std::string> firstIds;
        for (const auto& object : first.Objects()) firstIds.push_back(object.first);
        ASSERT_FALSE(firstIds.empty());
        for (const unsigned window : {7u, 50u}) {
            const std::vector<std::string> ids = WalkInWindows(c.page, window, c.total);
            EXPECT_EQ(ids.size(), c.total) << "windows of " << window;
            EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "windows of " << window;
            // std::equal reads as many ids as the first page had, so a shorter walk has to stop
            // the test before that.
            ASSERT_GE(ids.size(), firstIds.size());
            // Windows must follow the same order as the whole list, or a renderer that mixes both
            // ways of asking would skip or repeat objects.
            EXPECT_TRUE(std::equal(firstIds.begin(), firstIds.end(), ids.begin())) << "windows of " << window;
        }
        // The total is the first index behind the end: nothing comes back, yet the total stays.
        const BrowseAnswer past = c.page(c.total, 5);
        EXPECT_EQ(past.returned, "0");
        EXPECT_EQ(past.total, std::to_string(c.total));
    }
}

// Renderers whose definitions list albums and artists under the fixed containers 7
// and 6 browse into an album or an artist and get its tracks, as a Search of the
// same id gives them; the id names a metadata value, never the library folder
// that happens to have the same number.
TEST_F(HomeNetworkBrowseTest, APopcornHourBrowsesAnAlbumAndAnArtistToTheirTracks) {
    // The User-Agent is the only thing that tells the server what this renderer is, for the test
    // definitions are off in this fixture.
    constexpr const char* kPopcornHour = "Syabas/myiBox SMP8634";
    // Tags that differ from those of the songs, so that the new album and artist hold three tracks
    // and no others.
    const std::string tagged =
        MediaFixture("browse-greatest.mp3", {"-f", "lavfi", "-i", "sine=frequency=660", "-t", "1", "-metadata",
                                             "artist=Gold", "-metadata", "album=Greatest", "-metadata", "genre=Pop"});
    ASSERT_FALSE(tagged.empty());
    std::set<std::string> greatest;
    for (int i = 0; i < 3; ++i) {
        const std::string path = m_Media.Path() + "greatest" + std::to_string(i) + ".mp3";
        ASSERT_TRUE(CopyFile(tagged, path));
        const long long id = Add(path, m_Songs);
        ASSERT_GT(id, 0);
        // Kept as text, to be compared directly with the refID attributes of a listing.
        greatest.insert(std::to_string(id));
    }
    // The tracks of a listing, by their library ids.
    const auto tracks = [](const BrowseAnswer& answer) {
        std::set<std::string> ids;
        pugi::xml_document doc;
        doc.load_string(answer.result.c_str());
        // An item below an album has an id of that place, while refID carries the file's own
        // number. Containers are left out by the name "item".
        for (pugi::xml_node item : doc.child("DIDL-Lite").children("item")) ids.insert(item.attribute("refID").value());
        return ids;
    };
    std::set<std::string> all;
    // These are the 60 songs of the library. The three new files are not in m_SongIDs, so the old
    // album must not contain them.
    for (const long long song : m_SongIDs) all.insert(std::to_string(song));
    struct Case {
        const char* list;
        const char* value;
        std::set<std::string> tracks;
    } cases[] = {{"7", "Greatest", greatest}, {"6", "Gold", greatest}, {"7", "Record", all}, {"6", "Band", all}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " " + c.value);
        // The value's container as the list shows it.
        const BrowseAnswer list = Browse(c.list, false, 0, 0, kPopcornHour);
        std::string id;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(list.result.c_str())) << list.body.substr(0, 400);
        // Found by title, since the number of the metadata value is not known to the test.
        for (pugi::xml_node container : doc.child("DIDL-Lite").children("container"))
            if (std::string(container.child_value("dc:title")) == c.value) id = container.attribute("id").value();
        ASSERT_FALSE(id.empty()) << list.result.substr(0, 600);
        // The id has to start with its list, such as 7I, because that tells a metadata value from
        // a library folder with the same number.
        ASSERT_EQ(id.rfind(std::string(c.list) + "I", 0), 0u) << id;

        const BrowseAnswer children = Browse(id, false, 0, 0, kPopcornHour);
        EXPECT_EQ(children.total, std::to_string(c.tracks.size())) << children.body.substr(0, 400);
        // Compared as sets: which tracks come matters here, not their order.
        EXPECT_EQ(tracks(children), c.tracks);
        EXPECT_EQ(tracks(Search(id, "*", kPopcornHour)), c.tracks);
        // Paged as a folder is: two windows hold every track once.
        const BrowseAnswer first = Browse(id, false, 0, 2, kPopcornHour);
        // Starts at 2 with no count, so it takes what the first window left: one track of three,
        // or 58 of 60.
        const BrowseAnswer rest = Browse(id, false, 2, 0, kPopcornHour);
        std::set<std::string> paged = tracks(first);
        for (const std::string& track : tracks(rest)) EXPECT_TRUE(paged.insert(track).second) << track;
        // The insertions above rule out repeats, and this equality rules out gaps and foreign
        // tracks.
        EXPECT_EQ(paged, c.tracks);

        // The container itself, asked for alone.
        const BrowseAnswer metadata = Browse(id, true, 0, 0, kPopcornHour);
        pugi::xml_document single;
        ASSERT_TRUE(single.load_string(metadata.result.c_str())) << metadata.body.substr(0, 400);
        const pugi::xml_node container = single.child("DIDL-Lite").child("container");
        EXPECT_EQ(std::string(container.attribute("id").value()), id);
        // The parent is the bare list id, 7 or 6, which leads a renderer back to the list it came
        // from.
        EXPECT_EQ(std::string(container.attribute("parentID").value()), c.list);
        EXPECT_EQ(std::string(container.child_value("dc:title")), c.value);
        // The class is the same for both lists: an artist's container is announced as a music
        // album too.
        EXPECT_EQ(std::string(container.child_value("upnp:class")), "object.container.album.musicAlbum");
    }
}

}  // namespace
}  // namespace tsm::test
