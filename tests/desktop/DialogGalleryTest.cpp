// The dialog gallery: every registered dialog in each of its states is shown
// under a virtual X server and saved to <build>/gallery/ for review. A picture
// must have a dialog's size and more than one colour; no pixels are compared.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "DesktopTestSupport.h"
#include "support/NetNamespace.h"

namespace {

// Each dialog state runs in a process of its own; the first one that fails ends the test.
TEST(DialogGallery, EveryRegisteredDialogIsSaved) {
    if (std::system("command -v xvfb-run >/dev/null") != 0)
        GTEST_SKIP() << "xvfb-run missing (scripts/install-deps.sh)";
    tsm::test::EnsureApplication();
    const tsm::test::ProcessResult list = tsm::test::RunProcess({TSM_GALLERY_PROGRAM, "--list"}, 30000);
    ASSERT_EQ(list.exitCode, 0) << list.output;
    const std::string folder = std::string(TSM_TEST_BUILD_DIR) + "gallery/";
    std::filesystem::create_directories(folder);
    std::istringstream lines(list.output);
    std::string dialogClass, state;
    std::set<std::string> shown;
    // The list is read as pairs of words, so neither a class nor a state may contain a space.
    while (lines >> dialogClass >> state) {
        const std::string png = folder + dialogClass + "-" + state + ".png";
        // A picture left by an earlier run must not pass for a new one.
        std::filesystem::remove(png);
        // "-a" lets xvfb-run pick a free server number, so a display already in use does not
        // matter.
        const tsm::test::ProcessResult run = tsm::test::RunProcess(
            {"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "/usr/bin/env", "QT_QPA_PLATFORM=xcb",
             TSM_GALLERY_PROGRAM, "--dialog", dialogClass, "--state", state, "--png", png},
            60000);
        ASSERT_EQ(run.exitCode, 0) << png << "\n" << run.output;
        const QImage image(QString::fromStdString(png));
        ASSERT_FALSE(image.isNull()) << png;
        EXPECT_GE(image.width(), 200) << png;
        EXPECT_GE(image.height(), 60) << png;
        std::set<QRgb> colours;
        // Samples every third pixel of every third row and stops after the row that brings the
        // third colour. A picture with two sampled colours still fails.
        for (int y = 0; y < image.height() && colours.size() < 3; y += 3)
            for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 3u) << png << " is one flat colour";
        shown.insert(dialogClass);
    }
    // The loop checks just what the program listed; this catches a dialog missing from that list,
    // or an empty list.
    for (const char* expected : {"CDlgDiskFolder", "CDlgUpdateFolder", "CDlgPlaylist", "CDlgEdit", "CPSOptions",
                                 "CDlgOnlineURL", "CDlgOnlineURLTest", "CDlgVideoStream", "CTaskDialog"})
        EXPECT_TRUE(shown.count(expected)) << expected;
}

}  // namespace
