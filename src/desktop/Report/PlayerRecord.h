#pragma once
// An entry of a renderer's play queue: seven cells when the entry names a file
// (none otherwise); the text is green while it plays and red at status 3. Only
// the thumbnail cell shades odd rows.

#include <memory>

#include "core/Records/DBRemotePlayerFile.h"
#include "desktop/Report/ReportRecord.h"

class CPlayerRecord : public CReportRecord {
public:
    CPlayerRecord(std::unique_ptr<CDBRemotePlayerFile> entry, long long deviceID, int status, int order)
        : m_Entry(std::move(entry)), m_DeviceID(deviceID), m_Status(status), m_Order(order) {}

    ReportRowKind Kind() const override { return ReportRowKind::kPlayer; }
    int CellCount() const override { return File() ? 7 : 0; }
    std::optional<ReportRowColour> TextColour() const override;
    const CDBItemFile* File() const override { return m_Entry ? m_Entry->File.get() : nullptr; }

    long long GetFileID() const { return File() ? File()->ID : 0; }
    // The queue entry's own file id, kept also when the file is gone from the library.
    long long GetEntryFileID() const { return m_Entry ? m_Entry->FileID : 0; }
    long long GetDeviceID() const { return m_DeviceID; }
    int GetFileOrder() const { return m_Order; }
    void SetFileOrder(int order) { m_Order = order; }
    int GetStatus() const { return m_Status; }
    void SetStatus(int status) { m_Status = status; }

protected:
    ReportCellValue MakeCell(int index) const override;

private:
    std::unique_ptr<CDBRemotePlayerFile> m_Entry;
    long long m_DeviceID;
    int m_Status;
    int m_Order;
};
