// tsm-add-folder puts disk folders into the library the way the desktop program
// does, read back through the library database: the folder rows, and the first
// walk that stores the media files and leaves their analysis to the server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <vector>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBQueueRecords.h"
#include "support/GeneratedMedia.h"
#include "support/LibraryFolder.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

// Each case on a data folder and library of its own, which the tool finds through
// the data folder as the test does: folders an earlier case of this process added
// would be in the way.
class AddFolders : public ::testing::Test {
protected:
    void SetUp() override { tsm::test::UseLibraryFolder(""); }
    // Runs before the fixture's members are destroyed, so the databases are released while their
    // folder still exists and TESMARIN_DATA_DIR still names it.
    void TearDown() override {
        CDB::ReleaseDB(true);
        CDBHelper::ReleaseDB(true);
        CDBConfig::ReleaseDB(true);
    }

    tsm::test::DataDirScope data;
};

TEST_F(AddFolders, FoldersBecomeWatchedDiskFoldersUnderTheChosenPlaceholder) {
    tsm::test::TempDir media;
    const std::string music = media.Path() + "My Music";
    ASSERT_EQ(::mkdir(music.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((media.Path() + "Films").c_str(), 0700), 0);

    // The detour through ".." is there for the tool's realpath: the path stored for Films must
    // come out plain. The path checks below compare with media.Path() as it stands, so they need a
    // temporary folder reached without symbolic links.
    tsm::test::ProcessResult run =
        tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, "--music", music, media.Path() + "Films/../Films"}, 30000);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    CDB* db = CDB::GetDB(false);
    const long long placeholder = db->GetFolderIDBySubtype(3);
    std::vector<long long> before;
    const int count = db->GetChildFolderIDs(placeholder, before);
    // Again: the same folders are already there, nothing is added twice.
    run = tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, "--music", music}, 30000);
    // AddFolder gives back the id of the row already there, and the tool accepts that with exit
    // code 0 because the stored path is the same.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const long long id = db->GetFolderIDByTitle("My Music", placeholder);
    ASSERT_GT(id, 0);
    std::unique_ptr<CDBItemFolder> folder;
    ASSERT_TRUE(db->GetItemFolder(id, folder, false, nullptr));
    // These numbers repeat the tool's own kDiskFolder (32), kWatched (4) and kLiveUpdate (4),
    // which it keeps in an unnamed namespace. A change there has to be made here too.
    EXPECT_EQ(folder->Type, 32);
    EXPECT_EQ(folder->Subtype, 4);
    EXPECT_EQ(folder->Path, music);
    EXPECT_EQ(folder->UpdateType, 4);
    EXPECT_NE(folder->FileExtensions.find(".mp3;"), std::string::npos);
    const long long films = db->GetFolderIDByTitle("Films", placeholder);
    ASSERT_GT(films, 0);
    ASSERT_TRUE(db->GetItemFolder(films, folder, false, nullptr));
    EXPECT_EQ(folder->Path, media.Path() + "Films");
    std::vector<long long> after;
    EXPECT_EQ(db->GetChildFolderIDs(placeholder, after), count);
    CDB::ReleaseDB(true);
}

TEST_F(AddFolders, ANewFolderIsWalkedItsFilesStoredAndQueuedForTheServer) {
    tsm::test::TempDir media;
    const std::string music = media.Path() + "Music";
    ASSERT_EQ(::mkdir(music.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((music + "/Album").c_str(), 0700), 0);
    // Files lie on both levels, so the expected count is reached only if the walk goes down into
    // Album.
    for (const char* name : {"a.wav", "Album/b.wav", "Album/c.wav"})
        ASSERT_TRUE(tsm::test::WriteSilentWav(music + "/" + name));
    std::ofstream(music + "/notes.txt") << "not media";

    const tsm::test::ProcessResult run = tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, "--music", music}, 60000);
    // Exit code 0 covers the walk as well: the tool returns 1 for a folder that was added but not
    // walked.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    CDB* db = CDB::GetDB(false);
    const long long id = db->GetFolderIDByTitle("Music", db->GetFolderIDBySubtype(3));
    ASSERT_GT(id, 0);
    // Nobody named Album on the command line. Its row comes from the walk, and its parent is
    // Music, not the placeholder.
    EXPECT_GT(db->GetFolderIDByTitle("Album", id), 0);
    std::vector<std::unique_ptr<CDBItemToProcess>> waiting;
    // One file at the top and two in Album make 3; notes.txt would make it 4. The tool has exited
    // by now, so the items are read from what it wrote to the shared table before its end.
    EXPECT_EQ(CDBHelper::GetDB(false)->GetItemsToProcess(waiting, 0, 10), 3);
    for (const auto& item : waiting) EXPECT_EQ(item->ItemType, 10) << item->Path;
    EXPECT_EQ(CDBHelper::GetDB(false)->GetProcessingFoldersCount(), 0);

    // A second run finds the folder known and walks nothing again.
    EXPECT_EQ(tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, "--music", music}, 60000).exitCode, 0);
    waiting.clear();
    // No server runs here to take the items, so the same three still wait. The tool skips
    // WalkNewFolder for a folder whose row was there before.
    EXPECT_EQ(CDBHelper::GetDB(false)->GetItemsToProcess(waiting, 0, 10), 3);
    CDB::ReleaseDB(true);
    CDBHelper::ReleaseDB(true);
}

// Without a kind the folder's files choose: the kind most of them are, with that
// kind's extensions, or every kind's for a folder of several kinds. Covers beside
// music or videos are not photos.
TEST_F(AddFolders, WithoutAKindTheFolderGoesWhereMostOfItsFilesBelong) {
    struct Case {
        // Also the title looked up afterwards, since the tool titles a folder by the last part of
        // its path.
        const char* folder;
        std::vector<const char*> files;
        int placeholder;      // subtype: 1 videos, 2 photos, 3 music
        const char* counted;  // as the tool reports it
        bool allKinds;
    };
    // Music has six files, but its three pictures are covers, so it counts 3 music and 0 photos.
    // Photos shows that .JPG counts like .jpg and that notes.txt counts as nothing. In Mixed,
    // clip.jpg shares its name with the video and just one of the two pictures counts; 2 music
    // files outnumber 1 video and 1 photo. Empty has no files to go by and falls to video with
    // every kind's extensions.
    const Case cases[] = {
        {"Music",
         {"a/1.wav", "a/2.wav", "a/folder.jpg", "a/AlbumArtSmall.jpg", "b/3.wav", "b/cover.png"},
         3,
         "0 video, 3 music and 0 photo files found; added as music\n",
         false},
        {"Photos",
         {"2024/a.jpg", "2024/b.JPG", "2025/c.png", "notes.txt"},
         2,
         "0 video, 0 music and 3 photo files found; added as photo\n",
         false},
        {"Mixed",
         {"x.wav", "y.wav", "clip.mkv", "clip.jpg", "holiday.jpg"},
         3,
         "1 video, 2 music and 1 photo files found; added as music, taking the files of all three kinds",
         true},
        {"Empty", {}, 1, "0 video, 0 music and 0 photo files found; added as video, taking", true},
    };
    tsm::test::TempDir media;
    // This connection stays open over all the runs, so each lookup reads rows that another process
    // has just written.
    CDB* db = CDB::GetDB(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = media.Path() + c.folder;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        for (const std::string name : c.files) {
            const size_t slash = name.find('/');
            // The result is not checked because a second file in the same subfolder finds it made:
            // a/1.wav creates a, and a/2.wav gets an error for it. One level is made, so names
            // here may hold one slash.
            if (slash != std::string::npos) ::mkdir((folder + "/" + name.substr(0, slash)).c_str(), 0700);
            const std::string path = folder + "/" + name;
            // The length test comes first because size() - 4 would wrap around for a shorter name.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0) {
                ASSERT_TRUE(tsm::test::WriteSilentWav(path));
            } else {
                // Pictures and videos are plain text here, so the expected counts hold only while
                // the survey does not look into such files.
                std::ofstream(path) << "bytes";
            }
        }
        const tsm::test::ProcessResult run = tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, folder}, 60000);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // For a single kind the expected text ends in the line break, so a wrongly added ", taking
        // the files of all three kinds" fails it too.
        EXPECT_NE(run.output.find(folder + ": " + c.counted), std::string::npos) << run.output;
        // Looking under the expected placeholder checks the choice itself: a folder filed under
        // another kind is not found there.
        const long long id = db->GetFolderIDByTitle(c.folder, db->GetFolderIDBySubtype(c.placeholder));
        ASSERT_GT(id, 0) << run.output;
        std::unique_ptr<CDBItemFolder> added;
        ASSERT_TRUE(db->GetItemFolder(id, added, false, nullptr));
        const bool music = added->FileExtensions.find(".wav;") != std::string::npos;
        const bool photos = added->FileExtensions.find(".jpg;") != std::string::npos;
        const bool videos = added->FileExtensions.find(".mkv;") != std::string::npos;
        // One extension stands for each kind. Music (placeholder 3, allKinds false) must give
        // true, false, false; Mixed gives true for all three.
        EXPECT_EQ(music, c.allKinds || c.placeholder == 3);
        EXPECT_EQ(photos, c.allKinds || c.placeholder == 2);
        EXPECT_EQ(videos, c.allKinds || c.placeholder == 1);
    }
    CDB::ReleaseDB(true);
}

TEST_F(AddFolders, AMissingFolderOrAnotherOfTheSameTitleIsRefused) {
    tsm::test::TempDir media;
    // Parents come before their children, as mkdir makes one level at a time.
    for (const char* folder : {"a", "a/Shows", "b", "b/Shows"})
        ASSERT_EQ(::mkdir((media.Path() + folder).c_str(), 0700), 0);
    EXPECT_EQ(tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, media.Path() + "missing"}, 30000).exitCode, 1);
    EXPECT_EQ(tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, media.Path() + "a/Shows"}, 30000).exitCode, 0);
    const tsm::test::ProcessResult second =
        tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, media.Path() + "b/Shows"}, 30000);
    // Both Shows folders are empty, so both go under the video placeholder and their titles meet
    // there. AddFolder returns the first one's id, and its path a/Shows differs from b/Shows,
    // which the tool refuses.
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.output.find("already has another folder titled \"Shows\""), std::string::npos) << second.output;
    // With neither a folder nor --logging the tool prints its usage and returns 2 before it opens
    // the library.
    EXPECT_EQ(tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL}, 30000).exitCode, 2);
}

}  // namespace
