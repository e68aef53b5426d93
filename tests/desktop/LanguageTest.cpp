// Choosing the interface language: the forms a candidate is tried in, the
// candidates from the settings and the environment, the packs as untrusted data,
// and a German pack beside the program taking over the texts.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <fstream>
#include <map>
#include <tuple>

#include "DesktopTestSupport.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/LanguageIds.h"
#include "desktop/Base/LanguagePack.h"
#include "desktop/Base/LanguageSupport.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/Profile.h"
#include "desktop/Base/StringTable.h"
#include "desktop/MainFrame/MainFrame.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

namespace {

using Forms = std::vector<uint16_t>;

// A language id carries the primary language in its low ten bits and the region above them. The
// forms run from the exact id to the bare primary language and then to that language's default
// region, with repeats dropped: 0x0807 gives 0x0807, 0x0007 and 0x0407, while 0x0407 gives just
// two. Id 0 means no language and has no forms.
TEST(LanguageIds, FormsLocaleNamesAndNames) {
    EXPECT_EQ(CLanguageIds::Forms(0x0807), (Forms{0x0807, 0x0007, 0x0407}));
    EXPECT_EQ(CLanguageIds::Forms(0x0407), (Forms{0x0407, 0x0007}));
    EXPECT_EQ(CLanguageIds::Forms(0x0007), (Forms{0x0007, 0x0407}));
    EXPECT_EQ(CLanguageIds::Forms(0), Forms{});
    // The encoding after the dot and the modifier after @ don't count, and a hyphen separates as
    // well as an underscore. A name without a region gives the bare primary id; C, POSIX, unknown
    // names and the empty name give 0.
    const std::map<std::string, uint16_t> names{{"de_CH.UTF-8", 0x0807},
                                                {"de", 0x0007},
                                                {"en_GB.UTF-8@euro", 0x0809},
                                                {"C", 0},
                                                {"POSIX", 0},
                                                {"xx_YY.UTF-8", 0},
                                                {"", 0},
                                                {"fr-BE", 0x080C}};
    for (const auto& [name, id] : names) EXPECT_EQ(CLanguageIds::FromLocaleName(name), id) << name;
    // Abbreviations name the pack files: the fixture below writes its pack as
    // TesmarinMediaDEU.lng, which is found through the form 0x0007.
    EXPECT_EQ(CLanguageIds::Abbreviation(0x0007), "DEU");
    EXPECT_EQ(CLanguageIds::Abbreviation(0x0807), "DES");
    tsm::test::EnsureApplication();
    EXPECT_EQ(CLanguageIds::Name(0x0407).toStdString(), "Deutsch");
    // An unknown id is shown in decimal: 0x7777 is 30583.
    EXPECT_EQ(CLanguageIds::Name(0x7777).toStdString(), "30583 - ???");
}

TEST(LanguageSupport, CandidatesInOrderEndingInEnglish) {
    tsm::test::TempDir folder;
    // The comment line and the quotes around the value belong to the case: both have to be skipped
    // to arrive at fr_FR, 0x040C.
    std::ofstream(folder.File("locale")) << "# set by the installer\nLANG=\"fr_FR.UTF-8\"\n";
    const std::map<std::string, std::string> environment{
        {"LANGUAGE", "de_CH:it"}, {"LC_ALL", ""}, {"LC_MESSAGES", "C"}, {"LANG", "nl_NL.UTF-8"}};
    // An unset variable reads as empty, so it counts the same as LC_ALL, which is set but empty.
    auto lookup = [&](const char* name) {
        const auto found = environment.find(name);
        return found == environment.end() ? std::string() : found->second;
    };
    // The chosen id 0x0416 comes first, then both parts of LANGUAGE (0x0807, 0x0010), LANG
    // (0x0413), the file (0x040C) and English. The empty LC_ALL and the C of LC_MESSAGES add
    // nothing.
    EXPECT_EQ(CLanguageSupport::Candidates(0x0416, lookup, folder.File("locale")),
              (Forms{0x0416, 0x0807, 0x0010, 0x0413, 0x040C, 0x0409}));
    EXPECT_EQ(CLanguageSupport::Candidates(
                  0, [](const char*) { return std::string(); }, folder.File("none")),
              Forms{0x0409});
}

TEST(LanguagePack, RoundTripAndRefusedFiles) {
    LanguagePack pack;
    pack.languageId = 0x0407;
    // Text 5 is empty on purpose: an entry without text must survive the round trip as an entry
    // and not vanish.
    pack.texts = {{201, "Meine Ordner"}, {437, "Lade..."}, {5, ""}};
    const std::string bytes = pack.Serialize();
    const std::optional<LanguagePack> back = LanguagePack::Parse(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->languageId, 0x0407);
    EXPECT_EQ(back->texts, pack.texts);
    std::string hugeLength = bytes;
    hugeLength[16 + 4] = '\xFF';  // the first entry's length far beyond the file
    // One byte short and one byte extra are both refused, so the entries must fill the file
    // exactly. The two version bytes are built with an explicit length because a plain literal
    // would end at its zero byte.
    const std::string refused[] = {
        "",          bytes.substr(0, bytes.size() - 1),
        bytes + "x", "TSMLANG\x1B" + bytes.substr(8),
        hugeLength,  bytes.substr(0, 10) + std::string("\x02\x00", 2) + bytes.substr(12),  // another format version
    };
    // The contents are binary, so a failure prints the file's size to tell which one was accepted.
    for (const std::string& file : refused) EXPECT_FALSE(LanguagePack::Parse(file)) << file.size();
}

// Gives each test its own folder for packs. The string table is one for the whole process, so the
// pack is taken out again after each test; otherwise later tests would read German texts.
class Languages : public ::testing::Test {
protected:
    void TearDown() override { CStringTable::Instance().UsePack({}); }
    void WriteGermanPack(const std::string& fileName) {
        LanguagePack pack;
        pack.languageId = 0x0407;
        pack.texts = {{201, "Meine Ordner"}, {202, ""}, {203, "Geräte"}, {40005, "&Ansicht"}};
        // The stream is a temporary that closes at the end of this statement, so the whole pack is
        // on disk before a test selects a language.
        std::ofstream(m_Folder.File(fileName), std::ios::binary) << pack.Serialize();
    }
    tsm::test::TempDir m_Folder;
};

TEST_F(Languages, SwissGermanFallsBackToTheGermanPackThenEnglish) {
    tsm::log::Capture log;
    CLanguageSupport support(m_Folder.Path());
    EXPECT_TRUE(support.SelectLanguage({0x0807, 0x0409}));
    EXPECT_EQ(support.Current(), 0x0409) << "no pack yet";
    EXPECT_EQ(log.Count(400, "Default language selected from the executable"), 1);
    // The same support object finds a pack written after it was made, so the folder is looked at
    // on each selection.
    WriteGermanPack("TesmarinMediaDEU.lng");
    EXPECT_TRUE(support.SelectLanguage({0x0807, 0x0409}));
    EXPECT_EQ(support.Current(), 0x0007) << "the primary language's pack";
    EXPECT_EQ(CMsg(201).Text(), "Meine Ordner");
    EXPECT_EQ(CMsg(211).Text(), "Remote Player") << "missing texts stay English";
    // The pack is listed under 0x0407, although the selection above reports 0x0007, the form that
    // matched.
    EXPECT_EQ(support.FindLanguages(), (Forms{0x0409, 0x0407}));
    EXPECT_FALSE(support.LoadLanguage(0x7777));
    EXPECT_EQ(log.Count(400, "Trying to load a DLL for an unsupported language 30583"), 1);
}

TEST_F(Languages, ChoosingGermanChangesMenusAndPaneCaptions) {
    tsm::test::EnsureApplication();
    // Settings outlast the test, so leftovers are cleared; the languageId read further down must
    // come from the choice made here.
    QSettings("Quendral", "Tesmarin Media").clear();
    WriteGermanPack("TesmarinMediaDEU.lng");
    CLanguageSupport support(m_Folder.Path());
    support.SelectLanguage({0x0409});
    CMainFrame frame;
    // The frame is handed a pointer to a local object. Declared before the frame, support is
    // destroyed after it.
    frame.SetLanguageSupport(&support);
    QMenu* view = frame.menuBar()->actions()[1]->menu();
    QMenu* languages = nullptr;
    // The loop keeps the last entry that has a submenu, so another submenu added below the
    // languages would be picked instead.
    for (QAction* action : view->actions())
        if (action->menu()) languages = action->menu();
    ASSERT_NE(languages, nullptr);
    // What the popup lists as it opens: each entry's command, whether it is checked and whether it can be chosen.
    using Listed = std::vector<std::tuple<unsigned, bool, bool>>;
    // Emitting aboutToShow by hand makes the popup refresh its entries without being opened on
    // screen.
    auto entries = [&] {
        emit languages->aboutToShow();
        Listed listed;
        for (QAction* action : languages->actions())
            if (action->isVisible())
                listed.emplace_back(action->data().toUInt(), action->isChecked(), action->isEnabled());
        return listed;
    };
    // The entry as a click reaches it: through the popup, not the frame's handler.
    auto choose = [&](unsigned command) {
        // The return right after the trigger skips the failure below, which is reached only when
        // no visible entry carries the command.
        emit languages->aboutToShow();
        for (QAction* action : languages->actions())
            if (action->isVisible() && action->data().toUInt() == command) return action->trigger();
        ADD_FAILURE() << command << " is not listed";
    };
    // Opened twice, listed once.
    entries();
    // Commands count up from kFirstLanguage in the order of the languages found: English is +0 and
    // German +1.
    EXPECT_EQ(entries(),
              (Listed{{CommandId::kFirstLanguage, true, true}, {CommandId::kFirstLanguage + 1, false, true}}));
    choose(CommandId::kFirstLanguage + 1);
    // What is stored is the language id, not the entry's position; the default 0 would show that
    // nothing was written.
    EXPECT_EQ(tsm::desktop::profile::GetInt("Settings", "languageId", 0), 0x0407);
    // The menu pointer was taken before the switch, so this also shows that the existing menu is
    // retitled in place.
    EXPECT_EQ(view->title().toStdString(), "&Ansicht");
    EXPECT_EQ(frame.PaneWindow(CMainFrame::kFolders)->windowTitle().toStdString(), "Meine Ordner");
    EXPECT_EQ(frame.PaneWindow(CMainFrame::kRemotePlayer)->windowTitle().toStdString(), "Remote Player")
        << "English where the pack has none";
    EXPECT_EQ(frame.PaneWindow(CMainFrame::kStatus)->windowTitle().toStdString(), "MISSING STRING!")
        << "the pack's caption is empty";
    EXPECT_EQ(entries(),
              (Listed{{CommandId::kFirstLanguage, false, true}, {CommandId::kFirstLanguage + 1, true, true}}));
    // Back to English, for which the folder holds no pack: the German title must not linger.
    choose(CommandId::kFirstLanguage);
    EXPECT_EQ(view->title().toStdString(), "&View");
}

}  // namespace
