/*
 * Tests the folder half of the main database: adding, tree loading, counting, updating, shuffling,
 * deleting, moving and looking up folders. The tests call `db` from the base fixture and mostly
 * check the result a second time by reading the stored rows with Text or Number, so a right return
 * value cannot hide a wrong row. Several expected numbers include the ready-made folders of a
 * fresh database, 85 with the root, and change whenever that set does. Folder rows are told apart
 * by Type and Subtype, with 32 and 4 standing for the disk folders created here.
 */
#include <atomic>
#include <list>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Database/Main/DBFileQueue.h"
#include "core/Database/Main/DBMainTestSupport.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

// Takes the place of the real file queue and keeps each request as text, so a test can see whether
// a folder was queued and with which arguments.
class RecordingProcessFiles : public CDBFileQueue {
public:
    void AddFolder(long long folderID, const std::string& path, int fileCount, long long parentID,
                   int actionType) override {
        // Joins the arguments with blanks in parameter order, so one string comparison covers them
        // all. A folder 90 queued with no files, parent 0 and action 1 reads "90 /srv/Music/ 0 0
        // 1".
        calls.push_back(std::to_string(folderID) + " " + path + " " + std::to_string(fileCount) + " " +
                        std::to_string(parentID) + " " + std::to_string(actionType));
    }
    // Grows in call order and is never cleared, so the size checks in a test are running totals.
    std::vector<std::string> calls;
};

// Adds to the database fixture a builder for folder records that are not stored yet and two
// readers that turn rows into comparable text.
class DBFoldersTest : public tsm::test::MainDBTest {
protected:
    // The record gets no ID here; AddFolder fills it in, which the tests check through `ID`
    // afterwards. Title and SortTitle start out equal.
    static std::unique_ptr<CDBItemFolder> DiskFolder(const std::string& title, long long parentID,
                                                     const std::string& path) {
        auto folder = std::make_unique<CDBItemFolder>();
        folder->Type = 32;
        folder->Subtype = 4;
        folder->ParentID = parentID;
        folder->Title = folder->SortTitle = title;
        folder->Path = path;
        return folder;
    }
    // Gives file count, folder count, duration and size in that order, joined by blanks. "3 88 70
    // 700" therefore means 3 files, 88 folders, duration 70 and size 700.
    std::string Totals() const {
        return Text("SELECT TotalMusic || ' ' || TotalFolders || ' ' || TotalDuration || ' ' || TotalSize FROM Totals");
    }
    // Lists the linked file IDs in the order their links were stored, which is what the shuffle
    // test compares. group_concat yields NULL when there are no rows, and coalesce turns that into
    // an empty text.
    std::string FilesOf(long long folderID) const {
        return Text(
            "SELECT coalesce(group_concat(FileID, ','), '') FROM (SELECT FileID FROM FilesToFolders WHERE "
            "FolderID=" +
            std::to_string(folderID) + " ORDER BY ROWID)");
    }
};

TEST_F(DBFoldersTest, AddingATitleThatExistsUnderTheParentReturnsTheExistingFolder) {
    RecordingProcessFiles queue;
    auto music = DiskFolder("Music", 2, "/srv/Music/");
    Capture capture;
    const long long id = db->AddFolder(music.get(), &queue, false);
    ASSERT_GT(id, 0);
    EXPECT_EQ(music->ID, id);
    // The queued parent is 0 although the folder itself lies under folder 2, and the file count is
    // 0 as well.
    EXPECT_EQ(queue.calls, std::vector<std::string>{std::to_string(id) + " /srv/Music/ 0 0 1"});
    EXPECT_EQ(capture.Count(INFO, "Folder added: /srv/Music/"), 1);

    // Path and type both differ from the first folder, so a match can only come from the parent
    // and the title.
    auto again = DiskFolder("music", 2, "/other/");
    again->Type = 33;
    EXPECT_EQ(db->AddFolder(again.get(), &queue, false), id) << "titles compare ignoring ASCII case";
    EXPECT_EQ(queue.calls.size(), 1u) << "nothing queued for an existing folder";
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ParentID=2 AND lower(Title)='music'"), 1);

    // With the last argument true the folder is still stored, but it is neither queued nor logged:
    // both counts below stay at 1.
    auto quiet = DiskFolder("Quiet", 2, "/srv/Quiet/");
    EXPECT_GT(db->AddFolder(quiet.get(), &queue, true), 0);
    EXPECT_EQ(queue.calls.size(), 1u) << "the folder threads queue their folders themselves";
    EXPECT_EQ(capture.Count(INFO, "Folder added:"), 1);
    // Both lookups spell the title in capitals, which is ignored; only the path differs between
    // them, and its case alone decides between 0 and the folder's ID.
    EXPECT_EQ(db->GetFolderIDByPath("/srv/quiet/", "QUIET", 2), 0) << "paths compare exactly";
    EXPECT_EQ(db->GetFolderIDByPath("/srv/Quiet/", "QUIET", 2), quiet->ID);
}

// Finding a title and inserting it must act as one step across connections. If they came apart,
// both threads could miss the same title and store it twice, giving different IDs or more than 100
// rows.
TEST_F(DBFoldersTest, TwoThreadsAddingTheSameTitlesGetOneFolderEach) {
    constexpr int kTitles = 100;
    const std::string path = dir.Path();
    std::vector<long long> ids[2];
    std::atomic<int> ready{0};
    // Runs on both threads. The database path is set inside the lambda so that it is in place on
    // the thread that then calls GetDB. The lambda captures locals by reference, so both threads
    // must be joined before the test ends.
    auto add = [&](int side) {
        CDBBase::s_PathToDBs = path;
        CDB* mine = CDB::GetDB(true);
        // Acts as a starting gate: each thread counts itself in and waits until both have a
        // database. Without it one thread could finish all its titles before the other began, and
        // nothing would collide.
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        for (int i = 0; i < kTitles; ++i) {
            auto folder = DiskFolder("Shared " + std::to_string(i), 2, "/srv/" + std::to_string(i) + "/");
            // Each thread appends only to its own vector, so no lock is needed; the vectors are
            // read after both joins.
            ids[side].push_back(mine->AddFolder(folder.get(), nullptr, true));
        }
    };
    std::thread first(add, 0), second(add, 1);
    first.join();
    second.join();
    // Equal vectors mean both threads got the same ID for each title. The set then shows that the
    // 100 IDs differ from one another, and the count that none of them is the failure value 0.
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(std::set<long long>(ids[0].begin(), ids[0].end()).size(), static_cast<size_t>(kTitles));
    EXPECT_EQ(std::count(ids[0].begin(), ids[0].end(), 0), 0);
    // 200 calls must leave 100 rows.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE Title LIKE 'Shared %'"), kTitles);
}

TEST_F(DBFoldersTest, NextFolderOrderFollowsTheLargestOrderUnderTheParent) {
    const long long parent = AddDiskFolder("Parent", 2);
    // A parent without children starts at 1, not 0.
    EXPECT_EQ(db->GetNextFolderOrder(parent), 1);
    // The largest order goes in between the others, so the last row stored is not the one that
    // counts: 3 leads to 4, where following the last row would give 2.
    for (int order : {0, 3, 1})
        db->InsertFolder(32, parent, order, 19, true, "c" + std::to_string(order), "", 4, 0, 0, "/");
    EXPECT_EQ(db->GetNextFolderOrder(parent), 4);
}

// Loads the whole tree in one call and checks its grouping, sorting, counts and criteria, then
// repeats the load on a much smaller table.
TEST_F(DBFoldersTest, TheTreeLoadsGroupedByParentInFolderOrderWithCountsAndCriteria) {
    std::unique_ptr<CDBItemFolder> root;
    ASSERT_TRUE(db->GetRootFolder(root));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->ID, 1);
    EXPECT_EQ(root->ChildFolderCount, 3);
    EXPECT_EQ(root->Path, "") << "a ready-made folder's kind code is no path";

    const long long videos = db->GetFolderIDBySubtype(1);
    const long long disk = db->InsertFolder(32, videos, 2, 19, true, "Disk", "", 4, 0, 0, "/srv/v/");
    // The child with order 2 is stored before the one with order 1, so sorting by ID and sorting
    // by FolderOrder give opposite results.
    db->InsertFolder(32, disk, 2, 19, true, "Second", "", 4, 0, 0, "/srv/v/b/");
    db->InsertFolder(32, disk, 1, 19, true, "First", "", 4, 0, 0, "/srv/v/a/");
    for (const char* file : {"/srv/v/1.mkv", "/srv/v/2.mkv"}) Link(AddFile(file, 11), disk);

    std::map<long long, CDBItemFolderList> tree;
    int count = 0;
    // Two numbers come back: the return value counts the parents that have children, and `count`
    // the folders below them.
    const int parents = db->LoadFolderTree(tree, count);
    // 84 ready-made folders below the root and the 3 added above make 87.
    EXPECT_EQ(count, 87) << "every folder but the root";
    // This has to stand before the tree[...] reads below, because operator[] adds an empty list
    // for an unknown parent and would change the size.
    EXPECT_EQ(parents, static_cast<int>(tree.size()));
    EXPECT_EQ(tree[1].size(), 3u);

    std::vector<std::string> titles;
    for (const auto& folder : tree[disk]) titles.push_back(folder->Title);
    EXPECT_EQ(titles, (std::vector<std::string>{"First", "Second"}));
    const CDBItemFolder* diskFolder = nullptr;
    for (const auto& folder : tree[videos])
        if (folder->ID == disk) diskFolder = folder.get();
    ASSERT_NE(diskFolder, nullptr);
    EXPECT_EQ(diskFolder->ChildFolderCount, 2);
    EXPECT_EQ(diskFolder->ChildFileCount, 2);
    EXPECT_EQ(diskFolder->Path, "/srv/v/");
    // The disk folder was stored with order 2, so it sorts behind the ready-made ones.
    EXPECT_EQ(tree[videos].back()->ID, disk) << "ready-made folders (order 0) come first";
    std::map<std::string, size_t> criteria;
    for (const auto& folder : tree[videos]) criteria[folder->Title] = folder->CriteriaList.size();
    EXPECT_EQ(criteria["All Video Files"], 1u) << "dynamic folders carry their criteria";
    EXPECT_EQ(criteria["Genre / Actor"], 2u);

    // Three folders under a single parent remain in the tree, so the return value 1 and the count
    // 3 cannot be mistaken for each other.
    Run("DELETE FROM Folders WHERE Type<>30 OR Path='23'");
    std::map<long long, CDBItemFolderList> small;
    count = 0;
    EXPECT_EQ(db->LoadFolderTree(small, count), 1);
    EXPECT_EQ(count, 3);
}

// The tree reads its counts in bulk; each folder must still show what counting it
// alone gives: disk folders, empty ones, title letters of both kinds, the other
// playlists (a limited one among them) and value folders with their criteria.
TEST_F(DBFoldersTest, EveryFolderOfTheTreeCountsWhatCountingItAloneGives) {
    const long long videos = db->GetFolderIDBySubtype(1);
    // Three nested levels: files sit in the outer two and the innermost stays empty, so a count
    // that took in files from deeper levels would show.
    const long long disk = AddDiskFolder("Disk", videos, "/srv/v/");
    const long long inner = AddDiskFolder("Inner", disk, "/srv/v/in/");
    AddDiskFolder("Empty", inner, "/srv/v/in/e/");
    // Numbers the files across both loops, so the three kinds of one title get different names,
    // such as "apple 0", "apple 1" and "apple 2".
    int n = 0;
    // The first characters cover lower and upper case, a digit, a bracket and a letter outside
    // ASCII, which the title-letter folders have to sort out in the same way on both paths.
    for (const char* title : {"apple", "Avocado", "banana", "1984", "[x]", "zebra", "Ähre"})
        for (int kind : {10, 11, 12}) {
            const long long file = AddFile(std::string(title) + " " + std::to_string(n++), kind);
            // Kind 11 goes to the outer folder and the other two to the inner one, so 7 titles
            // give 7 and 14 files.
            Link(file, kind == 11 ? disk : inner);
        }

    std::map<long long, CDBItemFolderList> tree;
    int count = 0;
    db->LoadFolderTree(tree, count);
    // Tallies that keep the comparisons meaningful. If both ways of counting returned 0
    // everywhere, each EXPECT_EQ in the loop would pass, and only the minimums at the end would
    // fail.
    int playlists = 0, counted = 0;
    for (const auto& [parent, folders] : tree)
        for (const auto& folder : folders) {
            // Reads the same folder again by its ID and counts it by itself, giving a second
            // result that owes nothing to the bulk load.
            std::unique_ptr<CDBItemFolder> alone;
            ASSERT_TRUE(db->GetItemFolder(folder->ID, alone, false, nullptr));
            db->GetItemChildrenCount(alone.get(), 0);
            EXPECT_EQ(folder->ChildFolderCount, alone->ChildFolderCount) << folder->Title;
            EXPECT_EQ(folder->ChildFileCount, alone->ChildFileCount) << folder->Title;
            EXPECT_EQ(folder->CriteriaList.size(), alone->CriteriaList.size()) << folder->Title;
            // The count query must match too, so that a later recount of a folder taken from the
            // tree runs the same statement as for one loaded alone.
            EXPECT_EQ(folder->CountSQL[0], alone->CountSQL[0]) << folder->Title;
            playlists += folder->Type == 31 && folder->Subtype == 6 ? 1 : 0;
            counted += folder->ChildFileCount > 0 ? 1 : 0;
        }
    EXPECT_EQ(count, 87) << "every folder but the root";
    EXPECT_GE(playlists, 54) << "both title placeholders' letters";
    EXPECT_GE(counted, 8) << "the fixture must give the counts something to tell apart";
}

// For each folder type the test stores a row, hands UpdateFolder a record in which all the listed
// columns differ, and collects the names of those that changed. A column written too many fails
// the test just as a missing one does.
TEST_F(DBFoldersTest, UpdateWritesTheColumnsOfTheFolderType) {
    struct Case {
        int type, subtype;
        const char* written;  // columns the update must change, in the order of `columns`
    } cases[] = {
        {30, 1, "Title SortTitle ThumbnailID Description Parental SortAttribute SortAscending"},
        {31, 7, "Title SortTitle ThumbnailID Description Parental SortAttribute SortAscending"},
        {31, 6, "Title SortTitle ThumbnailID Description Parental SortAttribute SortAscending LimitType LimitValue"},
        {32, 4, "Title SortTitle ThumbnailID Description Parental FileExtensions UpdateType UpdateFrequency"},
        {33, 0,
         "Title SortTitle ThumbnailID Description Parental SortAttribute SortAscending UpdateType UpdateFrequency "
         "ExtraData"},
        {34, 0, ""},
    };
    // The order matters, since the names of changed columns are joined in this order and compared
    // with `written` as one text. The seven from Type onward appear in no case, so a change to one
    // of them fails every type.
    const char* columns[] = {"Title",         "SortTitle",       "ThumbnailID", "Description", "Parental",
                             "SortAttribute", "SortAscending",   "LimitType",   "LimitValue",  "FileExtensions",
                             "UpdateType",    "UpdateFrequency", "ExtraData",   "Type",        "Subtype",
                             "ParentID",      "FolderOrder",     "Path",        "UpdateLast",  "ProcessSubfolders"};
    int n = 0;
    for (const Case& c : cases) {
        const std::string title = "Before " + std::to_string(n++);
        const long long id = db->InsertFolder(c.type, 2, 5, 19, true, title, "d", c.subtype, 0, 0, "/p/");
        // Gives both columns a known value unlike the record's 1252 and 9.5, so that a write to
        // either one shows.
        Run("UPDATE Folders SET ExtraData=0, UpdateLast=1.5 WHERE ID=" + std::to_string(id));
        CDBItemFolder folder;
        folder.ID = id;
        // Type, Subtype, ParentID, FolderOrder, Path, UpdateLast and ProcessSubfolders
        // are never written, whatever the record says.
        folder.Type = c.type;
        folder.Subtype = c.subtype;
        folder.ParentID = 3;
        folder.FolderOrder = 9;
        folder.Path = "/changed/";
        folder.UpdateLast = 9.5;
        folder.ProcessSubfolders = false;
        // From here on each value must differ from what InsertFolder stored, for example 201
        // against sort attribute 19 and false against true. A value equal to the old one would
        // make a written column look untouched.
        folder.Title = "T" + title;
        folder.SortTitle = "S" + title;
        folder.ThumbnailID = 7;
        folder.Description = "new";
        folder.Parental = 3;
        folder.SortAttribute = 201;
        folder.SortAscending = false;
        folder.LimitType = 1;
        folder.LimitValue = 50;
        folder.FileExtensions = ".mkv;";
        folder.UpdateType = 2;
        folder.UpdateFrequency = 6;
        folder.ExtraData = 1252;
        // quote() gives NULL a text of its own and keeps numbers apart from strings, so a change
        // from NULL to a value is noticed as well.
        std::map<std::string, std::string> before;
        for (const char* column : columns)
            before[column] =
                Text(std::string("SELECT quote(") + column + ") FROM Folders WHERE ID=" + std::to_string(id));
        db->UpdateFolder(&folder);
        std::string changed;
        for (const char* column : columns) {
            // A disk folder (32, 4) leaves its sort and limit columns out of this list although
            // the record carries new values for them. For type 34 nothing differs, and the empty
            // text matches its empty `written`.
            if (Text(std::string("SELECT quote(") + column + ") FROM Folders WHERE ID=" + std::to_string(id)) !=
                before[column])
                changed += (changed.empty() ? "" : " ") + std::string(column);
        }
        EXPECT_EQ(changed, c.written) << "type " << c.type << " subtype " << c.subtype;
    }
}

// A shuffle may change only the order of the links, and has to do so in one commit, however many
// links it rewrites.
TEST_F(DBFoldersTest, ShuffleReordersTheSameLinksInOneTransaction) {
    const long long playlist = db->InsertFolder(33, 2, 0, 201, true, "List", "", 0, 0, 0, "/l.m3u");
    std::vector<long long> files;
    for (int i = 0; i < 12; ++i) {
        files.push_back(AddFile("/m/" + std::to_string(i) + ".mp3", 10));
        Link(files.back(), playlist);
    }

    int commits = 0;
    // The comma expression raises the counter and then returns 0. SQLite turns a commit into a
    // rollback when this hook returns anything else, so the 0 is essential.
    sqlite3_commit_hook(
        Connection(), [](void* count) { return ++*static_cast<int*>(count), 0; }, &commits);
    // Holds only distinct orders. Five shuffles that all gave the same order would leave one
    // entry.
    std::set<std::string> orders;
    for (int i = 0; i < 5; ++i) {
        db->ShuffleFolderFiles(playlist);
        orders.insert(FilesOf(playlist));
    }
    // The hook keeps the address of the local `commits`, so it must come off before that variable
    // goes out of scope.
    sqlite3_commit_hook(Connection(), nullptr, nullptr);
    EXPECT_EQ(commits, 5) << "one commit per shuffle";
    EXPECT_GT(orders.size(), 1u) << "12 files in five shuffles: some orders differ";

    std::list<long long> ids;
    db->GetFolderFileIDs(playlist, ids);
    // Comparing multisets ignores the order but still shows a link that was lost or stored twice,
    // which a plain set would partly hide.
    EXPECT_EQ(std::multiset<long long>(ids.begin(), ids.end()), std::multiset<long long>(files.begin(), files.end()));
}

// Walks two overlapping disk folders through three deletions with different flags and checks the
// links, rows and totals after each.
TEST_F(DBFoldersTest, DeletingKeepsSharedFilesChildrenAndTotalsRight) {
    const long long a = AddDiskFolder("A", 2, "/a/");
    const long long b = AddDiskFolder("B", 2, "/b/");
    const long long child = AddDiskFolder("Child", a, "/a/c/");
    // Durations 10, 20 and 40 and sizes 100, 200 and 400 add up differently for each combination,
    // so the totals tell which files are left.
    const long long shared = AddFile("/s.mp3", 10, 10, 100);
    const long long own = AddFile("/a/o.mp3", 10, 20, 200);
    const long long linked = AddFile("/a/l.mp3", 10, 40, 400);
    const long long placeholder = db->GetFolderIDBySubtype(3);
    Link(shared, a);
    Link(shared, b);
    Link(own, a);
    Link(linked, a);
    Link(linked, placeholder);  // a folder that is no disk folder does not make a file shared
    EXPECT_EQ(Totals(), "3 88 70 700");

    // Empties the folder but keeps its row. The files linked to no other disk folder go, taking 20
    // + 40 from the duration and leaving 10; the shared file keeps both of its links.
    db->DeleteFolder(a, false, true, false);
    EXPECT_EQ(FilesOf(a), std::to_string(shared));
    EXPECT_EQ(FilesOf(b), std::to_string(shared));
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(a)), 1);
    EXPECT_EQ(Totals(), "1 88 10 100");

    // Now the folder row goes and the files stay. Its link to the shared file disappears with it,
    // and the folder total drops from 88 to 87.
    db->DeleteFolder(a, true, false, false);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Folders WHERE ID=" + std::to_string(a)), 0);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(shared)), 1);
    EXPECT_EQ(FilesOf(a), "");
    // The child keeps pointing at the ID of the deleted parent, so deleting does not reach down
    // the tree by itself.
    EXPECT_EQ(Number("SELECT ParentID FROM Folders WHERE ID=" + std::to_string(child)), a) << "children stay";
    EXPECT_EQ(Totals(), "1 87 10 100");

    // With the last flag set, the file linked to this folder is deleted too. By now no other
    // folder links it, and the file totals fall to zero.
    db->DeleteFolder(b, true, false, true);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 0);
    EXPECT_EQ(Totals(), "0 86 0 0");
}

TEST_F(DBFoldersTest, MovingAndRenamingKeepLinksOrderAndTotals) {
    const long long folder = AddDiskFolder("Disk", 2, "/d/");
    db->SetFolderParental(folder, 0);
    // An order of 4 makes a renumbering visible: the move to another parent has to leave it as it
    // is.
    Run("UPDATE Folders SET FolderOrder=4 WHERE ID=" + std::to_string(folder));
    const long long file = AddFile("/d/x.mp3", 10, 5, 50);
    Link(file, folder);
    const std::string totals = Totals();

    db->SetFolderParent(folder, 3);
    db->SetFolderTitle(folder, "Renamed");
    // SetFolderTitle writes the sort title along with the title, unlike SetParentalFolderTitle,
    // which leaves the sort title alone.
    EXPECT_EQ(Text("SELECT ParentID || ' ' || FolderOrder || ' ' || Title || ' ' || SortTitle FROM Folders WHERE ID=" +
                   std::to_string(folder)),
              "3 4 Renamed Renamed");
    EXPECT_TRUE(db->IsFileInFolder(file, folder));
    EXPECT_EQ(Totals(), totals);

    std::vector<long long> children;
    std::map<long long, long long> files;
    // The same two containers go into both calls. The exact comparison at the end holds only if
    // nothing from folder 3 is left in `files`.
    db->GetFolderContentIDs(3, children, files);
    EXPECT_EQ(std::count(children.begin(), children.end(), folder), 1);
    db->GetFolderContentIDs(folder, children, files);
    EXPECT_EQ(files, (std::map<long long, long long>{{file, file}}));
}

TEST_F(DBFoldersTest, LookupsAndSettersOfSingleColumns) {
    // Three folders set up a cross-check: the second shares the kind of the first but not its
    // level, and the disk folder shares the level but not the kind. Only the first may take the
    // new title.
    const long long level3 = db->InsertFolder(31, 2, 0, 19, true, "PG-13", "", 8, 0, 0, "");
    const long long level4 = db->InsertFolder(31, 2, 0, 19, true, "R", "", 8, 0, 0, "");
    const long long disk = AddDiskFolder("Level 3 disk", 2);
    db->SetFolderParental(level3, 3);
    db->SetFolderParental(level4, 4);
    db->SetFolderParental(disk, 3);
    db->SetParentalFolderTitle(3, "Teens");
    EXPECT_EQ(Text("SELECT Title || '/' || SortTitle FROM Folders WHERE ID=" + std::to_string(level3)), "Teens/PG-13");
    EXPECT_EQ(Text("SELECT Title FROM Folders WHERE ID=" + std::to_string(level4)), "R");
    EXPECT_EQ(Text("SELECT Title FROM Folders WHERE ID=" + std::to_string(disk)), "Level 3 disk");
    EXPECT_EQ(db->GetFolderParental(level4), 4);
    // An unknown folder reads as level 0, not as an error.
    EXPECT_EQ(db->GetFolderParental(999999), 0);

    db->SetFolderExtraData(disk, 1252);
    EXPECT_EQ(Number("SELECT ExtraData FROM Folders WHERE ID=" + std::to_string(disk)), 1252);

    std::list<long long> newlyAdded;
    db->GetDefaultFolderIDs(newlyAdded, 4);
    EXPECT_EQ(newlyAdded.size(), 3u) << "one per media group";
    for (long long id : newlyAdded) EXPECT_TRUE(db->IsDynamicPlaylist(id));
    EXPECT_FALSE(db->IsDynamicPlaylist(db->GetFolderIDBySubtype(1)));
}

TEST_F(DBFoldersTest, DiskFoldersAndFilesReadEveryColumnAndNullDatesAsDayZero) {
    const long long disk = AddDiskFolder("Disk", 2, "/d/");
    // The insert names no date column, so the dates read below come from a row without any. The
    // file size is larger than 32 bits can hold, which shows a narrowed read.
    Run("INSERT INTO Files (ID, Type, Subtype, Path, Title, SortTitle, FileName, FileSize, Duration, Rating, Advanced) "
        "VALUES(500, 11, 3, '/d/a.mkv', 'A', 'a', 'a', 123456789012, 42, 5, 9)");
    std::list<std::unique_ptr<CDBItemFolder>> folders;
    CDBItemFileList files;
    db->GetDiskFoldersAndFiles(folders, files);
    // The ready-made folders are not disk folders and must stay out, which leaves the one added
    // here.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front()->ID, disk);
    EXPECT_EQ(folders.front()->Path, "/d/");
    ASSERT_EQ(files.size(), 1u);
    const CDBItemFile& file = *files.front();
    EXPECT_EQ(file.ID, 500);
    EXPECT_EQ(file.Subtype, 3);
    EXPECT_EQ(file.FileSize, 123456789012LL);
    EXPECT_EQ(file.Duration, 42);
    EXPECT_EQ(file.Rating, 5);
    EXPECT_EQ(file.Advanced, 9);
    for (const tsm::OleDateTime* date :
         {&file.DateAdded, &file.DateCreated, &file.DateModified, &file.DateLastPlayed}) {
        // A missing date still has to be a valid one. Value 0.0 is day zero of OLE dates, 30
        // December 1899.
        EXPECT_EQ(date->GetStatus(), tsm::OleDateTime::valid);
        EXPECT_EQ(date->Value(), 0.0);
    }
}

}  // namespace

namespace {

// Only direct children count: the grandchild folder and the file inside the child must not turn up
// in the parent's lists.
TEST_F(DBFoldersTest, TheContentsOfAFolderAreAllItsChildFoldersAndFiles) {
    const long long parent = AddDiskFolder("Parent", 1, "/media/p/");
    const long long child = AddDiskFolder("Child", parent, "/media/p/child/");
    AddDiskFolder("Other child", parent, "/media/p/other/");
    AddDiskFolder("Grandchild", child, "/media/p/child/grand/");
    Link(AddFile("/media/p/child/in-child.mkv", 11), child);
    std::set<std::string> expected;
    for (int i = 0; i < 150; ++i) {
        const std::string path = "/media/p/" + std::to_string(i) + ".mkv";
        Link(AddFile(path, 11), parent);
        expected.insert(path);
    }

    CDBItemFolderList folders;
    CDBItemFileList files;
    EXPECT_EQ(db->GetFolderContents(parent, folders, files), 150) << "not one page: all";
    std::set<std::string> paths;
    for (const auto& file : files) paths.insert(file->Path);
    EXPECT_EQ(paths, expected);
    // Maps each child's title to its file count, so a missing folder, an extra one and a wrong
    // count all fail the same comparison.
    std::map<std::string, int> childFiles;
    for (const auto& folder : folders) childFiles[folder->Title] = folder->ChildFileCount;
    EXPECT_EQ(childFiles, (std::map<std::string, int>{{"Child", 1}, {"Other child", 0}}));

    CDBItemFolderList none;
    CDBItemFileList noFiles;
    // An ID that belongs to no folder gives 0 and leaves the folder list empty.
    EXPECT_EQ(db->GetFolderContents(child + 1000, none, noFiles), 0);
    EXPECT_TRUE(none.empty());
}

}  // namespace
