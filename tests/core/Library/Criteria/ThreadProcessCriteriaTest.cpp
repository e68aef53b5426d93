/*
 * Evaluates generated files against criteria trees and checks the folders, links, update ids and
 * signals that result. A test hangs nodes on a dynamic folder, inserts files as complete records
 * and queues their ids; FlushItems writes the queue to the helper database, and ProcessFiles
 * evaluates it on the test's thread or on the started worker. Folders and links are read from the
 * library, update ids and queues from the helper connection. Signals reach a watcher thread that
 * shares its list with the test under a mutex. Tests that start the worker set the static pass
 * pause first and put it back to -1 afterwards.
 */
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Library/Criteria/CriteriaTestSupport.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Library/LibraryTestSupport.h"
#include "platform/os/IdleHeapTrim.h"

using namespace tsm::test;

namespace {

// The first three are operands of a node; the last two are relations, used both between siblings
// and between a node and its child.
constexpr int kIs = 1, kIsNot = 3, kGreater = 6, kAnd = 1, kOr = 2;
// Codes for a node's Type. The edge cases also use 0 for a group, which has no test of its own,
// and 11 for a code that matches nothing.
constexpr int kType = 1, kGenre = 3, kArtist = 4, kAlbum = 6, kParental = 8, kYear = 9, kMonth = 10;

class CriteriaTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        Run("DELETE FROM Criteria");  // the ready-made folders are the benchmark's
        criteria = std::make_unique<CThreadProcessCriteria>(true, nullptr);
        watcher = std::make_unique<CThreadWatchMutex>(
            true,
            [this](uint32_t index) {
                // Runs on the watcher's thread while the test may be reading the list, hence the
                // lock.
                std::lock_guard<std::mutex> guard(lock);
                raised.push_back(static_cast<int>(index));
                return 0;
            },
            nullptr, nullptr, nullptr);
        ASSERT_EQ(watcher->Start(), 0);
    }
    // The watcher is dropped by hand because lock and raised are declared after it: left to the
    // member destructors, they would be gone before the watcher whose callback uses them. The
    // evaluator goes before Reconnect, since its destructor still writes queued items.
    void TearDown() override {
        CThreadWatchMutex::TriggerMutex(0);
        watcher.reset();
        criteria.reset();
        Reconnect();
        LibraryTest::TearDown();
    }

    // Queues the file and evaluates it on this thread; the update ids and the raised
    // signals of that pass are collected.
    void Evaluate(long long fileID, int type = 0) {
        // Old update ids and signals are cleared first, so what a test reads afterwards comes from
        // this pass alone. Type 0 asks for a full evaluation; a criterion's code such as kParental
        // limits the pass to that criterion.
        helper->ClearUpdateIDs();
        ForgetRaised();
        criteria->AddItem(fileID, type);
        criteria->FlushItems();
        ASSERT_TRUE(criteria->ProcessFiles());
        EXPECT_EQ(helper->GetCriteriaToProcessCount(), 0);
    }
    // The folders below `parent` as "title[order]{files}" with their own children in
    // "()", by title.
    std::string Tree(long long parent) const {
        // Calls itself for each child, and ends at a folder without children, whose row text is
        // empty. A year folder with no files of its own and a month folder holding file 7 reads
        // "2001[0]{}(March[3]{7})".
        std::string text;
        for (const std::string& id :
             Split(Rows("SELECT ID FROM Folders WHERE ParentID=" + std::to_string(parent) + " ORDER BY Title"))) {
            const std::string title = Text("SELECT Title || '[' || FolderOrder || ']' FROM Folders WHERE ID=" + id);
            const std::string children = Tree(std::stoll(id));
            text += (text.empty() ? "" : " ") + title + "{" + FilesOf(std::stoll(id)) + "}" +
                    (children.empty() ? "" : "(" + children + ")");
        }
        return text;
    }
    // An empty text gives no parts, not one empty part, which std::stoll in Tree could not
    // convert. "4,7" gives "4" and "7"; for the last part no comma is found, and substr cuts the
    // oversized length at the end of the text.
    static std::vector<std::string> Split(const std::string& rows) {
        std::vector<std::string> parts;
        size_t start = 0;
        while (!rows.empty() && start <= rows.size()) {
            const size_t comma = rows.find(',', start);
            parts.push_back(rows.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return parts;
    }
    std::string UpdateIDs() const {
        return Rows("SELECT FolderID FROM UpdateIDs ORDER BY FolderID", helper->GetConnection());
    }
    // Raised takes the same mutex, which is not recursive, so it has to return before the guard
    // here is made.
    void ForgetRaised() {
        Raised();  // the signals of an earlier pass arrive first
        std::lock_guard<std::mutex> guard(lock);
        raised.clear();
    }
    std::vector<int> Raised() {
        // The watcher reacts on its own thread; give it the time to.
        WaitUntil([] { return false; }, 100);
        // Locked only after the wait: held during it, the mutex would keep the watcher from adding
        // the very signals being waited for.
        std::lock_guard<std::mutex> guard(lock);
        return raised;
    }
    // Artist and album are the same for each file, so tests differ only in genres, date and
    // parental level. Returns the id of the new record.
    long long Music(const std::string& name, std::vector<std::string> genres, int year = 2001, int month = 3,
                    int parental = 0) {
        GeneratedFile spec;
        spec.path = media.File(name);
        spec.genres = std::move(genres);
        spec.artists = {"Ann"};
        spec.album = "First";
        spec.year = year;
        spec.month = month;
        spec.parental = parental;
        return InsertGenerated(db, spec);
    }

    std::unique_ptr<CThreadProcessCriteria> criteria;
    std::unique_ptr<CThreadWatchMutex> watcher;
    std::mutex lock;
    // Signal numbers in the order they arrived; guarded by lock.
    std::vector<int> raised;
};

TEST_F(CriteriaTest, TwoGenresGoIntoTwoValueFoldersAndASecondPassChangesNothing) {
    CDBCriteriaList nodes;
    nodes.push_back(CriteriaNode(kType, kIs, 10));
    // "Is not 0" holds for any genre, and the Folders flag turns each value that matches into a
    // sub-folder.
    nodes.push_back(CriteriaNode(kGenre, kIsNot, 0, kAnd, true));
    const long long folder = AddCriteriaFolder(db, "Genres", std::move(nodes));
    const long long file = Music("a.mp3", {"Rock", "Jazz"});

    Evaluate(file);
    const std::string id = std::to_string(file);
    EXPECT_EQ(Tree(folder), "Jazz[0]{" + id + "} Rock[0]{" + id + "}");
    // The file belongs to the value folders only; the dynamic folder itself must not list it as
    // well.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM FilesToFolders WHERE FolderID=" + std::to_string(folder)), 0);
    // The dynamic folder got two sub-folders, each sub-folder the file.
    EXPECT_EQ(UpdateIDs(),
              std::to_string(folder) + "," +
                  Rows("SELECT ID FROM Folders WHERE ParentID=" + std::to_string(folder) + " ORDER BY ID"));
    // Two folders were filled, but the pass raises its signal once.
    EXPECT_EQ(Raised(), std::vector<int>{8});
    EXPECT_EQ(Rows("SELECT Title || ':' || Type FROM FoldersToProcess ORDER BY Title", helper->GetConnection()),
              "Jazz:1,Rock:1");

    // Nothing about the file has changed, so the links stay and neither an update id nor a signal
    // may come from the second pass.
    Evaluate(file);
    EXPECT_EQ(Tree(folder), "Jazz[0]{" + id + "} Rock[0]{" + id + "}");
    EXPECT_EQ(UpdateIDs(), "");
    EXPECT_TRUE(Raised().empty());
}

TEST_F(CriteriaTest, YearWithMonthChildKeepsItsOwnOrderAndMonthsTakeTheFolderSort) {
    CDBCriteriaList nodes;
    nodes.push_back(CriteriaNode(kType, kIs, 10));
    auto year = CriteriaNode(kYear, kGreater, 0, kAnd, true);
    year->Child = CriteriaNode(kMonth, kGreater, 0, kAnd, true);
    nodes.push_back(std::move(year));
    const long long folder = AddCriteriaFolder(db, "Dates", std::move(nodes), 17, false);
    const long long file = Music("a.mp3", {}, 2001, 3);
    // No month name: the month level makes no entry, so the year holds the file
    // itself and, being no month level's parent, takes the folder's sort.
    Music("b.mp3", {}, 2002, 13);

    Evaluate(file);
    // Counts on the second insert having received the next row id.
    Evaluate(file + 1);
    const std::string id = std::to_string(file);
    // March carries its month number as the folder order, so months can be sorted by the calendar
    // and not by their names.
    EXPECT_EQ(Tree(folder), "2001[0]{}(March[3]{" + id + "}) 2002[0]{" + std::to_string(file + 1) + "}");
    // The dynamic folder was made with sort 17, descending. 2002 and March show it as 17:0, while
    // 2001, which has a month level below it, shows 0:1.
    EXPECT_EQ(Rows("SELECT Title || ':' || SortAttribute || ':' || SortAscending FROM Folders WHERE Subtype=8 ORDER BY "
                   "Title"),
              "2001:0:1,2002:17:0,March:17:0");
}

TEST_F(CriteriaTest, EdgeCasesOfTheTree) {
    struct Case {
        const char* name;
        // A function and not a list, because the nodes are held by unique_ptr: each case builds
        // its tree when it runs and moves it into the folder.
        std::function<CDBCriteriaList()> nodes;
        GeneratedFile file;
        const char* tree;  // "#" is the file id
        bool linked;       // directly to the dynamic folder
    };
    GeneratedFile rock{"/m/a.mp3", 10, {"Rock"}, {"Ann"}, "First", 2001, 3, 0, 0};
    GeneratedFile unnamed = rock;
    // A parental level that has no name. The folder is titled Unknown, and the level is kept as
    // its order, hence "Unknown[77]".
    unnamed.parental = 77;
    const Case cases[] = {
        {"a level without a name is Unknown",
         [] {
             CDBCriteriaList nodes;
             nodes.push_back(CriteriaNode(kParental, kGreater, 0, kAnd, true));
             return nodes;
         },
         unnamed, "Unknown[77]{#}", false},
        {"a group is its children's result",
         [] {
             CDBCriteriaList nodes;
             auto group = CriteriaNode(0, 0, 0, kAnd);
             // The file is of type 10, so the first alternative fails and the second holds. Under
             // OR that is enough for the group, and as no Folders node is involved the file is
             // linked to the dynamic folder itself.
             group->Child = CriteriaNode(kType, kIs, 11, kOr);
             group->Child->Next = CriteriaNode(kType, kIs, 10, kOr);
             nodes.push_back(std::move(group));
             return nodes;
         },
         rock, "", true},
        {"a Folders node whose child fails under AND places the file but stops the folder",
         [] {
             CDBCriteriaList nodes;
             // The file is from 2001, so the year child fails. Rock still receives the file, but
             // the type test that follows, which would match, no longer links it to the dynamic
             // folder.
             auto genre = CriteriaNode(kGenre, kIsNot, 0, kAnd, true, kAnd);
             genre->Child = CriteriaNode(kYear, kIs, 1999);
             nodes.push_back(std::move(genre));
             nodes.push_back(CriteriaNode(kType, kIs, 10));
             return nodes;
         },
         rock, "Rock[0]{#}", false},
        {"a failed Folders test makes no folder",
         [] {
             CDBCriteriaList nodes;
             nodes.push_back(CriteriaNode(kType, kIs, 10));
             // Here the Folders node's own test fails, unlike the case before, where only its
             // child did: no value folder is made, and the AND also keeps the file out of the
             // dynamic folder.
             nodes.push_back(CriteriaNode(kYear, kIs, 1999, kAnd, true));
             return nodes;
         },
         rock, "", false},
        {"later Folders siblings of a plain test place nothing but count",
         [] {
             CDBCriteriaList nodes;
             auto type = CriteriaNode(kType, kIs, 10, kAnd);
             // The album matches, but as a sibling hung behind a plain test inside a group it
             // makes no folder named First. Its result still counts, so the group holds and the
             // file is linked directly.
             type->Next = CriteriaNode(kAlbum, kIsNot, 0, kAnd, true);
             auto group = CriteriaNode(0, 0, 0, kAnd);
             group->Child = std::move(type);
             nodes.push_back(std::move(group));
             return nodes;
         },
         rock, "", true},
        {"an unknown code does not match",
         [] {
             CDBCriteriaList nodes;
             nodes.push_back(CriteriaNode(11, kGreater, 0));
             return nodes;
         },
         rock, "", false},
        {"artist then album nests the album below each artist",
         [] {
             CDBCriteriaList nodes;
             // Only the deepest level holds the file: Ann is made as a parent and stays empty, and
             // First below her gets the link.
             auto artist = CriteriaNode(kArtist, kIsNot, 0, kAnd, true);
             artist->Child = CriteriaNode(kAlbum, kIsNot, 0, kAnd, true);
             nodes.push_back(std::move(artist));
             return nodes;
         },
         rock, "Ann[0]{}(First[0]{#})", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Removes the trees, links, value folders (subtype 8) and dynamic folder of the case
        // before. The file records stay, which does no harm because only the new file is queued.
        for (const char* sql :
             {"DELETE FROM Criteria", "DELETE FROM FilesToFolders", "DELETE FROM Folders WHERE Subtype=8 OR Title='T'"})
            Run(sql);
        const long long folder = AddCriteriaFolder(db, "T", test.nodes());
        GeneratedFile spec = test.file;
        // The reference points into the array, so the difference is the case's index, and the
        // files are named f0.mp3, f1.mp3 and so on.
        spec.path = media.File(std::string("f") + std::to_string(&test - cases) + ".mp3");
        const long long file = InsertGenerated(db, spec);
        Evaluate(file);
        std::string tree = test.tree;
        // Ends because an id consists of digits and never brings in a new "#".
        for (size_t at = tree.find('#'); at != std::string::npos; at = tree.find('#'))
            tree.replace(at, 1, std::to_string(file));
        EXPECT_EQ(Tree(folder), tree);
        EXPECT_EQ(FilesOf(folder), test.linked ? std::to_string(file) : "");
    }
}

TEST_F(CriteriaTest, AParentalReevaluationMovesTheFileAndLeavesOtherFoldersAlone) {
    CDBCriteriaList parental;
    parental.push_back(CriteriaNode(kParental, kGreater, 0, kAnd, true));
    const long long levels = AddCriteriaFolder(db, "Levels", std::move(parental));
    CDBCriteriaList rock;
    // A genre is compared by the id of its metadata row, not by its text, so the row has to exist
    // before the criterion is built.
    rock.push_back(CriteriaNode(kGenre, kIs, db->SetMetadata(3, "Rock")));
    const long long rockFolder = AddCriteriaFolder(db, "Rock", std::move(rock));
    const long long file = Music("a.mp3", {"Rock"}, 2001, 3, 77);
    Evaluate(file);
    const std::string id = std::to_string(file);
    ASSERT_EQ(Tree(levels), "Unknown[77]{" + id + "}");
    ASSERT_EQ(FilesOf(rockFolder), id);

    // The file left Rock and lost its level; a parental pass sees only the level.
    Run("DELETE FROM MetadataToFiles WHERE FileID=" + id +
        " AND DataID IN (SELECT ID FROM Metadata WHERE Data='Rock')");
    Run("UPDATE Files SET Parental=0 WHERE ID=" + id);
    const long long old = Number("SELECT ID FROM Folders WHERE Title='Unknown'");
    Evaluate(file, kParental);
    EXPECT_EQ(FilesOf(rockFolder), id);
    EXPECT_EQ(FilesOf(old), "");
    // The emptied folder is entered with type 4; folders that gained a file are entered with type
    // 1, as the first test shows.
    EXPECT_EQ(Rows("SELECT FolderID || ':' || Type FROM FoldersToProcess WHERE Type=4", helper->GetConnection()),
              std::to_string(old) + ":4");
    EXPECT_EQ(UpdateIDs(), std::to_string(old));
    // Taking a file out raises signal 6 in addition to the 8 that a pass with only new links
    // raises.
    EXPECT_EQ(Raised(), (std::vector<int>{6, 8}));

    // A full pass then unlinks the direct match too.
    Evaluate(file);
    EXPECT_EQ(FilesOf(rockFolder), "");
    // The parental level was settled by the pass before, so only the folder that lost its direct
    // match is reported.
    EXPECT_EQ(UpdateIDs(), std::to_string(rockFolder));
}

TEST_F(CriteriaTest, BusyQueuesHoldEvaluationBackButFailedRowsDoNot) {
    CDBCriteriaList nodes;
    nodes.push_back(CriteriaNode(kType, kIs, 10));
    const long long folder = AddCriteriaFolder(db, "Music", std::move(nodes));
    const long long file = Music("a.mp3", {"Rock"});
    // The item is held in memory until FlushItems, so the pass that follows finds nothing to
    // evaluate.
    criteria->AddItem(file, 0);
    EXPECT_FALSE(criteria->ProcessFiles());  // not yet written
    criteria->FlushItems();

    // Status 6 marks an entry that failed. It stays in the file queue, and if it counted as work,
    // evaluation would be held back for good.
    tsm::db::Statement(helper->GetConnection(),
                       "INSERT INTO ItemsToProcess (ItemID, Path, ItemType, Status) VALUES(900, '/x.mp3', 10, 6)")
        .Step();
    EXPECT_TRUE(criteria->ProcessFiles());
    EXPECT_EQ(FilesOf(folder), std::to_string(file));

    tsm::db::Statement(helper->GetConnection(),
                       "INSERT INTO ItemsToProcess (ItemID, Path, ItemType, Status) VALUES(901, '/y.mp3', 10, 0)")
        .Step();
    criteria->AddItem(file, 0);
    criteria->FlushItems();
    EXPECT_FALSE(criteria->ProcessFiles());
    // A pass that is held back must leave the item queued, so it is evaluated once the file queue
    // is done.
    EXPECT_EQ(criteria->GetQueueCount(), 1);
}

// Without a pause, a thread held back by the file queue must wait, not spin on a
// core the analysis it waits for needs.
TEST_F(CriteriaTest, TheThreadHeldBackByTheFileQueueWaitsWithoutSpinning) {
    // The FFmpeg libraries' first load, which the database's open starts, would
    // count in the process's CPU time.
    ASSERT_TRUE(CFFmpegHelper(true).Initialize());
    CDBCriteriaList nodes;
    nodes.push_back(CriteriaNode(kType, kIs, 10));
    const long long folder = AddCriteriaFolder(db, "Music", std::move(nodes));
    const long long file = Music("a.mp3", {"Rock"});
    tsm::db::Statement(helper->GetConnection(),
                       "INSERT INTO ItemsToProcess (ItemID, Path, ItemType, Status) VALUES(901, '/y.mp3', 10, 0)")
        .Step();
    // Without a pause between passes, the waiting entry in the file queue is the only thing that
    // can hold the thread back. Set before Start, as the thread reads a static.
    CThreadProcessCriteria::s_PassPauseMs = 0;
    ASSERT_EQ(criteria->Start(), 0);
    criteria->AddItem(file, 0);
    // Measuring begins once the thread has written the item, so that the write is not counted.
    EXPECT_TRUE(WaitUntil([&] { return helper->GetCriteriaToProcessCount() == 1; }));
    // Three seconds of waiting cost a waiting thread next to nothing; a spinning one
    // takes a good part of them even when it shares two busy cores with others.
    const long long before = tsm::os::IdleHeapTrim::ProcessCpuMs();
    WaitUntil([] { return false; }, 3000);
    const long long used = tsm::os::IdleHeapTrim::ProcessCpuMs() - before;
    std::printf("three seconds held back cost %lld ms of processor time\n", used);
    // A tenth of the three seconds on one core: room for the other threads of the process, but far
    // below what a busy loop takes.
    EXPECT_LT(used, 300);
    EXPECT_EQ(FilesOf(folder), "");

    // Empties the file queue, and the same item must now be evaluated without being queued again.
    tsm::db::Statement(helper->GetConnection(), "DELETE FROM ItemsToProcess").Step();
    EXPECT_TRUE(WaitUntil([&] { return FilesOf(folder) == std::to_string(file); }));
    criteria->Stop();
    // The value is static and would carry over into the tests that follow.
    CThreadProcessCriteria::s_PassPauseMs = -1;
}

TEST_F(CriteriaTest, TheThreadEvaluatesWhatIsQueuedAndDropsFilesThatAreGone) {
    tsm::log::Capture capture;
    CDBCriteriaList nodes;
    nodes.push_back(CriteriaNode(kType, kIs, 10));
    const long long folder = AddCriteriaFolder(db, "Music", std::move(nodes));
    const long long file = Music("a.mp3", {"Rock"});
    CThreadProcessCriteria::s_PassPauseMs = 0;
    ASSERT_EQ(criteria->Start(), 0);
    // Queued ahead of the real file: an id without a record must be logged and dropped, or it
    // would block what comes after it.
    criteria->AddItem(4242, 0);
    criteria->AddItem(file, 0);
    EXPECT_TRUE(WaitUntil([&] { return FilesOf(folder) == std::to_string(file); }));
    EXPECT_TRUE(WaitUntil([&] { return helper->GetCriteriaToProcessCount() == 0; }));
    criteria->Stop();
    CThreadProcessCriteria::s_PassPauseMs = -1;
    EXPECT_EQ(capture.Count(tsm::log::SEVERE, "File not found: 4242"), 1);

    // Items queued after the stop are written by the destructor for the next run.
    criteria->AddItem(file, 0);
    criteria.reset();
    // The destructor has just written the queue; the connections are renewed before the helper is
    // read again.
    Reconnect();
    EXPECT_EQ(helper->GetCriteriaToProcessCount(), 1);
}

// With CriteriaFilesPerPass a pass evaluates many files and commits them together;
// what it leaves must be what the same files left one by one.
TEST_F(CriteriaTest, ManyFilesInOnePassEndAsTheyDoOneByOne) {
    CDBCriteriaList nodes;
    nodes.push_back(CriteriaNode(kType, kIs, 10));
    auto genre = CriteriaNode(kGenre, kIsNot, 0, kAnd, true);
    genre->Child = CriteriaNode(kYear, kGreater, 0, kAnd, true);
    nodes.push_back(std::move(genre));
    const long long genres = AddCriteriaFolder(db, "Genres", std::move(nodes));
    CDBCriteriaList rock;
    rock.push_back(CriteriaNode(kGenre, kIs, db->SetMetadata(3, "Rock")));
    const long long rockFolder = AddCriteriaFolder(db, "Rock", std::move(rock));
    std::vector<long long> files = {Music("a.mp3", {"Rock", "Jazz"}, 2001), Music("b.mp3", {"Rock"}, 2002),
                                    Music("c.mp3", {"Jazz"}, 2001), Music("d.mp3", {}, 2003)};
    // Puts the library back to its state before any evaluation and queues the same items, so both
    // runs start alike. Seven items are added, but they name only five ids.
    const auto queueAll = [&] {
        helper->ClearUpdateIDs();
        // Links go before folders: once the value folders are deleted, the inner query no longer
        // finds them and their links would stay behind. The folders deleted next are those of
        // subtype 8, so the two dynamic folders and their criteria remain.
        Run("DELETE FROM FilesToFolders WHERE FolderID IN (SELECT ID FROM Folders WHERE Type=31)");
        Run("DELETE FROM Folders WHERE Type=31 AND Subtype=8");
        tsm::db::Statement(helper->GetConnection(), "DELETE FROM FoldersToProcess").Step();
        ForgetRaised();
        criteria->AddItem(files[0], 0);
        criteria->AddItem(4242, 0);  // gone
        for (long long file : files) criteria->AddItem(file, 0);
        criteria->AddItem(files[1], kParental);  // queued twice
        criteria->FlushItems();
    };
    // Compares titles, file ids and counts but no folder ids, because the value folders are made
    // anew in each run and may get other row ids.
    const auto state = [&] {
        return Tree(genres) + " | " + FilesOf(rockFolder) + " | " +
               Rows("SELECT Title || ':' || Type FROM FoldersToProcess ORDER BY Title, Type", helper->GetConnection()) +
               " | " + std::to_string(HelperNumber("SELECT COUNT(*) FROM UpdateIDs")) + " | " +
               std::to_string(HelperNumber("SELECT COUNT(*) FROM CriteriaItemsToProcess"));
    };

    queueAll();
    int passes = 0;
    while (criteria->ProcessFiles()) ++passes;
    // Four files and the missing 4242 make five passes; the second entries for a.mp3 and b.mp3
    // must not cost passes of their own.
    EXPECT_EQ(passes, 5) << "one file a pass, each queued file once";
    const std::string oneByOne = state();
    const std::vector<int> signalsOneByOne = Raised();
    ASSERT_NE(oneByOne.find("Rock[0]{}("), std::string::npos) << oneByOne;

    // The unnamed stream is closed at the end of the statement, so the setting is on the disk
    // before the new evaluator is made.
    std::ofstream(data.Path() + "TesmarinMedia.conf") << "CriteriaFilesPerPass=16\n";
    criteria = std::make_unique<CThreadProcessCriteria>(true, nullptr);
    queueAll();
    // The five ids fit into the limit of 16, so one pass takes them all and the next finds an
    // empty queue.
    EXPECT_TRUE(criteria->ProcessFiles());
    EXPECT_FALSE(criteria->ProcessFiles()) << "all in the first pass";
    EXPECT_EQ(state(), oneByOne);
    // One pass raises one signal however many files it holds. Of the run file by file only some
    // signal is required, not a number.
    EXPECT_EQ(Raised(), std::vector<int>{8});
    EXPECT_FALSE(signalsOneByOne.empty());
}

}  // namespace
