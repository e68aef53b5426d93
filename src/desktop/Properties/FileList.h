#pragma once
// What the file dialog needs of the list it was opened from: the file rows above
// and below a file (group and folder rows skipped; null when there is none), the
// focused row, and storing a changed record as the list stores it (its Files row,
// the criteria-built folders worked out again, the row's cells refreshed). The
// records belong to the list's rows.
class CDBItemFile;

class IFileList {
public:
    virtual ~IFileList() = default;
    virtual CDBItemFile* GetPreviousFile(long long fileID) = 0;
    virtual CDBItemFile* GetNextFile(long long fileID) = 0;
    virtual void SelectFile(long long fileID) = 0;
    virtual void UpdateFile(CDBItemFile& file) = 0;
};
