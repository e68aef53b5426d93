// Deleting a library file: its row, every row that names it, and its transcoded
// copies, whose transcodes are cancelled first.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/Database/Main/DBFilesTestSupport.h"

using tsm::log::Capture;
using namespace tsm::log;

namespace {

// Points the configured transcoding folder into the test's own media directory, so the deletion
// searches only files the test made, and offers helpers to store a transcode and read its status.
class DBFilesDeleteTest : public tsm::test::FilesDBTest {
protected:
    void SetUp() override {
        FilesDBTest::SetUp();
        transcoded = media.Path() + "transcoded/";
        CDBConfig::GetDB(true, false)->SetPathToTranscoding(transcoded);
    }
    void TearDown() override {
        // The retry setting is reached through a reference and outlives the test, so it is put
        // back to its defaults here for the tests that follow.
        CDB::TranscodedCopyRetries() = CDB::CopyDeleteRetries();
        FilesDBTest::TearDown();
    }
    long long Transcoding(const std::string& path, int status) {
        CDBTranscoding transcoding;
        transcoding.TranscodingPath = path;
        transcoding.Status = status;
        return CDBHelper::GetDB(true)->AddTranscoding(transcoding);
    }
    // Returns -1 when no such transcoding exists, so a vanished row is not mistaken for a status.
    int Status(long long transcodingID) {
        std::unique_ptr<CDBTranscoding> transcoding;
        CDBHelper::GetDB(true)->GetTranscoding(transcodingID, transcoding);
        return transcoding ? transcoding->Status : -1;
    }
    static bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

    std::string transcoded;
};

TEST_F(DBFilesDeleteTest, AFileGoesWithItsRowsAndItsCopiesAfterTheirTranscodesAreCancelled) {
    tsm::test::StubAnalysis analysis;
    const std::string path = MakeFile("film.mkv", 1000);
    // The stub's answer has to be in place before Add, which takes the file's streams and metadata
    // from it.
    analysis.media[path] = {11, 500, "matroska", {11, 10, 14}, "Album", {"Actor"}, {"Drama"}};
    const long long folder = AddDiskFolder("Films", 2);
    const long long id = Add(path, folder), other = AddFile("/srv/other.mkv", 11);
    const std::string file = std::to_string(id);
    // From here on the file gets rows in the other tables that refer to it, so the zero counts at
    // the end mean something.
    db->AddExternalFile(id, 1, "/srv/film.srt");
    db->SetAuxFileData(id, 4, "a", "b", "c", "d");
    CDBForcedFile forced;
    forced.FileID = id;
    db->AddForcedFile(forced);
    Run("INSERT INTO Subtitles VALUES(NULL, " + file + ", 1, 'eng', '/srv/film.srt', x'00')");
    Run("INSERT INTO SubtitlesToFiles VALUES(" + file + ", 1, 4)");
    Run("INSERT INTO RemotePlayerFiles VALUES(" + file + ", 4, 0, 1)");

    // Copies are recognised by a name starting with the file's ID and a hyphen. One lies in a
    // subfolder, so the search has to descend.
    const std::string running = MakeFile("transcoded/" + file + "-4.mpg"),
                      done = MakeFile("transcoded/d/" + file + "-5.ts");
    const std::string otherCopy = MakeFile("transcoded/" + std::to_string(other) + "-4.mpg");
    // Neither name is a copy of this file: one has nothing after the hyphen, the other has a
    // character in front of the ID.
    const std::string bare = MakeFile("transcoded/" + file + "-"),
                      unrelated = MakeFile("transcoded/x" + file + "-1.ts");
    const long long runningID = Transcoding(running, 3), doneID = Transcoding(done, 7);
    // The encoder still has its output open: Linux deletes the name all the same.
    const int writer = ::open(running.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);

    Capture capture;
    db->DeleteFileFromDB(id);
    ::close(writer);
    // Only the running transcode moves from 3 to 6; the finished one keeps its 7, although both
    // copies are deleted.
    EXPECT_EQ(Status(runningID), 6) << "cancel requested";
    EXPECT_EQ(Status(doneID), 7);
    EXPECT_FALSE(Exists(running));
    EXPECT_FALSE(Exists(done));
    EXPECT_EQ(capture.Count(INFO, "Deleting transcoded file (1): "), 2);
    for (const std::string& kept : {otherCopy, bare, unrelated}) EXPECT_TRUE(Exists(kept)) << kept;

    for (const char* table :
         {"Files WHERE ID", "FilesToFolders WHERE FileID", "FileStreams WHERE FileID", "MetadataToFiles WHERE FileID",
          "ExternalFilesToFiles WHERE FileID", "AuxFileData WHERE FileID", "ForcedFile WHERE FileID",
          "Subtitles WHERE FileID", "SubtitlesToFiles WHERE FileID", "RemotePlayerFiles WHERE FileID"})
        EXPECT_EQ(Number(std::string("SELECT COUNT(*) FROM ") + table + "=" + file), 0) << table;
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Metadata WHERE Data='Actor'"), 1) << "values outlive their files";
    EXPECT_EQ(Totals(), "1 0 0 0 0");
}

TEST_F(DBFilesDeleteTest, ACopyThatCannotBeDeletedIsTriedAgainAndThenLeft) {
    const long long id = AddFile("/srv/film.mkv", 11);
    const std::string copy = MakeFile("transcoded/" + std::to_string(id) + "-1.mpg");
    const int fd = ::open(copy.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The immutable flag stops even root from deleting the file. Setting it needs both privileges
    // and support from the file system, so the test is skipped where either is lacking.
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                           (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!immutable) {
        ::close(fd);
        GTEST_SKIP() << "this file system cannot make a file undeletable";
    }
    // Three attempts keep the test short and match the three log lines expected below.
    CDB::TranscodedCopyRetries() = {3, 1};
    Capture capture;
    db->DeleteFileFromDB(id);
    // The flag is cleared before any check runs, since the copy could not be removed with the test
    // directory otherwise.
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    // The number in parentheses is the outcome of the delete: 0 for the failure here, 1 where a
    // copy really went.
    EXPECT_EQ(capture.Count(INFO, "Deleting transcoded file (0): " + copy), 1);
    EXPECT_EQ(capture.Count(INFO, "Deleting transcoded file: " + copy), 3);
    EXPECT_EQ(capture.Count(SEVERE, "Unable to delete transcoded file: " + copy), 1);
    EXPECT_TRUE(Exists(copy));
    // A copy that stays behind does not bring the library row back.
    EXPECT_EQ(Number("SELECT COUNT(*) FROM Files"), 0) << "the row is gone first";
}

}  // namespace
