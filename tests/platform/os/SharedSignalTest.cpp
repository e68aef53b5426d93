// Signals shared through sockets in a folder: modes taken from the folder they
// are made in, a path too long for a socket address, a raise nobody waits for,
// a waiter that went away without closing, and symbolic links planted on the way.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/SharedSignal.h"
#include "support/TempDir.h"

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

std::string OnlyEntry(const std::string& folder) {
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found += entry.path().string();
    return found;
}

bool Readable(int fd) {
    pollfd wait{fd, POLLIN, 0};
    return ::poll(&wait, 1, 0) == 1;
}

TEST(SharedSignal, FoldersAndSocketsTakeTheGroupAndRightsOfTheDataFolder) {
    tsm::test::TempDir data;
    // As root, a group that is not this process's own: made by either program, they are the data folder's group's.
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    struct Case {
        mode_t data;
        mode_t folders;
        mode_t socket;
    };
    // A folder shared with a group shares the signals with it; a private one keeps them private.
    for (const Case& c :
         {Case{0770, 02770, 0660}, Case{02770, 02770, 0660}, Case{0700, 0700, 0600}, Case{0750, 0750, 0640}}) {
        const std::string folder = data.Path() + "d" + std::to_string(c.data);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.data), 0);
        tsm::os::SharedSignal waiter;
        int error = -1;
        ASSERT_TRUE(waiter.Open(folder + "/Signals", "Name_1_4", &error)) << error;
        const std::string socket = OnlyEntry(folder + "/Signals/Name_1_4");
        for (const std::string& made : {folder + "/Signals", folder + "/Signals/Name_1_4", socket}) {
            struct stat info;
            ASSERT_EQ(::lstat(made.c_str(), &info), 0) << made;
            EXPECT_EQ(info.st_gid, group) << made;
            EXPECT_EQ(info.st_mode & 07777, made == socket ? c.socket : c.folders) << made << " in " << c.data;
        }
        EXPECT_TRUE(S_ISSOCK(ModeOf(socket))) << socket;
        waiter.Close();
        EXPECT_EQ(OnlyEntry(folder + "/Signals/Name_1_4"), "") << "a closed waiter leaves nothing";
    }
}

TEST(SharedSignal, RaisesReachEveryWaiterOfTheNameFoldAndGoNowhereWithoutOne) {
    tsm::test::TempDir data;
    // Deeper than a socket address can name: the folder is reached through its descriptor.
    std::string root = data.Path();
    while (root.size() < 150) root += "a-rather-long-folder-name/";
    std::filesystem::create_directories(root);
    root += "Signals";
    int error = -1;
    EXPECT_TRUE(tsm::os::SharedSignal::Raise(root, "Name", &error)) << "nobody waits: dropped, no failure";
    EXPECT_EQ(error, 0);
    tsm::os::SharedSignal first, second, other;
    ASSERT_TRUE(first.Open(root, "Name", &error)) << error;
    ASSERT_TRUE(second.Open(root, "Name", &error)) << error;
    ASSERT_TRUE(other.Open(root, "Other", &error)) << error;
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(tsm::os::SharedSignal::Raise(root, "Name", &error)) << error;
    EXPECT_TRUE(Readable(first.Fd()));
    EXPECT_TRUE(first.Take());
    EXPECT_FALSE(first.Take()) << "every raise waiting was taken at once";
    EXPECT_TRUE(second.Take());
    EXPECT_FALSE(other.Take());
}

TEST(SharedSignal, ASocketWhoseWaiterDiedIsRemovedByTheNextRaise) {
    tsm::test::TempDir data;
    const std::string root = data.Path() + "Signals";
    tsm::os::SharedSignal live;
    ASSERT_TRUE(live.Open(root, "Name"));
    // A socket bound by a waiter that ended without removing it, as a killed process leaves it.
    const std::string stale = root + "/Name/99999999-0";
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(stale.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, stale.c_str(), stale.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(stale));
    int error = -1;
    EXPECT_TRUE(tsm::os::SharedSignal::Raise(root, "Name", &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(live.Take()) << "the live waiter got the raise all the same";
}

}  // namespace

namespace {

// A socket bound at `path` by this process: kept when `keep` (a live waiter), else
// closed at once (a waiter gone); -1 on failure.
int BindAt(const std::string& path, bool keep) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof(address.sun_path) ||
        (std::memcpy(address.sun_path, path.c_str(), path.size()),
         ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    if (keep) return fd;
    ::close(fd);
    return 0;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SharedSignal, ALinkPlantedOnTheWayIsRefusedAndWhatItNamesIsLeftAlone) {
    struct Case {
        const char* what;
        std::string link;     // below the data folder
        std::string target;   // below the outside folder: where the link leads
        std::string sockets;  // below the outside folder: what a raise through the link would reach
        bool waiterOpensToo;  // the link is on the way of a waiter as well
    };
    for (const Case& c : {Case{"Signals/ itself", "Signals", "", "Name/", true},
                          Case{"a signal's folder", "Signals/Name", "Name", "Name/", true},
                          Case{"a waiter's socket", "Signals/Name/1-0", "Name/live", "Name/", false}}) {
        SCOPED_TRACE(c.what);
        tsm::test::TempDir data, outside;
        // Where the link leads: a live socket, one whose waiter is gone, a file.
        std::filesystem::create_directories(outside.Path() + c.sockets);
        const int live = BindAt(outside.Path() + c.sockets + "live", true);
        ASSERT_GE(live, 0);
        ASSERT_EQ(BindAt(outside.Path() + c.sockets + "gone", false), 0);
        std::ofstream(outside.Path() + c.sockets + "notes") << "not the signals'\n";
        const std::vector<std::string> before = Names(outside.Path() + c.sockets);

        tsm::os::SharedSignal waiter;
        if (c.link != "Signals") {
            ASSERT_TRUE(waiter.Open(data.Path() + "Signals", "Name"));
        }
        if (c.link == "Signals/Name") {
            ASSERT_EQ(::rename((data.Path() + "Signals/Name").c_str(), (data.Path() + "Signals/Away").c_str()), 0);
        }
        ASSERT_EQ(::symlink((outside.Path() + c.target).c_str(), (data.Path() + c.link).c_str()), 0);

        int error = 0;
        EXPECT_FALSE(tsm::os::SharedSignal::Raise(data.Path() + "Signals", "Name", &error));
        EXPECT_EQ(error, ELOOP);
        if (c.waiterOpensToo) {
            tsm::os::SharedSignal another;
            EXPECT_FALSE(another.Open(data.Path() + "Signals", "Name", &error));
            EXPECT_EQ(error, ELOOP);
        }
        EXPECT_EQ(Names(outside.Path() + c.sockets), before) << "nothing made or removed there";
        EXPECT_FALSE(Readable(live)) << "nothing sent there";
        ::close(live);
    }
}

}  // namespace
