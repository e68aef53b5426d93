// The whole desktop on a large library, all figures from one run of the real main
// window (its own folder tree and media list, menus, panes and idle updates), as
// the user meets it: the window usable after start, its tree of every folder, the
// media list of the folder holding every file, a sort, Quick Filter keystrokes
// typed into the toolbar's box, a column width change (the library's statements
// counted), scrolling paints with the pictures warm, and the memory with the list
// shown. Offscreen; run-whole-desktop.sh runs it inside a network namespace of its own.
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
#include "core/Database/Config/DBConfig.h"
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

// Milliseconds the process has lived, by the kernel's start time.
double ProcessAgeMs() {
    std::ifstream stat("/proc/self/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) startTicks = std::stoull(field);
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    return (uptime - static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK))) * 1000.0;
}

double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return static_cast<double>(std::stoll(line.substr(6))) / 1024.0;
    return -1;
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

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

void Idle(int ms) {
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
    const double ageAtMain = ProcessAgeMs();
    QElapsedTimer sinceMain;
    sinceMain.start();
    bool smoke = false;
    const DesktopBenchLibrary::Shape shape = DesktopBenchLibrary::FromArguments(argc, argv, smoke);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bool keep = false;
    const std::string folder = DesktopBenchLibrary::UseFolder("desktop", keep);

    QElapsedTimer making;
    making.start();
    const double cpuBeforeMaking = ThreadCpuMs();
    const long long all = DesktopBenchLibrary::Make(shape);
    const double madeMs = static_cast<double>(making.elapsed());
    const double madeCpuMs = ThreadCpuMs() - cpuBeforeMaking;
    std::printf("library: %d files, %d folders, in %s (made or found in %.0f ms)\n", shape.files, shape.folders,
                folder.c_str(), madeMs);

    Figures figures;
    // Usable: the window built, its tree filled, shown and through its first idle
    // pass; the library's making is not the window's start.
    CMainFrame frame;
    const double treeMs = TimeMs([&] { frame.InitialPopulate(); });
    const double treeCpu = g_LastCpuMs;
    frame.UpdateCheckTimer()->stop();
    frame.resize(1600, 1000);
    frame.show();
    // A loop of its own: quitting the application's would close the window.
    QEventLoop firstIdle;
    QTimer::singleShot(0, &firstIdle, &QEventLoop::quit);
    firstIdle.exec();
    const double startMs = ageAtMain + static_cast<double>(sinceMain.elapsed()) - madeMs;
    const double startCpu = ThreadCpuMs() - madeCpuMs;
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

    // The wheel's three rows a notch, 200 notches: a pass to warm the pictures, then the measured one.
    QScrollBar* bar = list.verticalScrollBar();
    const int step = 3 * CTesmarinMediaView::kRowHeight;
    const int notches = std::min(200, bar->maximum() / std::max(1, step));
    for (int warm = 0; warm < 2; ++warm) {
        for (int notch = 0; notch <= notches; ++notch) {
            bar->setValue(notch * step);
            list.repaint();
        }
        Idle(500);
    }
    std::vector<double> frames, framesCpu;
    for (int notch = 0; notch <= notches; ++notch) {
        frames.push_back(TimeMs([&] {
            bar->setValue(notch * step);
            list.repaint();
        }));
        framesCpu.push_back(g_LastCpuMs);
    }
    const auto p95Of = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[static_cast<size_t>(0.95 * static_cast<double>(values.size() - 1))];
    };
    const double p95 = p95Of(frames);

    std::printf("whole desktop: rows shown %d, folders in the tree %zu, list %dx%d, %d wheel notches\n", rows,
                tree.Model()->Size(), list.width(), list.height(), notches);
    figures.Add("main window usable after start", startMs, 1500, "ms", startCpu);
    figures.Add("folder tree of every folder filled", treeMs, 800, "ms", treeCpu);
    figures.Add("media list of the all-files folder shown", listMs, 500, "ms", listCpu);
    figures.Add("sort by title", sortMs, 300, "ms", sortCpu);
    figures.Add("Quick Filter keystroke, first", keys.front(), 50, "ms", keysCpu.front());
    figures.Add("Quick Filter keystroke, later (worst)", *std::max_element(keys.begin() + 1, keys.end()), 50, "ms",
                *std::max_element(keysCpu.begin() + 1, keysCpu.end()));
    figures.Add("column width change", widthMs, 30, "ms", widthCpu);
    figures.Add("library statements during the width change", widthStatements, 0, "");
    figures.Add("scrolling paint, 95th percentile", p95, 8, "ms", p95Of(framesCpu));
    figures.Add("RSS with the list shown", ResidentMb(), 300, "MB");
    const int missed = figures.Print();

    frame.SkipSaveState();
    CDB::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    if (!keep) std::filesystem::remove_all(folder);
    return smoke || missed == 0 ? 0 : 1;
}
