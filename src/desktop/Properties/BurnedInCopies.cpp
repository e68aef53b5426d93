/*
 * Drops the transcoded versions of the files that have burned-in subtitles for one device, in two
 * stages. First the database rows go and the paths of the copies are collected, on the calling
 * thread; then the collected files are erased under a cancellable progress dialog. The rows are
 * gone before the first file is touched, so cancelling leaves files behind but no rows.
 */
#include "desktop/Properties/BurnedInCopies.h"

#include <QApplication>
#include <QString>
#include <list>
#include <memory>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "core/Records/DBQueueRecords.h"
#include "desktop/Base/Msg.h"
#include "desktop/Properties/TranscodedFileEraser.h"
#include "desktop/Widgets/WorkerProgress.h"

int CBurnedInCopies::TakeRows(long long deviceID, std::vector<std::string>& copies, std::string& folder) {
    CDB* db = CDB::GetDB(false);
    if (!db) return 0;
    std::list<std::unique_ptr<CDBForcedFile>> burnedIn;
    db->GetForcedFilesOfDevice(deviceID, burnedIn, true);
    // Without a folder setting there is nothing of ours to delete (an empty path
    // would walk the current directory).
    folder = CDBConfig::GetDB(false, false)->GetPathToTranscoding();
    for (const auto& forced : burnedIn) {
        // Deletes by file, not by device, so the rows other devices have for this file go too. The
        // list was fetched before the loop and is not affected.
        db->DeleteForcedFilesOfFile(forced->FileID);
        if (!folder.empty()) CDBFuncs::FindTranscodedFiles(forced->FileID, folder, copies);
    }
    return static_cast<int>(burnedIn.size());
}

int CBurnedInCopies::Delete(long long deviceID, const CTranscodedFileEraser& eraser) {
    std::vector<std::string> copies;
    std::string folder;
    const int files = TakeRows(deviceID, copies, folder);
    // Rows may have been dropped without a copy being found; their count is still returned, and no
    // dialog opens.
    if (copies.empty()) return files;
    QWidget* over =
        QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    CWorkerProgress::Run(over, QString::fromStdString(CMsg(kProgressText).Text()),
                         [&](CWorkerProgress::Progress& progress) {
                             size_t done = 0;
                             for (const std::string& path : copies) {
                                 // Cancelling is checked before each file, and the callback passed
                                 // to the eraser lets it check during one as well.
                                 if (progress.Cancelled()) break;
                                 eraser.Erase(path, folder, [&progress] { return progress.Cancelled(); });
                                 progress.Report(++done, copies.size());
                             }
                         });
    return files;
}
