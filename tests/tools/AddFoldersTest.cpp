// tsm-add-folder puts disk folders into the library the way the desktop program
// does, read back through the library database: the folder rows, and the first
// walk that stores the media files and leaves their analysis to the server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>

#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBQueueRecords.h"
#include "support/GeneratedMedia.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

TEST(AddFolders, FoldersBecomeWatchedDiskFoldersUnderTheChosenPlaceholder) {
    tsm::test::TempDir media;
    const std::string music = media.Path() + "My Music";
    ASSERT_EQ(::mkdir(music.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((media.Path() + "Films").c_str(), 0700), 0);

    tsm::test::ProcessResult run =
        tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, "--music", music, media.Path() + "Films/../Films"}, 30000);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    CDB* db = CDB::GetDB(false);
    const long long placeholder = db->GetFolderIDBySubtype(3);
    std::vector<long long> before;
    const int count = db->GetChildFolderIDs(placeholder, before);
    // Again: the same folders are already there, nothing is added twice.
    run = tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, "--music", music}, 30000);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const long long id = db->GetFolderIDByTitle("My Music", placeholder);
    ASSERT_GT(id, 0);
    std::unique_ptr<CDBItemFolder> folder;
    ASSERT_TRUE(db->GetItemFolder(id, folder, false, nullptr));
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

TEST(AddFolders, ANewFolderIsWalkedItsFilesStoredAndQueuedForTheServer) {
    tsm::test::TempDir media;
    const std::string music = media.Path() + "Music";
    ASSERT_EQ(::mkdir(music.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((music + "/Album").c_str(), 0700), 0);
    for (const char* name : {"a.wav", "Album/b.wav", "Album/c.wav"})
        ASSERT_TRUE(tsm::test::WriteSilentWav(music + "/" + name));
    std::ofstream(music + "/notes.txt") << "not media";

    const tsm::test::ProcessResult run = tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, "--music", music}, 60000);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    CDB* db = CDB::GetDB(false);
    const long long id = db->GetFolderIDByTitle("Music", db->GetFolderIDBySubtype(3));
    ASSERT_GT(id, 0);
    EXPECT_GT(db->GetFolderIDByTitle("Album", id), 0);
    std::vector<std::unique_ptr<CDBItemToProcess>> waiting;
    EXPECT_EQ(CDBHelper::GetDB(false)->GetItemsToProcess(waiting, 0, 10), 3);
    for (const auto& item : waiting) EXPECT_EQ(item->ItemType, 10) << item->Path;
    EXPECT_EQ(CDBHelper::GetDB(false)->GetProcessingFoldersCount(), 0);

    // A second run finds the folder known and walks nothing again.
    EXPECT_EQ(tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, "--music", music}, 60000).exitCode, 0);
    waiting.clear();
    EXPECT_EQ(CDBHelper::GetDB(false)->GetItemsToProcess(waiting, 0, 10), 3);
    CDB::ReleaseDB(true);
    CDBHelper::ReleaseDB(true);
}

TEST(AddFolders, AMissingFolderOrAnotherOfTheSameTitleIsRefused) {
    tsm::test::TempDir media;
    for (const char* folder : {"a", "a/Shows", "b", "b/Shows"})
        ASSERT_EQ(::mkdir((media.Path() + folder).c_str(), 0700), 0);
    EXPECT_EQ(tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, media.Path() + "missing"}, 30000).exitCode, 1);
    EXPECT_EQ(tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, media.Path() + "a/Shows"}, 30000).exitCode, 0);
    const tsm::test::ProcessResult second = tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL, media.Path() + "b/Shows"}, 30000);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.output.find("already has another folder titled \"Shows\""), std::string::npos) << second.output;
    EXPECT_EQ(tsm::test::RunProcess({TSM_ADD_FOLDER_TOOL}, 30000).exitCode, 2);
}

}  // namespace
