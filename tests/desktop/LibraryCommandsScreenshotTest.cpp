// Pictures of the library commands on a real X screen (Xvfb): the folder tree's
// context menu of a playlist, and the list's delete question for one folder and two
// files. The test runs itself again under xvfb-run, where the inner run shoots;
// the pictures are left in the build folder for review, never compared.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <cstdlib>
#include <filesystem>

#include "LibraryCommandsFixture.h"
#include "desktop/Widgets/TaskDialog.h"
#include "support/NetNamespace.h"

namespace {

using tsm::test::LibraryCommandsFixture;

const std::string kMenuShot = std::string(TSM_TEST_BUILD_DIR) + "desktop-tree-context-menu.png";
const std::string kDeleteShot = std::string(TSM_TEST_BUILD_DIR) + "desktop-list-delete-dialog.png";

class LibraryCommandsScreenshot : public LibraryCommandsFixture {
protected:
    static bool Inner() { return ::getenv("TSM_TEST_PLATFORM") != nullptr; }
    static void Save(const std::string& path) {
        tsm::test::ProcessEventsFor(300);
        ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(path)));
    }
};

TEST_F(LibraryCommandsScreenshot, TreeMenuAndDeleteQuestion) {
    if (!Inner()) {
        if (std::system("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "xvfb-run missing";
        for (const std::string& shot : {kMenuShot, kDeleteShot}) std::filesystem::remove(shot);
        const tsm::test::ProcessResult run =
            tsm::test::RunProcess({"xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "/usr/bin/env",
                                   "TSM_TEST_PLATFORM=xcb", std::filesystem::read_symlink("/proc/self/exe").string(),
                                   "--gtest_filter=LibraryCommandsScreenshot.TreeMenuAndDeleteQuestion"},
                                  90000);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        for (const std::string& shot : {kMenuShot, kDeleteShot}) EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
        return;
    }
    const long long playlist = Folder(30, root, "Road trip");
    const long long sub = Folder(30, playlist, "Day one");
    const long long a = File(11, playlist, "Coast road");
    const long long b = File(11, playlist, "Harbour at dusk");
    Open(playlist);
    frame->resize(1180, 720);
    frame->move(0, 0);
    tsm::test::ProcessEventsFor(500);

    Tree()->setFocus();
    QMenu* menu = frame->TreeContextMenu(Tree()->ContextMenuId());
    const QRect row = Tree()->visualRect(Tree()->currentIndex());
    menu->popup(Tree()->viewport()->mapToGlobal(row.center()));
    Save(kMenuShot);
    menu->close();

    SelectRows({sub}, {a, b});
    Run(CommandId::kDelete);  // answered Cancel; its question is shown again below
    ASSERT_FALSE(dialogs->specs.empty());
    CTaskDialog question(dialogs->specs.back(), frame.get());
    question.show();
    Save(kDeleteShot);
}

}  // namespace
