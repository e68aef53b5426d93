// The desktop's library views on a large library, each figure as the user meets
// it, in a process that has done nothing else before (a library written by this
// run is read again by a fresh process): the folder tree of every folder filled
// (its first fill, cold), the media list of the folder holding every file, a
// sort, Quick Filter keystrokes typed as key events into the filter box, a
// column width change (the library's statements counted), the first scroll over
// rows never shown (wheel notches, most rows with a picture of their own), the
// memory with the list shown, and a dynamic file list made in its editor, which
// is removed again so that a kept library stays as it was (its tables' row counts
// are compared). Offscreen; run it inside a network namespace of its own
// (run-bench.sh does). Each figure is printed beside its target.
//   bench_desktop_views [--files N] [--folders N] [--smoke]   (default 100000 files, 25000 folders)
// --smoke prints the figures without judging them (a small run that keeps the harness working).
// TSM_BENCH_LIBRARY=<folder> keeps the library there for later runs.
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "DesktopBenchLibrary.h"
#include "DesktopBenchRun.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "desktop/Dialogs/DlgDynamicList.h"
#include "desktop/Dialogs/SortControls.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/MainFrame/QuickFilterEdit.h"

namespace {

using tsm::bench::Ms;
using tsm::bench::Percentile;
using tsm::bench::Report;

long long RssMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) / 1024;
    return -1;
}

void Choose(QComboBox* combo, qlonglong code) {
    const int index = combo->findData(code);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    QCoreApplication::processEvents();
}

// Every table's row count: what a run must leave as it found it.
std::map<std::string, long long> RowCounts(sqlite3* connection) {
    std::map<std::string, long long> counts;
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(connection, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'", -1,
                       &list, nullptr);
    while (list && sqlite3_step(list) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const std::string& table : tables) {
        sqlite3_stmt* count = nullptr;
        const std::string sql = "SELECT COUNT(*) FROM \"" + table + "\"";
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            counts[table] = sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
    }
    return counts;
}

// A dynamic file list made in its editor, Type is Music And Genre contains a word,
// by Title: the milliseconds from OK until the media list shows it, and its rows.
// The list is removed again afterwards.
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
    dialog.TitleEdit()->setText("Music of genre 12");
    emit dialog.TitleEdit()->textEdited(dialog.TitleEdit()->text());
    const double ms = Ms([&] {
        dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
        std::unique_ptr<CDBItemFolder> stored;
        db->GetItemFolder(folder.ID, stored, false, nullptr);
        tree.AddFolderItem(std::move(stored), tree.FindItem(root->ID), false);
        tree.SelectFolder(folder.ID);
        list.repaint();
    });
    const int rows = list.Model()->rowCount();
    tree.SelectFolder(root->ID);
    db->DeleteFolderCriteria(folder.ID);
    db->DeleteFolder(folder.ID, true, false, false);
    return {ms, rows};
}

// Statements the library's connection runs meanwhile.
int g_Statements = 0;
int CountStatement(unsigned, void*, void*, void*) {
    ++g_Statements;
    return 0;
}

// One key typed into the edit as the keyboard sends it, until the list has painted it.
double Type(QLineEdit& edit, CTesmarinMediaView& list, Qt::Key key, const QString& text) {
    return Ms([&] {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&edit, &press);
        QCoreApplication::sendEvent(&edit, &release);
        QCoreApplication::processEvents();
        list.repaint();
    });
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
    const std::map<std::string, long long> countsBefore = RowCounts(CDB::GetDB(false)->GetConnection());

    CTesmarinMediaTreeView tree;
    CTesmarinMediaView list;
    tree.SetMediaView(&list);
    list.SetTreeView(&tree);
    CQuickFilterEdit filter;
    list.AttachQuickFilter(&filter);
    tree.resize(300, 900);
    list.resize(1600, 900);
    filter.resize(200, 30);
    tree.show();
    list.show();
    filter.show();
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
    // "love n" typed and taken back, key by key: the first key comes before the
    // background read of the filter texts has been handed over when it is still running.
    std::vector<double> keys;
    const std::pair<Qt::Key, const char*> typed[] = {{Qt::Key_L, "l"}, {Qt::Key_O, "o"},     {Qt::Key_V, "v"},
                                                     {Qt::Key_E, "e"}, {Qt::Key_Space, " "}, {Qt::Key_N, "n"}};
    for (const auto& [key, text] : typed) keys.push_back(Type(filter, list, key, QString::fromLatin1(text)));
    for (size_t i = 0; i < std::size(typed); ++i) keys.push_back(Type(filter, list, Qt::Key_Backspace, QString()));
    const bool filterEmptied = filter.text().isEmpty() && list.Model()->rowCount() == rows;

    sqlite3* connection = CDB::GetDB(false)->GetConnection();
    sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, CountStatement, nullptr);
    g_Statements = 0;
    const double widthMs = Ms([&] {
        list.horizontalHeader()->resizeSection(1, 300);
        list.repaint();
    });
    const int widthStatements = g_Statements;
    sqlite3_trace_v2(connection, 0, nullptr, nullptr);

    const tsm::bench::ScrollFigures scroll = tsm::bench::FirstScroll(app, list, 200);
    const double rssMb = static_cast<double>(RssMb());
    const auto [dynamicMs, dynamicRows] = DynamicListAfterOk(tree, list);
    const bool unchanged = RowCounts(connection) == countsBefore;

    std::printf("rows shown: %d, folders in the tree: %zu, filter emptied again: %s\n", rows, tree.Model()->Size(),
                filterEmptied ? "yes" : "NO");
    std::printf("scroll: %d notches over %d rows, %d with a picture, %d distinct pictures\n", scroll.notches,
                scroll.rows, scroll.rowsWithPicture, scroll.distinctPictures);
    Report("folder tree filled (first fill)", treeMs, 800, "ms");
    Report("media list of the all-files folder shown", listMs, 500, "ms");
    Report("sort by title", sortMs, 300, "ms");
    Report("Quick Filter keystroke, first", keys.front(), 50, "ms");
    Report("Quick Filter keystrokes, later (worst)", *std::max_element(keys.begin() + 1, keys.end()), 50, "ms");
    Report("column width change", widthMs, 30, "ms");
    Report("library statements during the width change", widthStatements, 0, "");
    Report("first scroll, frame 95th percentile", Percentile(scroll.frames, 0.95), 8, "ms");
    std::printf(
        "  the frames: median %.1f ms, worst %.1f ms, processor 95th percentile %.1f ms; the list's %zu paints: 95th "
        "percentile %.1f ms, worst %.1f ms\n",
        Percentile(scroll.frames, 0.5), Percentile(scroll.frames, 1.0), Percentile(scroll.framesCpu, 0.95),
        scroll.paints.size(), Percentile(scroll.paints, 0.95), Percentile(scroll.paints, 1.0));
    Report("RSS with the list shown", rssMb, 300, "MB");
    std::printf("dynamic file list rows: %d\n", dynamicRows);
    Report("dynamic file list listed after OK", dynamicMs, 500, "ms");
    Report("library tables changed by the run", unchanged ? 0 : 1, 0, "");

    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    if (!keep || tsm::bench::RemovesLibrary()) std::filesystem::remove_all(folder);
    return smoke || tsm::bench::Failures() == 0 ? 0 : 1;
}
