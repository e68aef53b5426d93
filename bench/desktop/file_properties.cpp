// File Properties on a large library: the dialog opened on a row of the folder
// holding every file, with its pages loaded, and each ">" step; Add Metadata over
// 20,000 values of one kind, opened and each typed letter. Offscreen; run it inside
// a network namespace of its own (run-bench.sh with TSM_BENCH_PROGRAM does).
//   bench_desktop_file_properties [--files N] [--folders N] [--smoke]
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "DesktopBenchLibrary.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "desktop/Dialogs/DlgDynamicCriteriaAdd.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/MediaViewFileList.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Library/TesmarinMediaView.h"
#include "desktop/Properties/DlgFile.h"
#include "desktop/Widgets/DialogService.h"

namespace {

using tsm::bench::Ms;
using tsm::bench::Report;

// Walking never waits for a person: a question is answered "Discard and Proceed".
class DiscardingDialogs : public CDialogService {
public:
    int ShowTaskDialog(QWidget*, const TaskDialogContent&) override {
        ++questions;
        return 102;
    }
    static int questions;
};
int DiscardingDialogs::questions = 0;

constexpr int kStudio = DesktopBenchLibrary::kStudio;

}  // namespace

int main(int argc, char** argv) {
    bool smoke = false;
    const DesktopBenchLibrary::Shape shape = DesktopBenchLibrary::FromArguments(argc, argv, smoke);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    CDialogService::Install(std::make_unique<DiscardingDialogs>());
    bool keep = false;
    const std::string folder = DesktopBenchLibrary::UseFolder("desktop", keep);
    const long long all = DesktopBenchLibrary::Make(shape);
    CDB* db = CDB::GetDB(false);
    DesktopBenchLibrary::MakeStudios(*db);

    CTesmarinMediaTreeView tree;
    CTesmarinMediaView list;
    tree.SetMediaView(&list);
    list.SetTreeView(&tree);
    list.resize(1600, 900);
    list.show();
    tree.InitialPopulate();
    tree.SelectFolder(all);
    list.repaint();
    const int rows = list.Model()->rowCount();
    std::printf("rows shown: %d\n", rows);

    // The list's pictures arrive from their worker first, so their painting is not counted below.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    // File Properties on a row in the middle of the folder, shown with its pages.
    const int row = rows / 2;
    list.selectionModel()->setCurrentIndex(list.Model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    CMediaViewFileList files(&list);
    std::unique_ptr<CDlgFile> dialog;
    const double openMs = Ms([&] {
        dialog = std::make_unique<CDlgFile>(files.FileAt(row), files, &list);
        dialog->show();
        QCoreApplication::processEvents();
    });
    std::vector<double> steps;
    for (int i = 0; i < 20; ++i)
        steps.push_back(Ms([&] {
            dialog->OnNextFile();
            QCoreApplication::processEvents();
        }));
    dialog.reset();

    // Add Metadata on the studios, then the letters of "Studio 1234" typed one by one.
    std::unique_ptr<CDlgDynamicCriteriaAdd> add;
    const double addMs = Ms([&] {
        add = std::make_unique<CDlgDynamicCriteriaAdd>(*db, kStudio, nullptr);
        add->show();
        QCoreApplication::processEvents();
    });
    std::vector<double> letters;
    const std::string typed = "studio 1234";
    for (size_t n = 1; n <= typed.size(); ++n)
        letters.push_back(Ms([&] {
            add->TitleEdit()->setText(QString::fromStdString(typed.substr(0, n)));
            emit add->TitleEdit()->textEdited(add->TitleEdit()->text());
            QCoreApplication::processEvents();
        }));
    const bool found = add->ValueList()->currentRow() > 0;
    add.reset();

    Report("File Properties opened with its pages", openMs, 100, "ms");
    Report("\">\" step (worst of 20)", *std::max_element(steps.begin(), steps.end()), 100, "ms");
    Report("Add Metadata opened on 20,000 values", addMs, 200, "ms");
    Report("typed letter selecting (worst)", *std::max_element(letters.begin(), letters.end()), 30, "ms");
    std::printf("the typed value selected: %s; walk questions: %d\n", found ? "yes" : "NO",
                DiscardingDialogs::questions);

    CDB::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    if (!keep) std::filesystem::remove_all(folder);
    return smoke || (tsm::bench::Failures() == 0 && found) ? 0 : 1;
}
