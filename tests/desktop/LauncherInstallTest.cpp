// What `cmake --install` gives a Linux desktop to show the program by: the launcher
// entry in share/applications, valid for desktop-file-validate, naming the program
// where this install put it (a prefix with a blank in its name, as home folders
// have), and its icon in the hicolor theme, at sizes the theme looks in, each picture
// as large as its folder says. And what the installed program opens from its own
// folder: the help page of F1, the licence of each About box button and the fonts of
// the subtitle burn-in, all under share/, with nothing but programs in bin/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "DesktopTestSupport.h"
#include "desktop/Options/AutostartEntry.h"
#include "desktop/Properties/FontCache.h"
#include "desktop/Widgets/AboutDlg.h"
#include "server/ServerTestSupport.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

namespace {

using tsm::test::ProcessResult;
using tsm::test::RunProcess;

// The keys of an entry's [Desktop Entry] group.
std::map<std::string, std::string> EntryKeys(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') inGroup = line == "[Desktop Entry]";
        const size_t equals = line.find('=');
        if (inGroup && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

// The "NxN/apps" folders the hicolor theme of this machine looks in.
std::set<std::string> ThemeSizeFolders() {
    std::ifstream index("/usr/share/icons/hicolor/index.theme");
    std::string line;
    std::set<std::string> folders;
    const std::regex listed("(^|,)([0-9]+x[0-9]+/apps)(?=,|$)");
    while (std::getline(index, line)) {
        if (line.rfind("Directories=", 0) != 0) continue;
        for (std::sregex_iterator it(line.begin(), line.end(), listed), end; it != end; ++it)
            folders.insert((*it)[2].str());
    }
    return folders;
}

TEST(LauncherInstallTest, TheInstalledEntryIsValidNamesTheInstalledProgramAndHasItsIcon) {
    tsm::test::TempDir scratch;
    const std::string prefix = scratch.Path() + "My Programs/";
    std::string output;
    ASSERT_TRUE(tsm::test::InstallBuildInto(prefix, &output)) << output;

    const std::string entry = prefix + "share/applications/TesmarinMedia.desktop";
    const std::string text = tsm::test::ReadFile(entry);
    ASSERT_FALSE(text.empty()) << "no launcher entry at " << entry << "\n" << output;
    const ProcessResult validation = RunProcess({"desktop-file-validate", entry}, 60000);
    EXPECT_EQ(validation.exitCode, 0) << validation.output;
    EXPECT_EQ(validation.output, "") << text;

    std::map<std::string, std::string> keys = EntryKeys(text);
    EXPECT_EQ(keys["Type"], "Application");
    EXPECT_EQ(keys["Name"], "Tesmarin Media");
    EXPECT_FALSE(keys["Comment"].empty());
    EXPECT_EQ(keys["Categories"].rfind("AudioVideo;", 0), 0u) << keys["Categories"];
    // The install's own prefix, not the one the build was configured with; its blank quoted.
    const std::string program = prefix + "bin/TesmarinMedia";
    EXPECT_EQ(keys["Exec"], tsm::options::AutostartExecValue(program));
    EXPECT_EQ(keys["Exec"].front(), '"') << keys["Exec"];
    EXPECT_EQ(::access(program.c_str(), X_OK), 0) << program;

    const std::string icon = keys["Icon"];
    ASSERT_FALSE(icon.empty());
    ASSERT_EQ(icon.find('/'), std::string::npos) << "a theme icon is named, not a path: " << icon;
    const std::set<std::string> themeFolders = ThemeSizeFolders();
    ASSERT_FALSE(themeFolders.empty()) << "no hicolor theme on this machine (package hicolor-icon-theme)";
    std::set<int> sizes;
    const std::filesystem::path theme = prefix + "share/icons/hicolor";
    std::error_code error;
    for (const auto& folder : std::filesystem::directory_iterator(theme, error)) {
        const std::string name = folder.path().filename().string();
        const std::filesystem::path picture = folder.path() / "apps" / (icon + ".png");
        if (!std::filesystem::exists(picture)) continue;
        EXPECT_TRUE(themeFolders.count(name + "/apps")) << name << " is no folder the theme looks in";
        const int size = std::atoi(name.c_str());
        QImage image(QString::fromStdString(picture.string()), "PNG");
        EXPECT_EQ(image.width(), size) << picture;
        EXPECT_EQ(image.height(), size) << picture;
        sizes.insert(size);
    }
    // The sizes of the program's own picture and the standard ones between.
    EXPECT_EQ(sizes, (std::set<int>{16, 22, 24, 32, 48, 64, 96})) << output;
}

TEST(LauncherInstallTest, TheInstalledProgramFindsItsHelpLicencesAndFontsUnderShareAndBinHoldsOnlyPrograms) {
    namespace fs = std::filesystem;
    tsm::test::EnsureApplication();
    tsm::test::TempDir scratch;
    const std::string prefix = scratch.Path() + "My Programs/";
    std::string output;
    ASSERT_TRUE(tsm::test::InstallBuildInto(prefix, &output)) << output;
    const std::string programFolder = prefix + "bin/";
    auto& dialogs = tsm::test::ScriptedDialogService::Install();

    // F1 names its page by the folder of the program that runs (here the test's):
    // the same page must lie that way from the installed program.
    CDialogService::Instance().OpenHelpTopic(19);
    ASSERT_EQ(dialogs.opened.size(), 1u);
    const QString page = QDir(QCoreApplication::applicationDirPath())
                             .relativeFilePath(QUrl(QString::fromStdString(dialogs.opened[0])).toLocalFile());
    EXPECT_EQ(page.toStdString(), "../share/tesmarin-media/help/topic-19.html");
    const QFileInfo installedPage(QDir(QString::fromStdString(programFolder)).filePath(page));
    EXPECT_TRUE(installedPage.isFile() && installedPage.size() > 0) << installedPage.filePath().toStdString();
    EXPECT_EQ(installedPage.canonicalFilePath().toStdString(),
              fs::canonical(prefix + "share/tesmarin-media/help/topic-19.html").string());

    CAboutDlg about("", QString::fromStdString(programFolder));
    for (const char* button : {"1034", "1035", "1036"}) {
        QPushButton* licence = about.findChild<QPushButton*>(button);
        ASSERT_NE(licence, nullptr) << button;
        licence->click();
        const QFileInfo file(QUrl(QString::fromStdString(dialogs.opened.back())).toLocalFile());
        EXPECT_TRUE(file.isFile() && file.size() > 0)
            << licence->text().toStdString() << " opens " << dialogs.opened.back();
        EXPECT_EQ(file.absolutePath().toStdString() + "/", prefix + "share/doc/tesmarin-media/");
    }
    CDialogService::Install(nullptr);

    // The subtitle burn-in's encoder run reads its clip and text from the installed fonts folder.
    const std::vector<std::string> argv = CFontCache::EncoderArguments({"/usr/bin", programFolder, "/tmp"});
    ASSERT_GE(argv.size(), 3u);
    const std::string clip = argv[2].substr(std::string("file:").size());
    EXPECT_EQ(clip, prefix + "share/tesmarin-media/fonts/fonts.mpg");
    for (const char* name : {"fonts.mpg", "fonts.tsms"}) {
        const std::string font = prefix + "share/tesmarin-media/fonts/" + name;
        EXPECT_GT(fs::exists(font) ? fs::file_size(font) : 0u, 0u) << font;
    }

    // bin/ holds the programs and nothing else.
    for (const auto& entry : fs::directory_iterator(programFolder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(entry.is_regular_file() && ::access(entry.path().c_str(), X_OK) == 0) << name << " in bin/";
        EXPECT_TRUE(name == "TesmarinMedia" || name == "TesmarinMediaServer" || name == "tsm-add-folder")
            << name << " in bin/";
    }
    // Each file is installed once.
    std::map<std::string, int> installed;
    const std::regex line("-- (Installing|Up-to-date): (.*)");
    std::istringstream lines(output);
    std::string text;
    while (std::getline(lines, text)) {
        std::smatch match;
        if (std::regex_match(text, match, line)) ++installed[match[2].str()];
    }
    EXPECT_FALSE(installed.empty()) << output;
    for (const auto& [file, times] : installed) EXPECT_EQ(times, 1) << file;
}

}  // namespace
