// The desktop's library views on a large library: the folder tree of every folder
// shown, the media list of the folder holding every file, a sort, Quick Filter
// keystrokes, a column width change (the library's statements counted), scrolling
// paints with the pictures warm, the memory with the list shown, and the main
// window usable after start. Offscreen; run it inside a network namespace of its
// own (run-bench.sh does). Each figure is printed beside its target.
//   bench_desktop_views [--files N] [--folders N] [--smoke]   (default 100000 files, 25000 folders)
// --smoke prints the figures without judging them (a small run that keeps the harness working).
// TSM_BENCH_LIBRARY=<folder> keeps the library there for later runs.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "BenchFigures.h"
#include "DesktopBenchLibrary.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/MainFrame.h"
#include "desktop/dialogs/DlgDynamicList.h"
#include "desktop/dialogs/SortControls.h"

namespace {

// Milliseconds since the process started, from the kernel's start time.
double SinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long start = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) start = std::stoull(field);
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    return (uptime - static_cast<double>(start) / static_cast<double>(sysconf(_SC_CLK_TCK))) * 1000.0;
}

long long RssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) / 1024;
    return -1;
}

using tsm::bench::Ms;
using tsm::bench::Report;

void Choose(QComboBox* combo, qlonglong code) {
    const int index = combo->findData(code);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    QCoreApplication::processEvents();
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, double part) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(part * static_cast<double>(values.size() - 1))];
}

// A dynamic file list made in its editor, Type is Music And Genre contains a word,
// by Title: the milliseconds from OK until the media list shows it, and its rows.
std::pair<double, int> DynamicListAfterOk(CTesmarinMediaTreeView& tree, CTesmarinMediaView& list) {
    CDB* db = CDB::GetDB(false);
    std::unique_ptr<CDBItemFolder> root;
    db->GetRootFolder(root);
    CDBItemFolder folder;
    folder.ParentID = root->ID;
    CDlgDynamicList dialog(&folder, nullptr);
    Choose(dialog.Rows()[0].field, 1);
    Choose(dialog.Rows()[0].values, 10);
    dialog.Rows()[0].plus->click();
    QCoreApplication::processEvents();
    Choose(dialog.Rows()[1].field, 3);
    Choose(dialog.Rows()[1].op, 8);
    dialog.Rows()[1].text->setText("Genre 12");
    dialog.Sort().OrderBy()->click();
    Choose(dialog.Sort().Field(), 19);
    // A title of its own: a kept library holds the lists of earlier runs.
    dialog.TitleEdit()->setText(QString("Music of genre 12, run %1").arg(getpid()));
    emit dialog.TitleEdit()->textEdited(dialog.TitleEdit()->text());
    const double ms = Ms([&] {
        dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
        std::unique_ptr<CDBItemFolder> stored;
        db->GetItemFolder(folder.ID, stored, false, nullptr);
        tree.AddFolderItem(std::move(stored), tree.FindItem(root->ID), false);
        tree.SelectFolder(folder.ID);
        list.repaint();
    });
    return {ms, list.Model()->rowCount()};
}

// Statements the library's connection runs meanwhile.
int g_Statements = 0;
int CountStatement(unsigned, void*, void*, void*) {
    ++g_Statements;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const double processStart = SinceProcessStart();
    QElapsedTimer sinceMain;
    sinceMain.start();
    bool smoke = false;
    const DesktopBenchLibrary::Shape shape = DesktopBenchLibrary::FromArguments(argc, argv, smoke);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bool keep = false;
    const std::string folder = DesktopBenchLibrary::UseFolder("desktop", keep);

    // The library is made before the clock of the start starts (a later run finds it).
    QElapsedTimer making;
    making.start();
    const long long all = DesktopBenchLibrary::Make(shape);
    const double madeMs = static_cast<double>(making.elapsed());
    std::printf("library: %d files, %d folders, in %s (made or found in %.0f ms)\n", shape.files, shape.folders,
                folder.c_str(), madeMs);

    // Main window usable after start: the frame, its tree filled, shown, and the
    // event loop's first idle; the library's making is taken out of the time.
    double startMs = 0;
    {
        QElapsedTimer clock;
        clock.start();
        CMainFrame frame;
        frame.InitialPopulate();
        frame.show();
        QTimer::singleShot(0, &app, [&] { app.quit(); });
        app.exec();
        startMs = processStart + static_cast<double>(sinceMain.elapsed()) - madeMs;
    }

    CTesmarinMediaTreeView tree;
    CTesmarinMediaView list;
    tree.SetMediaView(&list);
    list.SetTreeView(&tree);
    tree.resize(300, 900);
    list.resize(1600, 900);
    tree.show();
    list.show();
    QCoreApplication::processEvents();

    const double treeMs = Ms([&] {
        tree.InitialPopulate();
        tree.repaint();
    });
    const double listMs = Ms([&] {
        tree.SelectFolder(all);
        list.repaint();
    });
    const int rows = list.Model()->rowCount();
    const double sortMs = Ms([&] {
        list.OnSortCommand(1, CTesmarinMediaView::kSortAscending);
        list.repaint();
    });
    // The first keystroke comes before the background read of the filter texts has
    // been handed over (no events run between): it searches what that read has made.
    std::vector<double> keys;
    const char* typed[] = {"l", "lo", "lov", "love", "love n", "love", "lo", ""};
    for (const char* text : typed)
        keys.push_back(Ms([&] {
            list.Model()->SetFilter(QString::fromLatin1(text));
            list.repaint();
        }));

    sqlite3* connection = CDB::GetDB(false)->GetConnection();
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, CountStatement, nullptr);
    g_Statements = 0;
    const double widthMs = Ms([&] {
        list.horizontalHeader()->resizeSection(1, 300);
        list.repaint();
    });
    const int widthStatements = g_Statements;

    // Scrolling as the wheel scrolls (three rows a notch), 200 notches: one pass to
    // warm the pictures, then the measured pass.
    QScrollBar* bar = list.verticalScrollBar();
    const int step = 3 * CTesmarinMediaView::kRowHeight;
    const int pages = std::min(200, bar->maximum() / std::max(1, step));
    for (int warm = 0; warm < 2; ++warm) {
        bar->setValue(0);
        for (int page = 0; page <= pages; ++page) {
            bar->setValue(page * step);
            list.repaint();
        }
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Each frame's processor time on this thread too: on a busy machine the wall time
    // is mostly waiting for a processor, which this leaves out.
    std::vector<double> frames, cpuFrames;
    bar->setValue(0);
    for (int page = 0; page <= pages; ++page) {
        const double cpuBefore = ThreadCpuMs();
        frames.push_back(Ms([&] {
            bar->setValue(page * step);
            list.repaint();
        }));
        cpuFrames.push_back(ThreadCpuMs() - cpuBefore);
    }
    const double p95 = Percentile(frames, 0.95);
    const double cpuP50 = Percentile(cpuFrames, 0.5), cpuP95 = Percentile(cpuFrames, 0.95);
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);
    const auto [dynamicMs, dynamicRows] = DynamicListAfterOk(tree, list);

    std::printf("rows shown: %d, folders in the tree: %zu\n", rows, tree.Model()->Size());
    Report("folder tree shown", treeMs, 800, "ms");
    Report("media list of the all-files folder shown", listMs, 500, "ms");
    Report("sort by title", sortMs, 300, "ms");
    Report("Quick Filter first keystroke", keys.front(), 50, "ms");
    Report("Quick Filter later keystrokes (worst)", *std::max_element(keys.begin() + 1, keys.end()), 50, "ms");
    Report("column width change", widthMs, 30, "ms");
    Report("library statements during the width change", widthStatements, 0, "");
    Report("scrolling paint, 95th percentile", p95, 8, "ms");
    std::printf("%-44s %10.1f ms (median %.1f ms)\n", "  its processor time, 95th percentile", cpuP95, cpuP50);
    Report("RSS with the list shown", static_cast<double>(RssMb()), 300, "MB");
    Report("main window usable after start", startMs, 1500, "ms");
    std::printf("dynamic file list rows: %d\n", dynamicRows);
    Report("dynamic file list listed after OK", dynamicMs, 500, "ms");

    CDB::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    if (!keep) std::filesystem::remove_all(folder);
    return smoke || tsm::bench::Failures() == 0 ? 0 : 1;
}
