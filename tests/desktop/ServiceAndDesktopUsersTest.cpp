// The service set-up of the server manual, with real accounts: a service account
// and a desktop account that share the data folder (0770) through a group. The
// installed server program runs as the service account (umask 0007, as its unit
// gives it), the desktop's real main window (offscreen) as the desktop account
// (umask 0022), each in a process of its own, in the test's private network. With
// the service started first and with the desktop started first, both start; a
// folder the server's scan stores reaches the desktop's tree; a title changed in
// the desktop reaches a subscribed control point as a container update; the
// databases, their -wal and -shm files and everything under Signals/ are the
// group's; and neither log has a read-only database or a refused signal. A group
// member who puts a symbolic link in place of a signal folder, or of Signals/
// itself, has the service's raises refused, and nothing the link names is touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "DesktopBesideServer.h"
#include "DesktopTestSupport.h"
#include "LibraryRows.h"
#include "WelcomeDecliner.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "server/ServerTestSupport.h"
#include "server/ServiceProgram.h"
#include "support/FileText.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"
#include "support/ThrowawayAccounts.h"
#include "support/WaitUntil.h"

namespace tsm::test {
namespace {

using ::tsm::test::Number;

// Set in the desktop account's run of this test program: the folder the two runs
// leave each other's cues in, and the watched folder.
constexpr const char* kDesktopSide = "TSM_DESKTOP_ACCOUNT_CUES";
constexpr const char* kDesktopWatched = "TSM_DESKTOP_ACCOUNT_WATCHED";
constexpr const char* kClipSource = "testsrc=size=96x64:rate=5";
constexpr const char* kDatabases[] = {"TesmarinMediaConfig.tsm", "TesmarinMediaMain.tsm", "TesmarinMediaHelper.tsm"};
constexpr const char* kFaults[] = {"readonly database", "Failed to SetEvent", "Failed to CreateEvent"};

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The desktop account's side: the program's own start-up and main window, driven as
// a user would, its steps told to the test's side on standard output.
void RunDesktopSide(const std::string& cues, const std::string& watched) {
    EnsureApplication();
    ScriptedDialogService::Install();
    WelcomeDecliner welcome;
    CTesmarinMediaApp app(CMainFrame::Factory());
    ASSERT_TRUE(app.InitInstance());
    CMainFrame* frame = CMainFrame::Of(app);
    CTesmarinMediaTreeView* tree = frame->TreeView();
    Say("Desktop started");
    sqlite3* main = CDB::GetDB(false)->GetConnection();
    sqlite3* helper = CDBHelper::GetDB(false)->GetConnection();

    // The folder the server stored, with both its sub-folders, in the open tree.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            const long long id = Number(main, "SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Title='Trips'");
            const CFolderTreeItem* node = id > 0 ? tree->FindItem(id) : nullptr;
            return node && node->children.size() == 2;
        },
        120000));
    Say("Trips is in the tree");
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            return Number(helper, "SELECT COUNT(*) FROM ItemsToProcess") == 0 &&
                   Number(helper, "SELECT COUNT(*) FROM UpdateIDs") == 0 &&
                   Number(helper, "SELECT COUNT(*) FROM FoldersToProcess") == 0;
        },
        120000));
    Say("Queues empty");

    // The watched folder's Properties: a new title, once the test's side is counting.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Exists(cues + "rename"); }, 120000));
    const long long root =
        Number(main, "SELECT IFNULL(MAX(ID), 0) FROM Folders WHERE Type=32 AND Path='" + watched + "'");
    ASSERT_GT(root, 0);
    tree->SelectFolder(root);
    ASSERT_TRUE(RetitleSelectedFolder(frame, "Renamed Watched"));
    Say("Renamed");

    ASSERT_TRUE(ProcessEventsUntil([&] { return Exists(cues + "exit"); }, 300000));
    app.StopAll();
    app.ExitInstance();
    CDialogService::Install(nullptr);
}

// Whatever the umask, for the programs started while it lives.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_Previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_Previous); }

private:
    mode_t m_Previous;
};

long long MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// What the service's unit gives it (UMask=0007).
void ServiceUmask() { ::umask(0007); }

class ServiceAndDesktopUsers : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv(kDesktopSide)) return;
        TSM_REQUIRE_PRIVATE_NETWORK();
        ::unsetenv("NOTIFY_SOCKET");
        accounts = std::make_unique<ThrowawayAccounts>();
        ASSERT_TRUE(accounts->Ok()) << accounts->Why();
        // The programs installed where both accounts reach them, this test program beside them.
        ASSERT_EQ(::chmod(prefix.Path().c_str(), 0755), 0);
        std::string output;
        ASSERT_TRUE(InstallBuildInto(prefix.Path(), &output)) << output;
        desktopProgram = prefix.Path() + "bin/test_desktop";
        std::filesystem::copy_file("/proc/self/exe", desktopProgram);
        ASSERT_EQ(::chmod(desktopProgram.c_str(), 0755), 0);
        for (const std::string& program : {Installed("TesmarinMediaServer"), desktopProgram})
            ASSERT_TRUE(tsm::server::AccountCanExecute(accounts->Desktop().name, program) &&
                        tsm::server::AccountCanExecute(accounts->Service().name, program))
                << program << " is closed to the accounts (TMPDIR "
                << (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "unset") << ")";
        peer = std::make_unique<PeerNamespace>(0);
        ASSERT_TRUE(peer->Ok());
    }

    std::string Installed(const std::string& program) const { return prefix.Path() + "bin/" + program; }

    void Own(const std::string& path, const ThrowawayAccount& owner, gid_t group, mode_t mode) {
        ASSERT_EQ(::chown(path.c_str(), owner.uid, group), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }

    // The service account's own, all of it (as media handed to the service are).
    void GiveToService(const std::string& path) {
        ASSERT_EQ(::lchown(path.c_str(), accounts->Service().uid, accounts->Service().gid), 0) << path;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            ASSERT_EQ(::lchown(entry.path().c_str(), accounts->Service().uid, accounts->Service().gid), 0);
    }

    // A fresh data folder as the service's set-up makes it (the service's, its group's
    // and 0770), a library in it made by the service account with one watched folder
    // of media only the service account reads, so that only the server stores what
    // comes into it.
    void MakeLibrary() {
        place = std::make_unique<TempDir>();
        ASSERT_EQ(::chmod(place->Path().c_str(), 0755), 0);
        data = place->Path() + "data/";
        watched = place->Path() + "media/Watched";
        cues = place->Path() + "cues/";
        for (const std::string& folder : {data, place->Path() + "media", watched, cues, place->File("home"),
                                          place->File("tmp"), place->File("staging")})
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
        Own(data, accounts->Service(), accounts->Group(), 0770);
        Own(place->File("tmp"), accounts->Service(), 0, 01777);
        Own(cues, accounts->Desktop(), accounts->Desktop().gid, 0700);
        Own(place->File("home"), accounts->Desktop(), accounts->Desktop().gid, 0700);
        ASSERT_TRUE(MakeClip(watched + "/first.mp4", kClipSource));
        GiveToService(watched);
        ASSERT_EQ(::chmod(watched.c_str(), 0700), 0);
        UmaskScope umask(0007);
        const ProcessResult add = RunProcess(
            Command(accounts->Service(), {Installed("tsm-add-folder"), "--logging", "--video", watched}), 120000);
        ASSERT_EQ(add.exitCode, 0) << add.output;
    }

    // argv running `argv` as the account on this data folder.
    std::vector<std::string> Command(const ThrowawayAccount& account, const std::vector<std::string>& argv,
                                     const std::vector<std::string>& environment = {}) const {
        std::vector<std::string> command = ThrowawayAccounts::As(account);
        const bool service = account.uid == accounts->Service().uid;
        command.insert(command.end(), {"/usr/bin/env", "TESMARIN_DATA_DIR=" + data, "TMPDIR=" + place->File("tmp"),
                                       "HOME=" + (service ? data : place->File("home"))});
        command.insert(command.end(), environment.begin(), environment.end());
        command.insert(command.end(), argv.begin(), argv.end());
        return command;
    }

    void StartServer() {
        std::vector<std::string> command =
            Command(accounts->Service(), {Installed("TesmarinMediaServer"), "foreground", "expandedlog"});
        const std::string program = command.front();
        command.erase(command.begin());
        server = std::make_unique<ServerProcess>(program, command, &ServiceUmask);
        // Its folder watching starts once its first look at the library is over.
        ASSERT_TRUE(server->WaitForOutput("Adding live folder: " + watched, 120000)) << server->Output();
    }

    void StartDesktop() {
        UmaskScope umask(0022);
        const std::string self = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
                                 std::string(".") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        desktop = std::make_unique<PeerProcess>(
            Command(accounts->Desktop(), {desktopProgram, "--gtest_filter=" + self},
                    {"XDG_CONFIG_HOME=" + place->File("home"), std::string(kDesktopSide) + "=" + cues,
                     std::string(kDesktopWatched) + "=" + watched}));
        ASSERT_TRUE(desktop->WaitForOutput("Desktop started", 120000)) << desktop->Output();
    }

    // The server's device address and port, from its log.
    std::string DescriptionUrl() const {
        std::smatch served;
        const std::string output = server->Output();
        if (!std::regex_search(output, served,
                               std::regex("Adding server [0-9a-f-]+ on IP " + peer->LocalAddress() + ":([0-9]+)")))
            return "";
        return "http://" + peer->LocalAddress() + ":" + served[1].str() + "/DeviceDescription.xml";
    }

    // What one of the two accounts made in the data folder, the other one uses.
    void ExpectTheGroups() {
        for (const char* name : kDatabases)
            for (const char* suffix : {"", "-wal", "-shm"}) {
                const std::string path = data + name + suffix;
                struct stat info;
                ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
                EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
                EXPECT_EQ(info.st_gid, accounts->Group()) << path;
                EXPECT_EQ(info.st_mode & 07777, 0660u) << path;
            }
        int folders = 0, sockets = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data + "Signals")) {
            struct stat info;
            ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
            EXPECT_EQ(info.st_gid, accounts->Group()) << entry.path();
            if (S_ISDIR(info.st_mode)) {
                ++folders;
                EXPECT_EQ(info.st_mode & 07777, 02770u) << entry.path();
            } else {
                ++sockets;
                EXPECT_TRUE(S_ISSOCK(info.st_mode)) << entry.path();
                EXPECT_EQ(info.st_mode & 07777, 0660u) << entry.path();
                EXPECT_NE(entry.path().filename().string()[0], '.') << "a socket left under its temporary name";
            }
        }
        // The eight names of each program, and the other's it hears: a socket of each watcher for each.
        EXPECT_EQ(folders, 16);
        EXPECT_EQ(sockets, 8 + 8 + 3 + 1);
    }

    // Neither program's words (console or log file) tell of a read-only database or
    // a signal that could not be waited on or raised.
    void ExpectCleanLogs() {
        std::vector<std::pair<std::string, std::string>> texts = {{"server", server->Output()},
                                                                  {"desktop", desktop->Output()}};
        bool desktopLog = false, serverLog = false;
        for (const auto& entry : std::filesystem::directory_iterator(data + "Logs")) {
            const std::string name = entry.path().filename().string();
            desktopLog |= name.rfind("TesmarinMediaLog_", 0) == 0;
            serverLog |= name.rfind("TesmarinMediaServerLog_", 0) == 0;
            texts.emplace_back(name, ReadFile(entry.path().string()));
        }
        EXPECT_TRUE(desktopLog && serverLog) << "both programs log into the shared Logs folder";
        for (const auto& [who, text] : texts)
            for (const char* fault : kFaults) EXPECT_EQ(text.find(fault), std::string::npos) << who << ": " << fault;
    }

    void BothStart(bool serviceFirst) {
        SCOPED_TRACE(serviceFirst ? "the service started first" : "the desktop started first");
        MakeLibrary();
        if (HasFatalFailure()) return;
        if (serviceFirst) {
            StartServer();
            StartDesktop();
        } else {
            StartDesktop();
            StartServer();
        }
        if (HasFatalFailure()) return;
        PeerProcess dumper(peer->Exec({"gupnp-event-dumper"}));
        ASSERT_TRUE(dumper.WaitForOutput("ContentDirectory|SystemUpdateID|", 60000)) << dumper.Output();

        // A folder copied into the watched folder, which only the service account reads.
        const std::string made = place->File("staging/Trips");
        for (const char* sub : {"/Coast", "/Hills"}) {
            std::filesystem::create_directories(made + sub);
            ASSERT_TRUE(MakeClip(made + sub + "/clip.mp4", kClipSource));
        }
        GiveToService(made);
        const auto copied = std::chrono::steady_clock::now();
        ASSERT_EQ(::rename(made.c_str(), (watched + "/Trips").c_str()), 0);
        ASSERT_TRUE(desktop->WaitForOutput("Trips is in the tree", 120000)) << desktop->Output() << "\n----\n"
                                                                            << server->Output();
        std::printf("%s: a folder copied in reached the desktop's tree within %lld ms\n",
                    serviceFirst ? "Service first" : "Desktop first", MsSince(copied));
        ASSERT_TRUE(desktop->WaitForOutput("Queues empty", 120000)) << desktop->Output();

        // A title the desktop changes, published by the server.
        const auto updates = [&] { return Occurrences(dumper.Output(), "ContainerUpdateIDs|"); };
        const size_t before = updates();
        std::ofstream(cues + "rename").close();
        ASSERT_TRUE(desktop->WaitForOutput("Renamed", 120000)) << desktop->Output();
        const auto renamed = std::chrono::steady_clock::now();
        EXPECT_TRUE(WaitUntil([&] { return updates() > before; }, 60000)) << dumper.Output();
        std::printf("%s: the title reached the subscriber within %lld ms of the desktop's OK\n",
                    serviceFirst ? "Service first" : "Desktop first", MsSince(renamed));

        ExpectTheGroups();

        std::ofstream(cues + "exit").close();
        EXPECT_TRUE(desktop->WaitForOutput("[  PASSED  ] 1 test", 120000)) << desktop->Output();
        server->Signal(SIGINT);
        EXPECT_EQ(server->Wait(60000), 0) << server->Output();
        ExpectCleanLogs();
        desktop.reset();
        server.reset();
    }

    std::unique_ptr<ThrowawayAccounts> accounts;
    TempDir prefix;
    std::string desktopProgram;
    std::unique_ptr<PeerNamespace> peer;
    std::unique_ptr<TempDir> place;
    std::string data, watched, cues;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<PeerProcess> desktop;
};

// A socket bound by this process in a folder only the service account may enter:
// one that reads (a raise must send it nothing) or one whose reader is gone (a raise
// must not remove it).
int BindFor(const std::string& path, const ThrowawayAccount& owner, bool keep) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chown(path.c_str(), owner.uid, owner.gid) != 0) {
        ::close(fd);
        return -1;
    }
    if (keep) return fd;
    ::close(fd);
    return 0;
}

// Each entry of a folder with its inode.
std::vector<std::pair<std::string, ino_t>> Entries(const std::string& folder) {
    std::vector<std::pair<std::string, ino_t>> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat info;
        ::lstat(entry.path().c_str(), &info);
        entries.emplace_back(entry.path().filename().string(), info.st_ino);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST_F(ServiceAndDesktopUsers, ALinkPlantedUnderSignalsIsRefusedAndNothingOutsideIsTouched) {
    MakeLibrary();
    if (HasFatalFailure()) return;
    StartServer();
    if (HasFatalFailure()) return;
    const std::string url = DescriptionUrl();
    ASSERT_FALSE(url.empty()) << server->Output();
    const std::string refused = "Failed to SetEvent: 40 (Global\\TesmarinMediaMutex_1_1)";
    const auto refusals = [&] { return Occurrences(server->Output(), refused); };
    struct Plant {
        const char* why;
        std::string link;     // what the group member puts in place
        std::string sockets;  // below the folder the link names: where the raise would send
    };
    // The server's own watcher waits on the name it raises: its folder is there to be replaced.
    int planted = 0;
    for (const Plant& plant : {Plant{"in place of a signal's folder", "Signals/TesmarinMediaMutex_1_1", ""},
                               Plant{"in place of Signals/", "Signals", "TesmarinMediaMutex_1_1/"}}) {
        SCOPED_TRACE(plant.why);
        const std::string outside = place->Path() + "outside-" + std::to_string(++planted) + "/";
        const std::string sockets = outside + plant.sockets;
        std::filesystem::create_directories(sockets);
        for (const std::string& folder : {outside, sockets})
            Own(folder, accounts->Service(), accounts->Service().gid, 0700);
        const int live = BindFor(sockets + "live", accounts->Service(), true);
        ASSERT_GE(live, 0);
        ASSERT_EQ(BindFor(sockets + "gone", accounts->Service(), false), 0);
        std::ofstream(sockets + "notes") << "the service's own\n";
        const auto before = Entries(sockets);

        // A member of the group (the desktop account) moves the folder aside and plants the link.
        const std::string link = data + plant.link;
        const ProcessResult moved =
            RunProcess(Command(accounts->Desktop(), {"/bin/mv", "-T", link, link + ".moved"}), 30000);
        ASSERT_EQ(moved.exitCode, 0) << moved.output;
        const ProcessResult linked =
            RunProcess(Command(accounts->Desktop(), {"/bin/ln", "-s", "-T", outside, link}), 30000);
        ASSERT_EQ(linked.exitCode, 0) << linked.output;

        // A renderer fetches the description: the server raises 1.
        const size_t refusedBefore = refusals();
        const ProcessResult fetched = RunProcess(
            peer->Exec({"curl", "-sS", "--max-time", "20", "-o", "/dev/null", "-A", "Planted-Link/1.0 UPnP/1.0", url}),
            30000);
        ASSERT_EQ(fetched.exitCode, 0) << fetched.output;
        EXPECT_TRUE(WaitUntil([&] { return refusals() > refusedBefore; }, 30000)) << server->Output();
        EXPECT_EQ(Entries(sockets), before) << "nothing removed or made where the link leads";
        char byte;
        EXPECT_LT(::recv(live, &byte, 1, MSG_DONTWAIT), 0) << "nothing sent where the link leads";
        ::close(live);

        ASSERT_EQ(::unlink(link.c_str()), 0);
        ASSERT_EQ(::rename((link + ".moved").c_str(), link.c_str()), 0);
    }
    server->Signal(SIGINT);
    EXPECT_EQ(server->Wait(60000), 0) << server->Output();
}

TEST_F(ServiceAndDesktopUsers, EitherStartsFirstAndEachHearsTheOther) {
    if (const char* cues = std::getenv(kDesktopSide)) return RunDesktopSide(cues, std::getenv(kDesktopWatched));
    BothStart(true);
    if (HasFatalFailure()) return;
    BothStart(false);
}

}  // namespace
}  // namespace tsm::test
