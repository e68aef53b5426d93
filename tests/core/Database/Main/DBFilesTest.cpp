// Adding files found on disk, looking them up by path, the merge of newly read
// metadata, and the small column queries and setters.
#include <sqlite3.h>

#include <thread>

#include "core/Database/Main/DBFilesTestSupport.h"
#include "platform/runtime/FileTime.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

// Every test runs AddFile and the lookups against a fresh library from the base fixture, which
// also supplies the temporary media folder and the recording queues. Only the media analysis is
// replaced, so sizes, names and links come from the real code working on real files on disk.
class DBFilesTest : public tsm::test::FilesDBTest {
protected:
    tsm::test::StubAnalysis analysis;
};

// Follows four new files through everything an add touches: the analysis call, the Files row,
// streams, metadata links, folder links, both queues and the totals. The upper-case extensions,
// the empty artist and the "Rock"/"rock" pair are there to show how values are normalised on the
// way.
TEST_F(DBFilesTest, AddingATreeInsertsRowsStreamsMetadataAndLinksAndQueuesEachNewFile) {
    const long long videos = AddDiskFolder("Videos", 2, media.Path() + "v/");
    const long long music = AddDiskFolder("Music", 4, media.Path() + "m/");
    const std::string film = MakeFile("v/Film.MKV", 4000), clip = MakeFile("v/sub/clip.mp4", 300);
    const std::string song = MakeFile("m/Track01.FLAC", 1000), photo = MakeFile("m/cover.jpg", 50);
    analysis.media[film] = {11, 7200000000LL, "matroska", {11, 10, 10, 14}, "", {"Actor A", "", "Actor B"}, {"Drama"}};
    analysis.media[song] = {10, 100000000LL, "flac", {10}, "Album", {"Queen"}, {"Rock", "rock"}};

    Capture capture;
    const long long filmID = Add(film, videos), clipID = Add(clip, videos);
    const long long songID = Add(song, music), photoID = Add(photo, music);
    ASSERT_GT(filmID, 0);
    ASSERT_GT(clipID, 0);
    ASSERT_GT(songID, 0);
    ASSERT_GT(photoID, 0);
    EXPECT_EQ(capture.Count(INFO, "Before adding file: "), 4);
    // Each entry is the kind, "tags" if metadata was asked for, and the path. With default
    // settings metadata is asked for in video, music and photos alike.
    EXPECT_EQ(analysis.Calls(),
              (std::vector<std::string>{"11 tags " + film, "11 tags " + clip, "10 tags " + song, "12 tags " + photo}));

    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 4);
    // Four streams for the film, one for the song as its entry lists, and one each for the clip
    // and the photo, which fall back to a stream of their own type.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FileStreams"), 4 + 1 + 1 + 1);
    EXPECT_EQ(Text("SELECT Title || '|' || SortTitle || '|' || FileName || '|' || FileSize || '|' || Type FROM Files "
                   "WHERE ID=" +
                   std::to_string(songID)),
              "Track01|Track01|Track01|1000|10");
    // Container, extension and album in the row and as links; then the lists, in
    // list order, empty values left out; a second spelling links the one value again.
    EXPECT_EQ(LinkedMetadata(filmID), "23:matroska 2:mkv 4:Actor A 4:Actor B 3:Drama");
    // MetadataToFiles may hold the same pair twice: "Rock" and "rock" resolve to one Metadata row,
    // and that row is linked once for each entry in the list. The extension is stored in lower
    // case although the file is named .FLAC.
    EXPECT_EQ(LinkedMetadata(songID), "23:flac 2:flac 6:Album 4:Queen 3:Rock 3:Rock");
    EXPECT_EQ(Text("SELECT Data FROM Metadata WHERE ID=(SELECT ExtensionID FROM Files WHERE ID=" +
                   std::to_string(songID) + ")"),
              "flac");
    // Values are kept apart by type: "flac" exists as a container (23) and again as an extension
    // (2), so the count has to name the type.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Metadata WHERE DataType=23 AND Data='flac'"), 1);
    // The film has an empty album in the table, and the clip and the photo get the empty default.
    // The film's empty artist does not add to this count, as the message names type 6.
    EXPECT_EQ(capture.Count(SEVERE, "Empty metadata for type: 6"), 3) << "files without an album";

    EXPECT_EQ(FilesOf(videos), std::to_string(filmID) + "," + std::to_string(clipID));
    EXPECT_EQ(FilesOf(music), std::to_string(songID) + "," + std::to_string(photoID));
    // Queued in the order of the Add calls, each as ID, path, type, subtype and duration. No entry
    // ends in "maintain", so a plain add hands that flag over as false.
    EXPECT_EQ(queues.files, (std::vector<std::string>{std::to_string(filmID) + " " + film + " 11 0 7200000000",
                                                      std::to_string(clipID) + " " + clip + " 11 0 0",
                                                      std::to_string(songID) + " " + song + " 10 0 100000000",
                                                      std::to_string(photoID) + " " + photo + " 12 0 0"}));
    EXPECT_EQ(queues.criteria.size(), 4u);
    EXPECT_EQ(queues.criteria[0], std::to_string(filmID) + " 0");
    // Photos count their size, not their duration.
    EXPECT_EQ(Totals(), "2 1 1 7300000000 5350");
}

// A path already in the library must give back its old ID, gain at most a folder link, and cause
// no second row and no further processing.
TEST_F(DBFilesTest, AKnownPathIsOnlyLinkedAndPathsCompareExactly) {
    const std::string film = MakeFile("Film.mkv");
    const long long first = AddDiskFolder("A", 2), second = AddDiskFolder("B", 2);
    const long long id = Add(film, first);
    ASSERT_GT(id, 0);
    // Drops the entry of the first add, so that the check for an empty queue below speaks only of
    // the repeated ones.
    queues.files.clear();

    // -1 is a value AddFile would not produce here, which makes an untouched out parameter
    // visible. Files that cannot be added behave differently: their outs are set to 0.
    int type = -1;
    long long duration = -1;
    EXPECT_EQ(db->AddFile(film, second, &queues, &queues, type, duration, CDBUpdateFolderSettings()), id);
    EXPECT_EQ(type, -1) << "outs are not written for a known file";
    EXPECT_EQ(duration, -1);
    // Folder 0 means no link, and repeating the link to the second folder adds none. After four
    // adds the file therefore has just two links, one to each folder.
    EXPECT_EQ(Add(film, 0), id);
    EXPECT_EQ(Add(film, second), id);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 1);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FileID=" + std::to_string(id)), 2);
    EXPECT_TRUE(queues.files.empty());

    // On Linux a name that differs in case is another file.
    const std::string other = MakeFile("film.MKV");
    const long long otherID = Add(other, first);
    EXPECT_GT(otherID, id);
    EXPECT_EQ(db->GetFileID(film), id);
    EXPECT_EQ(db->GetFileID(other), otherID);
    EXPECT_EQ(db->GetFileID(media.File("FILM.mkv")), 0);

    // The return value tells only whether the query worked; callers have to test the pointer to
    // learn whether there is a record.
    std::unique_ptr<CDBItemFile> loaded;
    EXPECT_TRUE(db->GetItemFile(media.File("FILM.mkv"), loaded));
    EXPECT_EQ(loaded, nullptr) << "no file with that path: true, and no record";
    ASSERT_TRUE(db->GetItemFile(other, loaded));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->ID, otherID);
    EXPECT_EQ(loaded->Extension, "mkv");
    EXPECT_EQ(loaded->Container, "stub");
    EXPECT_EQ(loaded->VideoStreams.size(), 1u);
}

// Each rejected path must return 0, set both outs to 0, log one warning and leave neither a row
// nor a queue entry.
TEST_F(DBFilesTest, FilesThatCannotBeResolvedAreNotAdded) {
    const std::string text = MakeFile("notes.txt"), bare = MakeFile("README"), broken = MakeFile("broken.mp3");
    analysis.media[broken].fail = true;
    const std::string fifo = media.File("pipe.mkv");
    // Opening a FIFO for reading blocks until a writer appears, so an add that opened it before
    // checking the file type would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* why;
    };
    const Case cases[] = {{text, "extension in no list"},
                          {bare, "no extension"},
                          {broken, "analysis fails"},
                          {fifo, "not a regular file"},
                          {media.File("gone.mkv"), "missing"}};
    for (const Case& c : cases) {
        // A new capture for each case keeps the expected count at one; a shared one would still be
        // counting messages of the cases before.
        Capture capture;
        int type = -1;
        long long duration = -1;
        EXPECT_EQ(db->AddFile(c.path, 0, &queues, &queues, type, duration, CDBUpdateFolderSettings()), 0) << c.why;
        EXPECT_EQ(type, 0) << c.why;
        EXPECT_EQ(duration, 0) << c.why;
        EXPECT_EQ(capture.Count(WARNING, "File already in database or other error: " + c.path), 1) << c.why;
    }
    Capture capture;
    Add(text);
    EXPECT_EQ(capture.Count(INFO, "Extension not included in processing: .txt"), 1);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 0);
    EXPECT_TRUE(queues.files.empty());
    // Of the five paths only broken.mp3 reaches the analysis. The others are turned away earlier,
    // on extension or file type, so even the second try with notes.txt leaves no call.
    EXPECT_EQ(analysis.Calls(), std::vector<std::string>{"10 tags " + broken}) << "the FIFO is never opened";
}

// The walk's switches decide what the analysis reads: "Load metadata from media
// files" (Setting6) for pictures, "Do not load embedded metadata" (256 in Setting9)
// for video and music; and they travel on with the file to its processing.
TEST_F(DBFilesTest, TheWalksSwitchesDecideWhatTheAnalysisReadsAndGoWithTheQueuedFile) {
    const std::string film = MakeFile("Film.mkv"), song = MakeFile("Song.mp3"), photo = MakeFile("Photo.jpg");
    struct Case {
        bool setting6;
        int setting9;
        const char* film;
        const char* song;
        const char* photo;
    };
    // 38 is 32 + 4 + 2 and leaves bit 256 clear, so film and song are read with tags; 38 | 256 and
    // 1 | 256 set it and both lose them. The photo follows Setting6 alone: the second row takes
    // only its tags away, the third only those of the other two.
    const Case cases[] = {{true, 38, "11 tags ", "10 tags ", "12 tags "},
                          {false, 38, "11 tags ", "10 tags ", "12 "},
                          {true, 38 | 256, "11 ", "10 ", "12 tags "},
                          {false, 1 | 256, "11 ", "10 ", "12 "}};
    for (const Case& c : cases) {
        // Without this the paths would be known from the second case on, and AddFile would return
        // their IDs without calling the analysis or queueing anything.
        Run("DELETE FROM Files");  // each case adds the three files anew
        queues.fileSettings.clear();
        const size_t before = analysis.Calls().size();
        CDBUpdateFolderSettings settings;
        settings.Setting6 = c.setting6;
        settings.Setting9 = c.setting9;
        for (const std::string& path : {film, song, photo}) {
            int type = -1;
            long long duration = -1;
            EXPECT_GT(db->AddFile(path, 0, &queues, &queues, type, duration, settings), 0) << path;
        }
        const std::vector<std::string> calls = analysis.Calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end()),
                  (std::vector<std::string>{c.film + film, c.song + song, c.photo + photo}))
            << c.setting6 << " " << c.setting9;
        ASSERT_EQ(queues.fileSettings.size(), 3u);
        for (const CDBUpdateFolderSettings& queued : queues.fileSettings) {
            EXPECT_EQ(queued.Setting6, c.setting6);
            EXPECT_EQ(queued.Setting9, c.setting9);
        }
    }
}

// Uses the overload that takes a filled record instead of reading a file, so /srv/a.mkv need not
// exist. Fields are given distinct values where possible, so that two columns swapped in the
// insert would show.
TEST_F(DBFilesTest, InsertingARecordStoresEveryColumnAndACollidingPathIsNotRetried) {
    CDBItemFile file;
    file.Type = 11;
    file.Subtype = 3;
    file.Path = "/srv/a.mkv";
    file.Title = "Title";
    file.SortTitle = "Sort";
    file.FileName = "a";
    file.ThumbnailID = 9;
    file.Extension = "mkv";
    file.FileSize = 5000000000LL;
    file.Duration = 3600000000LL;
    file.Bitrate = 800;
    // An OLE date counts days from 30 December 1899, with the time as the fraction: 42000.5 is
    // noon on 27 December 2014. The column holds that same number.
    file.DateCreated = tsm::OleDateTime(42000.5);
    file.Description = "D";
    file.Rating = 7;
    file.Parental = 3;
    file.Year = 2015;
    file.Month = 2;
    file.TrackOrder = 4;
    file.Advanced = 1;
    // DateAdded is set by the library from its own clock, so it can only be checked to lie between
    // two readings taken around the call.
    const long long before = tsm::FileTimeNow();
    const long long id = db->AddFile(&file, 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(file.ID, id);
    // The insert writes the new IDs back into the record. Only the extension was given, so it gets
    // a metadata row, while the empty container stays at 0.
    EXPECT_GT(file.ExtensionID, 0);
    EXPECT_EQ(file.ContainerID, 0);
    const long long added = Number("SELECT DateAdded FROM Files WHERE ID=" + std::to_string(id));
    EXPECT_GE(added, before);
    EXPECT_LE(added, tsm::FileTimeNow());
    // Joining with || yields NULL as soon as one operand is NULL, so this comparison also proves
    // that none of these columns was left unset.
    EXPECT_EQ(Text("SELECT Type||' '||Subtype||' '||Path||' '||Title||' '||SortTitle||' '||FileName||' '||ThumbnailID||"
                   "' '||ContainerID||' '||AlbumID||' '||FileSize||' '||Duration||' '||Bitrate||' '||DateCreated||' '||"
                   "Description||' '||Rating||' '||Parental||' '||Year||' '||Month||' '||TrackOrder||' '||Advanced "
                   "FROM Files"),
              "11 3 /srv/a.mkv Title Sort a 9 0 0 5000000000 3600000000 800 42000.5 D 7 3 2015 2 4 1");

    CDBItemFile again;
    again.Type = 10;
    again.Path = "/srv/a.mkv";
    again.Album = "New Album";
    Capture capture;
    EXPECT_EQ(db->AddFile(&again, 0), 0);
    EXPECT_EQ(again.ID, 0);
    // 19 is SQLITE_CONSTRAINT, raised by the path the first record already holds.
    EXPECT_EQ(capture.Count(SEVERE, "Error adding file (19): /srv/a.mkv"), 1);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Metadata WHERE Data='New Album'"), 1)
        << "the values are made before the insert fails";
    // The single link is that of the first file to its extension; "New Album" stays behind as a
    // value that no file refers to.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM MetadataToFiles"), 1);
}

// Checks the cost of path lookups by SQLite's own counters rather than by time. The table must be
// large enough for a full walk to stand out, hence the 2000 rows.
TEST_F(DBFilesTest, PathLookupsUseTheIndexes) {
    // One transaction around the inserts saves a commit for each row.
    db->BeginTransaction();
    for (int i = 0; i < 2000; ++i) AddFile("/srv/music/" + std::to_string(i) + ".mp3", 10);
    db->EndTransaction();
    // IDs start at 1 in a new library while the names start at 0, so 1234.mp3 has ID 1235.
    EXPECT_EQ(db->GetFileID("/srv/music/1234.mp3"), 1235);
    std::unique_ptr<CDBItemFile> file;
    ASSERT_TRUE(db->GetItemFile("/srv/music/77.mp3", file));
    ASSERT_NE(file, nullptr);
    // Called for its statement, not its effect: it must have been prepared and run before the loop
    // below can find it on the connection.
    db->DeleteExternalFile(5, "/srv/music/5.srt");

    // The connection's own prepared statements: none stepped through a whole table.
    int checked = 0;
    for (sqlite3_stmt* statement = sqlite3_next_stmt(Connection(), nullptr); statement;
         statement = sqlite3_next_stmt(Connection(), statement)) {
        const std::string sql = sqlite3_sql(statement);
        // Only statements that filter on the path are of interest. Looking for "Path" after the
        // WHERE leaves out an INSERT or SELECT that merely lists the column.
        const size_t where = sql.find(" WHERE ");
        if (where == std::string::npos || sql.find("Path", where) == std::string::npos) continue;
        ++checked;
        // The last argument 0 reads the counter without resetting it. The VM step limit of 200
        // below is far less than a visit to each of 2000 rows would take.
        EXPECT_EQ(sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0), 0) << sql;
        EXPECT_LT(sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0), 200) << sql;
        // Column 3 of the plan is its readable detail, where a walk through a whole table or index
        // is called SCAN and a lookup SEARCH.
        tsm::db::Statement plan(Connection(), ("EXPLAIN QUERY PLAN " + sql).c_str());
        std::string steps;
        while (plan.StepRow()) steps += plan.Text(3) + "; ";
        EXPECT_EQ(steps.find("SCAN"), std::string::npos) << sql << ": " << steps;
    }
    // Keeps the loop from passing without having looked at anything: the lookups by GetFileID and
    // GetItemFile and the delete each have to be found.
    EXPECT_EQ(checked, 3);
}

// UpdateFileMetadata takes over only what is new. The first call must change nothing, the second
// replaces single values and adds list values, and the third names a file that does not exist.
TEST_F(DBFilesTest, NewMetadataIsMergedIntoTheStoredFile) {
    const std::string path = MakeFile("Film.mkv");
    analysis.media[path] = {11, 100, "matroska", {}, "Album", {"Queen"}, {"Rock"}};
    const long long id = Add(path);
    Run("UPDATE Files SET Rating=3, Year=2000, Parental=2, Description='old', Title='Film', SortTitle='film'");
    const std::string totals = Totals();

    CDBItemFile same;  // nothing new: case-only differences and empty or zero values
    same.Album = "ALBUM";
    same.Title = "FILM";
    // A sort title travels with its title: as "FILM" equals the stored "Film" but for case, "x" is
    // ignored and "film" stays.
    same.SortTitle = "x";
    for (const char* artist : {"queen", ""}) {
        same.Artists.push_back(std::make_unique<CDBMetadata>());
        same.Artists.back()->Data = artist;
    }
    // Rating, year, parental level, description and duration are zero or empty in this record,
    // which counts as not known and must not erase what is stored.
    db->UpdateFileMetadata(id, &same);
    EXPECT_EQ(LinkedMetadata(id), "23:matroska 2:mkv 6:Album 4:Queen 3:Rock");
    EXPECT_EQ(Text("SELECT Title||' '||SortTitle||' '||Rating||' '||Year||' '||Parental||' '||Description||' '||"
                   "Duration FROM Files"),
              "Film film 3 2000 2 old 100");
    EXPECT_EQ(Totals(), totals);

    CDBItemFile changed;
    changed.Album = "Other";
    changed.Title = "New";
    changed.SortTitle = "New sort";
    changed.Description = "new";
    changed.Year = 2001;
    // Equal to the stored rating, so this column reads 3 before and after.
    changed.Rating = 3;
    changed.Parental = 5;
    changed.Duration = 300;
    changed.DateCreated = tsm::OleDateTime(43000.25);
    // "rock" matches the linked "Rock" without regard to case and adds nothing, so only "Pop" is a
    // new link.
    for (const char* genre : {"Pop", "rock"}) {
        changed.Genres.push_back(std::make_unique<CDBMetadata>());
        changed.Genres.back()->Data = genre;
    }
    db->UpdateFileMetadata(id, &changed);
    // New values are linked beside the old ones; the album column keeps the first.
    EXPECT_EQ(LinkedMetadata(id), "23:matroska 2:mkv 6:Album 4:Queen 3:Rock 6:Other 3:Pop");
    EXPECT_EQ(Text("SELECT Data FROM Metadata WHERE ID=(SELECT AlbumID FROM Files)"), "Album");
    EXPECT_EQ(Text("SELECT Title||'|'||SortTitle||'|'||Rating||'|'||Year||'|'||Parental||'|'||Description||'|'||"
                   "Duration||'|'||DateCreated FROM Files"),
              "New|New sort|3|2001|5|new|300|43000.25");
    // The total moves by the difference, 100 - 100 + 300; adding the new duration on top would
    // give 400.
    EXPECT_EQ(Text("SELECT TotalDuration FROM Totals"), "300");

    Capture capture;
    db->UpdateFileMetadata(id + 1, &changed);
    EXPECT_EQ(capture.Count(SEVERE, "Unable to retrieve file: " + std::to_string(id + 1)), 1);
}

// Covers what each small query does for an ID without a row: the ones that return a value give 0,
// and those with out parameters leave them alone.
TEST_F(DBFilesTest, ColumnQueriesAndSetters) {
    const long long id = AddFile("/srv/v.mkv", 11, 5000, 10);
    Run("UPDATE Files SET Subtype=12, ThumbnailID=77, Title='V', Parental=4 WHERE ID=" + std::to_string(id));
    const long long other = AddFile("/srv/w.mkv", 12);
    EXPECT_EQ(db->GetFileType(id), 11);
    EXPECT_EQ(db->GetFileType(999), 0);
    EXPECT_EQ(db->GetFileThumbnailID(id), 77);
    EXPECT_EQ(db->GetFileParental(id), 4);

    int type = -1, subtype = -1;
    long long duration = -1;
    db->GetFileTypeAndDuration(999, type, subtype, duration);
    // All three still hold -1, hence the sum of -3.
    EXPECT_EQ(type + subtype + duration, -3) << "untouched without a row";
    db->GetFileTypeAndDuration(id, type, subtype, duration);
    EXPECT_EQ(std::to_string(type) + " " + std::to_string(subtype) + " " + std::to_string(duration), "11 12 5000");
    std::string path = "p", title = "t";
    db->GetFilePathAndTitle(999, path, title);
    EXPECT_EQ(path + title, "pt");
    db->GetFilePathAndTitle(id, path, title);
    EXPECT_EQ(path + " " + title, "/srv/v.mkv V");
    std::vector<long long> ids{5};
    // IDs are appended to what the caller passes in, and the result is the size of the whole
    // vector: the 5 already there plus two files.
    EXPECT_EQ(db->GetAllFileIDs(ids), 3);
    EXPECT_EQ(ids, (std::vector<long long>{5, id, other}));

    db->SetFileRating(id, 9);
    EXPECT_TRUE(db->SetFilePath(id, "/srv/moved.mkv"));
    EXPECT_EQ(Text("SELECT Rating || ' ' || Path FROM Files WHERE ID=" + std::to_string(id)), "9 /srv/moved.mkv");
    // A path another row holds is refused, and said so; so is a row that is gone.
    EXPECT_FALSE(db->SetFilePath(id, Text("SELECT Path FROM Files WHERE ID=" + std::to_string(other))));
    EXPECT_FALSE(db->SetFilePath(999999, "/srv/nowhere.mkv"));
    // Neither refused call disturbed the row: the first move still stands.
    EXPECT_EQ(db->GetFileID("/srv/moved.mkv"), id);
}

// A file in four folders leaves them by different rules: a change of its parental level, removal
// by criteria type, or removal from one named folder.
TEST_F(DBFilesTest, FilesLeaveDynamicAndParentalFoldersByCriteriaType) {
    const long long id = AddFile("/srv/v.mkv", 11);
    const long long disk = AddDiskFolder("Disk", 2), levelled = AddDiskFolder("Levelled", 2);
    db->SetFolderParental(levelled, 3);
    const long long playlist = db->InsertFolder(30, 2, 0, 0, true, "Rated playlist", "", 0, 0, 0, "");
    db->SetFolderParental(playlist, 3);
    Link(id, playlist);
    std::list<long long> dynamic;
    db->GetDefaultFolderIDs(dynamic, 3);  // "All Video Files"
    ASSERT_EQ(dynamic.size(), 1u);
    const long long allVideos = dynamic.front();
    for (long long folder : {disk, levelled, allVideos}) Link(id, folder);

    std::vector<long long> found;
    // Type 0 stands for criteria of every type. The disk folders and the playlist are not
    // reported, though the file is linked to them too.
    EXPECT_EQ(db->GetFileDynamicFolders(id, found, 0), 1);
    EXPECT_EQ(found, std::vector<long long>{allVideos});
    found.clear();
    // The type is read from the folder's own criteria row, so the filtered query is asked for one
    // that is known to match.
    const long long criteriaType = Number("SELECT Type FROM Criteria WHERE FolderID=" + std::to_string(allVideos));
    EXPECT_EQ(db->GetFileDynamicFolders(id, found, static_cast<int>(criteriaType)), 1);

    Capture capture;
    // There is no statement for type 5, so the call logs the error and removes nothing: the four
    // links to playlist, disk, levelled and allVideos remain.
    db->RemoveFileFromCriteriaFolders(id, 5);
    EXPECT_EQ(capture.Count(SEVERE, "SQLite statement pointer is empty!"), 1);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders"), 4);
    // Level 2 takes the file out of the disk folder set to level 3, while the playlist with that
    // same level keeps it.
    db->SetFileParental(id, 2);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(levelled)), 0);
    EXPECT_EQ(FilesOf(playlist), std::to_string(id)) << "a rated playlist keeps its files";
    db->RemoveFileFromFolder(id, playlist);
    EXPECT_EQ(db->GetFileParental(id), 2);
    // Clears the dynamic folders whatever their type; the plain disk folder must be left for the
    // explicit removal below.
    db->RemoveFileFromCriteriaFolders(id, 0);
    EXPECT_EQ(FilesOf(disk), std::to_string(id));
    EXPECT_EQ(FilesOf(allVideos), "");
    db->RemoveFileFromFolder(id, disk);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders"), 0);
}

TEST_F(DBFilesTest, FilesMadeByFFmpegAreReadByTheAnalysisClasses) {
    // Undoes what the fixture's member installed. Its destructor passes nullptr once more, which
    // changes nothing.
    CDB::SetFileAnalysis(nullptr);
    const std::string video = tsm::test::MediaFixture(
        "library.mkv", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=frequency=440",
                        "-t", "1", "-metadata", "title=Clip", "-c:v", "mpeg4", "-c:a", "mp2"});
    const std::string audio = tsm::test::MediaFixture(
        "library.mp3",
        {"-f", "lavfi", "-i", "sine=frequency=440", "-t", "1", "-metadata", "artist=Queen", "-metadata", "album=Live"});
    const std::string picture =
        tsm::test::MediaFixture("library.png", {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1"});
    // An empty path means a fixture could not be made; stopping here avoids misleading failures
    // from adding an empty path.
    ASSERT_FALSE(video.empty() || audio.empty() || picture.empty());
    // The Matroska file carries a picture and a sound stream. The PNG's only stream is expected
    // among the video or audio streams, as photos have no list in this sum.
    const struct {
        std::string path;
        int type;
        int streams;
    } cases[] = {{video, 11, 2}, {audio, 10, 1}, {picture, 12, 1}};
    for (const auto& [path, type, streams] : cases) {
        const long long id = Add(path);
        ASSERT_GT(id, 0) << path;
        std::unique_ptr<CDBItemFile> file;
        ASSERT_TRUE(db->GetItemFile(path, file));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Type, type) << path;
        EXPECT_EQ(static_cast<int>(file->VideoStreams.size() + file->AudioStreams.size()), streams) << path;
    }
    std::unique_ptr<CDBItemFile> song;
    // Loaded again because the records in the loop are gone after each pass. The tags written by
    // ffmpeg have to arrive as the album text and as one entry in the artist list.
    db->GetItemFile(audio, song);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->Album, "Live");
    ASSERT_EQ(song->Artists.size(), 1u);
    EXPECT_EQ(song->Artists.front()->Data, "Queen");
}

}  // namespace
