/*
 * Checks the cleaning of the transcoding folder, where files past an age limit go, and then the
 * oldest ones until the folder fits a size limit. Files being written or streamed stay, and links
 * are not followed. Sparse creates files of a chosen size and age, Transcoding and Streaming add
 * the rows that mark a file as in use, and Clean stores the limits and runs one pass in the test's
 * own thread. The last test lets the real thread do the work and times its stop.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "core/Library/LibraryTestSupport.h"
#include "core/Library/Streaming/ThreadTranscodingFolderSize.h"
#include "core/Records/DBQueueRecords.h"
#include "core/Records/DBStreaming.h"

namespace {

using namespace tsm::test;
constexpr long long kMiB = 1024 * 1024;
constexpr long long kHour = 3600;

class ThreadTranscodingFolderSizeTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        CThreadTranscodingFolderSize::s_DeleteRetryPauseMs = 1;
        config = CDBConfig::GetDB(true, false);
        // The closing slash is needed because Sparse appends relative names directly; the same
        // holds for a `base` passed to it.
        folder = MakeDir("transcoding") + "/";
        config->SetPathToTranscoding(folder);
    }
    void TearDown() override {
        CThreadTranscodingFolderSize::s_DeleteRetryPauseMs = -1;
        CThreadTranscodingFolderSize::s_PassIntervalMs = -1;
        LibraryTest::TearDown();
    }

    // A sparse file of that size below `base`, last written that many seconds ago.
    std::string Sparse(const std::string& relative, long long size, long long secondsAgo,
                       const std::string& base = "") {
        const std::string path = (base.empty() ? folder : base) + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << path;
        // Extending a file this way writes no data, so gigabytes of reported size take almost no
        // disk space.
        EXPECT_EQ(::ftruncate(fd, size), 0);
        const auto when = std::chrono::system_clock::now() - std::chrono::seconds(secondsAgo);
        const timespec time{std::chrono::system_clock::to_time_t(when), 0};
        const timespec times[2] = {time, time};
        // Comes after the resize, which would otherwise set the modification time to now.
        EXPECT_EQ(::futimens(fd, times), 0);
        ::close(fd);
        return path;
    }
    void Clean(int maxSizeGB, int maxAgeDays) {
        config->SetTranscodingLimits(maxSizeGB, maxAgeDays);
        // The temporary object is destroyed at the end of this statement, before the test connects
        // again and fetches a new config pointer.
        CThreadTranscodingFolderSize(true).ProcessFolders();
        Reconnect();  // the thread object let go of this thread's connections
        config = CDBConfig::GetDB(true, false);
    }
    // A Transcoding row whose encoder writes that file.
    void Transcoding(const std::string& path) {
        CDBTranscoding row;
        // No test file is named after 900, so it is the path alone that marks a file as being
        // written.
        row.FileID = 900;
        row.Status = 3;
        row.TranscodingPath = path;
        ASSERT_GT(helper->AddTranscoding(row), 0);
    }
    void Streaming(long long fileID) {
        CDBStreaming row;
        // A streamed file is recognised by the number before the dash in its name: ID 2 protects
        // 2-41.tsmv.
        row.FileID = fileID;
        row.DeviceID = 1;
        row.FileType = 11;
        ASSERT_GT(helper->AddStreaming(row), 0);
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    CDBConfig* config = nullptr;
    std::string folder;
};

TEST_F(ThreadTranscodingFolderSizeTest, OldestFilesGoUntilTheFolderFitsWhileFilesInUseStayAndLinksAreNotFollowed) {
    // 1700 MiB against 1024 MiB: the two oldest are being written and streamed, so
    // the next two go and the newest stays.
    const std::string writing = Sparse("mpegts/1-41.tsmv", 400 * kMiB, 5 * kHour);
    const std::string streamed = Sparse("mpegts/2-41.tsmv", 400 * kMiB, 4 * kHour);
    const std::string third = Sparse("mp3/3-40.tsma", 400 * kMiB, 3 * kHour);
    const std::string fourth = Sparse("4-41.tsmv", 300 * kMiB, 2 * kHour);
    const std::string newest = Sparse("mp3/5-40.tsma", 200 * kMiB, kHour);
    // Old and large, but outside the folder: reached only through links.
    TempDir outside;
    // Were its 2048 MiB counted through a link, the folder would never fit and the newest file
    // would be deleted as well.
    const std::string foreign = Sparse("keep/9-41.tsmv", 2048 * kMiB, 100 * kHour, outside.Path());
    std::filesystem::create_directory_symlink(outside.Path() + "keep", folder + "linked");
    std::filesystem::create_symlink(foreign, folder + "9-41.tsmv");
    Transcoding(writing);
    Streaming(2);

    // Without the third file 1300 MiB are left, still above 1024; without the fourth it is 1000
    // MiB, and the pass stops there.
    Clean(1, 0);
    EXPECT_TRUE(Exists(writing));
    EXPECT_TRUE(Exists(streamed));
    EXPECT_FALSE(Exists(third));
    EXPECT_FALSE(Exists(fourth));
    EXPECT_TRUE(Exists(newest));
    EXPECT_TRUE(Exists(foreign));
    // Asks about the link itself, as Exists would follow it to its target.
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "9-41.tsmv"));
}

TEST_F(ThreadTranscodingFolderSizeTest, FilesPastTheAgeLimitGoWhatEverTheirSize) {
    const long long day = 24 * kHour;
    // Seven days are 168 hours: this file is 169 hours old and goes, the next is 167 hours old and
    // stays.
    const std::string old = Sparse("a/1-41.tsmv", 10, 7 * day + kHour);
    const std::string almost = Sparse("a/2-41.tsmv", 10, 7 * day - kHour);
    const std::string young = Sparse("b/3-42.tsmi", 10, 6 * day);
    const std::string oldStreamed = Sparse("b/4-41.tsmv", 10, 30 * day);
    const std::string oldWriting = Sparse("b/5-41.tsmv", 10, 30 * day);
    Streaming(4);
    Transcoding(oldWriting);

    // The five files hold 50 bytes together, so the 80 GB limit plays no part.
    Clean(80, 7);
    EXPECT_FALSE(Exists(old));
    EXPECT_TRUE(Exists(almost));
    EXPECT_TRUE(Exists(young));
    EXPECT_TRUE(Exists(oldStreamed));
    EXPECT_TRUE(Exists(oldWriting));
}

TEST_F(ThreadTranscodingFolderSizeTest, NothingGoesWithBothLimitsOffOrWhenAskedToQuit) {
    const std::string big = Sparse("1-41.tsmv", 3000 * kMiB, 400 * 24 * kHour);
    Clean(0, 0);
    EXPECT_TRUE(Exists(big));

    config->SetTranscodingLimits(1, 1);
    // The file breaks both limits of this pass, so only the request to quit keeps it.
    CThreadTranscodingFolderSize quitting(true);
    quitting.SetQuit();
    quitting.ProcessFolders();
    EXPECT_TRUE(Exists(big));
}

TEST_F(ThreadTranscodingFolderSizeTest, TheThreadCleansAfterEachIntervalAndStopsAtOnce) {
    const std::string big = Sparse("1-41.tsmv", 1500 * kMiB, kHour);
    config->SetTranscodingLimits(1, 0);
    // Taken before the thread starts, as the number to which its connections must return.
    const size_t held = CDBConfig::HeldConnections();
    CThreadTranscodingFolderSize::s_PassIntervalMs = 20;
    auto thread = std::make_unique<CThreadTranscodingFolderSize>(true);
    ASSERT_EQ(thread->Start(), 0);
    EXPECT_TRUE(WaitUntil([&] { return !Exists(big); }, 60000));
    CThreadTranscodingFolderSize::s_PassIntervalMs = -1;  // the next wait is a full minute
    // Between passes the thread holds no connection.
    EXPECT_TRUE(WaitUntil([&] { return CDBConfig::HeldConnections() == held; }, 60000));

    const auto before = std::chrono::steady_clock::now();
    // Destroying the object has to wake the thread from its wait. With the short interval still
    // set, a stop that slept through the wait would go unnoticed.
    thread.reset();
    // Not after that minute: half of it is a bound only a hang misses.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    Reconnect();
}

}  // namespace
