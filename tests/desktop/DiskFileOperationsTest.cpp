// Moving, copying and renaming library files on real temp folders: the library
// follows only a disk step that worked, a name never leads out of its folder, an
// existing file is never replaced, an over-long path is refused whole, and a move
// across file systems keeps the source until the copy is complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "LibraryFixture.h"
#include "core/Database/Sql/DBStatement.h"
#include "desktop/Properties/DiskFileOperations.h"
#include "desktop/Properties/FileDiskActions.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as "", so comparing with a non-empty text also proves that
// the file exists.
std::string Read(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DiskFileOperations : public tsm::test::LibraryFixture {
protected:
    // A file on disk and its library record (folder "media", extension mkv).
    std::unique_ptr<CDBItemFile> Stored(const std::string& name, const std::string& text = "clip") {
        const std::string path = data.Path() + "/media/" + name;
        fs::create_directories(fs::path(path).parent_path());
        // The unnamed stream closes at the end of this statement, so the bytes are written before
        // the record is added.
        std::ofstream(path) << text;
        auto file = std::make_unique<CDBItemFile>();
        file->Type = 11;
        file->Path = path;
        file->Extension = "mkv";
        file->Title = file->SortTitle = name;
        file->ID = db->AddFile(file.get(), root);
        return file;
    }
    std::string StoredPath(long long id) {
        tsm::db::Statement statement(db->GetConnection(),
                                     ("SELECT Path FROM Files WHERE ID=" + std::to_string(id)).c_str());
        return statement.StepRow() ? statement.Text(0) : "<none>";
    }
    // The list's disk operations, their failures shown through the dialog service.
    CFileDiskActions Actions() {
        return CFileDiskActions(
            *db, 0, [](const TaskDialogContent& spec) { CDialogService::Instance().ShowTaskDialog(nullptr, spec); });
    }
    // Compares the whole instruction, so a changed wording counts as 0 and fails the tests that
    // expect a number.
    size_t Shown(const std::string& instruction) const {
        size_t count = 0;
        for (const TaskDialogContent& spec : dialogs->specs) count += spec.mainInstruction == instruction;
        return count;
    }
    // The failure dialog's texts, one per failure.
    size_t Failures() const {
        // Rename, move and copy share this instruction: the count tells how many steps failed, not
        // which.
        size_t count = 0;
        for (const TaskDialogContent& spec : dialogs->specs)
            count += spec.mainInstruction == "Could not move the files to the new folder!";
        return count;
    }
};

TEST_F(DiskFileOperations, RenameKeepsTheExtensionAndRefusesNamesLeavingTheFolder) {
    auto file = Stored("a.mkv");
    const std::string folder = data.Path() + "/media/";
    EXPECT_EQ(CDiskFileOperations::BareName(file->Path), "a");
    // The new name is given without an extension; ".mkv" is carried over from the old file, as the
    // stored path shows.
    EXPECT_EQ(Actions().FileRename(*file, "b"), true);
    EXPECT_EQ(StoredPath(file->ID), folder + "b.mkv");
    EXPECT_TRUE(fs::exists(folder + "b.mkv"));
    EXPECT_FALSE(fs::exists(folder + "a.mkv"));

    // The last name is built with its length, as a plain literal would end at the zero byte and
    // become the harmless "a".
    for (const std::string& name : std::vector<std::string>{"x/y", "../b", ".", "..", "", std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Actions().FileRename(*file, name), false);
        EXPECT_EQ(StoredPath(file->ID), folder + "b.mkv");
    }
    // One refusal per name and no failure dialog: the names are turned down before the disk is
    // touched.
    EXPECT_EQ(Shown("A file name may not be empty, \".\" or \"..\", nor hold \"/\"."), 6u);
    EXPECT_EQ(Failures(), 0u);
    EXPECT_TRUE(fs::exists(folder + "b.mkv"));

    // A failed rename (the file is gone) keeps the stored path.
    fs::remove(folder + "b.mkv");
    // The file was removed behind the library's back, so here the disk step itself fails and the
    // row must not follow.
    EXPECT_EQ(Actions().FileRename(*file, "c"), false);
    EXPECT_EQ(StoredPath(file->ID), folder + "b.mkv");
    EXPECT_NE(dialogs->specs.back().content.find("support: 2 (0)"), std::string::npos) << dialogs->specs.back().content;
}

TEST_F(DiskFileOperations, AnExistingTargetIsNeverReplaced) {
    // The texts "mine", "theirs" and "kept" differ, so each read below shows whose bytes survived.
    auto file = Stored("a.mkv", "mine");
    Stored("b.mkv", "theirs");
    const std::string target = data.Path() + "/target";
    fs::create_directories(target);
    std::ofstream(target + "/a.mkv") << "kept";

    EXPECT_EQ(Actions().FileRename(*file, "b"), false);
    EXPECT_EQ(Read(data.Path() + "/media/b.mkv"), "theirs");
    EXPECT_EQ(Actions().FileMove(*file, target, true), false);
    EXPECT_EQ(Actions().FileCopy(*file, target), false);
    EXPECT_EQ(Read(target + "/a.mkv"), "kept");
    EXPECT_EQ(Read(data.Path() + "/media/a.mkv"), "mine");
    EXPECT_EQ(StoredPath(file->ID), data.Path() + "/media/a.mkv");
    // One failure each for the rename, the move and the copy.
    EXPECT_EQ(Failures(), 3u);
}

TEST_F(DiskFileOperations, AMoveWhoseNewPathTheLibraryRefusesIsMovedBack) {
    auto file = Stored("a.mkv", "bytes");
    // Kept as a copy, because a move or rename that works changes the record's path.
    const std::string source = file->Path;
    // The library refuses every new path, as it would one that another row took
    // between the check and the update.
    ASSERT_EQ(sqlite3_exec(db->GetConnection(),
                           "CREATE TRIGGER Refuse BEFORE UPDATE OF Path ON Files BEGIN SELECT RAISE(ABORT, 'no'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string target = data.Path() + "/target";
    EXPECT_FALSE(Actions().FileMove(*file, target, true));
    // The rename starts from the same source, so it can get as far as the library only if the move
    // before it was really undone.
    EXPECT_FALSE(Actions().FileRename(*file, "b"));
    EXPECT_EQ(Read(source), "bytes");
    EXPECT_FALSE(fs::exists(target + "/a.mkv"));
    EXPECT_FALSE(fs::exists(data.Path() + "/media/b.mkv"));
    // The record in memory has to stay in step with the row as well.
    EXPECT_EQ(file->Path, source);
    EXPECT_EQ(StoredPath(file->ID), source);
    ASSERT_EQ(Failures(), 2u);
    EXPECT_NE(dialogs->specs.back().content.find("moved back"), std::string::npos) << dialogs->specs.back().content;
}

TEST_F(DiskFileOperations, MoveAndCopyMakeTheFolderAndKeepTheTimes) {
    auto file = Stored("a.mkv", "bytes");
    // Thirty hours back is far from the present, so a copy stamped with its own writing time could
    // not match. The time is set before copying.
    const auto written = fs::last_write_time(file->Path) - std::chrono::hours(30);
    fs::last_write_time(file->Path, written);
    // Neither "new" nor "copies" exists yet, so more than one level has to be made.
    const std::string copies = data.Path() + "/new/copies";
    EXPECT_EQ(Actions().FileCopy(*file, copies), true);
    EXPECT_EQ(Read(copies + "/a.mkv"), "bytes");
    EXPECT_EQ(fs::last_write_time(copies + "/a.mkv"), written);
    EXPECT_EQ(StoredPath(file->ID), data.Path() + "/media/a.mkv") << "a copy leaves the library alone";

    const std::string moved = data.Path() + "/new/moved";
    EXPECT_EQ(Actions().FileMove(*file, moved, true), true);
    EXPECT_EQ(Read(moved + "/a.mkv"), "bytes");
    EXPECT_FALSE(fs::exists(data.Path() + "/media/a.mkv"));
    EXPECT_EQ(StoredPath(file->ID), moved + "/a.mkv");
    EXPECT_EQ(Failures(), 0u);
}

TEST_F(DiskFileOperations, AMoveToAnotherFileSystemCopiesThenRemoves) {
    struct stat here {
    }, shm{};
    // On the same device a move needs no copy, and the test would prove nothing about crossing
    // file systems.
    if (::stat(data.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // mkdtemp writes the final name into this array, so it cannot be a constant string.
    char pattern[] = "/dev/shm/tsmtest-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string other = pattern;
    const std::string from = data.Path() + "/a.mkv";
    std::ofstream(from) << "across";
    // Works on the disk alone, without a library record; 0 means success. The folder "in" has to
    // be made on the way.
    EXPECT_EQ(CDiskFileOperations::MoveOnDisk(from, other + "/in/a.mkv"), 0);
    EXPECT_EQ(Read(other + "/in/a.mkv"), "across");
    EXPECT_FALSE(fs::exists(from));
    // The checks after the folder is made are EXPECTs, so a failed one still reaches this
    // clean-up.
    fs::remove_all(other);
}

// Makes a folder keep its entries (nothing in it can be removed, even by root) until
// the guard ends; false when this file system or user cannot.
class KeptEntries {
public:
    explicit KeptEntries(const std::string& folder) : m_Folder(folder) {
        // Without write permission on a folder, an ordinary user cannot remove its entries. Root
        // is not held by mode bits, so for root the folder is made append-only instead.
        if (::geteuid() != 0) {
            m_Kept = ::chmod(folder.c_str(), 0555) == 0;
            return;
        }
        m_Kept = SetAppendOnly(true);
    }
    // Undoes the same way it was done, and only if that worked. A folder left locked could not be
    // emptied afterwards, which also concerns the temp folder around it.
    ~KeptEntries() {
        if (!m_Kept) return;
        if (::geteuid() != 0)
            ::chmod(m_Folder.c_str(), 0755);
        else
            SetAppendOnly(false);
    }
    bool Kept() const { return m_Kept; }

private:
    // Reads the flags first and changes a single bit, so the folder's other flags survive. If
    // reading fails nothing is written, and the descriptor is closed either way.
    bool SetAppendOnly(bool on) {
        const int fd = ::open(m_Folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    std::string m_Folder;
    bool m_Kept = false;
};

TEST_F(DiskFileOperations, AMoveWhoseSourceStaysIsUndoneWhole) {
    fs::create_directories(data.Path() + "/media");
    // The guard made here ends with the condition, so the folder is writable again before the
    // first file is stored in it.
    if (!KeptEntries(data.Path() + "/media").Kept()) GTEST_SKIP() << "this file system cannot keep a folder's entries";
    // Within one file system (a second name, then the first removed) and across two
    // (a copy, then the source removed).
    struct stat here {
    }, shm{};
    const bool secondFileSystem =
        ::stat(data.Path().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev;
    char pattern[] = "/dev/shm/tsmtest-XXXXXX";
    // Empty when there is no second file system or its folder cannot be made; the loop then skips
    // that target.
    const std::string other = secondFileSystem && ::mkdtemp(pattern) ? pattern : "";
    const std::string targets[] = {data.Path() + "/target", other.empty() ? "" : other + "/target"};
    for (const std::string& target : targets) {
        if (target.empty()) continue;
        // Has to come before the guard, which may forbid new entries in the folder too.
        auto file = Stored("kept.mkv", "bytes");
        {
            KeptEntries kept(data.Path() + "/media");
            ASSERT_TRUE(kept.Kept());
            // The new name can be made but the old one cannot go, so the move has to take back its
            // own first half.
            EXPECT_EQ(Actions().FileMove(*file, target, true), false) << target;
        }
        EXPECT_EQ(Read(data.Path() + "/media/kept.mkv"), "bytes") << target;
        EXPECT_FALSE(fs::exists(target + "/kept.mkv")) << target << ": the file must not be in two places";
        EXPECT_EQ(StoredPath(file->ID), data.Path() + "/media/kept.mkv") << target;
        // Nothing is left in the way: the same move works once the source can go.
        EXPECT_EQ(Actions().FileMove(*file, target, true), true) << target;
        EXPECT_EQ(Read(target + "/kept.mkv"), "bytes") << target;
        // Drops this round's record, so the next target starts with a single record of its own.
        db->DeleteFileFromDB(file->ID);
    }
    // One failure for each target tried; the repeated moves add none.
    EXPECT_EQ(Failures(), other.empty() ? 1u : 2u);
    if (!other.empty()) fs::remove_all(other);
}

TEST_F(DiskFileOperations, APathOverTheSystemLimitIsRefusedNotCut) {
    auto file = Stored("a.mkv");
    // The folder name alone has PATH_MAX characters, so the path is too long before the file name
    // is added. Cutting it would lead to another place.
    const std::string deep = data.Path() + "/" + std::string(PATH_MAX, 'd');
    EXPECT_EQ(Actions().FileMove(*file, deep, true), false);
    EXPECT_EQ(Actions().FileCopy(*file, deep), false);
    EXPECT_EQ(StoredPath(file->ID), data.Path() + "/media/a.mkv");
    EXPECT_TRUE(fs::exists(file->Path));
    EXPECT_EQ(Failures(), 2u);
}

}  // namespace
