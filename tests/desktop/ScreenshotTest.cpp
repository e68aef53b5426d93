// The program as a user sees it: started under Xvfb on a small library, the
// screen saved into the build folder for review once the main window is mapped:
// the window alone, the library with descriptions on, with its Actions menu open,
// with the About box, and the tour of a new user: the welcome dialog, the window
// after the first run, the update dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

void Shoot(const std::string& name, const std::vector<std::string>& keys,
           const std::string& program = TSM_DESKTOP_PROGRAM, const std::string& language = "",
           const std::string& addFolder = TSM_ADD_FOLDER_TOOL, const std::vector<std::string>& environment = {}) {
    const std::string shot = std::string(TSM_TEST_BUILD_DIR) + name;
    std::remove(shot.c_str());
    std::vector<std::string> command{"/usr/bin/env", "LANGUAGE=" + language};
    command.insert(command.end(), environment.begin(), environment.end());
    command.insert(command.end(), {"/bin/bash", TSM_SCREENSHOT_SCRIPT, program, addFolder, shot});
    command.insert(command.end(), keys.begin(), keys.end());
    const tsm::test::ProcessResult run = tsm::test::RunProcess(command, 180000);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const tsm::test::ProcessResult size = tsm::test::RunProcess({"identify", "-format", "%w %h", shot}, 10000);
    EXPECT_EQ(size.output, "1280 800");
    // Not one flat colour: the window and its texts are on it.
    const tsm::test::ProcessResult spread =
        tsm::test::RunProcess({"convert", shot, "-format", "%[fx:standard_deviation]", "info:"}, 10000);
    EXPECT_GT(std::strtod(spread.output.c_str(), nullptr), 0.02) << spread.output;
}

#define TSM_REQUIRE_SCREENSHOT_TOOLS()                                                   \
    TSM_REQUIRE_PRIVATE_NETWORK();                                                       \
    if (std::system("command -v xvfb-run >/dev/null && command -v import >/dev/null && " \
                    "command -v xdotool >/dev/null") != 0)                               \
    GTEST_SKIP() << "xvfb-run, ImageMagick or xdotool missing (scripts/install-deps.sh)"

TEST(Screenshot, TheMainWindowOnASmallLibrary) {
    TSM_REQUIRE_SCREENSHOT_TOOLS();
    Shoot("desktop-main-window.png", {});
}

TEST(Screenshot, TheLibraryWithDescriptions) {
    TSM_REQUIRE_SCREENSHOT_TOOLS();
    // View > Show Descriptions (the menu opens on Refresh): the folder tree, the list
    // with each row's line, the status bar's counts.
    Shoot("desktop-library-descriptions.png", {"alt+v", "Down", "Return"});
}

TEST(Screenshot, TheActionsMenuOpen) {
    TSM_REQUIRE_SCREENSHOT_TOOLS();
    Shoot("desktop-actions-menu.png", {"alt+c"});
}

TEST(Screenshot, TheAboutBox) {
    TSM_REQUIRE_SCREENSHOT_TOOLS();
    Shoot("desktop-about.png", {"alt+h", "a"});
}

// Packs are read beside the program only: a copy of it in `folder` with the German test pack.
void CopyProgramWithTheGermanPack(const tsm::test::TempDir& folder) {
    ASSERT_EQ(tsm::test::RunProcess({"cp", TSM_DESKTOP_PROGRAM, folder.File("TesmarinMedia")}, 10000).exitCode, 0);
    const tsm::test::ProcessResult pack = tsm::test::RunProcess(
        {TSM_MAKE_LNG_TOOL, "0x0407", TSM_TEST_PACK_TSV, folder.File("TesmarinMediaDEU.lng")}, 10000);
    ASSERT_EQ(pack.exitCode, 0) << pack.output;
}

TEST(Screenshot, TheActionsMenuWithTheGermanTestPack) {
    TSM_REQUIRE_SCREENSHOT_TOOLS();
    tsm::test::TempDir folder;
    ASSERT_NO_FATAL_FAILURE(CopyProgramWithTheGermanPack(folder));
    Shoot("desktop-actions-menu-de.png", {"alt+k"}, folder.File("TesmarinMedia"), "de_DE");
}

// A home of the test's own: in the data folder, its Pictures folder is the script's
// generated pictures; its settings folder is fresh.
std::vector<std::string> OwnHome(std::string home = std::getenv("TESMARIN_DATA_DIR")) {
    if (home.back() != '/') home += '/';
    return {"HOME=" + home, "XDG_CONFIG_HOME=" + home + ".config"};
}

TEST(Screenshot, TheWelcomeDialogOfTheFirstRun) {
    TSM_REQUIRE_SCREENSHOT_TOOLS();
    // No library made beforehand: the program's first run, its welcome dialog over the
    // window proposing the Pictures folder. Nothing is answered (its OK would start the server).
    Shoot("desktop-welcome.png", {}, TSM_DESKTOP_PROGRAM, "", "/bin/true", OwnHome());
}

TEST(Screenshot, TheWindowAfterTheFirstRun) {
    TSM_REQUIRE_SCREENSHOT_TOOLS();
    // The welcome's OK starts the server: a copy of the program with a stand-in
    // server beside it that only records its verbs.
    tsm::test::TempDir folder;
    const std::string program = folder.File("TesmarinMedia");
    ASSERT_EQ(tsm::test::RunProcess({"cp", TSM_DESKTOP_PROGRAM, program}, 10000).exitCode, 0);
    std::ofstream(folder.File("TesmarinMediaServer")) << "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/verbs\"\n";
    std::filesystem::permissions(folder.File("TesmarinMediaServer"), std::filesystem::perms::owner_all);
    // OK takes the proposed Pictures folder; the real threads walk it before the shot.
    Shoot("desktop-after-first-run.png", {"focus:Welcome to Tesmarin Media", "Return", "sleep:6"}, program, "",
          "/bin/true", OwnHome());
    std::ifstream verbs(folder.File("verbs"));
    std::string verb;
    std::getline(verbs, verb);
    EXPECT_EQ(verb, "start");
}

TEST(Screenshot, TheLanguageMenuAfterChoosingTheSecondPack) {
    TSM_REQUIRE_SCREENSHOT_TOOLS();
    tsm::test::TempDir folder;
    ASSERT_NO_FATAL_FAILURE(CopyProgramWithTheGermanPack(folder));
    tsm::test::TempDir home;
    // In English, View > Language (its last entry) lists English and the pack: the
    // pack's entry is chosen with the keys, then the menu, now "Ansicht", opens again
    // on the language popup, the pack's entry checked.
    Shoot("desktop-language-menu.png", {"alt+v", "Up", "Right", "Down", "Return", "alt+a", "Up", "Right"},
          folder.File("TesmarinMedia"), "en_US", TSM_ADD_FOLDER_TOOL, OwnHome(home.Path()));
    std::ifstream settings(home.File(".config/Quendral/Tesmarin Media.conf"));
    const std::string written((std::istreambuf_iterator<char>(settings)), {});
    EXPECT_NE(written.find("languageId=1031"), std::string::npos) << written;
}

TEST(Screenshot, TheUpdateDialog) {
    TSM_REQUIRE_SCREENSHOT_TOOLS();
    // The check 5 s after the start reads a newer version from a peer's HTTP server.
    tsm::test::PeerNamespace peer;
    ASSERT_TRUE(peer.Ok());
    tsm::test::TempDir site;
    std::ofstream(site.File("version.ini")) << "[TSM]\nVersion=99.1.0.0\n";
    tsm::test::PeerProcess server(peer.Exec(
        {"python3", "-u", "-m", "http.server", "18080", "--bind", peer.PeerAddress(), "--directory", site.Path()}));
    // Python starts slowly on a loaded machine: seconds, not the usual tenth.
    ASSERT_TRUE(server.WaitForOutput("Serving HTTP", 60000)) << server.Output();
    tsm::test::TempDir home;
    std::filesystem::create_directories(home.File(".config/Quendral"));
    std::ofstream(home.File(".config/Quendral/Tesmarin Media.conf"))
        << "[Settings]\nupdateAddress=http://" << peer.PeerAddress() << ":18080/version.ini\n";
    Shoot("desktop-update.png", {"sleep:8"}, TSM_DESKTOP_PROGRAM, "", TSM_ADD_FOLDER_TOOL, OwnHome(home.Path()));
}

}  // namespace
