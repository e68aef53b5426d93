// Library totals, play counts, and the library entry that stands for a DVD title.
#include <filesystem>
#include <thread>

#include "core/Analysis/DVD.h"
#include "core/Database/Main/DBFilesTestSupport.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

// Title set 1: one 3 s title; title set 2: one title of two clips.
const char* kTwoSets = R"(<dvdauthor>
  <vmgm />
  <titleset><titles><pgc><vob file="@CLIP@"/></pgc></titles></titleset>
  <titleset><titles><pgc><vob file="@CLIP@"/><vob file="@CLIP@"/></pgc></titles></titleset>
</dvdauthor>
)";
// One title set whose longest title is its second, which shares the first VOB file.
const char* kSecondTitleLongest = R"(<dvdauthor>
  <vmgm />
  <titleset><titles><pgc><vob file="@CLIP@"/></pgc><pgc><vob file="@CLIP@"/><vob file="@CLIP@"/></pgc></titles></titleset>
</dvdauthor>
)";

// Fixture for the totals, play count and DVD tests. Its helpers read expected values straight from
// the discs, so the tests hold no fixed disc lengths or sizes.
class DBTotalsTest : public tsm::test::FilesDBTest {
protected:
    // The fields start at -1, a value no real total in these tests has, so an out parameter that
    // GetTotals never writes can be told from a true zero. The last check of the first test
    // depends on this.
    struct Totals {
        int videos = -1, photos = -1, music = -1, folders = -1;
        long long duration = -1, size = -1;
    };
    Totals Read() {
        Totals totals;
        db->GetTotals(totals.videos, totals.photos, totals.music, totals.folders, totals.duration, totals.size);
        return totals;
    }
    // A copy of a generated disc, to change without touching the shared one.
    std::string CopyDisc(const char* name, const char* xml) {
        // DVDFixture gives an empty path when it has no disc to offer. That is passed on
        // unchanged, so the caller's ASSERT_FALSE stops the test before anything is copied or
        // removed.
        const std::string source = tsm::test::DVDFixture(name, xml);
        if (source.empty()) return source;
        const std::string copy = media.File(std::string(name) + "/VIDEO_TS");
        std::filesystem::create_directories(copy);
        // Since the target folder already exists, the contents of the source land directly in it,
        // not in a further VIDEO_TS below it.
        std::filesystem::copy(source, copy, std::filesystem::copy_options::recursive);
        return copy;
    }
    // The reader's own longest angle of a title set, and the title set's size.
    static std::pair<double, long long> TitleSet(const std::string& folder, int number) {
        // The calls build on each other: the path first, then the video manager, then the title
        // sets, and GetMovies last. A failed EXPECT does not stop the method; it then goes on with
        // whatever the reader holds.
        CDVD::CDVD dvd;
        EXPECT_TRUE(dvd.SetPath(folder + "/"));
        EXPECT_TRUE(dvd.ReadVideoManager());
        dvd.ReadTitleSets();
        for (const auto& movie : dvd.GetMovies())
            if (movie->GetTitleSetNumber() == number) {
                // PlaybackTime is in seconds. The longest is taken over the angles of all titles
                // in the set, while the size belongs to the title set as a whole.
                double longest = 0;
                for (const auto& title : movie->Titles)
                    for (const auto& angle : title.Angles) longest = std::max(longest, angle.PlaybackTime);
                return {longest, movie->GetSize()};
            }
        // A title set that is not found yields zeros. For the main title the caller's ASSERT_GT
        // then fails, because 0 is not greater than another length.
        return {0, 0};
    }
};

TEST_F(DBTotalsTest, TotalsFollowAddsUpdatesAndDeletesOfEveryType) {
    const Totals empty = Read();
    // Untouched fields would add up to -3 here, so this also shows that GetTotals wrote its
    // results.
    EXPECT_EQ(empty.videos + empty.photos + empty.music, 0);
    EXPECT_EQ(empty.folders, 84) << "the ready-made folders, without the root";
    EXPECT_EQ(empty.duration + empty.size, 0);

    tsm::test::StubAnalysis analysis;
    const std::string film = MakeFile("film.mkv", 4000), photo = MakeFile("photo.jpg", 300);
    // Type 11 is counted as a video and type 12 as a photo. Durations are in microseconds, so the
    // film lasts two hours.
    analysis.media[film].type = 11;
    analysis.media[film].duration = 7200000000LL;
    analysis.media[photo].type = 12;
    analysis.media[photo].duration = 5000000LL;
    const long long filmID = Add(film), photoID = Add(photo);
    Totals totals = Read();
    EXPECT_EQ(totals.videos, 1);
    EXPECT_EQ(totals.photos, 1);
    EXPECT_EQ(totals.duration, 7200000000LL) << "a photo adds no duration";
    EXPECT_EQ(totals.size, 4300);

    // Any change of a file's duration moves the total, a photo's too.
    std::unique_ptr<CDBItemFile> file;
    // The rename changes no duration and must leave the total as it is, which separates it from
    // the change that follows.
    ASSERT_TRUE(db->GetItemFile(photo, file));
    file->Title = "Renamed";
    db->UpdateFile(file.get());
    EXPECT_EQ(Read().duration, 7200000000LL);
    file->Duration = 2000000;
    db->UpdateFile(file.get());
    // The update applies the difference between the new and the old duration: 2000000 - 5000000 =
    // -3000000, so 7200000000 becomes 7197000000, although the photo's 5000000 was never added.
    EXPECT_EQ(Read().duration, 7197000000LL);

    db->DeleteFileFromDB(filmID);
    db->DeleteFileFromDB(photoID);
    totals = Read();
    EXPECT_EQ(totals.videos + totals.photos + totals.music, 0);
    // Deleting the film takes 7200000000 from 7197000000 and leaves -3000000. Deleting the photo
    // takes no duration, just as adding it gave none.
    EXPECT_EQ(totals.duration, -3000000) << "the photo takes only what it added";
    EXPECT_EQ(totals.size, 0);

    Run("DELETE FROM Totals");
    EXPECT_EQ(Read().folders, -1) << "no row leaves the outs alone";
}

TEST_F(DBTotalsTest, PlayCountsCountAndReset) {
    const long long played = AddFile("/a.mp3", 10), never = AddFile("/b.mp3", 10);
    Run("UPDATE Files SET PlayCount=2 WHERE ID=" + std::to_string(played));
    // A file with a date but no plays, so that the reset of all counts can be seen to choose its
    // files by count and not by date.
    Run("UPDATE Files SET PlayCount=0, DateLastPlayed=40000.5 WHERE ID=" + std::to_string(never));
    // The time is read before and after the call, and the stored date must lie between the two.
    const double before = tsm::OleDateTime::GetCurrentTime().Value();
    db->IncrementPlayCount(played);
    EXPECT_EQ(Number("SELECT PlayCount FROM Files WHERE ID=" + std::to_string(played)), 3);
    {
        tsm::db::Statement last(Connection(), "SELECT DateLastPlayed FROM Files WHERE ID=?1");
        ASSERT_TRUE(last.BindInt64(1, played).StepRow());
        EXPECT_GE(last.Double(0), before);
        EXPECT_LE(last.Double(0), tsm::OleDateTime::GetCurrentTime().Value());
    }

    // Plays counted from two threads at once are all kept.
    const std::string folder = dir.Path();
    // The count stands at 3 and each thread adds 50, so 103 must remain. Reading the count and
    // writing it back in two separate steps could lose plays here.
    auto count = [&] {
        CDBBase::s_PathToDBs = folder;
        for (int i = 0; i < 50; ++i) CDB::GetDB(true)->IncrementPlayCount(played);
        CDB::ReleaseDB(false);
    };
    std::thread a(count), b(count);
    // Both threads must end before the count is read, and before the locals they hold by reference
    // go away.
    a.join();
    b.join();
    EXPECT_EQ(Number("SELECT PlayCount FROM Files WHERE ID=" + std::to_string(played)), 103);

    db->ResetAllPlayCounts();
    EXPECT_EQ(Text("SELECT group_concat(PlayCount || ':' || DateLastPlayed, ' ') FROM Files"), "0:0 0:40000.5")
        << "files never played keep their date";
    Run("UPDATE Files SET PlayCount=5, DateLastPlayed=1");
    // Resetting one file goes by its ID alone: the other row keeps its count of 5 and its date.
    db->ResetPlayCount(never);
    EXPECT_EQ(Text("SELECT group_concat(PlayCount || ':' || DateLastPlayed, ' ') FROM Files"), "5:1 0:0");
}

TEST_F(DBTotalsTest, ADVDIsAddedAsItsLongestTitleOfTheDiscOrOfOneTitleSet) {
    const std::string disc = tsm::test::DVDFixture("library-two-sets", kTwoSets);
    ASSERT_FALSE(disc.empty());
    // The disc's name is that of the folder above VIDEO_TS, and the expected titles are built from
    // it.
    const std::string name = std::filesystem::path(disc).parent_path().filename();
    const auto [mainSeconds, mainSize] = TitleSet(disc, 2);
    const auto [firstSeconds, firstSize] = TitleSet(disc, 1);
    // Without this the checks below could pass for the wrong title set, since they expect title
    // set 2 to hold the main title.
    ASSERT_GT(mainSeconds, firstSeconds);

    const long long id = Add(disc + "/VIDEO_TS.IFO");
    ASSERT_GT(id, 0);
    std::unique_ptr<CDBItemFile> file;
    ASSERT_TRUE(db->GetItemFile(disc + "/VIDEO_TS.IFO", file));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Title, name + " (main title)");
    EXPECT_EQ(file->SortTitle, name);
    EXPECT_EQ(file->Type, 11);
    EXPECT_EQ(file->Subtype, 12);
    // Seconds become whole microseconds by cutting off the rest. The library has to convert the
    // same way, or the two could differ by one.
    EXPECT_EQ(file->Duration, static_cast<long long>(mainSeconds * 1000 * 1000));
    EXPECT_EQ(file->FileSize, mainSize);
    EXPECT_FALSE(file->VideoStreams.empty()) << "read from VTS_02_1.VOB";
    std::string index;
    // The entry is filed under VIDEO_TS.IFO, but its external file of type 32 is the index of the
    // title set that holds the main title.
    db->GetExternalFile(id, 32, index);
    EXPECT_EQ(index, disc + "/VTS_02_0.IFO");
    // The queue entry reads as ID, path, type, subtype and duration, separated by spaces.
    EXPECT_EQ(queues.files.back(),
              std::to_string(id) + " " + disc + "/VIDEO_TS.IFO 11 12 " + std::to_string(file->Duration));

    // Through a title set's own index file: that title set's longest title.
    CDBItemFile first;
    int externalType = 0;
    std::string externalPath;
    ASSERT_TRUE(db->ProcessSpecial(disc + "/VTS_01_0.IFO", 12, &first, externalType, externalPath));
    EXPECT_EQ(first.Title, name + " (title 1)");
    EXPECT_EQ(first.Duration, static_cast<long long>(firstSeconds * 1000 * 1000));
    EXPECT_EQ(first.FileSize, firstSize);
    EXPECT_EQ(externalType, 32);
    EXPECT_EQ(externalPath, disc + "/VTS_01_0.IFO");

    CDBItemFile other;
    // The same disc with 11 in place of 12 is turned down, and the record passed in stays empty.
    EXPECT_FALSE(db->ProcessSpecial(disc + "/VIDEO_TS.IFO", 11, &other, externalType, externalPath));
    EXPECT_EQ(other.Title, "");
}

TEST_F(DBTotalsTest, ADVDWithoutItsFilesIsNotAdded) {
    // The longest title is the second of its title set; no VTS_01_2.VOB holds it.
    const std::string disc = tsm::test::DVDFixture("library-second-longest", kSecondTitleLongest);
    ASSERT_FALSE(disc.empty());
    Capture capture;
    // The VOB's last number follows the title's place in its set: the second title of set 1 needs
    // VTS_01_2.VOB, where the test above read VTS_02_1.VOB for the first title of set 2. Here the
    // title plays from the first file, so the add fails and returns 0.
    EXPECT_EQ(Add(disc + "/VIDEO_TS.IFO"), 0);
    EXPECT_EQ(capture.Count(SEVERE, "Video file missing: " + disc + "/VTS_01_2.VOB"), 1);
    EXPECT_EQ(capture.Count(SEVERE, "Failed to process special file: " + disc + "/VIDEO_TS.IFO"), 1);

    // A title set without the video manager of its disc finds no title, and says nothing of it.
    const std::string copy = CopyDisc("library-two-sets", kTwoSets);
    ASSERT_FALSE(copy.empty());
    // The BUP file is a DVD's backup of the IFO, so both must go for the video manager to be
    // missing.
    std::filesystem::remove(copy + "/VIDEO_TS.IFO");
    std::filesystem::remove(copy + "/VIDEO_TS.BUP");
    Capture quiet;
    CDBItemFile file;
    int externalType = 0;
    std::string externalPath;
    EXPECT_FALSE(db->ProcessSpecial(copy + "/VTS_01_0.IFO", 12, &file, externalType, externalPath));
    EXPECT_EQ(quiet.Count(SEVERE, ""), 0);
    EXPECT_EQ(externalType, 0);
    // Neither attempt may leave a row behind, the failed Add included.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 0);
}

}  // namespace
