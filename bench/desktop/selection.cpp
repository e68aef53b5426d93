// A large selection in the real main window, as the user makes it: the media list
// of the folder holding every file (100,000 by default), Ctrl+A, a click back on
// one row, a Shift+click on the last row, and each menu opened with every row
// selected (the menu bar's menus and their submenus, the list's context menu and
// the toolbar's drop-downs). Each figure is the time from the input until the
// window waits for the next one again: the input handled, the enable rules of
// every command applied once (the refresh pass the selection asks for) and the
// list or the menu painted. A window that answers within 100 ms is not felt to
// freeze. Offscreen; run-whole-desktop.sh runs it inside a network namespace of
// its own (TSM_BENCH_PROGRAM=<dir>/bench/desktop/bench_desktop_selection).
//   bench_desktop_selection [--files N] [--folders N] [--smoke]   (default 100000 files, 25000 folders)
// --smoke prints the figures without judging them. TSM_BENCH_LIBRARY=<folder> keeps the library.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "DesktopBenchLibrary.h"
#include "DesktopBenchRun.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"

namespace {

constexpr double kAnswerMs = 100;

using tsm::bench::ThreadCpuMs;

struct Timed {
    double ms;
    double cpuMs;  // the interface thread's: on a busy machine the wall time is mostly waiting
};

template <typename Work>
Timed Time(Work work) {
    const double cpuBefore = ThreadCpuMs();
    QElapsedTimer clock;
    clock.start();
    work();
    return {static_cast<double>(clock.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpuBefore};
}

// Runs the events the input posted (the refresh pass it asked for among them): the window then waits again.
void UntilIdle() {
    for (int round = 0; round < 3; ++round) QCoreApplication::processEvents();
}

QPoint RowCentre(CTesmarinMediaView& list, int row) {
    list.scrollTo(list.Model()->index(row, 1));
    return list.visualRect(list.Model()->index(row, 1)).center();
}

// Every menu the window shows, with a name for it: the menu bar's, their submenus, the list's, the drop-downs.
void CollectMenus(QMenu* menu, const QString& name, std::vector<std::pair<QString, QMenu*>>& menus) {
    menus.emplace_back(name, menu);
    for (QAction* action : menu->actions())
        if (action->menu()) CollectMenus(action->menu(), name + " > " + action->text().remove('&'), menus);
}

std::vector<std::pair<QString, QMenu*>> Menus(CMainFrame& frame) {
    std::vector<std::pair<QString, QMenu*>> menus;
    for (QAction* action : frame.menuBar()->actions())
        if (action->menu()) CollectMenus(action->menu(), action->text().remove('&'), menus);
    CollectMenus(frame.ListMenu(), "list's context menu", menus);
    for (QAction* action : frame.MainToolBar()->actions())
        if (action->menu()) CollectMenus(action->menu(), "toolbar " + action->iconText(), menus);
    return menus;
}

void Print(const char* what, const Timed& timed, bool judge) {
    if (judge)
        tsm::bench::Report(what, timed.ms, kAnswerMs, "ms");
    else
        std::printf("%-44s %10.1f ms\n", what, timed.ms);
    std::printf("    processor %.1f ms\n", timed.cpuMs);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tsm::bench::PaintTimingApplication app(argc, argv);
    const tsm::bench::BenchLibrary library = tsm::bench::OpenBenchLibrary(argc, argv);
    if (library.rerun >= 0) return library.rerun;

    int missed = 0;
    {
        CMainFrame frame;
        frame.UpdateCheckTimer()->stop();
        frame.resize(1600, 1000);
        frame.show();
        QCoreApplication::processEvents();
        frame.InitialPopulate();
        CTesmarinMediaView& list = *frame.MediaView();
        frame.TreeView()->SelectFolder(library.all);
        QCoreApplication::processEvents();
        const int rows = list.Model()->rowCount();
        std::printf("rows in the list: %d\n", rows);
        QWidget* viewport = list.viewport();
        const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
            const QPoint at = RowCentre(list, row);
            QCoreApplication::processEvents();
            const int passes = frame.Router().RefreshPasses();
            const Timed timed = Time([&] {
                QTest::mouseClick(viewport, Qt::LeftButton, modifiers, at);
                UntilIdle();
                list.repaint();
            });
            if (frame.Router().RefreshPasses() == passes) std::printf("no refresh pass after a click\n");
            return timed;
        };
        const auto selectAll = [&] {
            list.setFocus();
            QCoreApplication::processEvents();
            const int passes = frame.Router().RefreshPasses();
            const Timed timed = Time([&] {
                QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
                UntilIdle();
                list.repaint();
            });
            if (frame.Router().RefreshPasses() == passes) std::printf("no refresh pass after Ctrl+A\n");
            return timed;
        };

        click(0, Qt::NoModifier);
        // From one row selected to every row, back, and to every row again from the first.
        const Timed all1 = selectAll();
        const size_t selected = list.selectionModel()->selectedRows().size();
        const Timed back = click(0, Qt::NoModifier);
        const Timed shift = click(rows - 1, Qt::ShiftModifier);
        const size_t shiftSelected = list.selectionModel()->selectedRows().size();
        std::printf("selected: Ctrl+A %zu rows, Shift+click %zu rows\n", selected, shiftSelected);

        std::vector<std::pair<QString, Timed>> menus;
        for (const auto& [name, menu] : Menus(frame)) {
            const Timed opened = Time([&] {
                menu->popup(frame.mapToGlobal(QPoint(100, 100)));
                QCoreApplication::processEvents();
                menu->repaint();
            });
            menu->hide();
            QCoreApplication::processEvents();
            menus.emplace_back(name, opened);
        }

        const bool judge = !library.smoke;
        Print("Ctrl+A", all1, judge);
        Print("back to one row (click)", back, judge);
        Print("Shift+click on the last row", shift, judge);
        const auto worst = std::max_element(menus.begin(), menus.end(),
                                            [](const auto& a, const auto& b) { return a.second.ms < b.second.ms; });
        for (const auto& [name, opened] : menus)
            std::printf("  menu %-50s %8.1f ms (processor %.1f ms)\n", name.toStdString().c_str(), opened.ms,
                        opened.cpuMs);
        if (worst != menus.end()) Print("a menu opened, all rows selected (worst)", worst->second, judge);
        missed = tsm::bench::Failures();
        frame.SkipSaveState();
    }
    CDB::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    if (!library.keep || tsm::bench::RemovesLibrary()) std::filesystem::remove_all(library.folder);
    return library.smoke || missed == 0 ? 0 : 1;
}
