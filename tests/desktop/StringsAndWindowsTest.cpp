// The string table with its checked formatting, the resizable dialogs' stored
// placement, and the splash window's size and status band.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QSizeGrip>
#include <QVBoxLayout>
#include <fstream>
#include <map>

#include "DesktopTestSupport.h"
#include "desktop/App/DlgSplashWindow.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/Msg.h"
#include "desktop/Base/Profile.h"
#include "desktop/Base/StringTable.h"
#include "desktop/Base/WindowPlacement.h"
#include "desktop/Widgets/MyXTResizeDialog.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

namespace {

using tsm::test::EnsureApplication;

// Loads a small German pack into the string table for each test. The table is one shared instance,
// so whatever a test loads outlives it; TearDown therefore calls LoadPack again, or the German
// texts would reach later tests in the same process.
class Strings : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream pack(m_Folder.File("de.lng"));
        pack << "437\tLade...\n"
                "478\tGeräte %s laden\n"         // one "%s" more than the program's text
                "280\tBilddateien (%s)|%s||\n";  // the placeholders as the caller fills them
        // Closing flushes the buffered lines; LoadPack opens the file by its name and could
        // otherwise find it empty or cut short.
        pack.close();
        ASSERT_TRUE(CStringTable::Instance().LoadPack(m_Folder.File("de.lng")));
    }
    void TearDown() override { CStringTable::Instance().LoadPack(""); }
    tsm::test::TempDir m_Folder;
};

// 437 and 280 come from the pack, 481 is missing there and falls back to the program's text, and
// 99999 is in neither.
TEST_F(Strings, PackFirstThenProgramThenUnknown) {
    tsm::log::Capture log;
    EXPECT_EQ(CMsg(437).Text(), "Lade...");
    EXPECT_EQ(CMsg(481).Text(), "Starting UPnP...");
    EXPECT_EQ(CMsg(280).Text(), "Bilddateien (%s)|%s||");
    // Counted before the unknown ID is asked for: falling back to the program's text is normal and
    // logs nothing.
    EXPECT_EQ(log.Count(600), 0);
    EXPECT_EQ(CMsg(99999).Text(), "???");
    EXPECT_EQ(log.Count(600, "Unknown resource string ID: 99999"), 1);
    // Command links keep their note after the line break.
    EXPECT_EQ(CMsg(CommandId::kAddDiskFolder).Text(), "Add a folder from disk or network\nAdd Disk Folder");
}

// The pack's 478 wants one argument and gets none, so the mismatch is logged and the English text,
// which takes none, is used. The pack's 280 has two placeholders for two arguments and stays
// German.
TEST_F(Strings, APackTextAskingForOtherArgumentsFallsBackToEnglish) {
    tsm::log::Capture log;
    EXPECT_EQ(CMsg::Format(478, {}), "Loading devices...");
    EXPECT_EQ(log.Count(600, "String 478 does not take the 0 arguments given"), 1);
    EXPECT_EQ(CMsg::Format(280, {std::string("*.png"), std::string("*.png")}), "Bilddateien (*.png)|*.png||");
}

// Every text of the program reads as it is shown: no escape is left for the user to
// see, and a Windows line break ("\r\n") is one line break.
TEST(StringTable, NoEscapeLeftUnturnedInAnyText) {
    const std::map<unsigned, std::string> table = CStringTable::Parse(CStringTable::kBuiltInText);
    // Without a lower bound, a parse that returned nothing or stopped early would let the loop
    // below pass without checking much.
    ASSERT_GT(table.size(), 500u);
    for (const auto& [id, text] : table) {
        EXPECT_EQ(text.find('\\'), std::string::npos) << id << ": " << text;
        EXPECT_EQ(text.find('\r'), std::string::npos) << id << ": " << text;
    }
    EXPECT_EQ(
        CMsg(299).Text(),
        "It must be entered as three-letter language codes, separated by commas.\n\nFor example: \"eng,fre,spa\" to "
        "set language priorities as English first, then French, then Spanish.");
    // A pack is read the same way.
    EXPECT_EQ(CStringTable::Parse("5\tOne.\\r\\n\\r\\nTwo\\rThree\\tFour\r\n"),
              (std::map<unsigned, std::string>{{5, "One.\n\nTwo\nThree\tFour"}}));
}

TEST(CheckedFormat, PlaceholdersMustMatchTheArgumentsInNumberAndKind) {
    struct Case {
        const char* text;
        std::vector<CMsg::Arg> args;
        bool ok;
        const char* result;
    };
    // 2.25 is exact in binary, so one decimal is a tie that rounds to the even digit, 2.2. The
    // refused rows cover a wrong kind, too few and too many arguments, and %n and %*d, which would
    // write through or consume an extra argument. The last row shows that an argument's own
    // percent signs are not read as placeholders.
    const Case cases[] = {
        {"%s of %d", {std::string("a"), 3LL}, true, "a of 3"},
        {"%I64d files, 100%%", {12345678901LL}, true, "12345678901 files, 100%"},
        {"%0.1f MB", {2.25}, true, "2.2 MB"},
        {"%s", {5LL}, false, ""},
        {"%s %s", {std::string("a")}, false, ""},
        {"%d", {1LL, 2LL}, false, ""},
        {"%n", {1LL}, false, ""},
        {"%*d", {1LL}, false, ""},
        {"%s", {std::string("%s%n")}, true, "%s%n"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(CMsg::FormatChecked(c.text, c.args, out), c.ok) << c.text;
        // After a refusal the output text is left unchecked; only the return value counts.
        if (c.ok) EXPECT_EQ(out, c.result) << c.text;
    }
}

// A dialog with one stretching control, as the derived dialogs make them.
class SampleDialog : public CMyXTResizeDialog {
public:
    // The placement is loaded last, once the layout and OnInitDialog are done. "DlgSample" must
    // match the section the placement test seeds and reads back.
    explicit SampleDialog(bool resizable) : CMyXTResizeDialog(nullptr, resizable) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel("Sample", this));
        OnInitDialog();
        AutoLoadPlacement("DlgSample");
    }
};

TEST(Placement, FortyFourBytesRoundTripAndOtherLengthsAreIgnoredThenOverwritten) {
    EnsureApplication();
    // Forty bytes are four short of a placement, so the length alone must get this entry refused.
    tsm::desktop::profile::WriteBinary("DlgSample", CMyXTResizeDialog::kPlacementEntry, QByteArray(40, '\x01'));
    {
        SampleDialog dialog(true);
        dialog.show();
        // Set before maximizing, because this is the rectangle that must come back as the normal
        // one while the show command says maximized.
        dialog.setGeometry(40, 50, 400, 300);
        dialog.showMaximized();
        dialog.reject();
    }
    const QByteArray stored = tsm::desktop::profile::GetBinary("DlgSample", CMyXTResizeDialog::kPlacementEntry);
    ASSERT_EQ(stored.size(), 44);
    WindowPlacement placement;
    ASSERT_TRUE(WindowPlacement::Unpack(stored, placement));
    EXPECT_EQ(placement.showCommand, WindowPlacement::kShowMaximized);
    EXPECT_EQ(placement.normal, QRect(40, 50, 400, 300));
    EXPECT_EQ(placement.Pack(), stored);

    // Never shown: the constructor alone must restore the maximized state from the stored entry.
    SampleDialog reopened(true);
    EXPECT_TRUE(reopened.isMaximized());
    EXPECT_TRUE(reopened.isSizeGripEnabled());
    EXPECT_FALSE(WindowPlacement::Unpack(QByteArray(40, '\0'), placement));
}

TEST(Placement, ADialogWithoutSizingBorderHasNoGripAndAFixedSize) {
    EnsureApplication();
    SampleDialog dialog(false);
    EXPECT_FALSE(dialog.isSizeGripEnabled());
    EXPECT_EQ(dialog.findChild<QSizeGrip*>(), nullptr);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
}

TEST(Splash, FiveHundredBy265WithTheStatusClippedAtItsBand) {
    EnsureApplication();
    CDlgSplashWindow splash;
    EXPECT_EQ(splash.size(), QSize(500, 265));
    EXPECT_EQ(splash.Status(), "Loading...");
    EXPECT_NE(splash.BottomLine().indexOf("Version: "), -1);
    const QRect band = CDlgSplashWindow::StatusBand();
    // QRect::right() is the last column inside, so 290 is the first one the text must not touch.
    EXPECT_EQ(band.right(), 289);

    splash.SetTexts("", "", "");
    // Only the status text changes between the two pictures, so a differing pixel belongs to the
    // long line.
    const QImage empty = splash.grab().toImage();
    splash.SetStatusText(QString(200, QChar('W')));
    const QImage full = splash.grab().toImage();
    bool drawnInside = false;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) drawnInside |= empty.pixel(x, y) != full.pixel(x, y);
        // Nothing of the long line beyond x = 290.
        for (int x = band.right() + 1; x < 500; ++x) ASSERT_EQ(empty.pixel(x, y), full.pixel(x, y)) << x << "," << y;
    }
    // Guards the clipping check, which would also pass if no status were drawn at all.
    EXPECT_TRUE(drawnInside);

    // For review: the splash as start-up shows it.
    splash.SetTexts("Tesmarin Media", "Welcome!", "Initializing...");
    splash.grab().save(QString(TSM_TEST_BUILD_DIR) + "desktop-splash.png");

    // Below 100 the percentage follows the loading text; at 100 the status is blank.
    splash.SetProgress("", "", 40);
    EXPECT_EQ(splash.Status(), "Loading... 40%");
    splash.SetProgress("", "", 100);
    EXPECT_EQ(splash.Status(), "");
}

}  // namespace
