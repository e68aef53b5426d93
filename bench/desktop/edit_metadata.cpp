// Edit Metadata on a large library: the dialog opened and a kind of 20,000 values
// chosen, a value chosen (the combine list rebuilt), and OK combining a value linked
// to 20,000 files into another, with the tree's folder update and the files queued
// for their dynamic folders (written to the queue table). Wall and processor time
// of the calling thread. Offscreen; run inside a network namespace of its own
// (run-bench.sh with TSM_BENCH_PROGRAM does).
//   bench_desktop_edit_metadata [--files N] [--folders N] [--smoke]
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "DesktopBenchLibrary.h"
#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Sql/DBStatement.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "desktop/Dialogs/DlgDynamicCriteriaEdit.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Library/TesmarinMediaTreeView.h"
#include "desktop/Widgets/DialogService.h"

namespace {

using tsm::bench::Report;

constexpr int kGenre = 3;
constexpr int kStudio = DesktopBenchLibrary::kStudio;
constexpr int kGenreType = 5;  // places in the type combo
constexpr int kStudioType = 6;
constexpr int kLinked = 20000;

// Refusals would wait for a person: they are counted instead.
class CountingDialogs : public CDialogService {
public:
    int ShowTaskDialog(QWidget*, const TaskDialogContent& spec) override {
        std::printf("refused: %s\n", spec.mainInstruction.c_str());
        ++refusals;
        return 1;
    }
    static int refusals;
};
int CountingDialogs::refusals = 0;

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Timed {
    double wallMs = 0;
    double cpuMs = 0;
};
template <typename Work>
Timed Time(Work work) {
    Timed timed;
    const double cpu = ThreadCpuMs();
    timed.wallMs = tsm::bench::Ms(work);
    timed.cpuMs = ThreadCpuMs() - cpu;
    return timed;
}

void Print(const char* what, const Timed& timed, double target) {
    Report(what, timed.wallMs, target, "ms");
    std::printf("%-44s %10.1f ms\n", "  its processor time", timed.cpuMs);
}

// Two genres of the benchmark: the first linked to files [0, n), the second to
// [n/2, n/2 + n), so half the second's files hold both.
void MakeCombinedValues(CDB& db, long long& kept, long long& combined) {
    std::vector<long long> files;
    tsm::db::Statement read(db.GetConnection(), "SELECT ID FROM Files ORDER BY ID");
    while (read.StepRow()) files.push_back(read.Int64(0));
    const size_t n = std::min<size_t>(kLinked, files.size() * 2 / 3);
    db.BeginTransaction();
    kept = db.SetMetadata(kGenre, "Bench Kept");
    combined = db.SetMetadata(kGenre, "Bench Combined");
    for (size_t i = 0; i < n; ++i) db.AddMetadataToFile(files[i], kept);
    for (size_t i = n / 2; i < n / 2 + n && i < files.size(); ++i) db.AddMetadataToFile(files[i], combined);
    db.EndTransaction();
}

}  // namespace

int main(int argc, char** argv) {
    bool smoke = false;
    const DesktopBenchLibrary::Shape shape = DesktopBenchLibrary::FromArguments(argc, argv, smoke);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    CDialogService::Install(std::make_unique<CountingDialogs>());
    bool keep = false;
    const std::string folder = DesktopBenchLibrary::UseFolder("desktop", keep);
    DesktopBenchLibrary::Make(shape);
    CDB* db = CDB::GetDB(false);
    DesktopBenchLibrary::MakeStudios(*db);
    long long kept = 0, combined = 0;
    MakeCombinedValues(*db, kept, combined);

    // The tree the main window would update, over the whole library.
    CTesmarinMediaTreeView tree;
    tree.InitialPopulate();
    CFolderTreeCommands treeCommands(&tree, nullptr);
    CThreadProcessCriteria criteria(false, nullptr);
    CDynamicCriteriaEditPresenter::AfterCommit afterCommit;
    afterCommit.updateFolders = [&](const std::string& oldText, const std::string& newText, int type, bool merge) {
        treeCommands.UpdateMetadataFolders(oldText, newText, type, merge);
    };
    afterCommit.criteria = &criteria;

    std::unique_ptr<CDlgDynamicCriteriaEdit> dialog;
    const Timed open = Time([&] {
        dialog = std::make_unique<CDlgDynamicCriteriaEdit>(*db, afterCommit, nullptr);
        dialog->show();
        dialog->TypeCombo()->setCurrentIndex(kStudioType);
        QCoreApplication::processEvents();
    });
    const int values = dialog->ValueCombo()->count();
    const Timed choose = Time([&] {
        dialog->ValueCombo()->setCurrentIndex(values / 2);
        QCoreApplication::processEvents();
    });
    const Timed drop = Time([&] {
        dialog->CombineCombo()->showPopup();
        QCoreApplication::processEvents();
        dialog->CombineCombo()->hidePopup();
    });
    dialog.reset();

    std::vector<long long> combinedFiles;
    db->GetFilesWithMetadata(combined, combinedFiles);
    dialog = std::make_unique<CDlgDynamicCriteriaEdit>(*db, afterCommit, nullptr);
    dialog->TypeCombo()->setCurrentIndex(kGenreType);
    dialog->ValueCombo()->setCurrentIndex(dialog->ValueCombo()->findText("Bench Kept"));
    dialog->CombineCheck()->setChecked(true);
    dialog->CombineCombo()->setCurrentIndex(dialog->CombineCombo()->findText("Bench Combined"));
    bool accepted = false;
    const Timed combine = Time([&] {
        accepted = dialog->OnOK();
        criteria.FlushItems();
    });
    dialog.reset();
    // One link per file: the files that held both values are not linked twice.
    long long links = 0, linkedFiles = 0;
    {
        tsm::db::Statement count(db->GetConnection(),
                                 "SELECT COUNT(*), COUNT(DISTINCT FileID) FROM MetadataToFiles WHERE DataID=?1");
        count.BindInt64(1, kept).StepRow();
        links = count.Int64(0);
        linkedFiles = count.Int64(1);
    }
    const int queued = CDBHelper::GetDB(false)->GetCriteriaToProcessCount();

    std::printf("values of the kind: %d; files of the combined value: %zu\n", values - 1, combinedFiles.size());
    Print("Edit Metadata opened on 20,000 values", open, 200);
    Print("a value chosen (combine list rebuilt)", choose, 100);
    // No target of its own: shown beside the others for what a person waits on next.
    std::printf("%-44s %10.1f ms (processor %.1f ms)\n", "combine list dropped down", drop.wallMs, drop.cpuMs);
    Print("combined (20,000 files, queue written)", combine, 2000);
    std::printf("combined: %s; links of the kept value: %lld to %lld files; queued rows: %d\n", accepted ? "yes" : "NO",
                links, linkedFiles, queued);

    // A kept library is left as it was found.
    db->DeleteMetadata(kept);
    {
        tsm::db::Statement clear(CDBHelper::GetDB(false)->GetConnection(), "DELETE FROM CriteriaItemsToProcess");
        clear.Step();
    }
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
    if (!keep) std::filesystem::remove_all(folder);
    const bool ok = accepted && CountingDialogs::refusals == 0 && links == linkedFiles;
    return smoke ? (ok ? 0 : 1) : (tsm::bench::Failures() == 0 && ok ? 0 : 1);
}
