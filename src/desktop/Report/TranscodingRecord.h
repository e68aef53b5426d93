#pragma once
// A cached transcoded version of a file, as the file's property page lists it:
// device, format, video, audio, size and path of the copy, worked out once when
// the row is made.

#include <memory>
#include <string>

#include "core/Records/DBQueueRecords.h"
#include "desktop/Report/ReportRecord.h"

class CDB;
class CDevices;
class CThreadTranscoders;

class CTranscodingRecord : public CReportRecord {
public:
    // `fileKind` is the listed file's Type (10 audio, 11 video, 12 image).
    CTranscodingRecord(CDB& db, int fileKind, std::unique_ptr<CDBForcedFile> forced, CDevices& devices,
                       CThreadTranscoders* transcoders);

    ReportRowKind Kind() const override { return ReportRowKind::kTranscoding; }
    int CellCount() const override { return m_Forced ? 6 : 0; }
    const CDBForcedFile* Forced() const override { return m_Forced.get(); }

protected:
    ReportCellValue MakeCell(int index) const override;

private:
    void FindCopy(CDB& db, CDevices& devices, CThreadTranscoders* transcoders);
    void AddVideoDetails(CDB& db);

    std::unique_ptr<CDBForcedFile> m_Forced;
    int m_FileKind;
    std::string m_Texts[6];
};
