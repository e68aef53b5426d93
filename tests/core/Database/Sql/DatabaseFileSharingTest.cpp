// The database files in a data folder a group shares: whatever the umask of the
// program that makes them, the database and the -wal and -shm files beside it take
// the folder's group and the group's rights there, and appear only whole (no
// temporary name is left behind).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Database/Sql/DBFuncsSQL.h"
#include "core/Database/Sql/DBOpen.h"
#include "support/TempDir.h"

namespace {

TEST(DatabaseFileSharing, NewFilesTakeTheGroupAndRightsOfTheirFolderWhateverTheUmask) {
    // As root, a group that is not this process's own: the files cannot have it by chance.
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    struct Case {
        mode_t folder;
        mode_t files;
    };
    const mode_t umask = ::umask(077);
    for (const Case& c : {Case{0770, 0660}, Case{02770, 0660}, Case{0750, 0640}, Case{0700, 0600}}) {
        SCOPED_TRACE(c.folder);
        tsm::test::TempDir place;
        const std::string folder = place.Path() + "data/";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
        sqlite3* db = nullptr;
        bool existed = true;
        ASSERT_EQ(tsm::db::OpenDatabaseFile(folder + "Library.tsm", "Test", false, false, &db, &existed), SQLITE_OK);
        EXPECT_FALSE(existed);
        tsm::db::ApplyConnectionSettings(db);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(a); INSERT INTO t VALUES(1);", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Library.tsm", "Library.tsm-shm", "Library.tsm-wal"}));
        for (const std::string& name : names) {
            struct stat info;
            ASSERT_EQ(::lstat((folder + name).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.files) << name;
            EXPECT_EQ(info.st_gid, group) << name;
        }
        sqlite3_close(db);
    }
    ::umask(umask);
}

}  // namespace
