// Signals shared through sockets in a folder: modes taken from the folder they
// are made in, a path too long for a socket address, a raise nobody waits for,
// and a waiter that went away without closing.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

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

TEST(SharedSignal, FoldersAndSocketsTakeTheOwnerAndGroupBitsOfTheirFolder) {
    tsm::test::TempDir data;
    struct Case {
        mode_t data;
        mode_t folders;
        mode_t socket;
    };
    // A folder shared with a group shares the signals with it; a private one keeps them private.
    for (const Case& c : {Case{02770, 02770, 0660}, Case{0700, 0700, 0600}, Case{0750, 0750, 0640}}) {
        const std::string folder = data.Path() + "d" + std::to_string(c.data);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.data), 0);
        tsm::os::SharedSignal waiter;
        int error = -1;
        ASSERT_TRUE(waiter.Open(folder + "/Signals", "Name_1_4", &error)) << error;
        EXPECT_EQ(ModeOf(folder + "/Signals") & 07777, c.folders) << c.data;
        EXPECT_EQ(ModeOf(folder + "/Signals/Name_1_4") & 07777, c.folders) << c.data;
        const std::string socket = OnlyEntry(folder + "/Signals/Name_1_4");
        EXPECT_TRUE(S_ISSOCK(ModeOf(socket))) << socket;
        EXPECT_EQ(ModeOf(socket) & 07777, c.socket) << c.data;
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
