#pragma once
// The file dialog's view of the media list: the file rows above and below a row
// (with their streams and metadata read), the focused row, and storing a changed
// record the way the list stores it.
#include "desktop/Properties/FileList.h"

class CDB;
class CTesmarinMediaView;

class CMediaViewFileList : public IFileList {
public:
    explicit CMediaViewFileList(CTesmarinMediaView* view) : m_View(view) {}

    // The record of a shown file row, with its details; null for none.
    CDBItemFile* FileAt(int row);

    CDBItemFile* GetPreviousFile(long long fileID) override;
    CDBItemFile* GetNextFile(long long fileID) override;
    void SelectFile(long long fileID) override;
    void UpdateFile(CDBItemFile& file) override;

    // The Files row, the file out of the criteria-built folders and queued to be
    // placed in them again.
    static void StoreFile(CDB& db, const CDBItemFile& file);

private:
    CDBItemFile* Neighbour(long long fileID, int step);

    CTesmarinMediaView* m_View;
};
