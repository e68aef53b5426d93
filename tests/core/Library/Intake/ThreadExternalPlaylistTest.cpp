/*
 * Checks how playlist files become library links, in two layers. The parser tests feed text
 * straight to CPlaylistParser and compare the joined paths, touching neither disk nor database.
 * The import tests write real playlists and media files, give each playlist a folder row, run
 * CThreadExternalPlaylist on it and then read links, file records and recorded changes back from
 * the databases. A watcher runs beside them so that a test can also see which change signals an
 * import raised. Several import tests run one import after another on the same folder, so each
 * step starts from the links the previous one left.
 */
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Library/Intake/PlaylistParser.h"
#include "core/Library/Intake/ThreadExternalPlaylist.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Library/LibraryTestSupport.h"
#include "platform/os/DataFolder.h"
#include "platform/runtime/StringUtil.h"

using namespace tsm::test;

namespace {

// The separator goes in only once text holds something, so an empty entry at the end shows as a
// trailing "|", while one at the start leaves no trace. No entries and one empty entry both give
// "".
std::string Joined(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) text += (text.empty() ? "" : "|") + entry;
    return text;
}

TEST(PlaylistParser, FormatsAndPathsAsLinuxReadsThem) {
    struct Case {
        const char* name;
        std::string text;
        const char* playlist;
        const char* entries;
    };
    // Relative entries resolve against the playlist's own directory: for /home/u/Lists/p.m3u,
    // "../up/./e.mp3" drops Lists and the dot and gives /home/u/up/e.mp3. The last case expects
    // nothing at all, although a media element comes before the point where the XML breaks off.
    const Case cases[] = {
        {"m3u: comments, a URL, absolute, relative, .., a Windows path skipped",
         "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:123,Artist - Title\n\n  http://radio.example/stream  \n/srv/a.mp3\n"
         "C:\\Music\\b.mp3\n\\\\server\\share\\c.mp3\nsub\\d.mp3\n../up/./e.mp3\n",
         "/home/u/Lists/p.m3u", "/srv/a.mp3|/home/u/Lists/sub/d.mp3|/home/u/up/e.mp3"},
        {"m3u: .. never climbs above the root", "../../../../etc/x.mp3\n", "/a/p.m3u", "/etc/x.mp3"},
        {"pls: gaps and an untrusted count, keys in any case",
         "[playlist]\nNumberOfEntries=2147483647\nFile1=a.mp3\nfile3=relative/c.mp3\nFILE4=http://x/y\n"
         "Title1=ignored\n[other]\nFile2=/not/this.mp3\n",
         "/m/p.pls", "/m/a.mp3|/m/relative/c.mp3"},
        {"wpl: media in smil/body/seq, a URL skipped",
         "<?xml version=\"1.0\"?><smil><head/><body><seq><media src=\"..\\x &amp; y.mp3\"/>"
         "<media src=\"http://h/s.mp3\"/><MEDIA src=\"/abs/z.mp3\"/><other src=\"/no.mp3\"/></seq></body></smil>",
         "/m/lists/p.wpl", "/m/x & y.mp3|/abs/z.mp3"},
        {"wpl: not well-formed", "<smil><body><seq><media src=\"a.mp3\">", "/m/p.wpl", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = test.playlist;
        // The extension of the made-up playlist path picks the parser; whatever is neither .m3u
        // nor .pls goes to the WPL one. No file exists at that path, it only serves as the base
        // for relative entries.
        const std::string extension = path.substr(path.rfind('.'));
        std::vector<std::string> entries;
        std::string text = test.text;
        if (extension == ".m3u") {
            // Carriage returns are taken out here for M3U only; the other two parsers get their
            // text untouched.
            tsm::str::Remove(text, '\r');
            entries = CPlaylistParser::ParseM3U(text, path);
        } else if (extension == ".pls") {
            entries = CPlaylistParser::ParsePLS(text, path);
        } else {
            entries = CPlaylistParser::ParseWPL(text, path);
        }
        EXPECT_EQ(Joined(entries), test.entries);
    }
}

TEST(PlaylistParser, LibraryExportLocations) {
    const std::string text =
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Major Version</key><integer>1</integer>"
        "<key>Tracks</key><dict>"
        "<key>1</key><dict><key>Name</key><string>A</string><key>Location</key>"
        "<string>file://localhost/srv/My%20Music/a%C3%A9.mp3</string></dict>"
        "<key>2</key><dict><key>Location</key><string>file:///srv/b+c%zz.mp3</string></dict>"
        "<key>3</key><dict><key>Location</key><string>file://localhost/</string></dict>"
        "<key>4</key><dict><key>Name</key><string>no location</string></dict>"
        "</dict><key>Playlists</key><array/></dict></plist>";
    // One result per track, in order. %20 and %C3%A9 are decoded, while "+" and the malformed %zz
    // stay as written. The third location has no path and comes back unchanged, and the track
    // without a location gives an empty entry, hence the trailing "|".
    EXPECT_EQ(Joined(CPlaylistParser::ParseXML(text, 65001)),
              "/srv/My Music/a\xC3\xA9.mp3|/srv/b+c%zz.mp3|file://localhost/|");
}

class PlaylistImportTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        files = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
        // The callback takes the same lock as Raised(), since signals can arrive while a test
        // reads the list.
        watcher = std::make_unique<CThreadWatchMutex>(
            true,
            [this](uint32_t index) {
                std::lock_guard<std::mutex> guard(lock);
                raised.push_back(static_cast<int>(index));
                return 0;
            },
            nullptr, nullptr, nullptr);
        ASSERT_EQ(watcher->Start(), 0);
        lists = MakeDir("lists");
    }
    void TearDown() override {
        CThreadWatchMutex::TriggerMutex(0);
        // The watcher's callback uses lock and raised, which are declared after it and so would be
        // destroyed before it. Resetting it here ends it while both still exist.
        watcher.reset();
        files.reset();
        Reconnect();
        LibraryTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = lists + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Makes the playlist's folder row as an import expects to find it: the title is the file name
    // cut from the path, and ExtraData holds the code page, 65001 for UTF-8.
    long long PlaylistFolder(const std::string& path) {
        const long long id = db->InsertFolder(33, 2, 0, 200, true, path.substr(path.rfind('/') + 1), "", 1, 0, 0, path);
        db->SetFolderExtraData(id, 65001);
        return id;
    }
    void Import(const std::string& path, long long folderID, bool update,
                const CDBUpdateFolderSettings& settings = CDBUpdateFolderSettings(), int codePage = 65001) {
        // The import runs by a direct call on the test's thread, so its links can be checked as
        // soon as this returns.
        CThreadExternalPlaylist import(path, folderID, true, files.get(), nullptr, &queues, watcher.get(), update,
                                       settings, codePage);
        import.Import();
    }
    // Paths of the folder's files in link order, relative to the media folder.
    std::string Linked(long long folderID) const {
        // ROWID order is the order in which the links were inserted. The rows are split at commas,
        // so test file names must not contain one, and each path loses the media folder's prefix.
        // A folder without links must split into no pieces, because substr past the end of an
        // empty piece would throw.
        std::string text;
        for (const std::string& row :
             tsm::str::Split(Rows("SELECT Path FROM FilesToFolders JOIN Files ON ID=FileID WHERE FolderID=" +
                                  std::to_string(folderID) + " ORDER BY FilesToFolders.ROWID"),
                             ','))
            text += (text.empty() ? "" : " ") + row.substr(media.File("").size());
        return text;
    }
    std::vector<int> Raised() {
        // The condition is never true, so this waits the full 100 ms and gives a late signal time
        // to arrive before a test concludes that there was none. The list is never cleared, so it
        // covers the whole test so far.
        WaitUntil([] { return false; }, 100);
        std::lock_guard<std::mutex> guard(lock);
        return raised;
    }

    StubAnalysis analysis;
    std::unique_ptr<CThreadProcessFiles> files;
    std::unique_ptr<CThreadWatchMutex> watcher;
    std::string lists;
    std::mutex lock;
    std::vector<int> raised;
};

TEST_F(PlaylistImportTest, AFirstImportLinksInOrderOnceAndRefusesWhatIsNoMediaFile) {
    MakeFile("music/b.mp3");
    MakeFile("music/a.mp3");
    MakeFile("music/c.flac");
    // A FIFO with a media extension: the name alone must not get an entry accepted.
    ASSERT_EQ(::mkfifo(media.File("music/x.mp3").c_str(), 0600), 0);
    const std::string playlist =
        Write("p.m3u",
              "#EXTM3U\n../music/b.mp3\n../music/a.mp3\n../music/b.mp3\n/dev/zero\n../music/x.mp3\n"
              "../../../../../../etc/passwd\n../music/c\x01.mp3\n../music/missing.mp3\n../music/c.flac\n");
    const long long folder = PlaylistFolder(playlist);
    tsm::log::Capture capture;
    Import(playlist, folder, false);
    EXPECT_EQ(Linked(folder), "music/b.mp3 music/a.mp3 music/c.flac");
    // The five are /dev/zero, the FIFO, etc/passwd, the name with a control character and the
    // missing file. The second b.mp3 is neither refused nor linked again.
    EXPECT_EQ(capture.Count(tsm::log::WARNING, "Entry refused"), 5);
    EXPECT_EQ(capture.Count(tsm::log::INFO, "File added:"), 3);
    EXPECT_EQ(Text("SELECT UpdateLast > 0 FROM Folders WHERE ID=" + std::to_string(folder)), "1");
    // A first import records no change and raises nothing.
    EXPECT_EQ(Rows("SELECT FolderID FROM UpdateIDs", helper->GetConnection()), "");
    EXPECT_TRUE(Raised().empty());
}

TEST_F(PlaylistImportTest, ALegacyCodePageFileIsReadAgainAndRemembered) {
    MakeFile("music/caf\xC3\xA9.mp3");
    // A lone E9 byte followed by "." is not valid UTF-8, so reading the file as 65001 cannot give
    // the name on disk, which is stored as C3 A9.
    const std::string playlist = Write("legacy.m3u", "../music/caf\xE9.mp3\n");  // CP1252
    const long long folder = PlaylistFolder(playlist);
    Import(playlist, folder, false);
    EXPECT_EQ(Linked(folder), "music/caf\xC3\xA9.mp3");
    EXPECT_EQ(Text("SELECT ExtraData FROM Folders WHERE ID=" + std::to_string(folder)), "0");

    // An empty playlist stays in its code page and links nothing.
    const std::string empty = Write("empty.pls", "");
    const long long second = PlaylistFolder(empty);
    Import(empty, second, false);
    EXPECT_EQ(Text("SELECT ExtraData FROM Folders WHERE ID=" + std::to_string(second)), "65001");
    EXPECT_EQ(Linked(second), "");
}

TEST_F(PlaylistImportTest, UpdatesFollowTheirSwitches) {
    MakeFile("m/a.mp3");
    MakeFile("m/b.mp3");
    MakeFile("m/c.mp3");
    const std::string playlist = Write("p.m3u", "../m/a.mp3\n../m/b.mp3\n");
    const long long folder = PlaylistFolder(playlist);
    Import(playlist, folder, false);
    ASSERT_EQ(Linked(folder), "m/a.mp3 m/b.mp3");
    // The ID is fetched now because a later step deletes the record, after which the path no
    // longer leads to it.
    const long long b = db->GetFileID(media.File("m/b.mp3"));

    // Switch 1 off: a new entry not in the library is ignored; switch 2 off: b stays.
    Write("p.m3u", "../m/c.mp3\n../m/a.mp3\n");
    CDBUpdateFolderSettings settings;
    settings.Setting1 = false;
    settings.Setting2 = false;
    Import(playlist, folder, true, settings);
    EXPECT_EQ(Linked(folder), "m/a.mp3 m/b.mp3");
    EXPECT_TRUE(Raised().empty());

    // Switch 1 and 2 on: c added, b unlinked and, held by nothing else, deleted.
    queues.files.clear();
    queues.criteria.clear();
    Import(playlist, folder, true, CDBUpdateFolderSettings());
    // The playlist lists c first, but a keeps its existing link and c's is added after it, so link
    // order differs from playlist order here.
    EXPECT_EQ(Linked(folder), "m/a.mp3 m/c.mp3");
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(b)), 0);
    EXPECT_EQ(Rows("SELECT FolderID FROM UpdateIDs", helper->GetConnection()), std::to_string(folder));
    // Just one signal in the whole test so far, which also confirms that the update with both
    // switches off raised none.
    EXPECT_EQ(Raised(), std::vector<int>{8});

    // A file another folder holds keeps its record; switch 3 queues the listed ones again.
    const long long disk = AddLibraryFolder(media.File("m"));
    const long long a = db->GetFileID(media.File("m/a.mp3"));
    // The second link is what saves a: it leaves the playlist just as b did, but its record stays
    // because the disk folder still holds it.
    db->AddFileToFolder(a, disk);
    Write("p.m3u", "../m/c.mp3\n");
    settings = CDBUpdateFolderSettings();
    settings.Setting3 = true;
    queues.files.clear();
    queues.criteria.clear();
    Import(playlist, folder, true, settings);
    EXPECT_EQ(Linked(folder), "m/c.mp3");
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(a)), 1);
    // Only c is still listed, so only c is queued; the lists were cleared above to keep earlier
    // imports out of this count.
    EXPECT_EQ(queues.criteria.size(), 1u);

    // An unreadable playlist removes nothing.
    std::filesystem::remove(playlist);
    Import(playlist, folder, true, CDBUpdateFolderSettings());
    EXPECT_EQ(Linked(folder), "m/c.mp3");
}

TEST_F(PlaylistImportTest, EmptiedValueFoldersAndTheirEmptyParentsGo) {
    const long long dynamic = db->InsertFolder(31, 1, 0, 19, true, "Genres", "", 7, 0, 0, "");
    const long long rock = db->InsertFolder(31, dynamic, 0, 0, true, "Rock", "", 8, 0, 0, "");
    // Rock holds only the empty 2001 folder, so it becomes empty itself only once 2001 is gone.
    // Jazz has a file and stays, and so does Genres above it.
    const long long year = db->InsertFolder(31, rock, 0, 0, true, "2001", "", 8, 0, 0, "");
    const long long kept = db->InsertFolder(31, dynamic, 0, 0, true, "Jazz", "", 8, 0, 0, "");
    db->AddFileToFolder(Add(MakeFile("m/j.mp3")), kept);
    CThreadExternalPlaylist::RemoveEmptyValueFolders(true, nullptr);
    EXPECT_EQ(Rows("SELECT Title FROM Folders WHERE ID IN (" + std::to_string(rock) + "," + std::to_string(year) + "," +
                   std::to_string(kept) + "," + std::to_string(dynamic) + ") ORDER BY Title"),
              "Genres,Jazz");
}

TEST_F(PlaylistImportTest, ConfinementKeepsEntriesInsideTheLibrary) {
    MakeFile("outside/o.mp3");
    MakeFile("lists/in.mp3");
    std::ofstream(tsm::os::GetDataFolder() + "TesmarinMedia.conf") << "PlaylistEntriesConfined=1\n";
    // Both files exist and are valid media, so only the confinement setting can keep the outside
    // one from being linked.
    const std::string playlist = Write("p.m3u", "../outside/o.mp3\nin.mp3\n");
    const long long folder = PlaylistFolder(playlist);
    Import(playlist, folder, false);
    EXPECT_EQ(Linked(folder), "lists/in.mp3");
}

TEST_F(PlaylistImportTest, AHugePlaylistIsReadOnlyUpToItsCap) {
    MakeFile("m/a.mp3");
    const std::string playlist = lists + "/big.m3u";
    {
        // The block closes the stream, so everything is on disk before the import reads it. The
        // real entry comes first, followed by 100 MiB of "#" without a line break, which is one
        // huge comment line; reading just the start is enough to find the entry.
        std::ofstream out(playlist, std::ios::binary);
        out << "../m/a.mp3\n";
        const std::string filler(1024 * 1024, '#');
        for (int i = 0; i < 100; ++i) out << filler;
    }
    const long long folder = PlaylistFolder(playlist);
    Import(playlist, folder, false);
    EXPECT_EQ(Linked(folder), "m/a.mp3");
}

}  // namespace
