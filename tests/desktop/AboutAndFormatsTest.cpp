// The About box's texts and licence files, its command opening the box itself,
// and the bit-rate, size and duration formatters in two locales.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "DesktopTestSupport.h"
#include "ModalScript.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/DisplayFormat.h"
#include "desktop/Base/ShippedFiles.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/Widgets/AboutDlg.h"
#include "support/UserLocale.h"

namespace {

using tsm::test::EnsureApplication;

using tsm::test::UserLocale;

// One row of the table: a formatter, its input and the text expected in each locale. The plain
// function pointer takes a single number, which is why the file-size formatter needs the two
// wrappers below.
struct FormatCase {
    std::string (*format)(int64_t);
    int64_t value;
    const char* c;
    const char* german;
};

std::string Size(int64_t bytes) { return CDisplayFormat::FormatFileSize(bytes, 1); }
// The second argument moves the point where the unit changes: with 1, 10240 is still shown in
// bytes and 10241 in kBs; with 10, that step comes after 102400.
std::string SizeScaled(int64_t bytes) { return CDisplayFormat::FormatFileSize(bytes, 10); }

// Many rows sit on either side of a unit change, such as 8192 and 8193, or one above it: 8388609
// is 8 * 1024 * 1024 + 1. Durations are in microseconds and are cut, not rounded: 59999999 gives
// 59 seconds. 90061000000 is 86400 + 3600 + 61 seconds, so it reads 1 day 1 hour 1 minute and the
// last second is dropped. Only the separators differ between the locales.
const FormatCase kCases[] = {
    {CDisplayFormat::FormatBitrate, 8192, " (8,192 bits/s)", " (8.192 bits/s)"},
    {CDisplayFormat::FormatBitrate, 8193, " (8 kB/s)", " (8 kB/s)"},
    {CDisplayFormat::FormatBitrate, 8388609, " (8 MB/s)", " (8 MB/s)"},
    {CDisplayFormat::FormatBitrate, 8589934593LL, " (8 GB/s)", " (8 GB/s)"},
    {CDisplayFormat::FormatBitrate, -5, " (-5 bits/s)", " (-5 bits/s)"},
    {Size, 10240, "10,240 bytes", "10.240 bytes"},
    {Size, 10241, "10.0 kBs", "10,0 kBs"},
    {Size, 10485761, "10.0 MBs", "10,0 MBs"},
    {Size, 107374182401LL, "100.0 GBs", "100,0 GBs"},
    {SizeScaled, 102400, "102,400 bytes", "102.400 bytes"},
    {SizeScaled, 102401, "100.0 kBs", "100,0 kBs"},
    {CDisplayFormat::FormatDuration, 0, "<n/a>", "<n/a>"},
    {CDisplayFormat::FormatDuration, 59999999, "59 seconds", "59 seconds"},
    {CDisplayFormat::FormatDuration, 245000000, "4:05", "4:05"},
    {CDisplayFormat::FormatDuration, 3600000000LL, "1:00:00", "1:00:00"},
    {CDisplayFormat::FormatDuration, 90061000000LL, "1 day 1 hour 1 minute", "1 day 1 hour 1 minute"},
    {CDisplayFormat::FormatDuration, 172800000000LL, "2 days", "2 days"},
    {CDisplayFormat::FormatDuration, 183720000000LL, "2 days 3 hours 2 minutes", "2 days 3 hours 2 minutes"},
};

TEST(DisplayFormat, TablesInTheCAndGermanLocales) {
    {
        // Lives in its own block so that it is gone before the German locale is set.
        UserLocale c("C.UTF-8");
        for (const FormatCase& test : kCases) EXPECT_EQ(test.format(test.value), test.c) << test.value;
    }
    UserLocale german("de_DE.UTF-8");
    // The C half has already been checked by now, so a machine without this locale skips only the
    // German half.
    if (!german.Available()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    for (const FormatCase& test : kCases) EXPECT_EQ(test.format(test.value), test.german) << test.value;
}

TEST(About, UpperTextOnlyWithAVersionAndTheComponentsWeShip) {
    EnsureApplication();
    CAboutDlg without("", "/opt/tsm/bin");
    EXPECT_TRUE(without.findChild<QLabel*>("1042")->text().isEmpty());
    // The version carries markup on purpose: the label shows rich text, so the tag must arrive
    // escaped and not as formatting.
    CAboutDlg with("2.5.0.0<b>", "/opt/tsm/bin");
    EXPECT_EQ(with.findChild<QLabel*>("1042")->text().toStdString(),
              "Tesmarin Media (tm)<br>Version: <b>2.5.0.0&lt;b&gt;</b>");
    const std::string lower = with.findChild<QLabel*>("1043")->text().toStdString();
    for (const char* part : {"Qt <span style='color:#AAAAAA'>(LGPLv3)</span>", "FFmpeg", "TagLib", "FreeImage",
                             "SQLite", "Tesmarin Media uses the following third-party components:"})
        EXPECT_NE(lower.find(part), std::string::npos) << part;
    // The path is derived from the program folder: bin is exchanged for share/doc beside it.
    EXPECT_EQ(with.LicenceFile(1034).toStdString(), "/opt/tsm/share/doc/tesmarin-media/LICENSE.GPLv3.txt");
    EXPECT_EQ(with.LicenceFile(1035).toStdString(), "/opt/tsm/share/doc/tesmarin-media/LICENSE.LGPLv2.1.txt");
    EXPECT_EQ(with.LicenceFile(1036).toStdString(), "/opt/tsm/share/doc/tesmarin-media/LICENSE.FIPL.txt");
    EXPECT_NE(with.findChild<QPushButton*>("1036"), nullptr);
    EXPECT_EQ(CAboutDlg::LowerText("<x>").count("&lt;x&gt;"), 1);
}

TEST(About, AboutOpensTheBoxAndHelpAndLicencesGoThroughTheDialogService) {
    EnsureApplication();
    // Installed before anything is triggered, so that help and licences end up in its opened list.
    auto& dialogs = tsm::test::ScriptedDialogService::Install();
    CMainFrame frame;
    // Has to be ready before the command runs, because a modal box keeps control until something
    // closes it.
    tsm::test::ModalScript script({[](QWidget* dialog) {
        EXPECT_NE(qobject_cast<CAboutDlg*>(dialog), nullptr) << "the About box itself";
        dialog->close();
    }});
    frame.Router().Run(CommandId::kAbout);
    EXPECT_TRUE(script.Done());
    frame.Action(CommandId::kHelp)->trigger();
    // Fatal, since the next lines index the first entry.
    ASSERT_EQ(dialogs.opened.size(), 1u);
    // Searching backwards from position 0 can match only there, which makes this a test for the
    // prefix.
    EXPECT_EQ(dialogs.opened[0].rfind("file://", 0), 0u);
    EXPECT_NE(dialogs.opened[0].find("/share/tesmarin-media/help/topic-19.html"), std::string::npos);
    CAboutDlg about("", "/opt/tsm/bin");
    about.findChild<QPushButton*>("1035")->click();
    EXPECT_EQ(dialogs.opened.back(), "file:///opt/tsm/share/doc/tesmarin-media/LICENSE.LGPLv2.1.txt");
    // The service is global, so it is taken out for the tests that follow; dialogs is not used
    // after this.
    CDialogService::Install(nullptr);
}

TEST(Help, EveryDialogsTopicHasItsPageInTheProgramsHelpFolder) {
    // The folder is worked out from where the built program lies, so the pages checked are those
    // belonging to that build.
    const QString folder =
        QString::fromStdString(CShippedFiles::HelpFolder(QFileInfo(TSM_DESKTOP_PROGRAM).absolutePath().toStdString()));
    for (int topic : {12, 19, 20, 23, 24, 26, 30, 32, 34, 35, 36, 37, 38, 39, 40, 43, 44, 58, 65, 68}) {
        // The name is appended directly, so the folder must end with a separator.
        QFile page(folder + QString("topic-%1.html").arg(topic));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << topic;
        const QString text = QString::fromUtf8(page.readAll());
        // The closing tag shows that the page is complete to its end; trimming allows for a final
        // newline.
        EXPECT_TRUE(text.contains("<h1>") && text.trimmed().endsWith("</html>")) << topic;
    }
}

}  // namespace
