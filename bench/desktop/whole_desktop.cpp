// The whole desktop on a large library, all figures from one run of the real main
// window (its own folder tree and media list, menus, panes and idle updates) in a
// process that has done nothing else before (a library written by this run is read
// again by a fresh process), as the user meets it: its tree of every folder filled
// (the first fill, cold), the media list of the folder holding every file, a sort,
// Quick Filter keystrokes typed into the toolbar's box, a column width change (the
// library's statements counted), the first scroll over rows never shown (wheel
// notches, most rows with a picture of their own), and the memory with the list
// shown. The program's start is bench_desktop_start's (the real program, from its
// exec). Offscreen; run-whole-desktop.sh runs it inside a network namespace of its own.
//   bench_desktop_whole [--files N] [--folders N] [--smoke]   (default 100000 files, 25000 folders)
// --smoke prints the figures without judging them. TSM_BENCH_LIBRARY=<folder> keeps the library.
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "DesktopBenchLibrary.h"
#include "DesktopBenchRun.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/MainFrame/QuickFilterEdit.h"

namespace {

struct Figure {
    const char* what;
    double value;
    double target;
    const char* unit;
    double cpu;  // the interface thread's processor time, or below 0 when not measured
};

class Figures {
public:
    void Add(const char* what, double value, double target, const char* unit, double cpu = -1) {
        m_Figures.push_back({what, value, target, unit, cpu});
    }
    // Prints every figure beside its target; the number missed.
    int Print() const {
        int missed = 0;
        for (const Figure& f : m_Figures) {
            const bool ok = f.value <= f.target;
            missed += ok ? 0 : 1;
            std::printf("%-48s %10.1f %-3s target <= %7.1f %-3s %-6s", f.what, f.value, f.unit, f.target, f.unit,
                        ok ? "ok" : "MISSED");
            if (f.cpu >= 0) std::printf(" (processor %.1f ms)", f.cpu);
            std::printf("\n");
        }
        return missed;
    }

private:
    std::vector<Figure> m_Figures;
};

double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return static_cast<double>(std::stoll(line.substr(6))) / 1024.0;
    return -1;
}

using tsm::bench::ThreadCpuMs;

// The interface thread's processor time of the last timed work: on a busy machine
// the wall time is mostly waiting for a processor, which this leaves out.
double g_LastCpuMs = 0;

template <typename Work>
double TimeMs(Work work) {
    const double cpuBefore = ThreadCpuMs();
    QElapsedTimer clock;
    clock.start();
    work();
    g_LastCpuMs = ThreadCpuMs() - cpuBefore;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

int g_Statements = 0;
int CountStatement(unsigned, void*, void*, void*) {
    ++g_Statements;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tsm::bench::PaintTimingApplication app(argc, argv);
    const tsm::bench::BenchLibrary library = tsm::bench::OpenBenchLibrary(argc, argv);
    if (library.rerun >= 0) return library.rerun;
    const bool smoke = library.smoke;
    const bool keep = library.keep;
    const std::string& folder = library.folder;
    const long long all = library.all;

    Figures figures;
    CMainFrame frame;
    frame.UpdateCheckTimer()->stop();
    frame.resize(1600, 1000);
    frame.show();
    QCoreApplication::processEvents();
    const double treeMs = TimeMs([&] {
        frame.InitialPopulate();
        frame.TreeView()->repaint();
    });
    const double treeCpu = g_LastCpuMs;
    CTesmarinMediaTreeView& tree = *frame.TreeView();
    CTesmarinMediaView& list = *frame.MediaView();

    const double listMs = TimeMs([&] {
        tree.SelectFolder(all);
        list.repaint();
    });
    const double listCpu = g_LastCpuMs;
    const int rows = list.Model()->rowCount();
    const double sortMs = TimeMs([&] {
        list.OnSortCommand(1, CTesmarinMediaView::kSortAscending);
        list.repaint();
    });
    const double sortCpu = g_LastCpuMs;

    // Keystrokes into the toolbar's Quick Filter, each until the list has painted it.
    CQuickFilterEdit* filter = frame.QuickFilter();
    filter->setFocus();
    std::vector<double> keys, keysCpu;
    for (const char* key : {"l", "o", "v", "e"}) {
        keys.push_back(TimeMs([&] {
            QTest::keyClicks(filter, key);
            QCoreApplication::processEvents();
            list.repaint();
        }));
        keysCpu.push_back(g_LastCpuMs);
    }
    QTest::keyClick(filter, Qt::Key_Escape);
    QCoreApplication::processEvents();

    sqlite3* connection = CDB::GetDB(false)->GetConnection();
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, CountStatement, nullptr);
    g_Statements = 0;
    const double widthMs = TimeMs([&] {
        list.horizontalHeader()->resizeSection(1, 300);
        list.repaint();
    });
    const double widthCpu = g_LastCpuMs;
    const int widthStatements = g_Statements;
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);

    const tsm::bench::ScrollFigures scroll = tsm::bench::FirstScroll(app, list, 200);
    const double rssMb = ResidentMb();

    std::printf("whole desktop: rows shown %d, folders in the tree %zu, list %dx%d\n", rows, tree.Model()->Size(),
                list.width(), list.height());
    std::printf("scroll: %d notches over %d rows, %d with a picture, %d distinct pictures\n", scroll.notches,
                scroll.rows, scroll.rowsWithPicture, scroll.distinctPictures);
    figures.Add("folder tree of every folder filled", treeMs, 800, "ms", treeCpu);
    figures.Add("media list of the all-files folder shown", listMs, 500, "ms", listCpu);
    figures.Add("sort by title", sortMs, 300, "ms", sortCpu);
    figures.Add("Quick Filter keystroke, first", keys.front(), 50, "ms", keysCpu.front());
    figures.Add("Quick Filter keystroke, later (worst)", *std::max_element(keys.begin() + 1, keys.end()), 50, "ms",
                *std::max_element(keysCpu.begin() + 1, keysCpu.end()));
    figures.Add("column width change", widthMs, 30, "ms", widthCpu);
    figures.Add("library statements during the width change", widthStatements, 0, "");
    figures.Add("first scroll, frame 95th percentile", tsm::bench::Percentile(scroll.frames, 0.95), 8, "ms");
    figures.Add("RSS with the list shown", rssMb, 300, "MB");
    const int missed = figures.Print();
    std::printf(
        "  the frames: median %.1f ms, worst %.1f ms, processor 95th percentile %.1f ms; the list's %zu paints: 95th "
        "percentile %.1f ms, worst %.1f ms\n",
        tsm::bench::Percentile(scroll.frames, 0.5), tsm::bench::Percentile(scroll.frames, 1.0),
        tsm::bench::Percentile(scroll.framesCpu, 0.95), scroll.paints.size(),
        tsm::bench::Percentile(scroll.paints, 0.95), tsm::bench::Percentile(scroll.paints, 1.0));

    frame.SkipSaveState();
    CDB::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    if (!keep || tsm::bench::RemovesLibrary()) std::filesystem::remove_all(folder);
    return smoke || missed == 0 ? 0 : 1;
}
