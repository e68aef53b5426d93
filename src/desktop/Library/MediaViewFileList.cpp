/*
 * Lets a dialog step through the files of the media list, edit one and store it. Neighbour() finds
 * the row of a file id and FileAt() returns the record next to it, so the order followed is the
 * list's current one. A change goes to the database first, then to the criteria thread's queue,
 * and last into the list's own row.
 */
#include "desktop/Library/MediaViewFileList.h"

#include <QApplication>
#include <QItemSelectionModel>

#include "core/Database/Main/DB.h"
#include "core/Library/Criteria/ThreadProcessCriteria.h"
#include "core/Library/Intake/ContainerUpdates.h"
#include "core/Library/Intake/ThreadWatchMutex.h"
#include "core/Records/DBItemFile.h"
#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/WaitCursor.h"
#include "desktop/Library/MediaListModel.h"
#include "desktop/Library/TesmarinMediaView.h"

CDBItemFile* CMediaViewFileList::FileAt(int row) {
    CMediaListModel* model = m_View->Model();
    if (row < 0 || row >= model->rowCount()) return nullptr;
    const CReportRecord* record = model->Record(row);
    if (!record || !record->File()) return nullptr;
    // The dialog shows the streams and metadata the list reads only for rows in view.
    model->EnsureDetails(row, row);
    // The caller gets the list's own record, not a copy.
    return const_cast<CDBItemFile*>(record->File());
}

CDBItemFile* CMediaViewFileList::Neighbour(long long fileID, int step) {
    const int row = m_View->Model()->FindFileRow(fileID);
    if (row < 0) return nullptr;
    CDBItemFile* file = FileAt(row + step);
    // Two adjacent rows with the same file count as no neighbour, so stepping cannot return the
    // file it started from.
    return file && file->ID != fileID ? file : nullptr;
}

CDBItemFile* CMediaViewFileList::GetPreviousFile(long long fileID) { return Neighbour(fileID, -1); }
CDBItemFile* CMediaViewFileList::GetNextFile(long long fileID) { return Neighbour(fileID, 1); }

void CMediaViewFileList::SelectFile(long long fileID) {
    const int row = m_View->Model()->FindFileRow(fileID);
    if (row < 0) return;
    const QModelIndex index = m_View->Model()->index(row, 0);
    m_View->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_View->scrollTo(index);
}

void CMediaViewFileList::StoreFile(CDB& db, const CDBItemFile& file) {
    db.UpdateFile(&file);
    // Every folder listing the file shows what changed: renderers that keep a listing
    // hear of each, the criteria folders too, before the criteria are applied anew.
    if (CContainerUpdates::RecordFileFolders(false, file.ID))
        CThreadWatchMutex::TriggerMutex(CThreadWatchMutex::kDesktopLibraryChanged);
    db.RemoveFileFromCriteriaFolders(file.ID, 0);
    const CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
    // Without a running app or criteria thread the file is stored but not queued for the criteria
    // folders.
    if (CThreadProcessCriteria* criteria = app ? app->GetThreadProcessCriteria() : nullptr)
        criteria->AddItem(file.ID, 0);
}

void CMediaViewFileList::UpdateFile(CDBItemFile& file) {
    const CWaitCursor wait;
    // The row is refreshed even when no database is open and nothing was stored.
    if (CDB* db = CDB::GetDB(false)) StoreFile(*db, file);
    m_View->Model()->RefreshFile(file.ID);
}
