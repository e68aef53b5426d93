/*
 * Runs a CThreadProcessFiles pool on real files and checks the rows a processed file leaves in
 * Files, Thumbnails, OnlineQueue and ItemsToProcess. A test copies a fixture, adds it through
 * AddAndProcess, which hands the pool to the database's AddFile, lets Settle wait until the pool
 * is at rest, and then reads the result with Column and Online. PictureSteps stands in for the
 * making of pictures, so that a count shows whether one was asked for. Copies of the tagged
 * fixtures get a fixed time on disk, because dates that the tags lack are taken from it.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/Analysis/AnalysisTestSupport.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Analysis/TagLibHelper.h"
#include "core/Library/Intake/IntakeSteps.h"
#include "core/Library/Intake/ThreadProcessFile.h"
#include "core/Library/LibraryTestSupport.h"

using tsm::test::WaitUntil;

namespace {

// Thumbnails "made" from a video frame or a photo: fixed bytes, counted. Music
// files have no picture but their tags' here; asking for one is counted apart.
class PictureSteps : public CIntakeSteps {
public:
    bool GetFileThumbnail(long long, const std::string&, int kind, long long, CThumbnailBytes& thumbnail, int, int,
                          bool) override {
        if (kind == 10) {
            ++musicAsked;
            return false;
        }
        ++made;
        static const unsigned char kBytes[] = {0xFF, 0xD8, 's', 't', 'u', 'b'};
        thumbnail.data = std::make_unique<unsigned char[]>(sizeof kBytes);
        std::copy(kBytes, kBytes + sizeof kBytes, thumbnail.data.get());
        thumbnail.length = sizeof kBytes;
        return true;
    }
    // Atomic because the pool's workers count while the test's thread reads.
    std::atomic<int> made{0};
    std::atomic<int> musicAsked{0};
};

// Faults as a broken parser makes them, by the name of the file being read.
[[gnu::noinline]] int Recurse(volatile int depth) {
    // The volatile frame, and the addition after the inner call, keep the compiler from turning
    // the recursion into a loop. Each level takes at least 4096 bytes, so a stack of 8 MB is used
    // up after about 2000 levels, long before the bound of 1 << 30.
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return depth > 1 << 30 ? frame[0] : Recurse(depth + 1) + frame[0];
}
void FaultFor(const std::string& path, const std::string& folder) {
    if (path.find("fault-segv") != std::string::npos) {
        // A page mapped without any access right, so that the write below raises SIGSEGV.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    } else if (path.find("fault-bus") != std::string::npos) {
        // A mapped file cut short under its mapping.
        const std::string file = folder + "/mapped";
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The file must be a page long before it is mapped and cut. If a step here fails, no fault
        // is raised, the tags are read as usual and the test's expected values do not match.
        if (fd < 0 || ::ftruncate(fd, 4096) != 0) return;
        // The mapping outlives the descriptor, so the file can be closed at once; it is then cut
        // by its path. With the length at 0 the mapped page lies wholly behind the end of the
        // file, and reading it raises SIGBUS.
        void* mapped = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED || ::truncate(file.c_str(), 0) != 0) return;
        (void)*static_cast<volatile char*>(mapped);
    } else if (path.find("fault-stack") != std::string::npos) {
        Recurse(0);
    } else if (path.find("fault-throw") != std::string::npos) {
        // The one fault that unwinds the stack as a C++ exception; the other three arrive as
        // signals.
        throw std::runtime_error("bad frame");
    }
}

class ProcessFileTest : public tsm::test::LibraryTest {
protected:
    // Runs once for all tests of the class. The fixture folder is put straight before a file name
    // (s_Tags + name), so it has to end in a separator. Nothing can be asserted usefully for each
    // test here, so SetUp checks that the folder is not empty.
    static void SetUpTestSuite() {
        CImageHelper::InitialiseLibrary();
        s_Tags = tsm::test::ScriptFixtures(
            "make_tag_fixtures.py",
            {tsm::test::kPython, tsm::test::FixtureScript("make_tag_fixtures.py"), tsm::test::kFFmpeg});
    }
    static void TearDownTestSuite() { CImageHelper::DeInitialiseLibrary(); }

    void SetUp() override {
        LibraryTest::SetUp();
        ASSERT_FALSE(s_Tags.empty()) << "the tagged fixtures could not be made";
        pool = std::make_unique<CThreadProcessFiles>(true, nullptr, nullptr);
        // Set before Start, so that no worker runs with other steps than these.
        pool->SetIntakeSteps(&steps);
        ASSERT_EQ(pool->Start(), 0);
    }
    // The pool goes first, while the steps and the database its workers use still exist. Its
    // destructor releases this thread's connections, hence the Reconnect before the base class
    // cleans up.
    void TearDown() override {
        pool.reset();
        Reconnect();
        LibraryTest::TearDown();
    }

    // A copy of a tagged fixture whose times on disk are 2021-03-15 10:20:30 local time.
    std::string Tagged(const std::string& name) {
        const std::string path = media.File(name);
        EXPECT_TRUE(tsm::test::CopyFile(s_Tags + name, path));
        SetFileTimes(path);
        return path;
    }
    static void SetFileTimes(const std::string& path) {
        std::tm when = {};
        // tm_year counts from 1900 and tm_mon from 0, so 121 and 2 mean March 2021.
        when.tm_year = 121, when.tm_mon = 2, when.tm_mday = 15, when.tm_hour = 10, when.tm_min = 20, when.tm_sec = 30;
        // A negative value lets mktime find out whether daylight saving time applies, so the hour
        // stays 10 in any time zone.
        when.tm_isdst = -1;
        const utimbuf times = {std::mktime(&when), std::mktime(&when)};
        ::utime(path.c_str(), &times);
    }
    // Adds the file as a walk does (real analysis) and waits until its row is done.
    long long AddAndProcess(const std::string& path, const CDBUpdateFolderSettings& settings = {}) {
        int type = 0;
        long long duration = 0;
        const long long id = db->AddFile(path, 0, pool.get(), nullptr, type, duration, settings);
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function
        // returning an id does not allow.
        EXPECT_GT(id, 0) << path;
        Settle();
        return id;
    }
    // Waits up to 30 seconds until nothing is pending in the pool, no row is left to work on and
    // no worker runs. Rows with status 6 are not waited for: they are failed files, which stay in
    // the table, and counting them would let the wait run into its limit.
    void Settle() {
        EXPECT_TRUE(WaitUntil(
            [&] {
                return pool->GetPendingCount() == 0 &&
                       HelperNumber("SELECT COUNT(*) FROM ItemsToProcess WHERE Status<>6") == 0 &&
                       pool->GetFileThreadCount() == 0;
            },
            30000));
    }
    // The column is pasted into the SELECT as it is, so a subquery works too, as for the album
    // below. Values come back as text, which is why numbers are compared with strings such as
    // "2009".
    std::string Column(const std::string& column, long long id) const {
        return Text("SELECT " + column + " FROM Files WHERE ID=" + std::to_string(id));
    }
    // Gives the whole queue, not the rows of one file; an empty queue gives "". Two colons at the
    // end mean an empty artist and an empty album, since a NULL in an SQL || chain would make the
    // whole value NULL.
    std::string Online() const {
        return Rows(
            "SELECT FileID || ':' || OnlineSource || ':' || FileTitle || ':' || FileArtist || ':' || FileAlbum "
            "FROM OnlineQueue",
            helper->GetConnection());
    }
    // What mutagen reads from the file: "title|artist;artist|album|date".
    static std::string MutagenTags(const std::string& path) {
        // A second, independent reader of the tags gives the expected values. Spaces around each
        // artist are removed, so that "A; B" becomes "A;B" as group_concat writes it. If the
        // program fails, the output lacks the tags and the comparison fails.
        std::string output;
        tsm::test::RunProgram({tsm::test::kPython, "-c",
                               "import sys, mutagen\n"
                               "f = mutagen.File(sys.argv[1], easy=True)\n"
                               "print('|'.join([f['title'][0], ';'.join(a.strip() for a in f['artist'][0].split(';')), "
                               "f['album'][0], f['date'][0]]))",
                               path},
                              &output);
        while (!output.empty() && output.back() == '\n') output.pop_back();
        return output;
    }

    static inline std::string s_Tags;
    // Declared before the pool, which holds a pointer to it: members are destroyed in reverse
    // order, so the steps outlive the workers.
    PictureSteps steps;
    std::unique_ptr<CThreadProcessFiles> pool;
};

TEST_F(ProcessFileTest, ANewMusicFileGetsItsTagsItsCoverAsThumbnailAndItsDates) {
    const std::string path = Tagged("full.mp3");
    const long long id = AddAndProcess(path);
    // Built in the layout of MutagenTags. The artists (DataType 4) are sorted here but come in the
    // file's order from mutagen, so a fixture with several artists has to name them
    // alphabetically.
    const std::string stored = Column("Title", id) + "|" +
                               Text(
                                   "SELECT group_concat(Data, ';') FROM (SELECT Data FROM Metadata JOIN "
                                   "MetadataToFiles ON DataID=ID WHERE FileID=" +
                                   std::to_string(id) + " AND DataType=4 ORDER BY Data)") +
                               "|" + Column("(SELECT Data FROM Metadata WHERE ID=AlbumID)", id) + "|" +
                               Column("Year", id);
    EXPECT_EQ(stored, MutagenTags(path));
    // No date in the tags but the year: the file's time with the tag's year.
    EXPECT_EQ(tsm::OleDateTime(std::stod(Column("DateCreated", id))).Format("%Y-%m-%d %H:%M:%S"),
              "2009-03-15 10:20:30");
    // The month too comes from the file's time, as the tags have only a year.
    EXPECT_EQ(Column("Month", id), "3");
    const long long thumbnail = std::stoll(Column("ThumbnailID", id));
    ASSERT_GT(thumbnail, 0);
    EXPECT_EQ(Number("SELECT Origin FROM Thumbnails WHERE ID=" + std::to_string(thumbnail)), 0);
    // The stub's bytes begin with the same two, so this check alone does not tell a cover from a
    // made picture; the counter at the end of the test does.
    EXPECT_EQ(Text("SELECT hex(substr(Data, 1, 2)) FROM Thumbnails WHERE ID=" + std::to_string(thumbnail)), "FFD8");
    EXPECT_EQ(Online(), "") << "a file with a picture needs no online lookup";

    // Processed again: the thumbnail stays without Setting4 and is replaced with it.
    Run("INSERT INTO Thumbnails (ID, Data) VALUES (50, x'00')");  // so that a new row gets a new id
    // The round without Setting4 has to come first: it shows that the thumbnail of the first
    // processing is kept, and the second round then replaces that one. `before` is read anew in
    // each round.
    for (bool replace : {false, true}) {
        CDBUpdateFolderSettings settings;
        settings.Setting4 = replace;
        const long long before = std::stoll(Column("ThumbnailID", id));
        // Goes straight to the pool, past AddFile, because the file already has its row in Files.
        pool->AddItem(id, path, 10, 0, 0, true, settings);
        Settle();
        const long long after = std::stoll(Column("ThumbnailID", id));
        if (replace) {
            EXPECT_NE(after, before);
            // The replaced thumbnail's row is deleted, not left behind without a file.
            EXPECT_EQ(Number("SELECT COUNT(*) FROM Thumbnails WHERE ID=" + std::to_string(before)), 0);
        } else {
            EXPECT_EQ(after, before);
        }
    }
    EXPECT_EQ(steps.made.load(), 0) << "a cover from the tags needs no picture made from the file";
}

// A file that makes the tag library fault (or throw) ends its own read, not the
// program: the file is processed without what only the tags give (its rating, the
// tag's year, its cover), and the lock is free for the next file, whose tags are read.
TEST_F(ProcessFileTest, AFaultInTheTagLibraryEndsOnlyThatRead) {
    const std::string folder = media.Path();
    // The probe is static and gets the path of the file being read. The folder is captured by
    // value, as the probe runs on the workers' threads.
    CTagLibHelper::s_ReadProbeForTesting = [folder](const std::string& path) { FaultFor(path, folder); };
    for (const char* fault : {"segv", "bus", "stack", "throw"}) {
        SCOPED_TRACE(fault);
        const std::string path = media.File(std::string("fault-") + fault + ".mp3");
        // The same fixture as in the check after the loop, so a difference in the result can only
        // come from the fault.
        ASSERT_TRUE(tsm::test::CopyFile(s_Tags + "full.mp3", path));
        SetFileTimes(path);
        const long long id = AddAndProcess(path);
        // Rating 0, the year 2021 from the file's time instead of the tag's 2009, and no
        // thumbnail.
        EXPECT_EQ(Column("Rating", id) + "|" + Column("Year", id) + "|" + Column("ThumbnailID", id), "0|2021|0");
    }
    // The probe is still set but does nothing for a name without "fault-", so this file is read
    // normally by the same pool after four faults.
    const long long id = AddAndProcess(Tagged("full.mp3"));
    EXPECT_NE(Column("Rating", id), "0");
    EXPECT_EQ(Column("Year", id), "2009");
    EXPECT_GT(std::stoll(Column("ThumbnailID", id)), 0);
    // Reset because it would otherwise stay set for the tests that follow. The pool has settled,
    // so no worker is reading a file now.
    CTagLibHelper::s_ReadProbeForTesting = nullptr;
}

TEST_F(ProcessFileTest, MusicWithoutAPictureQueuesTheAlbumArtLookup) {
    const long long id = AddAndProcess(Tagged("no-popm.mp3"));
    // Source 2 with the title from the tags; artist and album are empty.
    EXPECT_EQ(Online(), std::to_string(id) + ":2:Unrated::");
    EXPECT_EQ(Column("ThumbnailID", id), "0");
    EXPECT_EQ(steps.musicAsked.load(), 0) << "without a picture stream the encoder has nothing to take";
}

TEST_F(ProcessFileTest, AFileThatVanishedIsDeletedWithSetting2AndFailsWithout) {
    for (bool remove : {true, false}) {
        SCOPED_TRACE(remove ? "Setting2 on" : "Setting2 off");
        // Each round has its own name, so the second does not meet a row of the first.
        const std::string path = media.File(remove ? "gone-a.mp3" : "gone-b.mp3");
        const long long id = AddFile(path, 10);
        CDBUpdateFolderSettings settings;
        settings.Setting2 = remove;
        pool->AddItem(id, path, 10, 0, 0, true, settings);
        Settle();
        EXPECT_EQ(Number("SELECT COUNT(*) FROM Files WHERE ID=" + std::to_string(id)), remove ? 0 : 1);
        // A missing row reads as 0 here. That cannot be mistaken for a waiting row of status 0,
        // because Settle has already found none but failed rows in the table.
        EXPECT_EQ(HelperNumber("SELECT Status FROM ItemsToProcess WHERE ItemID=" + std::to_string(id)), remove ? 0 : 6);
    }
}

TEST_F(ProcessFileTest, ANewPhotoAlwaysGetsAThumbnailUnlessSetting9SaysNever) {
    const std::string jpeg =
        tsm::test::MediaFixture("library-photo.jpg", {"-f", "lavfi", "-i", "color=c=red:s=64x48", "-frames:v", "1"});
    ASSERT_FALSE(jpeg.empty());
    // The first case has Setting7 off and still gets a thumbnail, so for a new photo that setting
    // does not decide. The last adds bit 0x40 to Setting9 (2 | 0x40 = 0x42), which suppresses the
    // thumbnail even with Setting7 on.
    struct Case {
        bool setting7;
        int setting9;
        bool thumbnail;
    } cases[] = {{false, 2, true}, {true, 2, true}, {true, 2 | 0x40, false}};
    int number = 0;
    for (const Case& c : cases) {
        const std::string path = media.File("photo" + std::to_string(++number) + ".jpg");
        ASSERT_TRUE(tsm::test::CopyFile(jpeg, path));
        CDBUpdateFolderSettings settings;
        settings.Setting7 = c.setting7;
        settings.Setting9 = c.setting9;
        const long long id = AddAndProcess(path, settings);
        EXPECT_EQ(std::stoll(Column("ThumbnailID", id)) > 0, c.thumbnail) << number;
    }
}

// A photo's capture date, read from its EXIF data when it was added, stays its date
// when the photo is processed, then and again later: "Photo: Year / Month" lists
// photos by the day they were taken, not by the day they were copied.
TEST_F(ProcessFileTest, APhotoKeepsItsCaptureDate) {
    const std::string jpeg =
        tsm::test::MediaFixture("library-photo.jpg", {"-f", "lavfi", "-i", "color=c=red:s=64x48", "-frames:v", "1"});
    ASSERT_FALSE(jpeg.empty());
    // With a capture date, the date, year and month all come from it. Without one they come from
    // the file's time, the 2021-03-15 10:20:30 of SetFileTimes.
    struct Case {
        const char* name;
        const char* captured;  // EXIF ModifyDate, "" for none
        const char* date;
        const char* year;
        const char* month;
    } cases[] = {{"captured.jpg", "2010:05:20 14:30:00", "2010-05-20 14:30:00", "2010", "5"},
                 {"uncaptured.jpg", "", "2021-03-15 10:20:30", "2021", "3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = media.File(c.name);
        ASSERT_TRUE(tsm::test::CopyFile(jpeg, path));
        if (*c.captured)
            ASSERT_TRUE(tsm::test::RunProgram(
                {tsm::test::kExiftool, "-q", "-overwrite_original", std::string("-ModifyDate=") + c.captured, path}));
        // Has to follow exiftool, which rewrites the file and so changes its time on disk.
        SetFileTimes(path);
        const long long id = AddAndProcess(path);
        for (bool again : {false, true}) {
            if (again) {
                // The second processing skips AddFile, where the capture date was read, and must
                // not fall back to the file's time.
                pool->AddItem(id, path, 12, 0, 0, true, CDBUpdateFolderSettings());
                Settle();
            }
            EXPECT_EQ(tsm::OleDateTime(std::stod(Column("DateCreated", id))).Format("%Y-%m-%d %H:%M:%S"), c.date);
            // Year and month are stored apart from the date and have to agree with it; the month
            // has no leading zero.
            EXPECT_EQ(Column("Year", id) + "/" + Column("Month", id), std::string(c.year) + "/" + c.month);
        }
    }
}

TEST_F(ProcessFileTest, AVideoAsksForAnOnlineLookupByItsFileNameAndTakesItsTitleFromItWhenAsked) {
    const std::string clip = tsm::test::MediaFixture(
        "library-clip.mkv", {"-f", "lavfi", "-i", "testsrc=d=1:s=64x48", "-map_metadata", "-1", "-c:v", "mpeg4"});
    ASSERT_FALSE(clip.empty());
    const std::string path = media.File("The Long Film.mkv");
    ASSERT_TRUE(tsm::test::CopyFile(clip, path));
    CDBUpdateFolderSettings settings;
    // 0x20 alone is enough for the lookup, as the next test shows; the 0x1 goes with the title
    // taken from the file name.
    settings.Setting9 = 0x20 | 0x1;
    const long long id = AddAndProcess(path, settings);
    // Source 5, where music uses 2. The search title is the file name without its extension.
    EXPECT_EQ(Online(), std::to_string(id) + ":5:The Long Film::");
    EXPECT_EQ(Column("Title", id), "The Long Film");
    EXPECT_EQ(steps.made.load(), 1) << "a generated thumbnail (Setting7)";
}

TEST_F(ProcessFileTest, AFileNameOfFourCharactersOrFewerIsNoSearchTitle) {
    const std::string clip = tsm::test::MediaFixture(
        "library-clip.mkv", {"-f", "lavfi", "-i", "testsrc=d=1:s=64x48", "-map_metadata", "-1", "-c:v", "mpeg4"});
    ASSERT_FALSE(clip.empty());
    // Characters are counted, not the bytes of their UTF-8 form.
    const struct {
        // The second and the last name are both 6 bytes long in UTF-8 but have 4 and 5 characters,
        // so a count of bytes would treat them alike. Their literals are split because the letter
        // c after \x89 would be read as another hex digit.
        const char* name;
        bool asked;
    } cases[] = {{"Film", false},
                 {"\xC3\x89"
                  "cl\xC3\xA0",
                  false},
                 {"Films", true},
                 {"\xC3\x89"
                  "clat",
                  true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Online gives every row, so the one left by "Films" would otherwise show up in the next
        // round.
        ASSERT_EQ(CDBFuncs::SQLExecute(helper->GetConnection(), "DELETE FROM OnlineQueue"), SQLITE_DONE);
        const std::string path = media.File(std::string(c.name) + ".mkv");
        ASSERT_TRUE(tsm::test::CopyFile(clip, path));
        CDBUpdateFolderSettings settings;
        settings.Setting9 = 0x20;
        const long long id = AddAndProcess(path, settings);
        EXPECT_EQ(Online(), c.asked ? std::to_string(id) + ":5:" + c.name + "::" : "");
    }
}

}  // namespace
