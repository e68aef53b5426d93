// The options sheet on a configuration database of the test's own: the pages a
// mask names and their order, what OK applies and stores (also when a page keeps
// the sheet open), and the Server page's checks, stored values and the service
// verbs it sends through a recording launcher.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DesktopTestSupport.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/ThumbnailSize.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/ColorTheme.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/Profile.h"
#include "desktop/Options/AutostartEntry.h"
#include "desktop/Options/DefaultsOptionsPresenter.h"
#include "desktop/Options/FileLocationsPresenter.h"
#include "desktop/Options/FolderTaskOptionsPresenter.h"
#include "desktop/Options/GeneralOptionsPresenter.h"
#include "desktop/Options/OptionsPageMask.h"
#include "desktop/Options/PPOptionsServer.h"
#include "desktop/Options/PSOptions.h"
#include "desktop/Options/ServerOptionsPresenter.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

using tsm::options::OptionsPage;

namespace {
// Gives each test a configuration database in a data folder of its own. SetUp opens it through the
// shared CDBConfig instance and TearDown releases that instance, so the next test opens a new
// database and does not go on with this one. Messages go to the scripted service and server verbs
// to a list, so no window waits for a user and no service is touched.
class OptionsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        tsm::test::EnsureApplication();
        dialogs = &tsm::test::ScriptedDialogService::Install();
        config = CDBConfig::GetDB(false, false);
        ASSERT_NE(config->GetConnection(), nullptr);
    }
    void TearDown() override { CDBConfig::ReleaseDB(false); }
    // The launcher holds the fixture by pointer and appends each verb without running anything.
    // Verbs pile up over the sheets and presenters of a test, so a test that checks several cases
    // clears the list between them.
    tsm::options::ServerVerbLauncher Recorder() {
        return [this](const std::string& verb) { verbs.push_back(verb); };
    }
    std::vector<std::string> Captions(const CPSOptions& sheet) {
        std::vector<std::string> captions;
        for (int i = 0; i < sheet.Navigator()->topLevelItemCount(); ++i)
            captions.push_back(sheet.Navigator()->topLevelItem(i)->text(0).toStdString());
        return captions;
    }
    // The sheets are not run modally; the button is clicked directly. A sheet that refuses keeps a
    // result other than IDOK, which is how the tests tell that it stayed open.
    static void PressOK(CPSOptions& sheet) { sheet.Buttons()->button(QDialogButtonBox::Ok)->click(); }

    tsm::test::DataDirScope data;  // before the connection: the file lies in it
    CDBConfig* config = nullptr;
    tsm::test::ScriptedDialogService* dialogs = nullptr;
    // Server verbs in the order they were sent.
    std::vector<std::string> verbs;
};
using OptionsSheet = OptionsFixture;
using ServerOptions = OptionsFixture;
using DefaultsAndRatings = OptionsFixture;
}  // namespace

TEST_F(OptionsSheet, TheMaskNamesThePagesInTheSheetsOrder) {
    const std::vector<std::string> all{"General",        "Server",   "Update Folders", "Transcoding",
                                       "File Locations", "Advanced", "Defaults",       "Parental Ratings"};
    // 0x377 has eight bits set, one for each page. 0x8 and 0x80 name no page: added to the mask
    // they change nothing, and alone they give an empty sheet. 0x44 is 0x4 for Update Folders and
    // 0x40 for Advanced.
    struct Case {
        unsigned mask;
        std::vector<std::string> captions;
    } cases[] = {
        {tsm::options::kAllOptionsPages, all},
        {0x377 | 0x88, all},
        {0x44, {"Update Folders", "Advanced"}},
        {0x40, {"Advanced"}},
        {0x8 | 0x80, {}},
    };
    for (const Case& c : cases) {
        CPSOptions sheet(nullptr, c.mask, 0, Recorder());
        EXPECT_EQ(Captions(sheet), c.captions) << std::hex << c.mask;
        // Only the first page has a window; a flat list, no grouping.
        for (int i = 0; i < sheet.PageCount(); ++i) {
            // A page gets its window when it is first shown, so a new sheet opened at index 0 has
            // just that one. Other tests rely on this: what was not shown has no fields to check
            // or store. With an empty mask the loop does not run.
            EXPECT_EQ(sheet.Page(i) != nullptr, i == 0) << i;
            EXPECT_EQ(sheet.Navigator()->topLevelItem(i)->childCount(), 0);
        }
    }
    CPSOptions sheet(nullptr, 0x377, 0, Recorder());
    EXPECT_EQ(sheet.windowTitle().toStdString(), CMsg(613).Text());
    EXPECT_EQ(sheet.HelpTopic(), 24);
}

// The fields a pattern checks underline a text it refuses with a red wavy line as it is typed.
TEST_F(OptionsSheet, PatternFieldsUnderlineATextTheirPatternRefuses) {
    const std::vector<OptionsPage> pages = tsm::options::OptionsPagesOf(tsm::options::kAllOptionsPages);
    const struct {
        OptionsPage page;
        const char* field;
        const char* refused;
        const char* accepted;
    } cases[] = {
        {OptionsPage::Server, "1000", "TV@Home", "TV Home (2)"},
        {OptionsPage::Server, "1001", "123456", "8200"},
        {OptionsPage::Defaults, "1004", "en,fra", "de,en"},
    };
    for (const auto& c : cases) {
        // The sheet takes a position in its own list of pages, not a page kind, so the kind is
        // looked up in the order that the same mask gives.
        const int index = static_cast<int>(std::find(pages.begin(), pages.end(), c.page) - pages.begin());
        CPSOptions sheet(nullptr, tsm::options::kAllOptionsPages, index, Recorder());
        // Searched inside the page and not in the whole sheet, because field names such as "1000"
        // are used on more than one page.
        auto* edit = sheet.Page(index) ? sheet.Page(index)->findChild<QLineEdit*>(c.field) : nullptr;
        ASSERT_NE(edit, nullptr) << c.field;
        // Plain setText is enough for the underline, so it follows the text itself and not only
        // typing. The accepted text afterwards must also take the line away again.
        edit->setText(c.refused);
        EXPECT_TRUE(tsm::test::ShowsRedUnderline(edit)) << c.refused;
        edit->setText(c.accepted);
        EXPECT_FALSE(tsm::test::ShowsRedUnderline(edit)) << c.accepted;
    }
}

TEST_F(OptionsSheet, OkStoresTheSwitchesAlsoWhenAPageKeepsTheSheetOpen) {
    // Setting9 is given bits that no step of this test edits. Reading them back from the new sheet
    // shows that it loads the stored settings when it is built.
    CDBUpdateFolderSettings stored;
    stored.Setting3 = true;
    stored.Setting9 = 0x88;
    config->SetUpdateFolderSettings(stored);
    config->SetServerNamePort("Before", 5000);

    CPSOptions sheet(nullptr, 0x377, 0, Recorder());
    EXPECT_TRUE(sheet.m_updateSettings.Setting3);
    EXPECT_EQ(sheet.m_updateSettings.Setting9, 0x88);
    // Shows the Server page so that its fields exist; until then the search for "1000" would not
    // find the name field.
    ASSERT_TRUE(sheet.SelectPage(1));
    auto* name = sheet.findChild<QLineEdit*>("1000");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), "Before");
    // Two characters are one too few for a name: "abc" is the shortest one accepted in the checks
    // below.
    name->setText("ab");
    // Set straight in the sheet's copy, in place of a tick on one of the pages. OK has to store
    // this copy even though the Server page refuses.
    sheet.m_updateSettings.Setting5 = true;

    // The server page refuses: the sheet stays, nothing of the page is stored,
    // the switches are, and the navigator cannot leave the page either.
    PressOK(sheet);
    EXPECT_EQ(dialogs->asked, std::vector<std::string>{CMsg(646).Text()});
    EXPECT_NE(sheet.result(), CLibraryDialog::IDOK);
    CDBUpdateFolderSettings read;
    config->GetUpdateFolderSettings(read);
    EXPECT_TRUE(read.Setting5);
    // Leaving a page asks the same check as OK, so the bad name also blocks the change of page.
    // The navigator's selection must go back to the page that is still shown, or list and page
    // would disagree.
    EXPECT_FALSE(sheet.SelectPage(2));
    EXPECT_EQ(sheet.CurrentPage(), 1);
    EXPECT_EQ(sheet.Navigator()->currentItem(), sheet.Navigator()->topLevelItem(1));

    // The same sheet is used again, so a refusal must leave it able to succeed later. The port was
    // not touched and comes back as the 5000 it was loaded with.
    name->setText("After (2)");
    PressOK(sheet);
    EXPECT_EQ(sheet.result(), CLibraryDialog::IDOK);
    std::string storedName;
    int port = 0;
    config->GetServerNamePort(storedName, port);
    EXPECT_EQ(storedName, "After (2)");
    EXPECT_EQ(port, 5000);
}

TEST_F(OptionsSheet, APageNeverShownAppliesNothing) {
    config->SetServerNamePort("Kept", 6000);
    CPSOptions sheet(nullptr, 0x377, 0, Recorder());
    // OK goes to the pages that have been shown and does not create the others, as the null
    // Page(1) below confirms. The stored name and port therefore stay as they were.
    PressOK(sheet);
    EXPECT_EQ(sheet.result(), CLibraryDialog::IDOK);
    EXPECT_EQ(sheet.Page(1), nullptr);
    // The server page would have sent a start-type verb for an unknown start type.
    EXPECT_TRUE(verbs.empty());
    std::string name;
    int port = 0;
    config->GetServerNamePort(name, port);
    EXPECT_EQ(name, "Kept");
    EXPECT_EQ(port, 6000);
}

TEST_F(ServerOptions, NamePortAndPercentChecks) {
    // The limits are tried on both sides: names from three characters, ports 1 to 65535, percent
    // 10 to 100. 99999 has an allowed number of digits but is too large. The literal with the
    // accented letter is split because the "d" after \xA9 would otherwise be read as another hex
    // digit.
    struct Case {
        std::string name, port, percent;
        unsigned refusal;  // 0: accepted
    } cases[] = {
        {"Tesmarin Media", "53180", "30", 0},
        {"My (den)_server-'1'", "1", "10", 0},
        {"abc", "65535", "100", 0},
        {"ab", "53180", "30", 646},
        {"Media!", "53180", "30", 646},
        {"M\xC3\xA9"
         "dia",
         "53180", "30", 646},
        {"", "53180", "30", 646},
        {"Media", "", "30", 647},
        {"Media", "123456", "30", 647},
        {"Media", "0", "30", 647},
        {"Media", "65536", "30", 647},
        {"Media", "99999", "30", 647},
        {"Media", "53180", "9", CServerOptionsPresenter::kPercentOutOfRange},
        {"Media", "53180", "101", CServerOptionsPresenter::kPercentOutOfRange},
        {"Media", "53180", "", CServerOptionsPresenter::kPercentOutOfRange},
        // The name is judged first, then the port.
        {"ab", "0", "9", 646},
        {"Media", "0", "9", 647},
    };
    // One presenter serves all the cases. That works because each case sets all three fields
    // before the check, so nothing is carried over from the case before.
    CServerOptionsPresenter page(config, CServerOptionsPresenter::kStartManual, Recorder());
    for (const Case& c : cases) {
        page.Edit().name = c.name;
        page.Edit().port = c.port;
        page.Edit().percent = c.percent;
        const tsm::dialogs::OkResult result = page.OnKillActive();
        EXPECT_EQ(result.accepted, c.refusal == 0) << c.name << " " << c.port << " " << c.percent;
        EXPECT_EQ(result.refusalId, c.refusal) << c.name << " " << c.port << " " << c.percent;
    }
}

TEST_F(ServerOptions, ValuesRoundTripThroughTheConfigRow) {
    {
        // This presenter is gone before the second one reads, so the values compared below can
        // only have come through the database and not from shared memory.
        CServerOptionsPresenter page(config, CServerOptionsPresenter::kStartManual, Recorder());
        // The values of a new configuration database.
        EXPECT_EQ(page.Get().name, "Tesmarin Media");
        EXPECT_EQ(page.Get().port, "53180");
        EXPECT_TRUE(page.Get().allowNewDevices);
        EXPECT_FALSE(page.Get().defaultRatingTicked);
        // A combo is enabled by the box that belongs to it; with both boxes clear in a new
        // database, both combos start disabled.
        EXPECT_FALSE(page.RatingComboEnabled());
        EXPECT_EQ(page.Get().percent, "30");
        EXPECT_FALSE(page.Get().showPlayCount);
        EXPECT_FALSE(page.PlayCountComboEnabled());
        // A reference into the presenter: the assignments below change its own values, and OnOK
        // then stores them.
        CServerOptionsPresenter::Values& v = page.Edit();
        v.name = "Den";
        v.port = "8200";
        v.allowNewDevices = false;
        v.defaultRatingTicked = true;
        v.ratingLevel = 5;
        v.useOnlyMAC = true;
        v.percent = "100";
        v.showPlayCount = true;
        v.playCountMode = 1;
        page.OnOK();
    }
    CServerOptionsPresenter again(config, CServerOptionsPresenter::kStartManual, Recorder());
    const CServerOptionsPresenter::Values& v = again.Get();
    EXPECT_EQ(v.name, "Den");
    EXPECT_EQ(v.port, "8200");
    EXPECT_FALSE(v.allowNewDevices);
    EXPECT_TRUE(v.defaultRatingTicked);
    EXPECT_EQ(v.ratingLevel, 5);
    EXPECT_TRUE(v.useOnlyMAC);
    EXPECT_EQ(v.percent, "100");
    EXPECT_TRUE(v.showPlayCount);
    EXPECT_EQ(v.playCountMode, 1);
    // The row holds one more than the mode in the page: mode 1 with the box ticked is stored as 2.
    // Code that reads the row directly must allow for that.
    EXPECT_EQ(config->GetShowPlayCounter(), 2);
}

TEST_F(ServerOptions, AClearedRatingBoxStoresLevelZero) {
    {
        CServerOptionsPresenter page(config, CServerOptionsPresenter::kStartManual, Recorder());
        page.Edit().defaultRatingTicked = false;
        page.Edit().ratingLevel = 6;  // what the disabled combo still shows
        page.OnOK();
    }
    bool allow = false;
    // Starts at -1 so that a read that leaves the variable alone cannot pass for a stored zero.
    int level = -1;
    config->GetAccessSettings(allow, level);
    EXPECT_EQ(level, 0);
    CServerOptionsPresenter again(config, CServerOptionsPresenter::kStartManual, Recorder());
    EXPECT_FALSE(again.Get().defaultRatingTicked);
    EXPECT_EQ(again.Get().ratingLevel, 0);
    EXPECT_FALSE(again.RatingComboEnabled());
}

TEST_F(ServerOptions, TheStartTypeVerbIsSentUnlessTheServiceAlreadyStartsSo) {
    // No verb is sent in just two cases: ticked with an automatic start, and cleared with a manual
    // one. The decision compares the box with the service's real start type, not with the box's
    // first state: for type 4 the box starts clear and stays clear, and "setrunmanual" is sent all
    // the same.
    struct Case {
        int startType;
        bool ticked;
        std::vector<std::string> verbs;
    } cases[] = {
        {CServerOptionsPresenter::kStartAutomatic, true, {}},
        {CServerOptionsPresenter::kStartManual, true, {"setrunauto"}},
        {CServerOptionsPresenter::kStartAutomatic, false, {"setrunmanual"}},
        {CServerOptionsPresenter::kStartManual, false, {}},
        {-1, true, {"setrunauto"}},
        // A start type that cannot be read (-1), or a disabled service, is no manual start.
        {-1, false, {"setrunmanual"}},
        {4, false, {"setrunmanual"}},
    };
    for (const Case& c : cases) {
        verbs.clear();
        CServerOptionsPresenter page(config, c.startType, Recorder());
        EXPECT_EQ(page.Get().startWithSystem, c.startType == CServerOptionsPresenter::kStartAutomatic);
        page.Edit().startWithSystem = c.ticked;
        page.OnOK();
        EXPECT_EQ(verbs, c.verbs) << c.startType << " " << c.ticked;
    }
    verbs.clear();
    CServerOptionsPresenter page(config, CServerOptionsPresenter::kStartManual, Recorder());
    // Registering sends its verb at once, without OnOK, so the list holds "update" and no
    // start-type verb.
    page.OnRegister();
    EXPECT_EQ(verbs, std::vector<std::string>{"update"});
}

TEST(OptionsServerVerbs, ServiceChangesGoThroughPkexecUnlessRoot) {
    const std::string server = "/opt/tsm/TesmarinMediaServer";
    // The three verbs that change the service get pkexec in front unless the caller is root;
    // "stop" runs directly in either case. The result is a list of arguments and not a command
    // line, so a path with spaces needs no quoting.
    struct Case {
        const char* verb;
        bool root;
        std::vector<std::string> argv;
    } cases[] = {
        {"setrunauto", false, {"pkexec", server, "setrunauto"}},
        {"setrunmanual", false, {"pkexec", server, "setrunmanual"}},
        {"update", false, {"pkexec", server, "update"}},
        {"setrunauto", true, {server, "setrunauto"}},
        {"update", true, {server, "update"}},
        {"stop", false, {server, "stop"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tsm::options::ServerVerbArgv("/opt/tsm/", c.verb, c.root), c.argv) << c.verb << " " << c.root;
}

namespace {
class GeneralOptions : public OptionsFixture {
protected:
    // The profile settings and the start-up entry lie outside the configuration database, so a new
    // database does not reset them. Both are removed here so that each test starts from the
    // defaults. The entry is removed again afterwards, so none outlives the test.
    void SetUp() override {
        OptionsFixture::SetUp();
        for (const char* section : {"Settings", "Settings_MainView", "Settings_PlayerView", "DockingPaneLayouts"})
            tsm::desktop::profile::RemoveSection(section);
        tsm::options::RemoveAutostart();
    }
    void TearDown() override {
        tsm::options::RemoveAutostart();
        OptionsFixture::TearDown();
    }
    // A file that cannot be opened reads as an empty string, so a missing entry fails the search
    // for its Exec line.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};
}  // namespace

TEST_F(GeneralOptions, ValuesRoundTripAndTheStartUpEntryIsAValidDesktopEntry) {
    // The space, the quotes and the percent sign are the characters that need special care in a
    // desktop entry's Exec line.
    const std::string program = data.Path() + "my programs/Tesmarin \"Media\" 100%";
    {
        CGeneralOptionsPresenter page(program, {});
        const CGeneralOptionsPresenter::Values& defaults = page.Get();
        EXPECT_FALSE(defaults.autostart);
        EXPECT_TRUE(defaults.showSplash && defaults.alwaysShowTray && defaults.checkForUpdates);
        EXPECT_FALSE(defaults.startMinimized || defaults.minimizeOnClose || defaults.minimizeToTray ||
                     defaults.lockLayout);
        CGeneralOptionsPresenter::Values& v = page.Edit();
        // Filled by position, so a member added to Values or moved within it changes what this
        // line means. Every switch but alwaysShowTray differs from its default, so a value that
        // was not stored shows up. That one stays on because minimizeOnClose depends on it.
        v = {true, false, true, true, true, true, false, 7, true};
        page.OnOK();
    }
    CGeneralOptionsPresenter again(program, {});
    const CGeneralOptionsPresenter::Values& v = again.Get();
    EXPECT_TRUE(v.autostart && v.startMinimized && v.minimizeOnClose && v.minimizeToTray && v.alwaysShowTray &&
                v.lockLayout);
    EXPECT_FALSE(v.showSplash || v.checkForUpdates);
    EXPECT_EQ(v.theme, 7);

    const std::string entry = tsm::options::AutostartFilePath();
    EXPECT_EQ(entry, std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/TesmarinMedia.desktop");
    // Each quote in the path is written with two backslashes before it: one from quoting the
    // argument and one because backslashes are themselves escaped in a desktop entry's strings.
    // The percent sign is doubled, as a single one would start a field code.
    EXPECT_NE(ReadFile(entry).find("Exec=\"" + data.Path() + "my programs/Tesmarin \\\\\"Media\\\\\" 100%%\"\n"),
              std::string::npos)
        << ReadFile(entry);
    // The validator is looked for first so that its absence is reported under its own name. It
    // counts as a failure and not as a skip, so the check cannot drop out unnoticed.
    if (std::system("command -v desktop-file-validate >/dev/null") == 0)
        EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0);
    else
        ADD_FAILURE() << "desktop-file-validate is missing (package desktop-file-utils)";

    again.Edit().autostart = false;
    again.OnOK();
    EXPECT_FALSE(std::filesystem::exists(entry));
    // Cleared with no entry present: nothing is made.
    again.OnOK();
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(GeneralOptions, TheTrayRuleClearsAndDisablesMinimizeOnClose) {
    // Written before the sheet is built, since the page reads the profile when it is made. Without
    // it the box would start clear and its clearing could not be seen.
    tsm::desktop::profile::WriteInt("Settings", "minimizeOnClose", 1);
    CPSOptions sheet(nullptr, 0x1, 0, Recorder());
    auto* tray = sheet.findChild<QCheckBox*>("1017");
    auto* onClose = sheet.findChild<QCheckBox*>("1012");
    ASSERT_TRUE(tray && onClose);
    EXPECT_TRUE(onClose->isChecked() && onClose->isEnabled());
    tray->click();
    EXPECT_FALSE(onClose->isChecked());
    EXPECT_FALSE(onClose->isEnabled());
    // Ticking the tray box again makes the other box usable but does not bring its tick back; the
    // user has to set it anew.
    tray->click();
    EXPECT_TRUE(onClose->isEnabled());
    EXPECT_FALSE(onClose->isChecked());
}

TEST_F(GeneralOptions, ThemesOutsideTheListShowDefaultAndCancelUndoesAPreview) {
    tsm::desktop::profile::WriteInt("Settings", "colorTheme", 12);
    {
        CPSOptions sheet(nullptr, 0x1, 0, Recorder());
        EXPECT_EQ(sheet.findChild<QComboBox*>("1021")->currentText().toStdString(), "Default");
    }
    tsm::desktop::profile::WriteInt("Settings", "colorTheme", 3);
    // Puts the stored theme on the application first, as it would be in the running program.
    // Cancel then has a known palette to return to.
    CColorTheme::Apply(3);
    CPSOptions sheet(nullptr, 0x1, 0, Recorder());
    auto* theme = sheet.findChild<QComboBox*>("1021");
    EXPECT_EQ(theme->currentIndex(), 3);
    // Choosing an entry changes the application's palette at once, as a preview, while the profile
    // keeps 3 until OK. Cancel therefore has to restore the palette but has nothing to undo in the
    // profile.
    theme->setCurrentIndex(5);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), CColorTheme::Palette(5).color(QPalette::Window));
    sheet.Buttons()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), CColorTheme::Palette(3).color(QPalette::Window));
    EXPECT_EQ(tsm::desktop::profile::GetInt("Settings", "colorTheme", -1), 3);
}

TEST_F(GeneralOptions, TheResetsActAtOnceAndOutliveCancel) {
    tsm::desktop::profile::WriteInt("Settings_MainView", "Width0", 80);
    tsm::desktop::profile::WriteInt("Settings_PlayerView", "Width0", 80);
    tsm::desktop::profile::WriteInt("DockingPaneLayouts", "Kept", 1);
    CPSOptions sheet(nullptr, 0x1, 0, Recorder());
    // The button removes the column widths of both views as soon as it is clicked, so the Cancel
    // that follows cannot bring them back. The pane layouts have their own button and must survive
    // this one.
    sheet.findChild<QPushButton*>("1034")->click();
    sheet.Buttons()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_TRUE(sheet.m_bResetColumns);
    EXPECT_FALSE(sheet.m_bResetLayout);
    // The default of -1 tells a removed value from the 80 that was written above.
    EXPECT_EQ(tsm::desktop::profile::GetInt("Settings_MainView", "Width0", -1), -1);
    EXPECT_EQ(tsm::desktop::profile::GetInt("Settings_PlayerView", "Width0", -1), -1);
    EXPECT_EQ(tsm::desktop::profile::GetInt("DockingPaneLayouts", "Kept", -1), 1);
    CPSOptions again(nullptr, 0x1, 0, Recorder());
    again.findChild<QPushButton*>("1035")->click();
    EXPECT_TRUE(again.m_bResetLayout);
    EXPECT_EQ(tsm::desktop::profile::GetInt("DockingPaneLayouts", "Kept", -1), -1);
}

TEST_F(DefaultsAndRatings, DefaultsPageLanguageOrderAndStoredChoices) {
    // An empty text is allowed; otherwise the text must be codes of two lower-case letters with
    // commas between them. Each refused case breaks one part of that: length, letter case or
    // separator.
    struct Case {
        const char* languages;
        bool accepted;
    } cases[] = {
        {"", true},    {"de", true},     {"de,en", true}, {"de,en,fr", true}, {"deu", false},
        {"DE", false}, {"de;en", false}, {"d", false},    {"de,EN", false},
    };
    CDefaultsOptionsPresenter page(config);
    for (const Case& c : cases) {
        page.Edit().languages = c.languages;
        const tsm::dialogs::OkResult result = page.OnKillActive();
        EXPECT_EQ(result.accepted, c.accepted) << c.languages;
        if (!c.accepted) {
            EXPECT_EQ(result.refusalId, 298u) << c.languages;
            EXPECT_EQ(result.content, CMsg(775).Text());
        }
    }
    // By position: the double-click action, the online engine and the languages, as the reads
    // below show.
    page.Edit() = {3, 0, "de,en"};
    page.OnOK();
    CDefaultsOptionsPresenter again(config);
    EXPECT_EQ(again.Get().doubleClick, 3);
    EXPECT_EQ(again.Get().onlineEngine, 0);
    EXPECT_EQ(again.Get().languages, "de,en");

    // A stored action outside the list shows Properties.
    tsm::desktop::profile::WriteInt("Settings", "defaultDoubleClick", 7);
    CPSOptions sheet(nullptr, 0x100, 0, Recorder());
    // "1021" is the double-click list here but the theme list on the General page. The mask opens
    // the Defaults page alone, so the search cannot find the wrong one.
    EXPECT_EQ(sheet.findChild<QComboBox*>("1021")->currentText().toStdString(), "Properties");
}

TEST_F(DefaultsAndRatings, RatingNamesAreStoredOnlyWhenChangedBeyondLetterCase) {
    {
        CPSOptions sheet(nullptr, 0x200, 0, Recorder());
        // The stored name is "PG", so this differs in letter case alone. It counts as no change:
        // the old spelling stays and the renamed flag is not set.
        sheet.findChild<QLineEdit*>("level2")->setText("pg");
        PressOK(sheet);
        EXPECT_EQ(sheet.result(), CLibraryDialog::IDOK);
        EXPECT_FALSE(sheet.m_bRatingsRenamed);
        EXPECT_EQ(config->GetParentalRatingName(2), "PG");
    }
    CPSOptions sheet(nullptr, 0x200, 0, Recorder());
    sheet.findChild<QLineEdit*>("level4")->setText("Restricted");
    // One good change and one empty name in the same OK. All names are checked before any is
    // stored, so level 4 must still read "R" after the refusal.
    sheet.findChild<QLineEdit*>("level7")->setText("");
    PressOK(sheet);
    EXPECT_EQ(dialogs->asked, std::vector<std::string>{CMsg(291).Text()});
    EXPECT_NE(sheet.result(), CLibraryDialog::IDOK);
    EXPECT_EQ(config->GetParentalRatingName(4), "R");
    sheet.findChild<QLineEdit*>("level7")->setText("Teens");
    // The sheet still holds "Restricted" from the first try, so this OK stores both names
    // together.
    PressOK(sheet);
    EXPECT_EQ(sheet.result(), CLibraryDialog::IDOK);
    EXPECT_TRUE(sheet.m_bRatingsRenamed);
    EXPECT_EQ(config->GetParentalRatingName(4), "Restricted");
    EXPECT_EQ(config->GetParentalRatingName(7), "Teens");
    EXPECT_EQ(config->GetParentalRatingName(2), "PG");
}

namespace {
using FolderTaskOptions = OptionsFixture;
using Boxes = CUpdateFoldersOptionsPresenter;
}  // namespace

TEST_F(FolderTaskOptions, DisabledBoxesKeepTheirTicksButReloadNeedsUpdateExisting) {
    CDBUpdateFolderSettings settings;
    settings.Setting3 = true;
    settings.Setting4 = true;
    settings.Setting5 = true;
    // Works on the caller's settings through the pointer, and the boxes are written back to them
    // in OnOK.
    CUpdateFoldersOptionsPresenter page(&settings);
    EXPECT_TRUE(page.Enabled(Boxes::kReloadThumbnails) && page.Enabled(Boxes::kExternalThumbnails));
    // Ticked gives a reference to the box's state, and Enabled is worked out from the ticks at
    // each call. Reload needs both Create and Update existing; External needs Create alone.
    page.Ticked(Boxes::kCreateThumbnails) = false;
    EXPECT_FALSE(page.Enabled(Boxes::kReloadThumbnails));
    EXPECT_FALSE(page.Enabled(Boxes::kExternalThumbnails));
    page.Ticked(Boxes::kCreateThumbnails) = true;
    page.Ticked(Boxes::kUpdateExisting) = false;
    EXPECT_FALSE(page.Enabled(Boxes::kReloadThumbnails));
    EXPECT_TRUE(page.Enabled(Boxes::kExternalThumbnails));
    page.Ticked(Boxes::kCreateThumbnails) = false;
    // At this point Create and Update existing are both clear while Reload and External are still
    // ticked. The two are then stored differently: Reload is dropped without Update existing, and
    // External is kept although its box is disabled.
    page.OnOK();
    EXPECT_FALSE(settings.Setting3);
    EXPECT_FALSE(settings.Setting4);  // still ticked, but without Update existing
    EXPECT_TRUE(settings.Setting5);   // a tick left on a disabled box is stored as it is
    EXPECT_FALSE(settings.Setting7);
}

TEST_F(FolderTaskOptions, AdvancedEditsItsBitsOnlyAndTheThumbnailSizeRange) {
    CDBUpdateFolderSettings stored;
    stored.Setting9 = 0x88;
    config->SetUpdateFolderSettings(stored);
    config->SetDefaultCodepage(28605);  // a code page the list lacks
    // Opens on the second of the two pages, Advanced, whose fields are used below.
    CPSOptions sheet(nullptr, 0x44, 1, Recorder());
    EXPECT_EQ(Captions(sheet), (std::vector<std::string>{"Update Folders", "Advanced"}));
    // This box stands for the bit 0x1, so the stored 0x88 becomes 0x89. Writing the field anew
    // from the boxes would lose the other two bits.
    sheet.findChild<QCheckBox*>("1002")->setChecked(true);
    auto* size = sheet.findChild<QLineEdit*>("1000");
    struct Case {
        const char* size;
        // The range is 160 to 640 with both ends included. The order matters: the last case leaves
        // 160 in the field, and that is the value OK stores further down.
        bool accepted;
    } cases[] = {{"159", false}, {"641", false}, {"", false}, {"640", true}, {"160", true}};
    for (const Case& c : cases) {
        size->setText(c.size);
        dialogs->asked.clear();
        EXPECT_EQ(sheet.Page(1)->OnKillActive().accepted, c.accepted) << c.size;
    }
    PressOK(sheet);
    EXPECT_EQ(sheet.result(), CLibraryDialog::IDOK);
    CDBUpdateFolderSettings read;
    config->GetUpdateFolderSettings(read);
    EXPECT_EQ(read.Setting9, 0x89);
    EXPECT_EQ(config->GetThumbnailSize(), 160);
    // OK also updates the size that the running program uses, not just the stored one.
    EXPECT_EQ(g_nThumbnailSize.load(), 160);
    // The list cannot show this code page, and an OK without a choice must not replace it with an
    // entry the list does have.
    EXPECT_EQ(config->GetDefaultCodepage(), 28605);
}

namespace {
class FileLocations : public OptionsFixture {
protected:
    // Builds the old transcoding folder with a hidden file and a file in a subfolder, so a move
    // that skips dot files or does not go down into folders is noticed. The artwork path starts
    // empty so that any stored change to it can be seen.
    void SetUp() override {
        OptionsFixture::SetUp();
        oldTranscoding = data.Path() + "transcoding/";
        std::filesystem::create_directories(oldTranscoding + "sub");
        std::ofstream(oldTranscoding + ".hidden") << "h";
        std::ofstream(oldTranscoding + "sub/a.ts") << "a";
        config->SetPathToTranscoding(oldTranscoding);
        config->SetPathToArtwork("");
    }
    // The second part takes the databases folder that is left for later and records it in place of
    // the program's own handling. No runner for long steps is set here; the test that needs one
    // adds it.
    CFileLocationsPresenter::Services Services() {
        // The queue is empty and the service stopped: no wait.
        return {{[] {}, [] { return 0; }, [] { return 1; }, [] { return 0; }, [](int) {}},
                [this](const std::string& folder) { pending = folder; }};
    }
    // The answer is picked by the number of questions in asked, which belongs to the fixture and
    // not to this function. A test that calls OnOK again with new answers has to clear asked
    // first, or its first question gets Cancel. Questions beyond the list get Cancel too: with one
    // answer, the second question is cancelled.
    tsm::dialogs::Ask Answer(std::vector<int> answers) {
        return [this, answers](const TaskDialogContent& spec) {
            asked.push_back(spec.mainInstruction);
            return asked.size() <= answers.size() ? answers[asked.size() - 1] : TaskDialogContent::kCancel;
        };
    }
    CFileLocationsPresenter::Report Reporter() {
        return [this](const tsm::dialogs::OkResult& r) { reported.push_back(r.refusalId); };
    }
    std::string oldTranscoding;
    std::string pending;
    std::vector<std::string> asked;
    std::vector<unsigned> reported;
    // OnOK sets this when the confirmed changes require the program to shut down. It is not reset
    // between calls, so a test that expects false after an earlier OnOK passes a variable of its
    // own.
    bool shutDown = false;
};
}  // namespace

// The stop and the move each run as a long step of the page's runner (off the window's
// thread in the program); a move the user cancels keeps the old folder, says that the
// files were not moved, and the rest of the confirmed changes are still stored.
TEST_F(FileLocations, ACancelledMoveKeepsTheOldFolderSaysSoAndStoresTheRest) {
    tsm::test::TempDir chosen;
    CFileLocationsPresenter::Services services = Services();
    std::vector<std::string> steps;
    // Runs each step at once on this thread and records its label. The first member given to the
    // step answers whether the user has cancelled, here yes from the start; the progress part is
    // left empty.
    services.runLong = [&](const std::string& label, const std::function<void(const tsm::options::LongStep&)>& step) {
        steps.push_back(label);
        step({[] { return true; }, {}});
    };
    CFileLocationsPresenter page(config, services);
    // The files go into a Tesmarin_Transcoding folder below the one named here, so that is the
    // path to look for after the move.
    page.Fields().transcoding = chosen.Path() + "films";
    page.Fields().artwork = chosen.Path();
    tsm::dialogs::OkResult failure;
    page.OnOK(
        Answer({CFileLocationsPresenter::kMoveNow}),
        [&](const tsm::dialogs::OkResult& r) {
            reported.push_back(r.refusalId);
            failure = r;
        },
        shutDown);
    const std::string& content = failure.content;
    EXPECT_EQ(steps.size(), 2u) << "the stop and the move";
    EXPECT_EQ(config->GetPathToTranscoding(), oldTranscoding);
    EXPECT_TRUE(std::filesystem::exists(oldTranscoding + "sub/a.ts"));
    EXPECT_TRUE(std::filesystem::exists(oldTranscoding + ".hidden"));
    EXPECT_FALSE(std::filesystem::exists(chosen.Path() + "films/Tesmarin_Transcoding"));
    EXPECT_EQ(reported, std::vector<unsigned>{643}) << "Could not move the files to the new folder!";
    // The last four characters of the message carry the state of the move: zero for the error
    // would not be enough to tell a cancel, so the flag is given in brackets.
    EXPECT_TRUE(content.size() > 4 && content.compare(content.size() - 4, 4, " (1)") == 0)
        << "the aborted flag is named: " << content;
    EXPECT_NE(content.find("while moving!\n\nPlease send"), std::string::npos) << "a paragraph break: " << content;
    EXPECT_FALSE(failure.cancellable) << "acknowledged with OK only";
    // The failed move does not hold back the other fields: the artwork folder is stored and the
    // program is still asked to shut down.
    EXPECT_EQ(config->GetPathToArtwork(), chosen.Path());
    EXPECT_TRUE(shutDown);
}

// The lines a transcoding folder move logs, in order.
std::vector<std::string> MoveLines(const tsm::log::Capture& log) {
    // A record is kept when it starts with one of the three texts, and their differing starts mean
    // that it is added at most once. Other messages logged during the move are left out, so new
    // ones do not disturb the tests. The texts must match the log letter for letter.
    std::vector<std::string> lines;
    for (const tsm::log::Record& record : log.Records())
        for (const char* start : {"Moving from: ", "Checking for existince: ", "Deleting: "})
            if (record.message.rfind(start, 0) == 0) lines.push_back(record.message);
    return lines;
}

TEST_F(FileLocations, ATranscodingMoveStoresTheNewFolderAndSkipsADatabasesChange) {
    tsm::test::TempDir chosen;
    tsm::log::Capture log;
    CFileLocationsPresenter page(config, Services());
    page.Fields().transcoding = chosen.Path() + "films";
    // Changed together with the transcoding folder, and passed over for that reason: only the
    // transcoding question is asked and no databases folder is left for the exit.
    page.Fields().databases = chosen.Path() + "dbs";
    page.Fields().artwork = chosen.Path();
    page.OnOK(Answer({CFileLocationsPresenter::kMoveNow}), Reporter(), shutDown);
    EXPECT_TRUE(shutDown);
    EXPECT_EQ(asked, std::vector<std::string>{CMsg(634).Text()});  // no databases question
    EXPECT_TRUE(reported.empty());
    const std::string target = chosen.Path() + "films/Tesmarin_Transcoding/";
    EXPECT_EQ(config->GetPathToTranscoding(), target);
    EXPECT_TRUE(std::filesystem::exists(target + ".hidden"));
    EXPECT_TRUE(std::filesystem::exists(target + "sub/a.ts"));
    EXPECT_FALSE(std::filesystem::exists(oldTranscoding));
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(config->GetPathToArtwork(), chosen.Path());
    // Logged as it goes: the move, then the look at the old folder, gone already.
    EXPECT_EQ(MoveLines(log), (std::vector<std::string>{
                                  "Moving from: " + oldTranscoding + "*, to: " + target,
                                  "Checking for existince: " + oldTranscoding.substr(0, oldTranscoding.size() - 1)}));
}

TEST_F(FileLocations, AnOldFolderThatCannotGoIsKeptAndNamedAfterTheMove) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own needs root";
    tsm::test::TempDir chosen;
    const std::string target = chosen.Path() + "films/Tesmarin_Transcoding/";
    // The old folder is a mount point in a mount namespace of the child's own, so it
    // cannot be removed once emptied; nothing is mounted where the host sees it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Failures in the child cannot reach the parent's test result, so each failed check sets
        // one bit and the sum becomes the exit status. 5, for example, means a wrong message (1)
        // and a file that did not arrive (4). The six bits reach 63 at most, so 100 stays free for
        // a failed setup.
        int failed = 0;
        // Making the mounts private comes before the new one, or it could spread to the host. The
        // tmpfs covers the files that SetUp made in the old folder, so the child puts in a file of
        // its own. _exit leaves without destructors or teardown, which would delete the folders
        // that the parent still uses.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", oldTranscoding.c_str(), "tmpfs", 0, nullptr) != 0)
            ::_exit(100);
        std::ofstream(oldTranscoding + "a.ts") << "a";
        tsm::log::Capture log;
        CFileLocationsPresenter page(config, Services());
        page.Fields().transcoding = chosen.Path() + "films";
        page.OnOK(Answer({CFileLocationsPresenter::kMoveNow}), Reporter(), shutDown);
        // The files have arrived, so the new folder is stored all the same; message 645 speaks of
        // the old one that stayed behind. That is unlike 643, where the move itself failed and the
        // old path is kept.
        failed |= reported == std::vector<unsigned>{645} ? 0 : 1;
        failed |= config->GetPathToTranscoding() == target ? 0 : 2;
        failed |= std::filesystem::exists(target + "a.ts") ? 0 : 4;
        failed |= std::filesystem::exists(oldTranscoding) ? 0 : 8;
        failed |= shutDown ? 0 : 16;
        const std::string oldName = oldTranscoding.substr(0, oldTranscoding.size() - 1);
        failed |=
            MoveLines(log) == std::vector<std::string>{"Moving from: " + oldTranscoding + "*, to: " + target,
                                                       "Checking for existince: " + oldName, "Deleting: " + oldName}
                ? 0
                : 32;
        ::_exit(failed);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that was ended by a signal has no exit status to read, so that is ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: no mount namespace; else the bits of what differed";
}

TEST_F(FileLocations, CancelStoresNothingAndRefusalsKeepTheOldFolder) {
    tsm::test::TempDir chosen;
    {
        CFileLocationsPresenter page(config, Services());
        page.Fields().transcoding = chosen.Path();
        page.Fields().artwork = chosen.Path();
        // Cancel at the question drops everything, the artwork folder included, although that
        // change needs no move.
        page.OnOK(Answer({TaskDialogContent::kCancel}), Reporter(), shutDown);
        EXPECT_FALSE(shutDown);
        EXPECT_EQ(config->GetPathToArtwork(), "");
        EXPECT_EQ(config->GetPathToTranscoding(), oldTranscoding);
    }
    // Needed for the next answers to count from the first question again.
    asked.clear();
    {
        // Inside the old folder: refused with our message, the rest still applies.
        CFileLocationsPresenter page(config, Services());
        // A move into a subfolder of the old folder would have to copy the folder into itself. It
        // is refused before any file is touched.
        page.Fields().transcoding = oldTranscoding + "sub";
        page.Fields().artwork = chosen.Path();
        page.OnOK(Answer({CFileLocationsPresenter::kMoveNow}), Reporter(), shutDown);
        EXPECT_EQ(reported, std::vector<unsigned>{CFileLocationsPresenter::kTargetOverlaps});
        EXPECT_EQ(config->GetPathToTranscoding(), oldTranscoding);
        EXPECT_TRUE(std::filesystem::exists(oldTranscoding + "sub/a.ts"));
        EXPECT_EQ(config->GetPathToArtwork(), chosen.Path());
    }
    reported.clear();
    asked.clear();
    // The target already holds a file with the same relative name but other content. The move has
    // to fail and not overwrite it, and reading "mine" at the end, and not "a", proves that it
    // did.
    std::filesystem::create_directories(chosen.Path() + "Tesmarin_Transcoding/sub");
    std::ofstream(chosen.Path() + "Tesmarin_Transcoding/sub/a.ts") << "mine";
    CFileLocationsPresenter page(config, Services());
    page.Fields().transcoding = chosen.Path();
    page.OnOK(Answer({CFileLocationsPresenter::kMoveNow}), Reporter(), shutDown);
    EXPECT_EQ(reported, std::vector<unsigned>{643});
    EXPECT_EQ(config->GetPathToTranscoding(), oldTranscoding);
    std::ifstream kept(chosen.Path() + "Tesmarin_Transcoding/sub/a.ts");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
}

TEST_F(FileLocations, ADatabasesMoveIsLeftToTheExitAndTranscodersCompareExactly) {
    tsm::test::TempDir chosen;
    config->SetPathToTranscoders("/opt/Encoders/");
    CFileLocationsPresenter page(config, Services());
    // The databases are in use while the program runs, so OnOK does not move them but passes the
    // folder on, with its closing slash added, and asks for the shutdown.
    page.Fields().databases = chosen.Path() + "dbs";
    // The same folder as the stored one apart from the closing slash, which is added before the
    // two are compared and stored.
    page.Fields().transcoders = "/opt/Encoders";
    page.OnOK(Answer({CFileLocationsPresenter::kMoveNow}), Reporter(), shutDown);
    EXPECT_EQ(asked, std::vector<std::string>{CMsg(752).Text()});
    EXPECT_EQ(pending, chosen.Path() + "dbs/");
    EXPECT_TRUE(shutDown);
    EXPECT_EQ(config->GetPathToTranscoders(), "/opt/Encoders/");
    // Another letter case is another folder on Linux.
    bool onlyTranscoders = false;
    CFileLocationsPresenter again(config, Services());
    again.Fields().transcoders = "/opt/encoders";
    again.OnOK(Answer({}), Reporter(), onlyTranscoders);
    EXPECT_TRUE(onlyTranscoders);
    EXPECT_EQ(config->GetPathToTranscoders(), "/opt/encoders/");
    bool unchanged = false;
    CFileLocationsPresenter same(config, Services());
    same.Fields().transcoders = "/opt/encoders/";
    // The same path again is no change, so no shutdown is asked for.
    same.OnOK(Answer({}), Reporter(), unchanged);
    EXPECT_FALSE(unchanged);
}

TEST_F(FileLocations, ThePageChecksItsFoldersBeforeTheSheetCloses) {
    // Opens at index 4, counted from 0 over the pages of the full mask, so the File Locations page
    // has its window and its fields can be found.
    CPSOptions sheet(nullptr, 0x377, 4, Recorder());
    ASSERT_EQ(sheet.PageKind(4), OptionsPage::FileLocations);
    auto* transcoding = sheet.findChild<QLineEdit*>("1001");
    ASSERT_NE(transcoding, nullptr);
    EXPECT_EQ(transcoding->text().toStdString(), oldTranscoding);
    EXPECT_TRUE(transcoding->isReadOnly());
    EXPECT_FALSE(sheet.findChild<QLineEdit*>("1006")->isReadOnly());
    // An empty required folder is refused by the page's check, before its OnOK would ask questions
    // or move files; the shutdown flag therefore stays clear.
    sheet.findChild<QLineEdit*>("1000")->setText("");
    PressOK(sheet);
    EXPECT_EQ(dialogs->asked, std::vector<std::string>{CMsg(633).Text()});
    EXPECT_NE(sheet.result(), CLibraryDialog::IDOK);
    EXPECT_FALSE(sheet.m_bShutDown);
}
