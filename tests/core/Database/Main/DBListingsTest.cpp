/*
 * Checks what the listing calls of the database return: the files and child folders of a folder,
 * limited playlists, files by media kind, all dynamic folders and the folders due for an update.
 * The tests add media through the browse fixture, change sorting or parental columns directly in
 * the Folders table, and compare the titles in the order they were listed. Several calls append to
 * a list the caller passes in, so the tests use a fresh list, or a filled one on purpose.
 */
#include <map>
#include <string>
#include <vector>

#include "core/Database/Main/DBBrowseTestSupport.h"
#include "core/Database/Main/DBFuncs.h"

using namespace tsm::test;
using tsm::log::Capture;
using Titles_t = std::vector<std::string>;

namespace {

class DBListingsTest : public BrowseDBTest {
protected:
    // Lists by folder ID, so a sort order just written to the row takes effect. In a fresh list
    // the returned number has to equal the length. Leaving start and count at 0 asks for all
    // files.
    Titles_t Files(long long folderID, unsigned start = 0, unsigned count = 0, const CDBDevice* device = nullptr) {
        CDBItemFileList files;
        const int listed = db->GetItemsFiles(folderID, files, start, count, device, false);
        EXPECT_EQ(listed, static_cast<int>(files.size()));
        return Titles(files);
    }
    // Writes the sort columns straight into the row, so the listing is tested without going
    // through UpdateFolder.
    void Sort(long long folderID, int sortAttribute, bool ascending) {
        Run("UPDATE Folders SET SortAttribute=" + std::to_string(sortAttribute) +
            ", SortAscending=" + std::to_string(ascending ? 1 : 0) + " WHERE ID=" + std::to_string(folderID));
    }
};

TEST_F(DBListingsTest, FilesFollowTheSortOrderOfTheirFolder) {
    const long long folder = AddDiskFolder("Mixed", db->GetFolderIDBySubtype(1));
    AddMedia(MediaFile(kVideo, "Episode 10", 0, 3, 1920), folder);
    AddMedia(MediaFile(kVideo, "episode 2", 0, 1, 640), folder);
    AddMedia(MediaFile(kMusic, "Episode 1", 0, 2), folder);
    // Numbers within titles compare by value and case is ignored: 2 comes before 10, where plain
    // text order would put "Episode 10" ahead of "episode 2".
    EXPECT_EQ(Files(folder), (Titles_t{"Episode 1", "episode 2", "Episode 10"}));
    Sort(folder, 7, false);
    // Descending by the tracks 3, 2 and 1 given above.
    EXPECT_EQ(Files(folder), (Titles_t{"Episode 10", "Episode 1", "episode 2"}));
    // By width: the streams join, files without a picture of known width left out.
    Sort(folder, 12, true);
    EXPECT_EQ(Files(folder), (Titles_t{"episode 2", "Episode 10"}));
    Sort(folder, 19, false);
    // The full descending order is 10, 2, 1. Skipping one and taking one leaves "episode 2", so
    // the start counts from 0.
    EXPECT_EQ(Files(folder, 1, 1), Titles_t{"episode 2"});
}

TEST_F(DBListingsTest, PlaylistFoldersKeepTheirStoredOrder) {
    const long long playlist =
        db->InsertFolder(33, db->GetFolderIDBySubtype(3), 0, 200, true, "Party", "", 15, 0, 0, "/srv/party.m3u");
    // Stored in an order that is neither ascending nor descending by title, so accidental sorting
    // cannot pass for the stored order.
    for (const char* title : {"Zebra", "Apple", "Mango"}) AddMedia(MediaFile(kMusic, title), playlist);
    EXPECT_EQ(Files(playlist), (Titles_t{"Zebra", "Apple", "Mango"}));
    // Sorted by title a playlist still joins its links, and still lists each file once.
    Sort(playlist, 19, true);
    EXPECT_EQ(Files(playlist), (Titles_t{"Apple", "Mango", "Zebra"}));
    // None of these files was given a track, so all of them tie, and the position in the playlist
    // has to decide.
    Sort(playlist, 27, true);
    EXPECT_EQ(Files(playlist), (Titles_t{"Zebra", "Apple", "Mango"})) << "equal tracks in playlist order";
}

TEST_F(DBListingsTest, ChildFoldersPageWithTheirCountsAndTheSkipFlag) {
    const long long parent = AddDiskFolder("Parent", db->GetFolderIDBySubtype(1));
    const long long a = AddDiskFolder("A", parent, "/srv/a/");
    AddDiskFolder("B", parent, "/srv/b/");
    const long long c = AddDiskFolder("C", parent, "/srv/c/");
    Run("UPDATE Folders SET Parental=5 WHERE ID=" + std::to_string(c));
    AddMedia(MediaFile(kVideo, "In A"), a);

    CDBItemFolderList folders;
    // Asks for five from the second folder on, and only two remain.
    EXPECT_EQ(db->GetItemsFolders(parent, folders, 1, 5, nullptr, false), 2);
    EXPECT_EQ(Titles(folders), (Titles_t{"B", "C"}));
    folders.clear();
    // The device's level 3 hides folder C, which was raised to 5 above.
    EXPECT_EQ(db->GetItemsFolders(parent, folders, 0, 0, &Device(3), false), 2);
    EXPECT_EQ(Titles(folders), (Titles_t{"A", "B"}));
    EXPECT_EQ(folders.front()->ChildFileCount, 1);

    // The scanning threads merge listings into lists they hold: known paths are skipped.
    CDBItemFileList files;
    db->GetItemsFiles(a, files, 0, 0, nullptr, false);
    // The file is already in the list and is skipped, yet the result is 1: the call returns the
    // length of the list.
    EXPECT_EQ(db->GetItemsFiles(a, files, 0, 0, nullptr, true), 1);
    // The list holds A and B from before, so only C is added, which makes 3.
    EXPECT_EQ(db->GetItemsFolders(parent, folders, 0, 0, nullptr, true), 3);

    Capture capture;
    // An unknown folder returns 0 even though both lists passed in already have entries, and each
    // of the two calls logs its own error.
    EXPECT_EQ(db->GetItemsFiles(987654, files, 0, 0, nullptr, false), 0);
    EXPECT_EQ(db->GetItemsFolders(987654, folders, 0, 0, nullptr, false), 0);
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "Folder not found: 987654"), 2);
}

// 40 songs match a playlist limited to 25. The limit applies to the whole playlist and not to each
// page, so no start value may reach song 26.
TEST_F(DBListingsTest, LimitedDynamicPlaylistNeverListsPastItsLimit) {
    for (int i = 1; i <= 40; ++i) AddMedia(MediaFile(kMusic, "Song " + std::to_string(i)));
    const long long id = AddPlaylist("Twenty-five", CriteriaOf(Criterion(1, 1, kMusic)), 19, true, 25);
    auto folder = LoadFolder(id);
    EXPECT_EQ(folder->ChildFileCount, 25);
    struct Case {
        unsigned start, count;
        size_t listed;
        const char* first;
    };
    // From start 20 only 25 - 20 = 5 songs are left of the 10 asked for. Starts at or past 25 give
    // nothing, even with count 0, which otherwise means all the rest.
    const Case cases[] = {{0, 100, 25, "Song 1"}, {0, 0, 25, "Song 1"}, {20, 10, 5, "Song 21"},
                          {5, 10, 10, "Song 6"},  {25, 10, 0, ""},      {30, 0, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count));
        CDBItemFileList files;
        EXPECT_EQ(db->GetItemsFiles(folder.get(), files, c.start, c.count, nullptr), static_cast<int>(c.listed));
        // An empty list has no front, so the first title is compared only where something was
        // listed.
        if (!files.empty()) {
            EXPECT_EQ(files.front()->Title, c.first);
        }
    }
}

TEST_F(DBListingsTest, FilesOfChosenMediaKinds) {
    AddMedia(MediaFile(kVideo, "Film"));
    AddMedia(MediaFile(kMusic, "Track"));
    const long long special = AddMedia(MediaFile(kMusic, "Special"));
    // Makes this a music file of another subtype, which choosing music must leave out.
    Run("UPDATE Files SET Subtype=18 WHERE ID=" + std::to_string(special));
    AddMedia(MediaFile(kPhoto, "Photo"));
    struct Case {
        bool video, music, photo;
        Titles_t titles;
    };
    // With no kind chosen there is no filter at all, so the last case also lists "Special", which
    // the first case with all three kinds does not.
    const Case cases[] = {{true, true, true, {"Film", "Track", "Photo"}},
                          {false, true, false, {"Track"}},
                          {true, false, true, {"Film", "Photo"}},
                          {false, false, false, {"Film", "Track", "Special", "Photo"}}};
    for (const Case& c : cases) {
        CDBItemFileList files;
        db->GetItemsFiles(files, c.video, c.music, c.photo);
        EXPECT_EQ(Titles(files), c.titles);
    }
}

// What the folder walk reads to remove value folders it emptied: every dynamic
// folder, its criteria loaded and its children counted, a playlist by its stored
// query for level 0.
TEST_F(DBListingsTest, EveryDynamicFolderComesWithItsCriteriaAndCounts) {
    AddMedia(MediaFile(kMusic, "Song"));
    // Carries parental level 5, and the playlist below has to count it all the same.
    AddMedia(MediaFile(kMusic, "Hidden song", 5));
    const long long playlist = AddPlaylist("All songs", CriteriaOf(Criterion(1, 1, kMusic)));
    const long long genres = db->InsertFolder(31, db->GetFolderIDBySubtype(3), 0, 19, true, "Genres", "", 7, 0, 0, "");
    const long long rock = db->InsertFolder(31, genres, 0, 0, true, "Rock", "", 8, 0, 0, "");
    Link(AddMedia(MediaFile(kMusic, "Rock song")), rock);

    CDBItemFolderList folders;
    db->GetDynamicFolders(folders);
    EXPECT_EQ(static_cast<long long>(folders.size()), Number("SELECT COUNT(*) FROM Folders WHERE Type=31"));
    // Holds plain pointers into `folders`, so that list must outlive the map.
    std::map<long long, const CDBItemFolder*> byID;
    for (const auto& folder : folders) {
        EXPECT_EQ(folder->Type, 31) << folder->Title;
        byID[folder->ID] = folder.get();
    }
    // Stops the test if one of the three is missing. Otherwise operator[] below would add a null
    // pointer, and the next access would follow it.
    ASSERT_EQ(byID.count(playlist) + byID.count(genres) + byID.count(rock), 3u);
    EXPECT_EQ(byID[playlist]->CriteriaList.size(), 1u);
    // "Song", "Hidden song" and "Rock song" make the three.
    EXPECT_EQ(byID[playlist]->ChildFileCount, 3) << "the stored query of level 0 counts every song";
    EXPECT_EQ(byID[genres]->ChildFolderCount, 1);
    EXPECT_EQ(byID[rock]->ChildFileCount, 1);
    EXPECT_EQ(byID[rock]->ChildFolderCount, 0);
}

// All six folders were last updated an hour ago and differ in update type and frequency, so the
// two flags and those columns alone decide which of them are due.
TEST_F(DBListingsTest, FoldersDueForAnUpdate) {
    const tsm::OleDateTime hourAgo = tsm::OleDateTime::GetCurrentTime() - tsm::OleDateTimeSpan(0, 1, 0, 0);
    struct Row {
        const char* title;
        int type, subtype, updateType, frequency;
    };
    const Row rows[] = {{"minutes", 32, 4, 1, 60},  {"hours", 32, 4, 2, 1},      {"days", 33, 15, 3, 0},
                        {"live disk", 32, 4, 4, 0}, {"live list", 33, 15, 4, 0}, {"never", 32, 4, 0, 0}};
    const long long parent = db->GetFolderIDBySubtype(1);
    for (const Row& row : rows) {
        const long long id = db->InsertFolder(row.type, parent, 0, 19, true, row.title, "", row.subtype, 0, 0,
                                              std::string("/") + row.title);
        Run("UPDATE Folders SET UpdateType=" + std::to_string(row.updateType) +
            ", UpdateFrequency=" + std::to_string(row.frequency) + " WHERE ID=" + std::to_string(id));
        // Set after the row is stored, with the same moment for all, so no folder is due merely
        // because it was never updated.
        db->SetFolderUpdateLast(id, hourAgo.Value());
    }
    // Returns the titles in listing order for one pair of flags, starting from an empty list each
    // time.
    auto due = [&](bool live, bool force) {
        CDBItemFolderList folders;
        db->GetFoldersToUpdate(folders, live, force);
        return Titles(folders);
    };
    EXPECT_EQ(due(false, false), Titles_t{"minutes"});
    // Forcing ignores how much time has passed, but still leaves out update types 4 and 0.
    EXPECT_EQ(due(false, true), (Titles_t{"minutes", "hours", "days"}));
    // Of the two folders with update type 4 only the disk folder is listed; the playlist folder of
    // type 33 is not.
    EXPECT_EQ(due(true, false), Titles_t{"live disk"});
}

}  // namespace
