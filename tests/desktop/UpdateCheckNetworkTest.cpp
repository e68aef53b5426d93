// The update check's real download: version files served over HTTP from a peer
// network namespace, fetched on the check's worker thread into a temporary file
// that is gone afterwards. The test process moves into its own network first.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSettings>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "DesktopTestSupport.h"
#include "desktop/MainFrame/UpdateCheck.h"
#include "platform/os/TempFolder.h"
#include "platform/upnp/TaskManager.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

// Before any test starts a thread, so that every thread lives in the new namespace.
const auto* const kUpdateCheckNetworkNetwork =
    ::testing::AddGlobalTestEnvironment(new tsm::test::PrivateNetworkEnvironment(__FILE__));

bool Answers(const std::string& address, unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
    ::close(fd);
    return ok;
}

std::vector<std::string> LeftDownloads() {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(tsm::os::TempFolder::Path()))
        if (entry.path().filename().string().rfind("td_", 0) == 0) left.push_back(entry.path());
    return left;
}

TEST(UpdateCheckNetwork, VersionFilesFromAPeerGiveTheirDialogsAndLeaveNoFile) {
    if (!tsm::test::InPrivateNetwork()) GTEST_SKIP() << "no private network namespace (needs root)";
    tsm::test::PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    tsm::test::TempDir site;
    std::ofstream(site.File("same.ini")) << "[TSM]\nVersion=2,5,0,0\n";
    std::ofstream(site.File("newer.ini")) << "[TSM]\r\nVersion=2.5.0.10\r\n";
    const unsigned short port = 18080;
    const std::vector<std::string> serve = peer.Exec({"python3", "-m", "http.server", std::to_string(port), "--bind",
                                                      peer.PeerAddress(), "--directory", site.Path()});
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        std::vector<char*> argv;
        for (const std::string& word : serve) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    bool up = false;
    // Python starts slowly on a loaded machine: up to a minute, not the usual tenth of a second.
    for (int i = 0; i < 600 && !(up = Answers(peer.PeerAddress(), port)); ++i) ::usleep(100000);

    tsm::test::EnsureApplication();
    auto& dialogs = tsm::test::ScriptedDialogService::Install();
    tsm::upnp::TaskManager tasks;
    std::string version = "2.5.0.9";
    const std::vector<std::string> before = LeftDownloads();
    {
        QWidget owner;
        int newsLater = 0;
        // The real download, on the test's own tasks.
        CUpdateCheck check(&owner, [&] { ++newsLater; },
                           {[&] { return version; }, [&] { return CUpdateCheck::FromUpdateAddress(&tasks); }});
        auto run = [&](const std::string& file, bool silent) {
            QSettings("Quendral", "Tesmarin Media")
                .setValue("Settings/updateAddress", QString::fromStdString("http://" + peer.PeerAddress() + ":" +
                                                                           std::to_string(port) + "/" + file));
            check.Run(silent);
            return tsm::test::ProcessEventsUntil([&] { return !check.Running(); }, 60000);
        };
        if (up) {
            ASSERT_TRUE(run("newer.ini", true));
            ASSERT_EQ(dialogs.specs.size(), 1u);
            EXPECT_EQ(dialogs.specs[0].mainInstruction, "There is a new version 2.5.0.10 available!");
            version = "2.5.0.0";
            ASSERT_TRUE(run("same.ini", true));
            EXPECT_EQ(dialogs.specs.size(), 1u);  // equal, and silent: nothing
            ASSERT_TRUE(run("missing.ini", false));
            EXPECT_EQ(dialogs.specs.back().mainInstruction, "Unable to retrieve version information!");
        }
        EXPECT_EQ(newsLater, 0);
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    ASSERT_TRUE(up) << "the peer's HTTP server never answered";
    EXPECT_EQ(LeftDownloads(), before);
}

}  // namespace
