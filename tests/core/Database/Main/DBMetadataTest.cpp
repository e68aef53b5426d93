// Metadata values: finding or creating one per text and kind, links, loading a
// file's values, renaming, merging and cleaning up, and bringing a file's links
// in line with a new list.
#include <atomic>
#include <thread>

#include "core/Database/Config/DBConfigTestSupport.h"
#include "core/Database/Main/DBMainTestSupport.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

class DBMetadataTest : public tsm::test::MainDBTest {
protected:
    std::string Links(long long fileID) const {
        // Values come in the order they were linked, and a value linked twice appears twice. The
        // join drops links whose metadata row does not exist. With no rows group_concat gives
        // NULL, which coalesce turns into "".
        return Text(
            "SELECT coalesce(group_concat(Data, ','), '') FROM (SELECT Data FROM Metadata JOIN MetadataToFiles "
            "ON DataID=ID WHERE FileID=" +
            std::to_string(fileID) + " ORDER BY MetadataToFiles.ROWID)");
    }
    // The list holds unique_ptr entries, which cannot be copied out of an initializer list, so
    // plain pairs are taken and the entries built here. An ID of 0 stands for a value not yet
    // looked up.
    static CDBMetadataList List(std::initializer_list<std::pair<long long, const char*>> values) {
        CDBMetadataList list;
        for (const auto& [id, data] : values) {
            list.push_back(std::make_unique<CDBMetadata>());
            list.back()->ID = id;
            list.back()->Data = data;
        }
        return list;
    }
};

TEST_F(DBMetadataTest, OneValuePerTextAndKindIgnoringAsciiCase) {
    const long long queen = db->SetMetadata(4, "Queen");
    ASSERT_GT(queen, 0);
    EXPECT_EQ(db->SetMetadata(4, "Queen"), queen);
    EXPECT_EQ(db->SetMetadata(4, "queen"), queen);
    EXPECT_EQ(db->GetMetadataID(4, "QUEEN"), queen);
    const long long genre = db->SetMetadata(3, "Queen");
    EXPECT_NE(genre, queen) << "another kind is another value";
    EXPECT_NE(db->SetMetadata(4, "Änne"), db->SetMetadata(4, "änne")) << "only ASCII letters fold";
    EXPECT_EQ(db->GetMetadataValue(queen), "Queen");
    EXPECT_EQ(db->GetMetadataValue(9999), "");
    EXPECT_EQ(db->GetMetadataID(6, "Queen"), 0);

    Capture capture;
    EXPECT_EQ(db->SetMetadata(3, ""), 0);
    EXPECT_EQ(capture.Count(SEVERE, "Empty metadata for type: 3"), 1);
    // Two kinds of "Queen" plus the two spellings of "Änne". Neither the failed lookups nor the
    // empty text added a row.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Metadata"), 4);
}

TEST_F(DBMetadataTest, ThreadsInsertingTheSameValuesGetOneIdEach) {
    constexpr int kValues = 300;
    const std::string folder = dir.Path();
    std::vector<long long> ids[3];
    std::atomic<int> ready{0};
    auto insert = [&](int thread) {
        CDBBase::s_PathToDBs = folder;
        CDB* mine = CDB::GetDB(true);
        // Each thread waits until all three have opened their connection, so the inserts really
        // overlap instead of running one after another.
        ++ready;
        while (ready < 3) std::this_thread::yield();
        // Each thread appends only to its own vector, so no lock is needed.
        for (int i = 0; i < kValues; ++i) ids[thread].push_back(mine->SetMetadata(16, "Studio " + std::to_string(i)));
        CDB::ReleaseDB(false);
    };
    std::thread a(insert, 0), b(insert, 1), c(insert, 2);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[0], ids[2]);
    // A 0 would mean that SetMetadata gave up on a value, for instance after losing a race.
    EXPECT_EQ(std::count(ids[0].begin(), ids[0].end(), 0), 0);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Metadata WHERE DataType=16"), kValues);
}

TEST_F(DBMetadataTest, AnInsertThatLosesTheRaceTakesTheWinnersRow) {
    // The other program inserts the value between our lookup and our insert: it
    // holds the write lock when we insert, and commits while we wait for it.
    tsm::test::RawDB other(dir.File("TesmarinMediaMain.tsm"));
    // BEGIN IMMEDIATE takes the write lock at once. Until the commit, the new row is invisible to
    // our connection, so its lookup finds nothing and it goes on to insert.
    other.Exec("BEGIN IMMEDIATE; INSERT INTO Metadata VALUES(NULL, 16, 'Raced');");
    const long long winner = other.Int("SELECT ID FROM Metadata WHERE Data='Raced'");
    // Without a busy timeout SQLite reports the lock immediately, and the retry loop in CDBFuncs
    // reaches the pause hook below.
    sqlite3_busy_timeout(Connection(), 0);
    bool committed = false;
    CDBFuncs::RetrySettings().pause = [&] {
        // Commits on the first pause only, as a second COMMIT would have no open transaction. The
        // retried insert then meets the unique index, and SetMetadata returns the row already
        // there.
        if (!committed) other.Exec("COMMIT");
        committed = true;
    };
    Capture capture;
    const long long id = db->SetMetadata(16, "Raced");
    // The settings are shared and the hook refers to locals of this test, so it must be gone
    // before the test returns.
    CDBFuncs::RetrySettings() = SQLRetrySettings();
    EXPECT_TRUE(committed);
    EXPECT_EQ(id, winner);
    EXPECT_EQ(capture.Count(FINE, "Failed due to constraint violation"), 1);
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Metadata WHERE DataType=16"), 1);
}

TEST_F(DBMetadataTest, ValuesAreListedRenamedMergedAndCleanedUp) {
    const long long a = db->SetMetadata(16, "10 Films"), b = db->SetMetadata(16, "2 Films");
    db->SetMetadata(16, "alpha");
    CDBMetadataList list;
    // One blank entry is put in first to show that the call appends. The returned 4 is therefore
    // the size of the whole list, not the number of values found.
    list.push_back(std::make_unique<CDBMetadata>());
    EXPECT_EQ(db->GetMetadataList(16, list), 4);
    std::string order;
    for (const auto& value : list) order += value->Data + "|";
    EXPECT_EQ(order, "|2 Films|10 Films|alpha|") << "appended, in natural order";
    EXPECT_EQ(list.back()->DataType, 16);

    const long long first = AddFile("/f1", 11), second = AddFile("/f2", 11);
    db->AddMetadataToFile(first, a);
    db->AddMetadataToFile(second, a);
    db->AddMetadataToFile(second, b);
    std::vector<long long> files;
    EXPECT_EQ(db->GetFilesWithMetadata(a, files), 2);

    // A rename onto another value's exact text is refused by the unique index.
    db->UpdateMetadataValue(a, "2 Films");
    EXPECT_EQ(db->GetMetadataValue(a), "10 Films");
    db->UpdateMetadataValue(a, "Ten Films");
    EXPECT_EQ(db->GetMetadataValue(a), "Ten Films");

    // The links have to move before the delete, because deleting a metadata row also removes the
    // links that still point to it. The second file held both values, so it ends up with two links
    // to b.
    db->ReplaceMetadataLinks(a, b);
    db->DeleteMetadata(a);
    EXPECT_EQ(Links(first), "2 Films");
    EXPECT_EQ(Links(second), "2 Films,2 Films") << "links are not unique";
    db->RemoveMetadataFromFile(second, b);
    EXPECT_EQ(Links(second), "");

    const long long empty = db->SetMetadata(3, "x");
    // SetMetadata refuses an empty text, so the empty value is made by renaming an existing one.
    db->UpdateMetadataValue(empty, "");
    db->AddMetadataToFile(first, empty);
    db->DeleteEmptyMetadata();
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Metadata WHERE Data=''"), 0);
    EXPECT_EQ(Links(first), "2 Films");
    // "2 Films" and "alpha" remain.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Metadata"), 2);
}

TEST_F(DBMetadataTest, AFileLoadsItsValuesByKind) {
    auto file = std::make_unique<CDBItemFile>();
    file->ID = AddFile("/f", 10);
    // Values are linked in this order. Kind 8 can be stored and linked like the others but has no
    // place in a file record, so loading logs it, skips it and still succeeds.
    const struct {
        int type;
        const char* data;
    } values[] = {{2, "mp3"},     {6, "Album"},    {23, "mp3 audio"}, {3, "Rock"}, {4, "Queen"},
                  {5, "Various"}, {15, "Mercury"}, {16, "EMI"},       {8, "odd"},  {4, "May"}};
    for (const auto& value : values) db->AddMetadataToFile(file->ID, db->SetMetadata(value.type, value.data));
    Capture capture;
    ASSERT_TRUE(db->GetItemMetadata(file.get()));
    EXPECT_EQ(capture.Count(SEVERE, "Unknown metadata type 8 for item " + std::to_string(file->ID)), 1);
    EXPECT_EQ(file->Extension + "|" + file->Album + "|" + file->Container, "mp3|Album|mp3 audio");
    EXPECT_EQ(file->ExtensionID, db->GetMetadataID(2, "mp3"));
    // The lookup ignores case here too, so "album" finds "Album".
    EXPECT_EQ(file->AlbumID, db->GetMetadataID(6, "album"));
    EXPECT_EQ(file->ContainerID, db->GetMetadataID(23, "MP3 AUDIO"));
    ASSERT_EQ(file->Artists.size(), 2u);
    EXPECT_EQ(file->Artists.front()->Data + "," + file->Artists.back()->Data, "Queen,May");
    EXPECT_EQ(file->Artists.front()->DataType, 4);
    // One each: Rock, Various, Mercury and EMI.
    EXPECT_EQ(file->Genres.size() + file->AlbumArtists.size() + file->Authors.size() + file->Studios.size(), 4u);
}

TEST_F(DBMetadataTest, AFilesLinksFollowANewList) {
    const long long file = AddFile("/f", 10);
    const long long rock = db->SetMetadata(3, "Rock"), pop = db->SetMetadata(3, "Pop");
    db->AddMetadataToFile(file, rock);
    db->AddMetadataToFile(file, pop);
    // The third old entry has no ID and no link, so there is nothing to remove for it.
    const CDBMetadataList old = List({{rock, "Rock"}, {pop, "Pop"}, {0, "Never linked"}});
    // "rock" matches the old "Rock" and keeps its link, "Jazz" is created and linked, and the
    // empty text is ignored. Pop is missing from this list, so its link goes. "Blues" carries an
    // ID that no metadata row has.
    CDBMetadataList now = List({{0, "rock"}, {0, "Jazz"}, {pop + 100, "Blues"}, {0, ""}});

    CDBFuncs::UpdateFileMetadataList(file, old, now, 3, db);
    EXPECT_EQ(Links(file), "Rock,Jazz");
    auto entry = now.begin();
    EXPECT_EQ((*entry)->ID, 0) << "held already: neither looked up nor linked";
    ++entry;
    EXPECT_EQ((*entry)->ID, db->GetMetadataID(3, "Jazz")) << "the new value keeps its id";
    ++entry;
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Metadata WHERE Data='Blues'"), 0) << "an entry with an id is linked as is";
    // Links() cannot show this link, since its join finds no metadata row, so the link table is
    // read directly.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM MetadataToFiles WHERE DataID=" + std::to_string(pop + 100)), 1);
}

}  // namespace
