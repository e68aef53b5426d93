/*
 * Checks the process's temporary folder from creation to removal. The first tests run in this
 * process and share its one folder: they look at its rights and name, fill it with files and
 * delete it to see it made anew. Removal at exit can't be seen from inside, so the last test runs
 * a separate probe program and reads its findings through a pipe.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/os/TempFolder.h"
#include "platform/runtime/PathUtil.h"
#include "support/TempDir.h"

using tsm::os::TempFolder;

namespace {

TEST(TempFolder, IsPrivateAndStable) {
    const std::string folder = TempFolder::Path();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_NE(folder.find("/tesmarin-"), std::string::npos);
    struct stat info;
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(TempFolder::Path(), folder);
}

TEST(TempFolder, CreatesUniqueEmptyFilesLikeGetTempFileName) {
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        const std::string path = TempFolder::CreateTempFile("TSM", ".tsms");
        ASSERT_FALSE(path.empty());
        // Finding the prefix at position 0 means that the path starts with it.
        EXPECT_EQ(path.rfind(TempFolder::Path() + "TSM", 0), 0u) << path;
        EXPECT_TRUE(path.ends_with(".tsms")) << path;
        EXPECT_TRUE(tsm::path::IsRegularFile(path));
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        names.insert(path);
    }
    // The set drops duplicates, so 20 names mean that no path was handed out twice.
    EXPECT_EQ(names.size(), 20u);
    const std::string plain = TempFolder::CreateTempFile("td_", "");
    // Three characters of prefix plus six generated ones; Path() already ends in '/'.
    EXPECT_EQ(plain.size(), TempFolder::Path().size() + 3 + 6);
    // A prefix or suffix must not lead out of the folder.
    EXPECT_EQ(TempFolder::CreateTempFile("../td_", ""), "");
    EXPECT_EQ(TempFolder::CreateTempFile("td_", "/x"), "");
}

// Path() must notice that the folder is gone instead of returning a remembered name, and files can
// be created again afterwards.
TEST(TempFolder, ComesBackWhenRemovedFromUnderUs) {
    const std::string first = TempFolder::Path();
    std::filesystem::remove_all(first);
    const std::string second = TempFolder::Path();
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(std::filesystem::is_directory(second));
    EXPECT_FALSE(TempFolder::CreateTempFile("tg_", "").empty());
}

// The probe gets its own TMPDIR, so its folder lies inside tmp. A failed exec ends in status 127,
// which the check for 0 catches.
TEST(TempFolder, GoesAwayWhenTheProcessExitsButNotWithAForkedChild) {
    tsm::test::TempDir tmp;
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const pid_t probe = ::fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::setenv("TMPDIR", tmp.Path().c_str(), 1);
        ::execl(TSM_TEMPFOLDER_EXIT_PROBE, TSM_TEMPFOLDER_EXIT_PROBE, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    // Reading ends when the last write end closes, which is why the parent closed its own copy
    // first.
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(output[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    ::close(output[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(probe, &status, 0), probe);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    // The probe prints two lines: its folder, then "kept" if its file outlived the forked child.
    const size_t newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos) << text;
    const std::string folder = text.substr(0, newline);
    EXPECT_EQ(folder.rfind(tmp.Path() + "tesmarin-", 0), 0u) << folder;
    EXPECT_EQ(text.substr(newline + 1), "kept\n");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
